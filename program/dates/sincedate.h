// SPDX-License-Identifier: GPL-3.0-or-later
// The since-date: the date and time from which changed files are listed.
// One state instance, its text forms, the checks with their messages, the
// operations bound to the main window's since-date controls, the command-line
// value and what a search reads from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace dates {

using Day = std::chrono::year_month_day;

struct SavedSince {
    std::string dateText;  // first ten characters of SinceDateText
    Day day{std::chrono::year{1980}, std::chrono::January, std::chrono::day{1}};
    std::string timeText = " 00:00:00";
    int seconds = 0;
};

struct SinceState {
    int SinceDateSet = 0;       // 1 while a since-date is in effect
    std::string SinceDateText;  // "mm-dd-yyyy hh:mm:ss", empty after Clear Date
    Day SinceDay{std::chrono::year{1980}, std::chrono::January, std::chrono::day{1}};
    std::string SinceTimeText = " 00:00:00";
    int SinceSeconds = 0;  // seconds past midnight of SinceTimeText
    SavedSince SavedSinceDate;
    // The last conversion of a relative entry.
    std::string RelativeSinceText;
    Day RelativeSinceDay{std::chrono::year{1980}, std::chrono::January, std::chrono::day{1}};
    int RelativeSinceSeconds = 0;
    Day TodayDay{std::chrono::year{1980}, std::chrono::January, std::chrono::day{1}};
};

// The one since-date state.
SinceState& State();

// ---- clock -------------------------------------------------------------

// The current local date and time. Tests fix it with SetNowForTests; passing
// nothing returns to the system clock.
std::chrono::local_seconds Now();
void SetNowForTests(std::chrono::local_seconds now);
void UseSystemClock();
Day Today();

// ---- text forms ---------------------------------------------------------

// "mm-dd-yyyy".
std::string FormatDay(const Day& day);
// " hh:mm:ss" for seconds past midnight.
std::string FormatTime(int seconds);
// Reads ten characters as a month-day-year date ("12-21-1995", also with "/"
// and one-digit month or day); false when it is no real date of years 1-9999.
bool ReadDate(const std::string& text, Day& out);
// The day number the library filters with; the library uses the same rule.
int32_t SinceDayNumber(const Day& day);

// ---- start-up -----------------------------------------------------------

// Entry and description empty, no since-date in effect, LabelSince
// "Files changed since selected date:".
void StartupClear();
// TodayDay = today.
void RecordToday();
// Since-date = today 00:00:00, shown in Result, in effect and remembered as
// the saved since-date. The description is left to DayDiffCalc.
void SetTodayMidnightAndSave();

// ---- description --------------------------------------------------------

// Writes the description of the since-date into DateOffset.
void DayDiffCalc();
// The person (or a window) changed the text of DateOffset: recompute.
void DateOffsetChanged();

// ---- the entry field Result ----------------------------------------------

// Removes every character but digits, "-", blank, ":" and CR, beeping once per
// removed character. `caret` is moved to where the last character was removed.
// Returns how many were removed.
int FilterEntry(std::string& text, int& caret);
// Converts a relative entry "-ddd:hh:mm:ss". An empty `value` converts the
// text of Result and shows its own message on failure; a command-line value
// is replaced by the message text on failure. 1 on success, 0 on failure.
int RelativeToAbsolute(std::string& value);
// Validates Result and takes it over ("Find Files", leaving the field, the
// calendar). True when accepted; the caller then searches unless validateOnly.
bool ValidateEntry(bool validateOnly);
// Enter in Result.
void ResultEnter();
// Leaving Result: validation only.
void ResultLeave();
// Double click on Result: back to midnight (or "-0:00:00:00").
void ResultDoubleClick();
// A drag dropped on Result. Only a drag from the file box with a file name is
// taken: `dateText` is the library's "mm-dd-yyyy  hh:mm:ss", `entry` the
// dragged file's entry in the file box.
void DropOnResult(bool fromFileBox, const std::string& dateText, const std::string& entry);

// The focus goes back to Result after a rejected entry: the window sets this.
void SetFocusResultHandler(std::function<void()> handler);

// ---- buttons ------------------------------------------------------------

void WeekBack();
void DayBack();
void TodayButton();
void DayForward();
void WeekForward();
// "Clear Date", also for the /cleardate option.
void ClearDate();
void SaveDate();
void ResetDate();
// Opens the calendar window "Select Search Date" modally.
void ShowCalendar();

// ---- command line -------------------------------------------------------

struct OptionResult {
    bool ok = true;
    std::string message;          // to show when !ok
    std::string title;            // the message box title
    std::string offendingOption;  // "/since" when !ok
};
// Interprets a /since= value (already lower-cased). On failure nothing is
// shown: the caller shows `message` under `title` and abandons the command line.
OptionResult ApplySinceOption(const std::string& value);

// ---- hand-over to the search --------------------------------------------

struct SearchSince {
    bool SinceDateSet = false;
    bool relative = false;       // Result held a relative entry
    Day SinceDay;                // the search date
    int SinceSeconds = 0;        // the search seconds
    int32_t SinceDayNumber = 0;  // 0 without a since-date
    std::string SinceDateText;   // absolute text: the converted one for a relative entry
    std::string entry;           // Result as typed
};
// What a search run uses, read when it starts. It converts nothing: a relative
// entry gives the values of its last conversion ("Find Files" converts first
// through ValidateEntry, a timed search does not).
SearchSince HandOver();
// "Finding files created since ..." or "Date cleared; ignoring file creation date".
std::string FindingSinceLine();

}  // namespace dates
