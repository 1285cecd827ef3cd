// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture drive for the search library's tests: a temporary host tree
// mapped as drive C:, a second drive D: for the List File, a Windows directory of its own, UTC as
// local time, and the real libquarn.so loaded the way the program loads it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/loader/quarnlib.h"
#include "tests/support/fixture.h"

namespace quarntest {

// Seconds since the epoch of a UTC date and time.
time_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

class QuarnFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a path relative to the drive's root ("docs/read.me").
    std::string Host(const std::string& rel) const;
    void MakeDir(const std::string& rel);
    // A regular file of `size` bytes (sparse), written at `mtime`.
    void MakeFile(const std::string& rel, uint64_t size = 0, time_t mtime = 0, mode_t mode = 0644);
    // win.ini lines after the [Drives] section.
    void WriteWinIni(const std::string& extra);
    std::string ReadHost(const std::string& hostPath) const;

    // QUARNSUB/QUARNALL into D:\LIST.TMP; returns the result.
    int16_t Sub(const std::string& patterns, const std::string& dir, const std::string& flag = " ",
                int32_t since = 0);
    int16_t All(const std::string& patterns, const std::string& drives, int32_t since = 0);
    // The List File as 128-byte blocks (fails the test when it is not whole).
    std::vector<std::string> Blocks() const;
    // The names (columns 1-12, blanks of the name part removed) of its records.
    std::vector<std::string> Names() const;

    std::unique_ptr<testing_support::Fixture> fx;
    const quarnlib::Exports* quarn = nullptr;
    std::string top;   // a scratch directory beside the drives
    std::string root;  // host root of drive C:
    std::string windir;
    int32_t count = -7;    // filecount of the last search
    std::string listRoot;  // host root of drive D:
    std::string listHost;  // host path of D:\LIST.TMP
};

}  // namespace quarntest
