// SPDX-License-Identifier: GPL-3.0-or-later
// Copies in bulk as whole processes: quarnex /exit running "Save Copy" on
// every file of one directory of small files (each copied into one target
// directory), against cp -p -R of the same directory. 1,000 and 7,000 files,
// to show the cost grows with the count and no faster. Paired, interleaved,
// medians; each run starts with no copies there. Deletions in bulk too:
// "Del" on every file of such a directory against find -delete.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/wholeprocess.h"

int main() {
    for (int count : {1000, 7000}) {
        char pattern[] = "/tmp/quarncopyXXXXXX";
        if (!mkdtemp(pattern)) return 1;
        const std::string root = pattern;
        mkdir((root + "/src").c_str(), 0755);
        for (int i = 0; i < count; ++i) {
            if (FILE* f = std::fopen((root + "/src/f" + std::to_string(i) + ".txt").c_str(), "w")) {
                std::fprintf(f, "small file %d\n", i);
                std::fclose(f);
            }
        }
        {
            bench::QuarnexSetup setup({{'C', root}});
            // Both start from nothing: the earlier copies are removed first.
            const std::string clear = "rm -rf '" + root + "/save' '" + root + "/cp'; exec ";
            bench::Command ours{
                {"sh", "-c", clear + "\"$0\" \"$1\"", setup.Quarnex("").argv[0],
                 "/exit /nowarn /all /action=2 /filetype=*.* /cleardate /dir=c:\\src"},
                setup.env};
            const bench::Command peer{
                {"sh", "-c", clear + "cp -p -R '" + root + "/src' '" + root + "/cp'"}, {}};
            bench::Print(
                "Save Copy of " + std::to_string(count) + " small files into one directory",
                "cp -p", bench::TimePaired(ours, peer, count > 1000 ? 5 : 9), 3.0);
        }
        {
            // "Del" on every file of the directory against find -delete; each
            // run first makes the directory again from hard links, which both
            // pay alike and which is timed on its own too.
            bench::QuarnexSetup setup({{'C', root}});
            const std::string remake =
                "rm -rf '" + root + "/del'; cp -al '" + root + "/src' '" + root + "/del'";
            bench::Command ours{{"sh", "-c", remake + "; exec \"$0\" \"$1\"",
                                 setup.Quarnex("").argv[0],
                                 "/exit /nowarn /all /action=4 /filetype=*.* /cleardate "
                                 "/dir=c:\\del"},
                                setup.env};
            const bench::Command peer{
                {"sh", "-c", remake + "; find '" + root + "/del' -type f -delete"}, {}};
            const bench::Command making{{"sh", "-c", remake}, {}};
            const int pairs = count > 1000 ? 5 : 9;
            const bench::Paired made = bench::TimePaired(making, making, pairs);
            bench::Print("Del of " + std::to_string(count) +
                             " small files in one directory (each run remaking it, " +
                             std::to_string(static_cast<int>(made.ours * 1000 + 0.5)) +
                             " ms of both)",
                         "find -delete", bench::TimePaired(ours, peer, pairs), 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return 0;
}
