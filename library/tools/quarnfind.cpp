// SPDX-License-Identifier: GPL-3.0-or-later
// quarnfind: runs one search of the QUARN library from the command line,
// loading the library as the program does, and reports what it found.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/loader/quarnlib.h"
#include "library/quarndays.h"
#include "platform/dosview.h"

namespace {

// Turns a command line into one search call on the library and, when asked, prints the List File
// that the call wrote. main reads the options, has the date turned into the library's day number,
// binds the exports and calls QuarnAll or QuarnSub; PrintList runs only after the search has
// returned 1. Records go to standard output, messages and the count to standard error. The exit
// code is 2 for a bad command line and 1 when a later step fails.
int Usage() {
    std::fprintf(
        stderr,
        "usage: quarnfind [-1] [-since MM-DD-YYYY] [-print] [-quiet] PATTERNS DIRECTORY LISTFILE\n"
        "       quarnfind -all [-since MM-DD-YYYY] [-print] [-quiet] PATTERNS DRIVES LISTFILE\n"
        "  PATTERNS   name patterns separated by \";\", e.g. \"*.txt;*.doc\"\n"
        "  DIRECTORY  DOS start directory, e.g. C: or C:\\DOCS (with its tree\n"
        "             unless -1 is given)\n"
        "  DRIVES     drive letters to search whole, e.g. CD\n"
        "  LISTFILE   DOS path of the List File to write\n"
        "  -print prints the records, -quiet leaves out the count of matched files\n");
    return 2;
}

bool ParseDate(const char* text, int32_t& day) {
    int m = 0, d = 0, y = 0;
    char tail = 0;
    // The final %c exists to catch trailing text: 12-31-1999 converts three fields, 12-31-1999x
    // converts four and is refused, 12-31 converts only two.
    if (std::sscanf(text, "%d-%d-%d%c", &m, &d, &y, &tail) != 3) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1980 || y > 2107) return false;
    // 01-01-1980 gives 80 * 365 + 0 + 1 + 20 - 1 = 29220. The caller's variable is written only on
    // success.
    day = quarn::DayNumber(y, m, d);
    return true;
}

// Prints the List File one record per line, continuation blocks joined.
int PrintList(const std::string& path) {
    dos::File file;
    if (int rc = file.Open(path, dos::File::ForRead); rc != 0) {
        std::fprintf(stderr, "quarnfind: cannot read %s: %s\n", path.c_str(),
                     dos::ErrorText(rc).c_str());
        return 1;
    }
    char block[128];
    std::string line;
    size_t got = 0;
    while (file.Read(block, sizeof block, got) == 0 && got == sizeof block) {
        if (block[0] == '\t') {
            std::string more(block + 1, sizeof block - 1);
            // A directory that ends exactly in column 128 is followed by a block of blanks after
            // the TAB. find_last_not_of then gives npos, npos + 1 wraps to 0, and nothing is
            // appended.
            more.resize(more.find_last_not_of(' ') + 1);
            line += more;
            continue;
        }
        // A record is printed only once the next one begins, because continuation blocks may still
        // extend it. The last record is printed after the loop.
        if (!line.empty()) std::printf("%s\n", line.c_str());
        line.assign(block, sizeof block);
        line.resize(line.find_last_not_of(' ') + 1);
    }
    if (!line.empty()) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool all = false, single = false, print = false, quiet = false;
    int32_t since = 0;
    int i = 1;
    // Options end at the first argument without a leading "-", so they must stand before the three
    // positional arguments.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (!std::strcmp(argv[i], "-all")) {
            all = true;
        } else if (!std::strcmp(argv[i], "-1")) {
            single = true;
        } else if (!std::strcmp(argv[i], "-quiet")) {
            quiet = true;
        } else if (!std::strcmp(argv[i], "-print")) {
            print = true;
        } else if (!std::strcmp(argv[i], "-since") && i + 1 < argc) {
            if (!ParseDate(argv[++i], since)) {
                std::fprintf(stderr, "quarnfind: not a date from 1980 to 2107: %s\n", argv[i]);
                return 2;
            }
        } else {
            return Usage();
        }
    }
    if (argc - i != 3 || (all && single)) return Usage();
    const std::string patterns = argv[i];
    std::string where = argv[i + 1];
    const std::string listFile = argv[i + 2];
    // The library takes a start directory without a trailing backslash.
    if (!all && where.size() > 2 && where.back() == '\\') where.pop_back();
    if (!all && where.size() == 3 && where[1] == ':' && where[2] == '\\') where.resize(2);

    std::string error;
    const quarnlib::Exports* quarn = quarnlib::Quarn(&error);
    if (!quarn) {
        std::fprintf(stderr, "quarnfind: %s\n", error.c_str());
        return 1;
    }
    int32_t count = 0;
    const int16_t result =
        all ? quarn->QuarnAll(patterns.c_str(), " ", where.c_str(), listFile.c_str(), &since,
                              &count)
            : quarn->QuarnSub(patterns.c_str(), where.c_str(), single ? "1" : " ", listFile.c_str(),
                              &since, &count);
    if (result != 1) {
        std::fprintf(stderr, "quarnfind: unable to find files, error :%d (List File %s)\n", result,
                     listFile.c_str());
        return 1;
    }
    if (print && PrintList(listFile) != 0) return 1;
    // Flushing here keeps the records ahead of the count when both streams go to the same place.
    std::fflush(stdout);
    if (!quiet) std::fprintf(stderr, "quarnfind: %d files matched\n", count);
    return 0;
}
