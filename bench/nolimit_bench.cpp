// SPDX-License-Identifier: GPL-3.0-or-later
// A backup past the file list's maximum as whole processes: quarnex /exit
// /nolimit running "Save Copy" on every file of a tree of small files, 100 in
// each directory, against rsync -a --files-from given the same list (made
// beforehand, not timed). 10,000 and 100,000 files, and 1,000,000 with
// QUARN_BENCH_HUGE=1 (or any count as an argument; making that tree takes a
// few minutes): the time per file shows whether the cost grows with the count
// and no faster, and the peak resident memory that it stays flat. Paired,
// interleaved, medians; the copies of the run before are removed untimed.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/wholeprocess.h"

int main(int argc, char** argv) {
    std::vector<int> counts = {10000, 100000};
    if (const char* huge = std::getenv("QUARN_BENCH_HUGE"); huge && *huge && *huge != '0')
        counts.push_back(1000000);
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    // Per file, ours and rsync's, by count: the summary of the growth.
    std::vector<std::pair<int, std::pair<double, double>>> perFile;
    for (int count : counts) {
        if (count < 100) continue;
        char pattern[] = "/tmp/quarnnolimitXXXXXX";
        if (!mkdtemp(pattern)) return 1;
        const std::string root = pattern;
        mkdir((root + "/src").c_str(), 0755);
        FILE* list = std::fopen((root + "/list").c_str(), "w");
        if (!list) return 1;
        for (int d = 0; d < count / 100; ++d) {
            const std::string dir = "src/d" + std::to_string(d);
            mkdir((root + "/" + dir).c_str(), 0755);
            for (int i = 0; i < 100; ++i) {
                const std::string file = dir + "/f" + std::to_string(i) + ".txt";
                if (FILE* f = std::fopen((root + "/" + file).c_str(), "w")) {
                    std::fprintf(f, "small file %d of %d\n", i, d);
                    std::fclose(f);
                }
                std::fprintf(list, "%s\n", file.c_str());
            }
        }
        std::fclose(list);
        {
            bench::QuarnexSetup setup({{'C', root}});
            const std::string clear = "rm -rf '" + root + "/save' '" + root + "/rsync'";
            const bench::Command ours{{setup.Quarnex("").argv[0],
                                       "/exit /nowarn /nolimit /action=2 /filetype=*.* "
                                       "/cleardate /subdir /dir=c:\\src"},
                                      setup.env,
                                      clear};
            const bench::Command peer{
                {"rsync", "-a", "--files-from=" + root + "/list", root + "/", root + "/rsync/"},
                {},
                clear};
            const int pairs = count >= 1000000 ? 1 : count >= 100000 ? 3 : 7;
            const bench::Paired p = bench::TimePaired(ours, peer, pairs);
            bench::Print("/nolimit Save Copy of " + std::to_string(count) + " small files in " +
                             std::to_string(count / 100) + " directories",
                         "rsync --files-from", p, 1.2);
            std::printf("  %.1f us a file, peak memory %ld KB (rsync %.1f us, %ld KB)\n",
                        p.ours * 1e6 / count, p.oursPeakKb, p.peer * 1e6 / count, p.peerPeakKb);
            std::fflush(stdout);
            perFile.push_back({count, {p.ours * 1e6 / count, p.peer * 1e6 / count}});
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Linear: the cost of a file at the largest count over that at the
    // smallest, which stays near 1 (rsync's beside it for the machine's drift).
    if (perFile.size() >= 2) {
        const auto& [firstCount, first] = perFile.front();
        const auto& [lastCount, last] = perFile.back();
        std::printf("Per file at %d over at %d: quarnex %.2f, rsync %.2f\n", lastCount, firstCount,
                    last.first / first.first, last.second / first.second);
    }
    return 0;
}
