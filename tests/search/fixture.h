// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture tree in a temporary directory that is drive C:, a Windows
// directory beside it, and a fresh main window and run state per test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dosview.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"

namespace search_test {

namespace fs = std::filesystem;

class Tree {
  public:
    Tree() {
        setenv("TZ", "UTC", 1);
        tzset();
        char pattern[] = "/tmp/quarnsearchXXXXXX";
        base_ = mkdtemp(pattern);
        root_ = base_ / "c";
        fs::create_directories(root_);
        fs::create_directories(base_ / "d");
        fs::create_directories(base_ / "windows");
        // Drive D holds the temporary files, so a search of C: never meets them.
        std::ofstream(base_ / "windows" / "win.ini")
            << "[Drives]\r\nC=" << root_.string() << "\r\nD=" << (base_ / "d").string()
            << "\r\n[intl]\r\nsShortDate=M/d/yy\r\n";
        setenv("QUARNEX_WINDIR", (base_ / "windows").c_str(), 1);
        setenv("TEMP", (base_ / "d").c_str(), 1);
        dos::ReloadDrives();
    }
    ~Tree() {
        std::error_code ec;
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base_, ec);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const fs::path& Root() const { return root_; }
    // Writes a file (relative host path below the root) with the given content.
    fs::path Write(const std::string& rel, const std::string& content) {
        const fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // Sets a file's modification time to a local date and time.
    static void Stamp(const fs::path& p, int y, int mo, int d, int h, int mi, int s) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;
        const timespec ts[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
        utimensat(AT_FDCWD, p.c_str(), ts, 0);
    }

  private:
    fs::path base_, root_;
};

}  // namespace search_test
