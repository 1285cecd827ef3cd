// SPDX-License-Identifier: GPL-3.0-or-later
// File list timings: loading 7000 lines, a paging sort of 7000 entries by
// each key (against GNU sort on the same lines, in this process and as whole
// processes), a scroll through the whole paged list.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/wholeprocess.h"
#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/filelist/sorting.h"

using namespace filelist;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

std::vector<std::string> MakeLines(int n) {
    std::mt19937 rng(11);
    const char* exts[] = {"TXT", "BAT", "", "CPP", "EXE", "DLL"};
    const char* attrs[] = {"A     ", "AR    ", "A    D", "  H   ", "      "};
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        std::string name = "F" + std::to_string(rng() % 100000);
        std::string ext = exts[rng() % 6];
        if (!ext.empty()) name += "." + ext;
        char date[32];
        unsigned f[6] = {
            1 + static_cast<unsigned>(rng() % 12),    1 + static_cast<unsigned>(rng() % 28),
            1990 + static_cast<unsigned>(rng() % 30), static_cast<unsigned>(rng() % 24),
            static_cast<unsigned>(rng() % 60),        static_cast<unsigned>(rng() % 30) * 2};
        std::snprintf(date, sizeof date, "%02u-%02u-%04u  %02u:%02u:%02u", f[0], f[1], f[2], f[3],
                      f[4], f[5]);
        std::string dir =
            "C:\\PROJECTS\\SUB" + std::to_string(rng() % 40) + "\\DEEP" + std::to_string(rng() % 9);
        lines.push_back(
            ListLine(name, date, static_cast<int64_t>(rng() % 10000000), attrs[rng() % 5], dir));
    }
    return lines;
}

void Load(const std::vector<std::string>& lines) {
    ClearAll();
    int64_t total = 0;
    for (const std::string& l : lines) {
        AppendLine(l);
        int64_t size = 0;
        if (ReadSize(l, size) == SizeRead::Ok) total += size;
    }
    AppendTotalLines(total);
    BuildBlocks();
}

// The file list set up over drive C of the Windows directory in the environment.
void SetUpList() {
    dos::ReloadDrives();
    SetTempDataFileName("C:\\quarn001.tmp");
    SetLimits();
    BindScrollHandling();
}

// A drive of its own in a fresh temporary directory, with the file list set up.
std::string SetUp() {
    char pattern[] = "/tmp/quarnbench-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    std::string tmp = pattern;
    mkdir((tmp + "/c").c_str(), 0755);
    mkdir((tmp + "/win").c_str(), 0755);
    std::ofstream(tmp + "/win/win.ini") << "[Drives]\nC=" << tmp << "/c\n";
    setenv("QUARNEX_WINDIR", (tmp + "/win").c_str(), 1);
    SetUpList();
    return tmp;
}

// The whole process that the peer is timed against: the lines of a file
// loaded, sorted by one key through the paging sort and written out. Its
// drive is the parent's. The file is read and written in bulk, as GNU sort
// does, and each line is handed to the load as a search hands over its own.
int SortProcess(const char* in, const char* type, const char* out) {
    SetUpList();
    ClearAll();
    int64_t total = 0;
    auto take = [&](std::string line) {
        int64_t size = 0;
        if (ReadSize(line, size) == SizeRead::Ok) total += size;
        AppendLine(std::move(line));
    };
    if (FILE* f = std::fopen(in, "rb")) {
        std::string chunk(65536, '\0'), part;
        for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;) {
            for (size_t at = 0; at < n;) {
                const char* end = static_cast<const char*>(std::memchr(&chunk[at], '\n', n - at));
                if (!end) {
                    part.append(chunk, at, n - at);
                    break;
                }
                const size_t length = static_cast<size_t>(end - &chunk[at]);
                if (part.empty()) {
                    take(std::string(chunk, at, length));
                } else {
                    part.append(chunk, at, length);
                    take(std::move(part));
                    part.clear();
                }
                at += length + 1;
            }
        }
        if (!part.empty()) take(std::move(part));
        std::fclose(f);
    }
    AppendTotalLines(total);
    BuildBlocks();
    SetSortType(type);
    SortFileList();
    // As the program does at its end: the next process finds no index of
    // this one's (the program's next start takes a fresh name anyway).
    dos::DeleteFile(IndexFileName());
    FILE* f = std::fopen(out, "wb");
    if (!f) return 1;
    std::string batch;
    batch.reserve(65536 + 4096);
    bool written = true;
    for (int i = 0; i <= Array().LastIndex; ++i) {
        batch += Array().records[static_cast<size_t>(i)].Line;
        batch += '\n';
        if (batch.size() >= 65536 || i == Array().LastIndex) {
            written = written && std::fwrite(batch.data(), 1, batch.size(), f) == batch.size();
            batch.clear();
        }
    }
    return std::fclose(f) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--sort")
        return SortProcess(argv[2], argv[3], argv[4]);
    const std::string tmp = SetUp();
    if (tmp.empty()) return 1;

    const int n = 7000;
    std::vector<std::string> lines = MakeLines(n);

    const int loads = 20;
    auto t0 = Clock::now();
    for (int i = 0; i < loads; ++i) Load(lines);
    std::printf("load of %d lines into the File Array: %.2f ms\n", n, Ms(t0) / loads);

    // The same lines for GNU sort, one per line.
    std::string plain = tmp + "/lines.txt";
    {
        std::ofstream out(plain);
        for (const std::string& l : lines) out << l << "\n";
    }
    struct Key {
        const char* type;
        const char* gnu;  // the nearest GNU sort order
    } keys[] = {
        {"Name", "-k1,1"},       {"Path", "-k5,5"}, {"Ext", "-k1,1"},
        {"Attr", "-k4,4 -k1,1"}, {"Date", "-k2,2"}, {"Size", "-k3,3n -k1,1"},
    };
    for (const Key& k : keys) {
        Load(lines);
        SetSortType(k.type);
        auto s0 = Clock::now();
        SortFileList();
        double ours = Ms(s0);
        if (EntryCount() != n) std::printf("  lost entries: %d\n", EntryCount());
        std::string cmd = std::string("LC_ALL=C sort -f -t \"$(printf '\\t')\" ") + k.gnu + " " +
                          plain + " > " + tmp + "/sorted.txt";
        auto g0 = Clock::now();
        int rc = std::system(cmd.c_str());
        double gnu = Ms(g0);
        std::printf(
            "paging sort of %d entries by %-4s: %7.2f ms   GNU sort: %6.2f ms%s   ratio %.2f\n", n,
            k.type, ours, gnu, rc == 0 ? "" : " (failed)", ours / gnu);
    }

    // The same sorts as whole processes, paired and interleaved with GNU sort.
    char self[4096];
    const ssize_t selfLen = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLen > 0) {
        self[selfLen] = '\0';
        for (const Key& k : keys) {
            bench::Command ours{{self, "--sort", plain, k.type, tmp + "/ours.txt"}, {}};
            bench::Command peer{{"sort", "-f", "-t", "\t"}, {"LC_ALL=C"}};
            std::string opts = k.gnu;
            for (size_t at = 0; at < opts.size();) {
                size_t end = opts.find(' ', at);
                if (end == std::string::npos) end = opts.size();
                peer.argv.push_back(opts.substr(at, end - at));
                at = end + 1;
            }
            peer.argv.insert(peer.argv.end(), {"-o", tmp + "/sorted.txt", plain});
            bench::Print(std::string("paging sort of ") + std::to_string(n) + " entries by " +
                             k.type + ", whole processes",
                         "GNU sort", bench::TimePaired(ours, peer), 1.5);
        }
    }

    // Scrolling a row at a time from the top to the bottom of the paged list.
    Load(lines);
    ListBox& list = FileList1();
    int steps = 0;
    auto c0 = Clock::now();
    while (steps < 100000) {
        int before = list.TopRow();
        list.SetTopRow(before + 1);
        ++steps;
        if (list.TopRow() == before) break;  // the bottom
    }
    double scroll = Ms(c0);
    std::printf(
        "scroll row by row through %d entries: %d steps, %.2f ms (%.4f ms per step), ends with "
        "blocks %d-%d of %d\n",
        n, steps, scroll, scroll / steps, Array().Section1Block, Array().Section3Block,
        Array().BlockCount);

    // Page-down all the way with the movement button.
    Load(lines);
    GotoTop();
    auto p0 = Clock::now();
    int pages = 0;
    while (Array().Section3Block < Array().BlockCount && pages < 100000) {
        GotoPageDown();
        ++pages;
    }
    std::printf("page down to the last block: %d presses, %.2f ms\n", pages, Ms(p0));

    // An appending search over a full File Array: each found file is looked up.
    Load(lines);
    auto f0 = Clock::now();
    int found = 0;
    for (const std::string& l : lines) {
        int index = -1;
        FindEntry(l, index, 1, 0);
        if (index >= 0) ++found;
    }
    std::printf("duplicate lookups of %d files in a full File Array: %.2f ms (%d found)\n", n,
                Ms(f0), found);

    ClearAll();
    (void)!std::system(("rm -rf " + tmp).c_str());
    return 0;
}
