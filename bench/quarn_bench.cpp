// SPDX-License-Identifier: GPL-3.0-or-later
// The library's walk against GNU find on the same tree, in the same run:
// quarnfind (which loads libquarn.so as the program does and calls QUARNSUB)
// versus `find DIR -newermt DATE -iname '*.txt'`. Both write what they find
// to a file; both run warm, best of several rounds. Prints the ratio.
//
//   quarn_bench [DIRS [FILES_PER_DIR [ROUNDS]]]   (default 1000 100 5)
//
// With QUARN_BENCH_TREE set, the tree is made there once and kept, so that
// later runs (and a profiler) can reuse it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string BinDirectory() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    return fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path().string();
}

// Runs a program with stdout to `out`; returns its wall time in seconds, or
// a negative value when it failed.
double Run(const std::vector<std::string>& args, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

// A tree of `dirs` directories (20 top ones, the rest below them) with
// `files` files each: about a third *.txt in both cases, some long names
// that the DOS view shows under aliases, half of them older than the date.
void MakeTree(const std::string& root, int dirs, int files) {
    const char* exts[] = {".txt", ".doc", ".c", ".h", ".dat", ".TXT", ".log", ".txt", ".ini"};
    const int tops = std::min(dirs, 20);
    std::vector<std::string> all;
    for (int t = 0; t < tops; ++t) all.push_back(root + "/dir" + std::to_string(t));
    for (int i = tops; i < dirs; ++i)
        all.push_back(all[static_cast<size_t>(i % tops)] + "/sub" + std::to_string(i));
    const time_t oldTime = 1559390400;  // 2019-06-01
    const time_t newTime = 1685620800;  // 2023-06-01
    for (size_t d = 0; d < all.size(); ++d) {
        fs::create_directories(all[d]);
        for (int f = 0; f < files; ++f) {
            std::string name = (f % 10 == 3) ? "Meeting notes " + std::to_string(f)
                                             : "f" + std::to_string(d) + "_" + std::to_string(f);
            name += exts[(f + d) % 9];
            const std::string path = all[d] + "/" + name;
            const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0) continue;
            if (ftruncate(fd, static_cast<off_t>((f * 37) % 5000)) != 0) {
            }
            const time_t t = ((f + d) % 2) ? newTime : oldTime;
            const struct timespec times[2] = {{t, 0}, {t, 0}};
            futimens(fd, times);
            close(fd);
        }
    }
}

size_t CountLines(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int dirs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 100;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    char tmpl[] = "/tmp/quarnbenchXXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string top = tmpl, out = top + "/out", win = top + "/win";
    const char* keep = std::getenv("QUARN_BENCH_TREE");
    const std::string tree = keep && *keep ? std::string(keep) : top + "/tree";
    const bool reuse = keep && *keep && fs::exists(tree);
    fs::create_directories(tree);
    fs::create_directories(out);
    fs::create_directories(win);
    std::ofstream(win + "/win.ini") << "[Drives]\r\nC=" << tree << "\r\nD=" << out << "\r\n";
    setenv("QUARNEX_WINDIR", win.c_str(), 1);
    setenv("TZ", "UTC0", 1);

    if (!reuse) {
        std::printf("generating %d directories x %d files in %s ...\n", dirs, files, tree.c_str());
        std::fflush(stdout);
        MakeTree(tree, dirs, files);
    }

    const std::string quarnfind = BinDirectory() + "/quarnfind";
    const std::vector<std::string> ours = {quarnfind, "-quiet", "-since",      "01-01-2021",
                                           "*.txt",   "C:",     "D:\\LIST.TMP"};
    const std::vector<std::string> theirs = {"find",       tree,     "-newermt",
                                             "2021-01-01", "-iname", "*.txt"};
    const std::string ourOut = out + "/quarnfind.out", findOut = out + "/find.out";

    // Warm the cache, and check both find the same files.
    if (Run(ours, ourOut) < 0 || Run(theirs, findOut) < 0) {
        std::fprintf(stderr, "a run failed (quarnfind at %s)\n", quarnfind.c_str());
        fs::remove_all(top);
        return 1;
    }
    const size_t records = static_cast<size_t>(fs::file_size(out + "/list.tmp") / 128);
    const size_t found = CountLines(findOut);
    std::printf("records %zu, find lines %zu%s\n", records, found,
                records == found ? "" : "  (DIFFERENT)");

    double best = 1e9, bestFind = 1e9;
    for (int r = 0; r < rounds; ++r) {
        best = std::min(best, Run(ours, ourOut));
        bestFind = std::min(bestFind, Run(theirs, findOut));
    }
    std::printf("quarnfind QUARNSUB: %.3f s   find -newermt -iname: %.3f s   ratio %.2f\n", best,
                bestFind, best / bestFind);
    fs::remove_all(top);
    return 0;
}
