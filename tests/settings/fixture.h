// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture world for the settings and start-up tests: a Windows directory
// with win.ini mapping drive C: to a temporary tree, TEMP inside it, a fixed
// clock, and the program's shared state back to its start values.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dosview.h"
#include "program/actions/actiondefs.h"
#include "program/dates/sincedate.h"
#include "program/log/log.h"
#include "program/settings/settingsfile.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/waitform.h"

namespace fs = std::filesystem;

// Gives each test its own directory under /tmp, where "windows" and "c" serve as the Windows
// directory and drive C:, and deletes it afterwards. SetUp points the environment there, writes
// win.ini so that C: is mapped, sets the dates and log clocks to the same instant and then resets
// the program's global state. Tests add settings through the Write helpers and compare files
// through the Read helpers, which both work on unchanged bytes.
class SettingsWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quarnset.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        winDir = root / "windows";
        drive = root / "c";
        fs::create_directories(winDir);
        fs::create_directories(drive / "temp");
        setenv("QUARNEX_WINDIR", winDir.c_str(), 1);
        setenv("TEMP", (drive / "temp").c_str(), 1);
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ now, so that local times agree with the UTC
        // instant given to the log.
        tzset();
        WriteWinIni("[intl]\r\nsShortDate=M/d/yy\r\n");
        dates::SetNowForTests(std::chrono::local_days{std::chrono::year{2026} / 3 / 14} +
                              std::chrono::hours{9});
        qlog::SetNowForTests(1773478800);  // 03-14-2026 09:00:00 UTC
        qlog::ResetForTests();
        ResetProgramState();
    }

    void TearDown() override {
        dates::UseSystemClock();
        qlog::ResetForTests();
        qlog::SetNowForTests(std::nullopt);
        std::error_code ec;
        // A test may have taken rights away from the root, which would stop the removal. The
        // error_code overloads keep a failure here from throwing.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    static void ResetProgramState() {
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        ui::WaitForm().Hide();
        ui::WaitForm().text.clear();
        settings::ResetProgramEnding();
        settings::ProgramCommandLine().clear();
        settings::CommandFile() = settings::CommandFileState{};
        settings::LoadedButtonNames() = {};
        settings::BuiltInButtonNames() = settings::DefaultButtonNames();
        settings::TransferringFromWinIni() = 0;
        actions::SetBuiltInUserActions();
        // Copied after the built-in actions are set, so the previous and current tables start out
        // equal.
        for (int i = 0; i < 10; ++i) actions::PreviousActions()[i] = actions::ActionAt(i);
        actions::ActionsChanged() = 0;
    }

    // win.ini always maps C: to the fixture tree; `extra` adds sections.
    void WriteWinIni(const std::string& extra) {
        // `extra` lands behind the [Drives] keys, so it must open with its own section header or
        // its keys would count as drives.
        WriteFile(winDir / "win.ini", "[Drives]\r\nC=" + drive.string() + "\r\n" + extra);
        dos::ReloadDrives();
    }
    void WriteQuarnIni(const std::string& body) { WriteFile(winDir / "quarn.ini", body); }
    std::string QuarnIni() const { return ReadFile(winDir / "quarn.ini"); }
    std::string WinIni() const { return ReadFile(winDir / "win.ini"); }

    static void WriteFile(const fs::path& p, const std::string& body) {
        std::ofstream out(p, std::ios::binary);
        out << body;
    }
    // A file that cannot be opened yields an empty string, so callers can poll for one that does
    // not exist yet.
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path root, winDir, drive;
};
