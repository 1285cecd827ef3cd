// A temporary drive C: (and optional others) for the log and command-line
// tests: a fresh host directory as its root, a Windows directory whose win.ini
// maps it, a fixed time zone. Everything is removed afterwards.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>
#include <string>

#include "platform/dosview.h"

namespace testing_support {

class TempDrive {
public:
    // `extra` maps further drive letters to subdirectories created under the root.
    explicit TempDrive(const std::map<char, std::string>& extra = {}) {
        char pattern[] = "/tmp/quarnlogXXXXXX";
        top_ = mkdtemp(pattern);
        root_ = top_ / "c";
        std::filesystem::create_directories(root_);
        std::filesystem::create_directories(top_ / "win");
        std::ofstream ini(top_ / "win" / "win.ini");
        ini << "[Drives]\nC=" << root_.string() << "\n";
        for (const auto& [letter, dir] : extra) {
            std::filesystem::create_directories(top_ / dir);
            ini << letter << "=" << (top_ / dir).string() << "\n";
        }
        ini << "[intl]\nsShortDate=M/d/yyyy\n";
        ini.close();
        setenv("QUARNEX_WINDIR", (top_ / "win").c_str(), 1);
        setenv("TZ", "UTC0", 1);
        tzset();
        dos::ReloadDrives();
        dos::SetCurrentDrive('C');
        dos::SetCurrentDirectory("C:\\");
    }
    ~TempDrive() {
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(top_, ec);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // Host path of a file under the root of C:.
    std::filesystem::path Host(const std::string& relative) const { return root_ / relative; }
    std::filesystem::path Top() const { return top_; }
    void Write(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories(Host(relative).parent_path());
        std::ofstream(Host(relative), std::ios::binary) << content;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path top_;
    std::filesystem::path root_;
};

// Splits a log's text into its CR LF lines (a final CR LF ends the last line).
inline std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace testing_support
