// The text search over 1 GB of text files against grep -rlF on the same
// files, warm cache, best of three runs each. Prints the ratio.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dosview.h"
#include "program/search/textsearch.h"
#include "bench/besttime.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 256;
constexpr size_t kFileBytes = 4u << 20;  // 256 x 4 MiB = 1 GiB
const std::string kNeedle = "QuarnexNeedleText";

double Seconds(const std::function<void()>& f) { return bench::BestSeconds(f); }

std::set<std::string> Grep(const std::string& flags, const fs::path& dir) {
    const std::string cmd = "grep " + flags + " " + kNeedle + " " + dir.string();
    std::set<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    char line[4096];
    while (p && fgets(line, sizeof line, p)) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        out.insert(fs::path(s).filename().string());
    }
    if (p) pclose(p);
    return out;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/quarntextbenchXXXXXX";
    const fs::path base = mkdtemp(pattern);
    const fs::path root = base / "c";
    fs::create_directories(root);
    fs::create_directories(base / "windows");
    std::ofstream(base / "windows" / "win.ini") << "[Drives]\r\nC=" << root.string() << "\r\n";
    setenv("QUARNEX_WINDIR", (base / "windows").c_str(), 1);
    dos::ReloadDrives();

    // Lines of words; every eighth file holds the text once, near its end.
    std::string chunk;
    unsigned seed = 12345;
    const char* words[] = {"alpha", "quarnex", "needle",  "text", "Search", "file",
                           "block", "overlap", "QUARNEX", "date", "since",  "list"};
    while (chunk.size() < (64u << 10)) {
        seed = seed * 1103515245u + 12345u;
        chunk += words[(seed >> 16) % 12];
        chunk += (seed >> 8) % 9 == 0 ? "\n" : " ";
    }
    std::vector<std::string> dosPaths;
    std::set<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        std::ofstream out(root / name, std::ios::binary);
        for (size_t n = 0; n + chunk.size() <= kFileBytes; n += chunk.size()) out << chunk;
        if (i % 8 == 0) {
            out << kNeedle << "\n";
            expected.insert(name);
        }
        std::string dosName = name;
        for (char& c : dosName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        dosPaths.push_back("C:\\" + dosName);
    }

    auto run = [&](bool caseSensitive, std::set<std::string>& found) {
        found.clear();
        const std::string text = caseSensitive ? kNeedle : "quarnexneedletext";
        for (const std::string& p : dosPaths) {
            if (search::FileSearch(p, text, 1, caseSensitive, nullptr) > 0) found.insert(p);
        }
    };
    int status = 0;
    for (bool caseSensitive : {true, false}) {
        std::set<std::string> found;
        const std::string flags = caseSensitive ? "-rlF" : "-rliF";
        run(caseSensitive, found);  // warms the cache
        Grep(flags, root);
        const double ours = Seconds([&] { run(caseSensitive, found); });
        std::set<std::string> grepped;
        const double theirs = Seconds([&] { grepped = Grep(flags, root); });
        if (found.size() != expected.size() || grepped != expected) {
            std::printf("MISMATCH: FileSearch found %zu, grep %zu, expected %zu\n", found.size(),
                        grepped.size(), expected.size());
            status = 1;
        }
        std::printf(
            "text search, %s, 1 GiB in %d files: FileSearch %.3f s, grep %s %.3f s, "
            "ratio %.2f (goal 1.0 or less)\n",
            caseSensitive ? "case-sensitive" : "ignoring case", kFiles, ours, flags.c_str(), theirs,
            ours / theirs);
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    return status;
}
