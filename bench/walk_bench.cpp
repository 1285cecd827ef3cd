// SPDX-License-Identifier: GPL-3.0-or-later
// The main job as whole processes against GNU find, bfs and fd on the same
// tree: an unattended quarnex search (walk, List File, read back, file list)
// versus the expression that lists the same files, paired and interleaved,
// medians printed, the warm lines against the best of the three. Warm, and
// cold when this process may drop the page cache. QUARN_BENCH_CORES=2 runs
// every command on two cores (taskset); `walk_bench 1 100000` is one wide
// directory (also searched on its own), `walk_bench 1 1000000` one of a
// million entries.
// Also the peak memory of both, and a command file that searches the tree
// three times against three finds, for the directory cache's benefit.
//
//   walk_bench [DIRS [FILES_PER_DIR [PAIRS]]]   (default 1000 100 7)
//
// The tree holds DIRS directories in two levels, FILES_PER_DIR files each, one
// in ten a .txt, one in a hundred changed today (the rest in 2020). With
// QUARN_BENCH_TREE set, the tree is made there once and kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/wholeprocess.h"

namespace {

namespace fs = std::filesystem;

void MakeTree(const std::string& root, int dirs, int perDir) {
    const std::string done = root + "/.made";
    if (fs::exists(done)) return;
    const int top = std::max(1, static_cast<int>(std::sqrt(dirs)));
    const timespec old[2] = {{1577880000, 0}, {1577880000, 0}};  // 2020-01-01
    int n = 0;
    for (int d = 0; d < dirs; ++d) {
        const std::string dir =
            root + "/d" + std::to_string(d % top) + "/s" + std::to_string(d / top);
        fs::create_directories(dir);
        for (int f = 0; f < perDir; ++f, ++n) {
            const std::string path =
                dir + "/file" + std::to_string(f) + (f % 10 == 0 ? ".txt" : ".dat");
            close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            if (n % 100 != 0) utimensat(AT_FDCWD, path.c_str(), old, 0);
        }
    }
    std::ofstream(done) << "made\n";
}

// Drops the page cache, dentries and inodes; false when not permitted.
bool DropCaches() {
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return static_cast<bool>(drop);
}

struct Cold {
    double ours = 0, peer = 0, ratio = 0;
};

Cold TimeCold(const bench::Command& ours, const bench::Command& peer, int runs) {
    std::vector<double> a, b, r;
    for (int i = 0; i < runs; ++i) {
        DropCaches();
        const double x = bench::RunOnce(ours).seconds;
        DropCaches();
        const double y = bench::RunOnce(peer).seconds;
        a.push_back(x);
        b.push_back(y);
        r.push_back(x / y);
    }
    return {bench::Median(a), bench::Median(b), bench::Median(r)};
}

}  // namespace

int main(int argc, char** argv) {
    const int dirs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int perDir = argc > 2 ? std::atoi(argv[2]) : 100;
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 7;
    if (dirs < 1 || perDir < 1 || pairs < 1) {
        std::fprintf(stderr, "usage: walk_bench [DIRS [FILES_PER_DIR [PAIRS]]]\n");
        return 2;
    }
    const char* kept = std::getenv("QUARN_BENCH_TREE");
    const std::string base =
        kept && *kept ? std::string(kept)
                      : (fs::temp_directory_path() / ("quarn-walk-bench-" + std::to_string(getpid())))
                            .string();
    const std::string root = base + "/tree", windir = base + "/windows", temp = base + "/temp";
    fs::create_directories(windir);
    fs::create_directories(temp);
    MakeTree(root, dirs, perDir);
    std::ofstream(windir + "/win.ini") << "[Drives]\r\nC=" << root << "\r\nD=" << base << "\r\n";
    std::ofstream(base + "/three.cmd")
        << "/dir=c:\\ /subdir /filetype=*.txt /since=01-01-2024 /exit\r\n"
        << "/dir=c:\\ /subdir /filetype=*.txt /since=01-01-2024 /exit\r\n"
        << "/dir=c:\\ /subdir /filetype=*.txt /since=01-01-2024 /exit\r\n";

    const std::string quarnex = bench::BinDir() + "/quarnex";
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "QUARNEX_WINDIR=" + windir,
                                          "TEMP=" + temp, "TZ=UTC0"};
    const auto search = [&](const std::string& patterns) {
        return bench::Command{{quarnex, "/dir=c:\\", "/subdir", "/filetype=" + patterns,
                               "/since=01-01-2024", "/exit"},
                              env};
    };
    const auto find = [&](const std::vector<std::string>& expression) {
        std::vector<std::string> argv = {"find", root, "-newermt", "2024-01-01"};
        argv.insert(argv.end(), expression.begin(), expression.end());
        return bench::Command{argv, {"TZ=UTC0"}};
    };
    // What the List File lists: files (not dot files) whose names match.
    const bench::Command findTxt = find({"-type", "f", "-iname", "*.txt", "-not", "-name", ".*"});
    const bench::Command findAll = find({"-type", "f", "-not", "-name", ".*"});
    const std::string what =
        std::to_string(dirs * perDir) + " files in " + std::to_string(dirs) + " directories";

    std::printf("main job over %s (%s)\n", what.c_str(), root.c_str());
    // The goals of a big tree; a small one (10,000 files) need only be
    // ahead of find, start-up included.
    const bool big = dirs * perDir >= 100000;
    const double warmGoal = big ? 0.4 : 1.0, coldGoal = big ? 0.3 : 0, repeatedGoal = big ? 0.4 : 0;
    const bench::Paired txt = bench::TimePaired(bench::OnCores(search("*.txt")), bench::OnCores(findTxt), pairs);
    bench::Print("warm, *.txt", "find -iname", txt, warmGoal);
    const bench::Paired all = bench::TimePaired(bench::OnCores(search("*.*")), bench::OnCores(findAll), pairs);
    bench::Print("warm, *.*", "find", all, warmGoal);
    std::printf("peak memory: quarnex %ld KB, find %ld KB\n", txt.oursPeakKb, txt.peerPeakKb);
    // The fastest walkers a user may pick instead: bfs (find's expression)
    // and fd (dot files skipped, as ours does; no ignore files).
    for (const bool onlyTxt : {true, false}) {
        std::vector<std::string> bfs = {"bfs", root, "-newermt", "2024-01-01", "-type", "f"};
        if (onlyTxt) bfs.insert(bfs.end(), {"-iname", "*.txt"});
        bfs.insert(bfs.end(), {"-not", "-name", ".*"});
        std::vector<std::string> fd = {"fdfind", "--no-ignore", "--type", "f", "--changed-after",
                                       "2024-01-01", "--ignore-case", "--glob",
                                       onlyTxt ? "*.txt" : "*", root};
        const bench::Command ours = bench::OnCores(search(onlyTxt ? "*.txt" : "*.*"));
        const bench::Paired byFind = onlyTxt ? txt : all;
        const bench::Paired byBfs = bench::TimePaired(ours, bench::OnCores({bfs, {"TZ=UTC0"}}), pairs);
        const bench::Paired byFd = bench::TimePaired(ours, bench::OnCores({fd, {"TZ=UTC0"}}), pairs);
        const bench::Paired* best = &byFind;
        std::string name = "find";
        if (byBfs.peer < best->peer) best = &byBfs, name = "bfs";
        if (byFd.peer < best->peer) best = &byFd, name = "fdfind";
        bench::Print(std::string("warm, ") + (onlyTxt ? "*.txt" : "*.*") + ", the best peer", name,
                     *best, big ? 1.0 : 0);
        std::printf("    find %.1f ms, bfs %.1f ms, fdfind %.1f ms\n", byFind.peer * 1000,
                    byBfs.peer * 1000, byFd.peer * 1000);
    }

    // One wide directory searched on its own (no tree below it), against
    // bfs held to that directory: the walk of one directory shares out its
    // names and status calls too.
    if (dirs == 1) {
        const std::string dir = root + "/d0/s0";
        for (const bool onlyTxt : {true, false}) {
            std::vector<std::string> bfs = {"bfs",      dir,          "-maxdepth", "1",
                                            "-newermt", "2024-01-01", "-type",     "f"};
            if (onlyTxt) bfs.insert(bfs.end(), {"-iname", "*.txt"});
            bfs.insert(bfs.end(), {"-not", "-name", ".*"});
            const bench::Command alone{{quarnex, "/dir=c:\\d0\\s0",
                                        std::string("/filetype=") + (onlyTxt ? "*.txt" : "*.*"),
                                        "/since=01-01-2024", "/exit"},
                                       env};
            const bench::Paired p =
                bench::TimePaired(bench::OnCores(alone), bench::OnCores({bfs, {"TZ=UTC0"}}), pairs);
            bench::Print(
                std::string("warm, ") + (onlyTxt ? "*.txt" : "*.*") + ", the directory on its own",
                "bfs -maxdepth 1", p, 1.0);
        }
    }

    if (DropCaches()) {
        const Cold cold = TimeCold(search("*.txt"), findTxt, std::max(3, pairs / 2));
        std::printf("cold, *.txt: quarnex %.1f ms, find -iname %.1f ms, ratio %.2f",
                    cold.ours * 1000, cold.peer * 1000, cold.ratio);
        if (coldGoal > 0) std::printf(" (goal %.1f or less)", coldGoal);
        std::printf("\n");
    } else {
        std::printf("cold: not measured, the page cache cannot be dropped here\n");
    }

    const bench::Command three{{quarnex, "/listfile=d:\\three.cmd", "/exit"}, env};
    const bench::Command threeFinds{
        {"sh", "-c",
         "for i in 1 2 3; do find '" + root +
             "' -newermt 2024-01-01 -type f -iname '*.txt' -not -name '.*'; done"},
        {"TZ=UTC0"}};
    const bench::Paired repeated = bench::TimePaired(three, threeFinds, pairs);
    bench::Print("a command file of three searches", "three finds", repeated, repeatedGoal);
    const bench::Paired once = bench::TimePaired(search("*.txt"), findTxt, pairs);
    std::printf("three searches take %.2f times one search\n", repeated.ours / once.ours);

    if (!(kept && *kept)) fs::remove_all(base);
    return 0;
}
