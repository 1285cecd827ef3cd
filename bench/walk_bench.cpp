// SPDX-License-Identifier: GPL-3.0-or-later
// The main job as whole processes against GNU find, bfs and fd on the same
// tree: an unattended quarnex search (walk, List File, read back, file list)
// versus the expression that lists the same files, paired and interleaved,
// medians printed, each line against the best of the peers. Warm, and cold
// when this process may drop the page cache. QUARN_BENCH_CORES=2 runs every
// command on two cores (taskset); `walk_bench 1 100000` is one wide
// directory (also searched on its own), `walk_bench 1 1000000` one of a
// million entries. Also the peak memory of each, and a command file that
// searches the tree three times against three runs of the best peer, for
// the directory cache's benefit.
//
//   walk_bench [DIRS [FILES_PER_DIR [PAIRS]]]
//
// Without DIRS: 10,000 and 100,000 files (100 a directory), and 1,000,000
// with QUARN_BENCH_HUGE=1. The tree holds DIRS directories in two levels,
// FILES_PER_DIR files each, one in ten a .txt, one in a hundred changed today
// (at most 1,000 in all, the rest in 2020: the batch run's file list holds
// 7,000). With QUARN_BENCH_TREE set, the tree is made there once and kept.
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
    // One in a hundred changed today, no more than 1,000.
    const int every = std::max(100, dirs * perDir / 1000);
    int n = 0;
    for (int d = 0; d < dirs; ++d) {
        const std::string dir =
            root + "/d" + std::to_string(d % top) + "/s" + std::to_string(d / top);
        fs::create_directories(dir);
        for (int f = 0; f < perDir; ++f, ++n) {
            const std::string path =
                dir + "/file" + std::to_string(f) + (f % 10 == 0 ? ".txt" : ".dat");
            close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            if (n % every != 0) utimensat(AT_FDCWD, path.c_str(), old, 0);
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

// The best of several peers' timings against the same command of ours.
struct Best {
    std::string name;
    bench::Paired paired;
    std::string others;  // every peer's median, for the record
};

Best BestOf(const bench::Command& ours,
            const std::vector<std::pair<std::string, bench::Command>>& peers, int pairs) {
    Best best;
    for (const auto& [name, peer] : peers) {
        const bench::Paired p = bench::TimePaired(ours, peer, pairs);
        char figure[64];
        std::snprintf(figure, sizeof figure, "%s%s %.1f ms (%ld KB)",
                      best.others.empty() ? "" : ", ", name.c_str(), p.peer * 1000, p.peerPeakKb);
        best.others += figure;
        if (best.name.empty() || p.peer < best.paired.peer) {
            best.name = name;
            best.paired = p;
        }
    }
    return best;
}

void Measure(const std::string& kept, int dirs, int perDir, int pairs) {
    const std::string base =
        !kept.empty()
            ? kept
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
        return bench::OnCores(
            bench::Command{{quarnex, "/dir=c:\\", "/subdir", "/filetype=" + patterns,
                            "/since=01-01-2024", "/exit"},
                           env});
    };
    // What the List File lists: files (not dot files) whose names match. The
    // fastest walkers a user may pick instead: find, bfs (find's expression)
    // and fd (dot files skipped, as ours does; no ignore files).
    const auto find = [&](const std::string& tool, bool onlyTxt) {
        std::vector<std::string> argv = {tool, root, "-newermt", "2024-01-01", "-type", "f"};
        if (onlyTxt) argv.insert(argv.end(), {"-iname", "*.txt"});
        argv.insert(argv.end(), {"-not", "-name", ".*"});
        return bench::OnCores(bench::Command{argv, {"TZ=UTC0"}});
    };
    const auto fd = [&](bool onlyTxt) {
        return bench::OnCores(
            bench::Command{{"fdfind", "--no-ignore", "--type", "f", "--changed-after", "2024-01-01",
                            "--ignore-case", "--glob", onlyTxt ? "*.txt" : "*", root},
                           {"TZ=UTC0"}});
    };
    const std::string what =
        std::to_string(dirs * perDir) + " files in " + std::to_string(dirs) + " directories";

    std::printf("main job over %s (%s)\n", what.c_str(), root.c_str());
    // The goals of a big tree; a small one (10,000 files) need only be
    // ahead of the best peer, start-up included.
    const bool big = dirs * perDir >= 100000;
    const bool twoCores = std::getenv("QUARN_BENCH_CORES") != nullptr;
    const double warmGoal = twoCores ? 0.8 : big ? 0.4 : 1.0;
    const double coldGoal = big ? 0.3 : 0, repeatedGoal = big ? 0.4 : 0;
    for (const bool onlyTxt : {true, false}) {
        const Best best = BestOf(search(onlyTxt ? "*.txt" : "*.*"),
                                 {{"find", find("find", onlyTxt)},
                                  {"bfs", find("bfs", onlyTxt)},
                                  {"fdfind", fd(onlyTxt)}},
                                 pairs);
        bench::Print(std::string("warm, ") + (onlyTxt ? "*.txt" : "*.*") + ", the best peer",
                     best.name, best.paired, warmGoal);
        std::printf("    quarnex %ld KB; %s\n", best.paired.oursPeakKb, best.others.c_str());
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
        Cold cold = TimeCold(search("*.txt"), find("find", true), std::max(3, pairs / 2));
        const Cold byBfs = TimeCold(search("*.txt"), find("bfs", true), std::max(3, pairs / 2));
        const char* peer = "find";
        if (byBfs.peer < cold.peer) cold = byBfs, peer = "bfs";
        std::printf("cold, *.txt, the best peer: quarnex %.1f ms, %s %.1f ms, ratio %.2f",
                    cold.ours * 1000, peer, cold.peer * 1000, cold.ratio);
        if (coldGoal > 0) std::printf(" (goal %.1f or less)", coldGoal);
        std::printf("\n");
    } else {
        std::printf("cold: not measured, the page cache cannot be dropped here\n");
    }

    const bench::Command three =
        bench::OnCores({{quarnex, "/listfile=d:\\three.cmd", "/exit"}, env});
    const auto threeOf = [&](const std::string& tool) {
        return bench::OnCores(bench::Command{
            {"sh", "-c",
             "for i in 1 2 3; do " + tool + " '" + root +
                 "' -newermt 2024-01-01 -type f -iname '*.txt' -not -name '.*'; done"},
            {"TZ=UTC0"}});
    };
    const Best repeated =
        BestOf(three, {{"three finds", threeOf("find")}, {"three bfs", threeOf("bfs")}}, pairs);
    bench::Print("a command file of three searches, the best peer", repeated.name, repeated.paired,
                 repeatedGoal);
    const bench::Paired once = bench::TimePaired(search("*.txt"), find("bfs", true), pairs);
    std::printf("three searches take %.2f times one search\n", repeated.paired.ours / once.ours);

    if (kept.empty()) fs::remove_all(base);
}

}  // namespace

int main(int argc, char** argv) {
    const char* kept = std::getenv("QUARN_BENCH_TREE");
    const std::string keptBase = kept && *kept ? kept : "";
    if (argc > 1) {
        const int dirs = std::atoi(argv[1]);
        const int perDir = argc > 2 ? std::atoi(argv[2]) : 100;
        const int pairs = argc > 3 ? std::atoi(argv[3]) : 7;
        if (dirs < 1 || perDir < 1 || pairs < 1) {
            std::fprintf(stderr, "usage: walk_bench [DIRS [FILES_PER_DIR [PAIRS]]]\n");
            return 2;
        }
        Measure(keptBase, dirs, perDir, pairs);
        return 0;
    }
    if (const char* cores = std::getenv("QUARN_BENCH_CORES"); cores && *cores)
        std::printf("(every command on %s cores)\n", cores);
    std::vector<int> dirs = {100, 1000};
    if (const char* huge = std::getenv("QUARN_BENCH_HUGE"); huge && *huge == '1')
        dirs.push_back(10000);
    for (const int d : dirs)
        Measure(keptBase.empty() ? "" : keptBase + "/" + std::to_string(d * 100), d, 100,
                d >= 10000 ? 3 : 7);
    return 0;
}
