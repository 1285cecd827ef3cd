// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the file-list tests: a C: drive in a temporary directory,
// the temporary data file on it, a scripted UI, and a program end that throws
// so a consistency stop can be observed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scripted_ui.h"

namespace filelist_test {

// Thrown by the end-of-program hook (deliberately not a std::exception, so no
// error trap of the code under test catches it).
struct ProgramEnded {};

class FileListTest : public ::testing::Test {
  public:
    // An entry line with the given name and fields.
    static std::string Entry(const std::string& name,
                             const std::string& dateTime = "01-02-1995  10:00:00",
                             int64_t size = 100, const std::string& attr = "A     ",
                             const std::string& dir = "C:\\DATA");
    // Entry i of a numbered load: F00001.TXT ...
    static std::string Numbered(int i);
    // A search-like load: the lines, the bottom lines (more than one), the blocks.
    void Load(const std::vector<std::string>& lines);
    void LoadNumbered(int n);
    // Texts of the entries in order (records while paging, else rows).
    static std::vector<std::string> Entries();
    // The entry shown on list row r.
    static std::string Shown(int row);

  protected:
    void SetUp() override;
    void TearDown() override;

    std::string root_;  // host directory of C:
    std::string tmp_;
    testing_support::ScriptedUi ui_;
};

}  // namespace filelist_test
