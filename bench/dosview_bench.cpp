// SPDX-License-Identifier: GPL-3.0-or-later
// Lists every entry of a large tree through the DOS view (name, attributes,
// date and time, size) and compares the time with GNU find printing the same
// facts. Usage: dosview_bench [tree-dir]  (default /tmp/quarnex-bench-tree;
// the tree is generated once and reused while its marker file is there).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dosview.h"

namespace {

constexpr int kTop = 50, kSub = 20, kFiles = 100;  // 100,000 files, 1,050 directories

void MakeTree(const std::string& root) {
    const std::string marker = root + "/.complete";
    struct stat st;
    if (stat(marker.c_str(), &st) == 0) return;
    std::printf("generating %d files under %s ...\n", kTop * kSub * kFiles, root.c_str());
    mkdir(root.c_str(), 0755);
    for (int t = 0; t < kTop; ++t) {
        const std::string top = root + "/project " + std::to_string(t);
        mkdir(top.c_str(), 0755);
        for (int s = 0; s < kSub; ++s) {
            const std::string sub = top + "/sub" + std::to_string(s);
            mkdir(sub.c_str(), 0755);
            for (int f = 0; f < kFiles; ++f) {
                // Half plain 8.3 names, half long names that need an alias.
                const std::string name = f % 2 ? "file" + std::to_string(f) + ".txt"
                                               : "Long file name " + std::to_string(f) + ".data";
                const int fd = open((sub + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) {
                    std::perror("create");
                    std::exit(1);
                }
                if (f % 7 == 0 && write(fd, "some content\n", 13) != 13) std::exit(1);
                close(fd);
            }
        }
    }
    close(open(marker.c_str(), O_WRONLY | O_CREAT, 0644));
}

struct Totals {
    uint64_t entries = 0, bytes = 0, check = 0;
};

void Walk(const std::string& dosDir, Totals& t) {
    dos::DirSearch s;
    for (int rc = s.First(dosDir, "*.*", 0x37); rc == 0; rc = s.Next()) {
        const dos::DirEntry& e = s.Entry();
        if (e.name == "." || e.name == "..") continue;
        ++t.entries;
        t.bytes += e.size;
        t.check += e.attrib + e.stamp.date + e.stamp.time + e.name.size();
        if (s.Descendable())
            Walk(dosDir.size() == 2 ? dosDir + "\\" + e.name : dosDir + "\\" + e.name, t);
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : "/tmp/quarnex-bench-tree";
    MakeTree(root);

    char winTemplate[] = "/tmp/quarnex-bench-win-XXXXXX";
    if (!mkdtemp(winTemplate)) return 1;
    const std::string winDir = winTemplate;
    const std::string ini = winDir + "/win.ini";
    if (FILE* f = std::fopen(ini.c_str(), "w")) {
        std::fprintf(f, "[Drives]\r\nC=%s\r\n", root.c_str());
        std::fclose(f);
    }
    setenv("QUARNEX_WINDIR", winDir.c_str(), 1);

    const std::string findCmd = "find '" + root + "' -printf '%f %s %T@\\n' > /dev/null";
    // Warm the caches for both: the first runs are not timed.
    if (std::system(findCmd.c_str()) != 0) return 1;
    dos::ReloadDrives();
    Totals warm;
    Walk("C:", warm);

    double best = 1e9, bestFind = 1e9;
    Totals t;
    for (int run = 0; run < 3; ++run) {
        // A fresh drive table each run: every directory is read again.
        dos::ReloadDrives();
        t = Totals{};
        auto start = std::chrono::steady_clock::now();
        Walk("C:", t);
        best = std::min(best, Seconds(start));
        start = std::chrono::steady_clock::now();
        if (std::system(findCmd.c_str()) != 0) return 1;
        bestFind = std::min(bestFind, Seconds(start));
    }
    std::printf("entries listed: %llu (%llu bytes)\n", static_cast<unsigned long long>(t.entries),
                static_cast<unsigned long long>(t.bytes));
    std::printf("DOS view: %.3f s   find -printf: %.3f s   ratio: %.2f\n", best, bestFind,
                best / bestFind);
    unlink(ini.c_str());
    rmdir(winDir.c_str());
    return 0;
}
