// SPDX-License-Identifier: GPL-3.0-or-later
// The activity log: open between its open and close commands; every part of
// the program appends to it only while it is open. Lines end with CR LF.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace qlog {

bool IsOpen();
// Opens (or appends to) the log at a DOS path; 0 or a DOS error code. The
// name is kept as given; nothing is written. A log named from the date is a
// name others can predict: it is created here, or appended to when it is
// this user's plain file with one name (Appending() then tells), else refused.
int Open(const std::string& dosPath, bool append, bool dated = false);
// Closes the file without writing anything. The name stays known.
void Close();
// The DOS path of the log last opened (kept after closing; empty until one
// has been named).
const std::string& Name();
// Whether the open (or last) log was opened for appending.
bool Appending();
// Appends one line with CR LF when the log is open. A write that fails
// closes the log with one message and the run goes on.
void Write(const std::string& line);
// Questions that took their safe answer are written to the open log and leave
// the run undone; installed once at start-up.
void ReportUnansweredQuestions();

// Closes the file and forgets the name and the append flag.
void ResetForTests();

// ---- clock ------------------------------------------------------------

// The moment used for log stamps and dated names; tests fix it.
std::time_t Now();
void SetNowForTests(std::optional<std::time_t> fixed);
// "mm-dd-yyyy" and "hh:mm:ss" of a moment in local time.
std::string DateText(std::time_t t);
std::string TimeText(std::time_t t);
// "mm-dd-yyyy hh:mm:ss" of now.
std::string DateTime();

// ---- names --------------------------------------------------------------

// "%date" replaced by "w" + mmddhhn + "." + nss of the moment.
std::string DatedName(const std::string& name, std::time_t when);

// ---- closing ------------------------------------------------------------

// At exit and at the end of a batch run: the closing block
// "Closed log file on <date-time>", then the file is closed. Nothing when closed.
void CloseAtExit();
// Writes the closing block with the given suffix after the date-time and closes.
void CloseWithBlock(const std::string& suffix);

// Before every search while the log is open: when the log's drive has less
// than 100000 bytes free (or its free space cannot be found) the log is closed
// with the low-disk block; the message is shown unless in batch mode.
void CheckFreeSpace();
// The same with the drive's figures already known (`known` false: the free
// space could not be determined).
void CheckFreeSpace(bool known, uint64_t freeBytes);
inline constexpr uint64_t kLowDiskBytes = 100000;
inline constexpr uint64_t kInfoDiskBytes = 500000;

// ---- the Log File menu ----------------------------------------------------

void OpenFromMenu();
void CloseFromMenu();
void ShowInformation();

// ---- option switches --------------------------------------------------------

enum class Switch {
    AllFiles,         // AllFilesMenu
    AttribErrors,     // AttribIgnoreMenu
    CopyErrors,       // IgnoreCopyMenu
    CopyIfDifferent,  // CopyDiffMenu
    CopyIfNewer,      // CopyNewerMenu
    ActionWarnings,   // NoWarnMenu
    HiddenFiles,      // IncludeHiddenMenu
};
// The log line for a switch turned on or off.
std::string SwitchLine(Switch s, bool on);
// A menu item of the main window that changed its mark: logs the line when it
// is one of the switches above.
void LogSwitchChange(const void* menuItem, bool on);

// ---- shared lines -----------------------------------------------------------

std::string ArchiveLine(bool archiveOnly);
// The list operations' lines.
inline const std::string kClearedList = "Cleared File List";
// "Removed 1 file from File List", "Removed 3 files from File List".
std::string RemovedLine(long long count);
// ">> Reached size limit of File List :" + count + ". Could not load " + PATH;
// the search writes the count in plain form, the list operations in Str-form.
std::string SizeLimitLine(long long count, const std::string& path, bool strForm);
// The number item of the action lines: " 3 ".
std::string NumberItem(long long n);
inline const std::string kStars(60, '*');

}  // namespace qlog
