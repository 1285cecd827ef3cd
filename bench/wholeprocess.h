// SPDX-License-Identifier: GPL-3.0-or-later
// Whole processes timed from outside: each command is started, waited for and
// timed with its start-up and exit included. Ours and the peer run in turn
// (ours, peer, ours, peer...) so that a machine whose speed drifts weighs on
// both alike; the medians and the median of the pairwise ratios are printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=value, added to this process's environment
    // A shell command run before each run and not timed (removing what the
    // last run made); empty for none.
    std::string before = {};
};

struct Run {
    double seconds = 0;
    long peakKb = 0;  // the child's peak resident memory
    int status = -1;  // its exit status (-1: it did not start or end normally)
};

// Runs the command once. Its standard output goes to a pipe that is read
// here and thrown away: some tools (ripgrep) take a faster path when their
// output is /dev/null, which a user's pipe or terminal never is.
inline Run RunOnce(const Command& c) {
    if (!c.before.empty() && std::system(c.before.c_str()) != 0) return Run{};
    std::vector<char*> argv;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    for (const std::string& e : c.env) {
        const std::string name = e.substr(0, e.find('=') + 1);
        envText.erase(std::remove_if(envText.begin(), envText.end(),
                                     [&](const std::string& v) { return v.rfind(name, 0) == 0; }),
                      envText.end());
        envText.push_back(e);
    }
    std::vector<char*> envp;
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return Run{};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    close(out[1]);
    static char sink[1 << 16];
    while (read(out[0], sink, sizeof sink) > 0) {
    }
    close(out[0]);
    if (started) {
        int status = 0;
        struct rusage ru {};
        if (wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.peakKb = ru.ru_maxrss;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Paired {
    double ours = 0, peer = 0, ratio = 0;  // medians; ratio of the pairs
    long oursPeakKb = 0, peerPeakKb = 0;   // medians
    int oursStatus = 0, peerStatus = 0;    // of the last run
};

// `runs` pairs after one pair that warms the caches and is not counted.
inline Paired TimePaired(const Command& ours, const Command& peer, int runs = 11) {
    RunOnce(ours);
    RunOnce(peer);
    std::vector<double> a, b, ratio, ma, mb;
    Paired p;
    for (int i = 0; i < runs; ++i) {
        const Run x = RunOnce(ours);
        const Run y = RunOnce(peer);
        a.push_back(x.seconds);
        b.push_back(y.seconds);
        ratio.push_back(x.seconds / y.seconds);
        ma.push_back(static_cast<double>(x.peakKb));
        mb.push_back(static_cast<double>(y.peakKb));
        p.oursStatus = x.status;
        p.peerStatus = y.status;
    }
    p.ours = Median(a);
    p.peer = Median(b);
    p.ratio = Median(ratio);
    p.oursPeakKb = static_cast<long>(Median(ma));
    p.peerPeakKb = static_cast<long>(Median(mb));
    return p;
}

// The command run on the first cores only when QUARN_BENCH_CORES asks for
// some (taskset), as on a small machine.
inline Command OnCores(Command c) {
    const char* cores = std::getenv("QUARN_BENCH_CORES");
    if (!cores || !*cores) return c;
    const int n = std::max(1, std::atoi(cores));
    c.argv.insert(c.argv.begin(), {"taskset", "-c", "0-" + std::to_string(n - 1)});
    return c;
}

// The directory of this benchmark's own program: the other programs are built beside it.
inline std::string BinDir() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// A Windows directory of its own whose drives are the given host directories
// (C first), and a temporary directory for the program's files: the
// environment a whole quarnex process runs in.
struct QuarnexSetup {
    std::string base, windir, temp;
    std::vector<std::string> env;
    explicit QuarnexSetup(const std::vector<std::pair<char, std::string>>& drives) {
        char pattern[] = "/tmp/quarnwholeXXXXXX";
        base = mkdtemp(pattern) ? pattern : "/tmp";
        windir = base + "/windows";
        temp = base + "/temp";
        mkdir(windir.c_str(), 0755);
        mkdir(temp.c_str(), 0755);
        std::string ini = "[Drives]\r\n";
        for (const auto& [letter, root] : drives)
            ini += std::string(1, letter) + "=" + root + "\r\n";
        if (FILE* f = std::fopen((windir + "/win.ini").c_str(), "w")) {
            std::fputs(ini.c_str(), f);
            std::fclose(f);
        }
        env = {"QUARNEX_WINDIR=" + windir, "TEMP=" + temp, "QT_QPA_PLATFORM=offscreen"};
    }
    ~QuarnexSetup() {
        std::error_code ec;
        if (base != "/tmp") std::filesystem::remove_all(base, ec);
    }
    Command Quarnex(const std::string& commandLine) const {
        return Command{{BinDir() + "/quarnex", commandLine}, env};
    }
};

// One line: what was timed, both medians, the ratio and the goal.
inline void Print(const std::string& what, const std::string& peerName, const Paired& p,
                  double goal) {
    std::printf("%s: quarnex %.1f ms, %s %.1f ms, ratio %.2f", what.c_str(), p.ours * 1000,
                peerName.c_str(), p.peer * 1000, p.ratio);
    // No goal (0): a figure that is only there to be read.
    if (goal > 0) std::printf(" (goal %.1f or less)", goal);
    // grep's 1 is "nothing found"; anything else is worth a look.
    if (p.oursStatus != 0) std::printf("  [quarnex ended with %d]", p.oursStatus);
    if (p.peerStatus < 0 || p.peerStatus > 1) std::printf("  [%s failed]", peerName.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace bench
