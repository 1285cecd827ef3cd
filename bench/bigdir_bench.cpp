// SPDX-License-Identifier: GPL-3.0-or-later
// Lookups in one big directory, as whole processes: a search that finds
// 1,913 files among 65,535 entries, then the same search writing the host
// path of every file found (/stdout) and resetting their archive flags
// (/action=18), each against the search alone. Each lookup of a found file
// costs a logarithm of the directory's size, so the ratios stay near 1.
// Paired, interleaved, medians.
//
//   bigdir_bench [ENTRIES [FOUND [PAIRS]]]   (default 65535 1913 7)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/wholeprocess.h"

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 65535;
    const int found = argc > 2 ? std::atoi(argv[2]) : 1913;
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 7;
    char pattern[] = "/tmp/quarnbigXXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const std::string big = root + "/big";
    mkdir(big.c_str(), 0755);
    // Long names, so that every one found is looked up under an alias; the
    // found ones spread over the whole directory.
    const int every = entries / std::max(1, found);
    int made = 0;
    for (int i = 0; i < entries; ++i) {
        const bool wanted = made < found && i % every == 0;
        made += wanted;
        const std::string name = wanted ? "Quarterly Report " + std::to_string(i) + ".log"
                                        : "sensor reading " + std::to_string(i) + ".data";
        close(open((big + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    {
        bench::QuarnexSetup setup({{'C', root}});
        const std::string search = "/exit /nowarn /cleardate /filetype=*.log /dir=c:\\big";
        const auto quarnex = [&](const std::string& more) {
            return bench::Command{{"sh", "-c", "exec \"$0\" \"$1\" >/dev/null",
                                   setup.Quarnex("").argv[0], search + more},
                                  setup.env};
        };
        const bench::Command alone = quarnex("");
        bench::Print("/stdout of " + std::to_string(found) + " files found among " +
                         std::to_string(entries) + " in one directory",
                     "the search alone", bench::TimePaired(quarnex(" /stdout"), alone, pairs), 1.5);
        // Each run finds the files archived again: their times moved on by
        // both commands alike.
        const std::string touch = "find '" + big + "' -name '*.log' -exec touch {} +; ";
        const bench::Command reset{{"sh", "-c", touch + "exec \"$0\" \"$1\" >/dev/null",
                                    setup.Quarnex("").argv[0], search + " /all /action=18"},
                                   setup.env};
        const bench::Command searched{{"sh", "-c", touch + "exec \"$0\" \"$1\" >/dev/null",
                                       setup.Quarnex("").argv[0], search},
                                      setup.env};
        bench::Print("/action=18 (Attrib -A) on " + std::to_string(found) + " files found among " +
                         std::to_string(entries) + " in one directory",
                     "the search alone", bench::TimePaired(reset, searched, pairs), 1.5);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
