// SPDX-License-Identifier: GPL-3.0-or-later
// The text search inside found files: the text to find, the Search menu and
// its two windows, and the in-file search itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosview.h"
#include "program/ui/uiport.h"


namespace search {

class SearchAhead;

// The text to find and the counters of the last run.
struct TextSearchState {
    std::string text;
    // Counters of the last run (32-bit: a big tree overflows 16 bits).
    int32_t searched = 0;
    int32_t found = 0;
    int32_t notSearchable = 0;
};
TextSearchState& TextSearch();

// 1-based offset of the first occurrence of `text` at or after `start`, 0 when
// there is none, -1 when the file cannot be read. Case follows the Search
// menu's "Case Sensitive search" mark. 64-bit: files pass 2 GB.
int64_t FileSearch(const std::string& name, const std::string& text, int32_t start);
// The same with the case rule given; `error` receives the DOS error code of a -1.
int64_t FileSearch(const std::string& name, const std::string& text, int32_t start,
                   bool caseSensitive, int* error);
// The DOS error code behind the last -1 of FileSearch.
int FileSearchError();
// What the person is told about a file that could not be searched.
std::string SearchErrorText(int code);

// The outcome of searching one file: FileSearch's position and, for a -1, the
// DOS error code.
struct FileVerdict {
    int64_t at = 0;
    int error = 0;
};
// The text as the search compares it (lower case when the case is folded).
std::string SearchNeedle(const std::string& text, bool caseSensitive);
// The DOS path a list entry's path opens as (without the name's padding).
std::string SearchName(const std::string& path);
// FileSearch from position 1 of a file of an open directory; safe on any
// thread. The needle comes from SearchNeedle.
// `stamp`, when given, receives what the open saw of the file.
FileVerdict SearchInFolder(dos::Folder& folder, const std::string& dosName,
                           const std::string& needle, bool caseSensitive,
                           dos::Folder::Stamp* stamp = nullptr);
// Files another thread holds open come free soon: a search that found no
// handle free waits a little and tries again, as the walk does, rather than
// report a file it could read. `attempt` gives a FileVerdict.
template <typename Attempt>
FileVerdict WithHandles(Attempt attempt) {
    FileVerdict v = attempt();
    for (int wait = 1; v.at == -1 && v.error == dos::ErrTooManyFiles && wait <= 256; wait *= 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        v = attempt();
    }
    return v;
}


// "Text to Find in Files": filled from the menu marks, the person's choice
// comes back in it. result: 1 = OK, 0 = Cancel.
struct FindForm : ui::ModalForm {
    const char* Name() const override { return "FindForm"; }
    std::string FindText;
    bool FindCheck = false;        // "Case sensitive search"
    bool IgnoreFindCheck = false;  // "Ignore warning for locked files"
    bool FindTextCheck = false;    // "Find Text on next search for files"
    int leftTwips = 0, topTwips = 0;
};

// "Text Search History": the outcome of the last run. It lives between runs;
// OK only hides it.
struct SearchForm : ui::ModalForm {
    const char* Name() const override { return "SearchForm"; }
    std::string SearchText;   // after "Text searched for:"
    std::string SearchCount;  // after "Text found in:"
    std::string SearchNot;    // after "Files not searchable:"
    std::vector<std::string> SearchNotList;
    bool CaseSensCheck = false;
    bool IgnoreCheck = false;
};
SearchForm& SearchHistory();

// Search menu and the "Find Text" box, kept in step.
void TextMenu_Click();
void CaseSensMenu_Click();
void IgnoreFindWarn_Click();
void FindNextMenu_Click();
void FindTextCheck_Click();  // after the box has taken its new state
void SearchHistoryMenu_Click();

// A run with "Find Text" checked: reset the history, test each file, finish.
void StartTextSearch();
// True when the file contains the text and is to be listed; a file that
// cannot be read is counted, listed in the history, reported and logged.
bool SearchFoundFile(const std::string& path);
// The same with the verdict from files searched ahead, when the run has them.
bool SearchFoundFile(const std::string& path, SearchAhead* ahead);
void FinishTextSearch();

}  // namespace search
