// SPDX-License-Identifier: GPL-3.0-or-later
// The text search as whole processes, against ripgrep (the tool a user would
// pick) and grep: quarnex /exit searching every file of a tree for a text,
// rg -lF --no-ignore --binary (binary files searched whole, dot files
// skipped, as ours does) and grep -rlF over the same tree, the case followed
// and ignored, the text absent and present. Trees: /usr/include, /usr/share,
// a growth series of small files (1,000 to 100,000; to 1,000,000 with
// QUARN_BENCH_HUGE=1) and $QUARN_BENCH_TREE when set. QUARN_BENCH_CORES=2
// runs every command on two cores (taskset). Warm cache, paired,
// interleaved, medians; each line gives the ratio to the best peer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/wholeprocess.h"

namespace {

// A tree of `files` small files, 100 to a directory, one in 50 holding "Needle".
void MakeTree(const std::string& root, int files) {
    for (int i = 0; i < files; ++i) {
        const std::string dir = root + "/d" + std::to_string(i / 10000) + "/e" +
                                std::to_string(i / 100 % 100);
        if (i % 100 == 0) std::filesystem::create_directories(dir);
        const std::string path = dir + "/f" + std::to_string(i % 100) + ".txt";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0) continue;
        std::string body = "line of text number " + std::to_string(i) + "\n";
        for (int k = 0; k < i % 7; ++k) body += body;
        if (i % 50 == 3) body += "a Needle here\n";
        (void)!write(fd, body.data(), body.size());
        close(fd);
    }
}

void Measure(const std::string& what, const std::string& tree, int pairs) {
    bench::QuarnexSetup setup({{'C', tree}});
    struct Text {
        const char* text;
        const char* name;
    };
    for (const Text t : {Text{"QzxAbsentNeedle", "absent text"}, Text{"Needle", "present text"}}) {
        for (const bool caseSensitive : {true, false}) {
            const bench::Command ours = bench::OnCores(setup.Quarnex(
                std::string("/exit /stdout /subdir /find ") + (caseSensitive ? "/case " : "") +
                "/text=" + t.text + "} /filetype=*.* /cleardate /dir=c:\\"));
            const bench::Command rg = bench::OnCores(
                {{"rg", caseSensitive ? "-lF" : "-liF", "--no-ignore", "--binary", t.text, tree}, {}});
            const bench::Command grep =
                bench::OnCores({{"grep", caseSensitive ? "-rlF" : "-rliF", t.text, tree}, {}});
            const bench::Paired byRg = bench::TimePaired(ours, rg, pairs);
            const bench::Paired byGrep = bench::TimePaired(ours, grep, pairs);
            const bool rgBest = byRg.peer <= byGrep.peer;
            const std::string line = "text search, " + what + ", " + t.name + ", " +
                                     (caseSensitive ? "case-sensitive" : "ignoring case");
            bench::Print(line, rgBest ? "rg" : "grep", rgBest ? byRg : byGrep, 1.0);
            std::printf("    grep %.1f ms (ratio %.2f); peak memory: quarnex %ld KB, rg %ld KB\n",
                        byGrep.peer * 1000, byGrep.ratio, byRg.oursPeakKb, byRg.peerPeakKb);
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main() {
    if (const char* cores = std::getenv("QUARN_BENCH_CORES"); cores && *cores)
        std::printf("(every command on %s cores)\n", cores);
    if (const char* given = std::getenv("QUARN_BENCH_TREE"); given && *given)
        Measure(given, given, 11);
    Measure("/usr/include", "/usr/include", 11);
    Measure("/usr/share", "/usr/share", 5);
    std::vector<int> sizes = {1000, 10000, 100000};
    if (const char* huge = std::getenv("QUARN_BENCH_HUGE"); huge && *huge == '1')
        sizes.push_back(1000000);
    for (const int files : sizes) {
        char pattern[] = "/tmp/quarntextbenchXXXXXX";
        if (!mkdtemp(pattern)) return 1;
        const std::string root = pattern;
        MakeTree(root, files);
        Measure(std::to_string(files) + " small files", root, files >= 1000000 ? 3 : 7);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return 0;
}
