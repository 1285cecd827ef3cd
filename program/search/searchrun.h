// SPDX-License-Identifier: GPL-3.0-or-later
// A search run: "Find Files" validates and starts it, the library writes the
// List File, the run reads it back through the date, archive, duplicate and
// text filters into the file list. Also the "Free Bytes" report.
#pragma once

#include <cstdint>
#include <string>

#include "library/loader/quarnlib.h"

namespace search {

// Scope options of DriveSelect.
enum Scope : int { ScopeDirectory = 0, ScopeDrives = 1, ScopeSubdirectories = 2 };

// "Find Files". In validate-only mode (leaving the since-date field, the
// calendar) it validates the since-date and stops.
void GetFileButton(bool validateOnly = false);
// Frames a run: the busy flag, the search date, the run, the selection after it.
// Also called by start-up and the timer.
void Show_Files();
// The run itself; called only by Show_Files.
void Show_Files_2();
// "Free Bytes": DriveList gets a line per checked drive.
void Get_Free_Bytes();

// Selects every entry of the list (not the separator and total lines), as
// after a search with "All files selected after each search".
void SelectAllEntries();

// Tests put in exports of their own (nullptr: the loaded library again).
void SetLibraryForTests(const quarnlib::Exports* exports);

// Files found by the last run (the timer and the start-up action read it).
int32_t FoundFiles();

// The caption of LabelSince after a run; `sinceText` is the since-date text
// whose first ten characters are the date.
std::string LabelSinceCaption(int scope, bool addMode, bool sinceDate,
                              const std::string& sinceText);

// The caption of LabelSince after a run that Cancel stopped during the walk.
inline constexpr char kPartialListCaption[] = "Search cancelled. Partial list of files found:";

// Free-space threshold under which the run asks before searching.
inline constexpr int64_t kListFileSpaceWarning = 900000;

}  // namespace search
