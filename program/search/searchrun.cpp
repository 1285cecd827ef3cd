// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/searchrun.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library/loader/quarnlib.h"
#include "platform/dosview.h"
#include "platform/text.h"
#include "program/dates/sincedate.h"
#include "program/filelist/beyond.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/filelist/tempfile.h"
#include "program/log/log.h"
#include "program/search/drivebox.h"
#include "program/search/listfile.h"
#include "program/search/searchahead.h"
#include "program/search/textsearch.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"
#include "program/ui/uiport.h"
#include "program/ui/waitform.h"

namespace search {

namespace {

using ui::CRLF;
using ui::Str;

const std::string kErrorTitle = "Error finding files";
const std::string kNoDrives =
    "Select one or more drives by double\r\nclicking on the 'Drives' radio button";

// The count shown after the last run. A cancelled run puts the earlier value back, and in add mode
// finish replaces it with a recount of the list.
int32_t foundFiles = 0;

// The bound library, or nullptr with the reason.
const quarnlib::Exports* libraryOverride = nullptr;

// A table set by SetLibraryForTests comes first; the error text is then left as it was.
const quarnlib::Exports* Library(std::string& error) {
    return libraryOverride ? libraryOverride : quarnlib::Quarn(&error);
}

// GETFREEBYTES for a drive letter; 0 when the drive (or the library) cannot answer.
int16_t FreeBytes(char letter, int64_t& free, float* percent = nullptr) {
    std::string error;
    const quarnlib::Exports* lib = Library(error);
    if (!lib || !lib->GetFreeBytes) return 0;
    // Drive numbers start at 1 for A, so both 'c' and 'C' give 3.
    const int16_t drive =
        static_cast<int16_t>(std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1);
    int32_t whole = 0;
    float exact = 0;
    const int16_t rc = lib->GetFreeBytes(&drive, &free, &whole, &exact);
    if (percent) *percent = exact;
    return rc;
}

using platform::Upper;

// /stdout: a listed file's host path for the pipeline that reads ours, each
// ended by a line feed or, with /print0, by a NUL byte (names may hold
// blanks and line feeds).
void WriteHostPath(const std::string& dosPath) {
    std::string trimmed = dosPath;
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    std::string host;
    if (const int rc = dos::ToHost(trimmed, host); rc != 0) {
        ui::TellStandardError("Unable to find the host path of " + trimmed + " : " +
                              dos::ErrorText(rc));
        ui::NoteRunStatus(ui::kStatusUndone);
        return;
    }
    std::fwrite(host.data(), 1, host.size(), stdout);
    std::fputc(ui::Run().print0 ? '\0' : '\n', stdout);
}

std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string NowText() {
    // The clock is read once and split at midnight, so the date and the time cannot come from
    // different sides of it.
    const auto now = dates::Now();
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const dates::Day ymd{day};
    const std::chrono::hh_mm_ss hms{now - day};
    return dates::FormatDay(ymd) + " " + TwoDigits(static_cast<int>(hms.hours().count())) + ":" +
           TwoDigits(static_cast<int>(hms.minutes().count())) + ":" +
           TwoDigits(static_cast<int>(hms.seconds().count()));
}

// "##0.0", with two more blanks in front below 10.
std::string PercentText(float percent) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(percent));
    std::string text = buf;
    // 7.5 gives "  7.5", while 42.0 stays "42.0".
    if (percent < 10.0f) text = "  " + text;
    return text;
}

// More than `limit` ordinary files in the directory for the file box's pattern.
bool FileBoxListsMoreThan(const std::string& dir, const std::string& patterns, int limit) {
    int count = 0;
    size_t from = 0;
    // Splits the patterns at semicolons. For "*.c;*.h", 7 characters long, the start moves from 0
    // to 4 to 8, and 8 ends the loop. Empty pieces are skipped.
    while (from <= patterns.size()) {
        size_t to = patterns.find(';', from);
        if (to == std::string::npos) to = patterns.size();
        const std::string pattern = patterns.substr(from, to - from);
        from = to + 1;
        if (pattern.empty()) continue;
        dos::DirSearch ds;
        for (int rc = ds.First(dir, pattern, 0); rc == 0; rc = ds.Next()) {
            // Returns as soon as the limit is passed, so a huge directory is not read to its end.
            if ((ds.Entry().attrib & dos::AttrDirectory) == 0 && ++count > limit) return true;
        }
    }
    return false;
}

// The entry's fields joined by TAB, the size unaligned and the path upper-cased.
std::string LogFields(const ListEntry& e) {
    return filelist::NameColumn(e.nameField) + "\t" + e.dateTime + "\t" + std::to_string(e.size) +
           "\t" + e.attributes + "\t" + Upper(e.fullPath);
}

// Dashes in the line above the last one are taken as the sign that the list ends in its two total
// lines. Callers ask this before RemoveBottomLines.
bool SecondToLastHasDashes() {
    filelist::ListBox& list = filelist::FileList1();
    const int n = list.Count();
    return n >= 2 && list.Text(n - 2).find("----") != std::string::npos;
}

// Takes off the last two lines; Count() is asked again for the second, since the first removal has
// shortened the list. The list must hold at least two lines, which a true SecondToLastHasDashes
// guarantees.
void RemoveBottomLines() {
    filelist::ListBox& list = filelist::FileList1();
    list.RemoveItem(list.Count() - 1);
    list.RemoveItem(list.Count() - 1);
}

}  // namespace

// The selection after a search, as "All" makes it (without its scroll).
void SelectAllEntries() {
    filelist::SelectAllFiles(false);
}

namespace {

void SetWaitSecondLabel(const std::string& text) {
    ui::WaitFormModel& w = ui::WaitForm();
    w.text2 = text;
    w.Changed();
}

// Tells the person about a free-space problem on the log's drive and closes the log.
void CheckLogDrive() {
    qlog::CheckFreeSpace();
}

// A directory that the walk could not read, and why.
struct UnreadDirectory {
    std::string dir, error;
    std::string LogLine() const { return ">> Unable to read directory " + dir + " : " + error; }
};

// An alias tells a person little on standard error: its host path goes beside it.
std::string WithHostPath(const std::string& dosPath) {
    std::string host;
    if (dosPath.find('~') == std::string::npos || dos::ToHost(dosPath, host) != 0) return dosPath;
    return dosPath + " (" + host + ")";
}

// The directories that the last walk could not read (none with an older
// library, which does not say).
std::vector<UnreadDirectory> UnreadDirectories(const quarnlib::Exports& lib) {
    std::vector<UnreadDirectory> out;
    const int32_t n = lib.QuarnUnread();
    std::vector<char> dir(512), error(256);
    for (int32_t i = 0; i < n; ++i) {
        int32_t length = lib.QuarnUnreadDir(i, dir.data(), static_cast<int32_t>(dir.size()),
                                            error.data(), static_cast<int32_t>(error.size()));
        // A negative length ends the gathering early, and the directories read so far are kept.
        if (length < 0) break;
        // The length is taken without the closing NUL, so a length equal to the buffer's size
        // already means that the text did not fit. 512 in the first buffer of 512 bytes makes it
        // 513 and asks again for the same index.
        if (static_cast<size_t>(length) >= dir.size()) {
            dir.resize(static_cast<size_t>(length) + 1);
            length = lib.QuarnUnreadDir(i, dir.data(), static_cast<int32_t>(dir.size()),
                                        error.data(), static_cast<int32_t>(error.size()));
        }
        out.push_back({dir.data(), error.data()});
    }
    return out;
}

// Writes the block that heads a run in the log. Patterns, scope and path come in as arguments
// taken before the walk, because the form can change while the library walks.
void WriteSearchDetails(int scope, const std::string& patterns, bool archiveOnly,
                        const std::string& path, const std::string& letters,
                        const std::vector<UnreadDirectory>& unread) {
    qlog::Write("");
    qlog::Write("** Search details **");
    qlog::Write("");
    qlog::Write("Search time :" + NowText());
    qlog::Write("File type   :" + patterns);
    qlog::Write(dates::FindingSinceLine());
    qlog::Write(archiveOnly ? "Finding files with the Archive attribute flag set"
                            : "Ignoring Archive attribute flag");
    if (scope == ScopeDirectory) qlog::Write("Searching current directory: " + path);
    if (scope == ScopeSubdirectories) qlog::Write("Searching down subdirectories from: " + path);
    if (scope == ScopeDrives) qlog::Write("Searching drives " + Upper(letters));
    if (!unread.empty()) {
        qlog::Write("Unreadable directories :" + std::to_string(unread.size()));
        for (const UnreadDirectory& u : unread) qlog::Write(u.LogLine());
    }
    qlog::Write("");
}

// Why a record could not be read, for the run's error message.
std::string RecordErrorText(RecordStatus status, int error) {
    switch (status) {
        case RecordStatus::Truncated:
            return "Input past end of file";
        case RecordStatus::ReadError:
            return dos::ErrorText(error);
        // Covers BadSize and NotText; Show_Files_2 does not ask for a text on Ok or End.
        default:
            return "Bad record format";
    }
}

// Where a record stands against the search date.
enum class DateTest { After, Before, BadRecord, NoSeconds };

// Compares the days first and reads the time only on the day of the search date itself, so an
// unreadable time matters on that day alone. With a search date of 03-10-2020 at 12:00:00, 43200
// seconds, a file of 03-11 is After whatever its time. On 03-10, 43199 seconds is Before and 43200
// is After. Without a search date the record is After and its date is not looked at.
DateTest TestDate(const ListEntry& e, const dates::SearchSince& since) {
    if (!since.SinceDateSet) return DateTest::After;
    int y = 0, m = 0, d = 0;
    if (!RecordDate(e, y, m, d)) return DateTest::BadRecord;
    const dates::Day day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                         std::chrono::day{static_cast<unsigned>(d)}};
    if (day < since.SinceDay) return DateTest::Before;
    if (day > since.SinceDay) return DateTest::After;
    long seconds = 0;
    if (!RecordSeconds(e, seconds)) return DateTest::NoSeconds;
    return seconds < since.SinceSeconds ? DateTest::Before : DateTest::After;
}

// List File records.
constexpr int64_t kRecordLength = 128;

void CancelWalk(const quarnlib::Exports& lib) {
    // A table bound by the loader has a do-nothing default here, but a table set by
    // SetLibraryForTests may hold null.
    if (lib.QuarnCancel) lib.QuarnCancel();
}

// "Files written: 1234  (0:12)": the records the walk has written so far and
// the time it has taken.
std::string WalkProgressText(int64_t records, std::chrono::steady_clock::duration taken) {
    // Fractions of a second are dropped: 72.9 seconds become 72 and show as (1:12).
    const long seconds =
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(taken).count());
    return "Files written:" + Str(records) + "  (" + std::to_string(seconds / 60) + ":" +
           TwoDigits(static_cast<int>(seconds % 60)) + ")";
}

// Runs the library's walk beside the window. While it runs, the wait window
// counts the List File's records and offers "Cancel", which asks the walk to
// stop between directories (an older library without the export walks on).
// True when the person cancelled.
bool WalkBesideWindow(const std::function<void()>& walk, const quarnlib::Exports& lib,
                      const std::string& listFile, const std::function<void()>& emptied) {
    ui::WaitFormModel& wait = ui::WaitForm();
    // Resolved now: beside the walk only the host file's size may be asked.
    std::string hostListFile;
    dos::ToHost(listFile, hostListFile);
    // The count starts at 0, not at the last run's records: the walk empties
    // the file too, but only once it has started. Never through a link or
    // another's file that has taken the name since it was made.
    if (dos::File empty; empty.Open(listFile, dos::File::ForPrivate) == 0) {
        empty.Close();
        if (emptied) emptied();
    }
    const auto start = std::chrono::steady_clock::now();
    bool cancelled = false;
    auto cancel = [&] {
        if (cancelled) return;
        cancelled = true;
        CancelWalk(lib);
    };
    std::atomic<bool> walkBegun{false};
    const bool shown = wait.Visible();
    if (shown) {
        wait.onCancel = cancel;
        wait.cancelVisible = true;
        wait.Changed();
    }
    auto progress = [&] {
        if (!wait.Visible()) return;
        // The library's own count is current; the file grows a buffer at a
        // time. Until the walk has begun the count is the last walk's.
        int64_t records = walkBegun && lib.QuarnWritten ? lib.QuarnWritten() : -1;
        if (records < 0) {
            const int64_t size = dos::HostFileSize(hostListFile);
            records = size > 0 ? size / kRecordLength : 0;
        }
        SetWaitSecondLabel(WalkProgressText(records, std::chrono::steady_clock::now() - start));
    };
    ui::Ui().RunBeside(
        [&] {
            walkBegun = true;
            walk();
        },
        cancel, progress);
    if (shown) {
        wait.onCancel = nullptr;
        wait.cancelVisible = false;
    }
    SetWaitSecondLabel("");
    return cancelled;
}

// The lines past the File List's maximum could not be written (a full
// disk): the run goes on with the listed files alone, as at the maximum,
// and says why.
void BeyondWriteFailed(int rc, const std::string& path, int64_t& total, int32_t& count) {
    total -= filelist::Beyond().Total();
    count -= filelist::Beyond().Count();
    filelist::Beyond().Clear();
    ui::NoteRunStatus(ui::kStatusUndone);
    const std::string head = "Unable to write the files past the File List's maximum to" + CRLF +
                             filelist::BeyondLines::FileName() + CRLF + CRLF +
                             "Error is :" + dos::ErrorText(rc) + ", Error #" + Str(rc);
    const std::string message = head + CRLF + CRLF + "Continuing with the listed files.";
    qlog::Write(">> " + head + (path.empty() ? "" : ". Could not load " + Upper(path)) +
                ". Continuing with the listed files.");
    ui::Ui().MsgBox(message, ui::OkOnly, kErrorTitle);
}

}  // namespace

int32_t FoundFiles() {
    return foundFiles;
}

// Keeps the pointer and copies nothing, so the table must live until another one is set. Passing
// nullptr brings the loaded library back.
void SetLibraryForTests(const quarnlib::Exports* exports) {
    libraryOverride = exports;
}

std::string LabelSinceCaption(int scope, bool addMode, bool sinceDate,
                              const std::string& sinceText) {
    // The first ten characters hold a date such as 03-10-2020 and leave out a time after it. A
    // shorter text is used whole.
    const std::string d = sinceText.substr(0, 10);
    switch (scope) {
        case ScopeDrives:
            if (!sinceDate) {
                return addMode ? "Adding files. No date selected. Searching drives :"
                               : "No date selected. Files found on selected drives :";
            }
            return addMode ? "Adding files. Search drive since " + d + ":"
                           : "   Files changed on drives since " + d + ":";
        case ScopeSubdirectories:
            if (!sinceDate) {
                return addMode ? "Adding files. No date selected. In Subdirs :"
                               : "No date selected. Files found in subdirectories :";
            }
            return addMode ? "Adding files. Searching subdirs since " + d + ":"
                           : "Files changed in subdirectories since " + d + ":";
        default:
            if (!sinceDate) {
                return addMode ? "Adding files. No date selected. Files in dir :"
                               : "No date selected. Files found in this directory:";
            }
            return addMode ? "Adding files. Searching dir since " + d + ":"
                           : "Files changed in this directory since " + d + ":";
    }
}

void GetFileButton(bool validateOnly) {
    ui::TestAnnounce("GetFileButton");
    if (ui::Run().actionRunning) return;
    // The date entry is checked in either mode; a rejected entry or validateOnly ends the call
    // here.
    if (!dates::ValidateEntry(validateOnly) || validateOnly) return;
    ui::MainForm& f = ui::Form();
    // Semicolons at the end would only add empty patterns, so "*.c;;" becomes "*.c". The shortened
    // text stays in the form, from where Show_Files_2 takes its patterns.
    while (!f.FilesToGet.text.empty() && f.FilesToGet.text.back() == ';') {
        f.FilesToGet.text.pop_back();
    }
    f.Changed();
    Show_Files();
}

// Show_Files_2 returns from many places, so the flag is set and cleared around it here. It also
// covers the selection, which runs even when the search ended early.
void Show_Files() {
    ui::Run().searchInProgress = true;
    Show_Files_2();
    if (ui::Form().AllFilesMenu.checked) SelectAllEntries();
    ui::Run().searchInProgress = false;
}

namespace {

// One search run while it goes on: what it was started with (taken from the
// window before the walk, which leaves the window live) and what it found.
struct SearchRun {
    ui::MainForm& f = ui::Form();
    ui::WaitFormModel& wait = ui::WaitForm();
    filelist::ListBox& list = filelist::FileList1();
    bool findText = false;
    // The search date of this run: the last conversion for a relative entry.
    dates::SearchSince since;
    int scope = 0;
    bool addMode = false;
    std::string patterns;
    bool archiveOnly = false;
    bool cancelled = false;
    // Cancel pressed while the library walked: the list holds what it found so far.
    bool walkStopped = false;
    int32_t count = 0;
    int64_t total = 0;
    int32_t previousFound = 0;
    std::optional<ui::HourglassOn> hourglass;
    const quarnlib::Exports* lib = nullptr;
    std::string listFile;
    // The drives' letters and labels, or the start directory.
    std::string letters, labels, path;
    std::unique_ptr<SearchAhead> searchAhead;
    // The files the library wrote, by its own count.
    int32_t matched = 0;
    std::vector<UnreadDirectory> unread;

    // Whether a record will reach the text test: the files that do are
    // searched ahead, from the walk's first records on.
    bool ReachesTextTest(const ListEntry& e) const {
        return (!archiveOnly || e.attributes.find('A') != std::string::npos) &&
               TestDate(e, since) == DateTest::After;
    }
};

// The last step: the wait window, the text search's history, and in add
// mode the totals over the whole list.
void FinishRun(SearchRun& r, bool hideWait) {
    if (hideWait) r.wait.Hide();
    if (r.findText) FinishTextSearch();
    SetWaitSecondLabel("");
    if (r.addMode) {
        filelist::RecountList();
        r.count = filelist::Array().listedFiles;
        foundFiles = r.count;
        r.f.SinceFound.text = std::to_string(r.count);
    }
    r.f.Changed();
}

// The finish: the pointer, the count found, the caption above the list.
void EndRun(SearchRun& r) {
    r.hourglass.reset();
    foundFiles = r.cancelled ? r.previousFound : r.count;
    r.f.SinceFound.text = std::to_string(foundFiles);
    if (r.walkStopped) {
        // Until the next search the list says that it is not the whole answer.
        r.f.LabelSince.text = kPartialListCaption;
    } else if (!r.cancelled) {
        r.f.LabelSince.text =
            LabelSinceCaption(r.scope, r.addMode, r.since.SinceDateSet, r.since.SinceDateText);
    }
    FinishRun(r, true);
}

// Preparation: no run while an action runs or without a text to find; the
// list's selections kept; the run's choices taken from the window. False
// when the run ends here.
bool PrepareRun(SearchRun& r) {
    if (ui::Run().actionRunning) return false;
    r.findText = r.f.FindTextCheck.checked;
    if (r.findText && TextSearch().text.empty()) {
        ui::Ui().MsgBox(
            "Unable to search for text.\r\n\r\nUse the Search menu to set\r\nthe 'Text to search "
            "for', or reset\r\nthe Find Text check box.");
        // Nothing was searched: an unattended run did not do what it was asked.
        ui::NoteRunStatus(ui::kStatusUndone);
        qlog::Write(">> Unable to search for text.");
        return false;
    }
    SetWaitSecondLabel("");
    if (filelist::Paging()) filelist::SyncSelections();
    if (r.findText) StartTextSearch();

    r.since = dates::HandOver();
    r.scope = r.f.DriveSelect;
    r.addMode = r.f.AddCheck.checked;
    r.patterns = r.f.FilesToGet.text;
    r.archiveOnly = r.f.ArchCheck.checked;
    r.previousFound = foundFiles;
    return true;
}

// Without the library there is nothing to search with.
bool LoadSearchLibrary(SearchRun& r) {
    std::string loadError;
    r.lib = Library(loadError);
    if (r.lib) return true;
    ui::NoteRunStatus(ui::kStatusFailed);
    ui::Ui().MsgBox("Unable to load the search library Quarn.DLL" + CRLF + CRLF + loadError,
                    ui::OkOnly, kErrorTitle);
    return false;
}

// Free space for the List File: little or unknown space is searched only
// when the person says so. False when the run is cancelled.
bool ListFileSpaceAccepted(SearchRun& r) {
    r.listFile = filelist::TempFileName();
    const char listDrive =
        r.listFile.empty()
            ? '@'
            : static_cast<char>(std::toupper(static_cast<unsigned char>(r.listFile[0])));
    int64_t free = 0;
    const int16_t rc = FreeBytes(listDrive, free);
    std::string question, title;
    if (rc == 1 && free < kListFileSpaceWarning) {
        title = "Little disk space for temporary file " + r.listFile;
        question = "Very little free disk space on drive " + std::string(1, listDrive) + ": (" +
                   Str(free) + " bytes )";
    } else if (rc != 1) {
        title = "Unknown disk space for temporary file " + r.listFile;
        question = "Unable to determine free disk space on drive " + std::string(1, listDrive) +
                   " (status:" + Str(rc) + " )";
    }
    return question.empty() ||
           ui::Ui().MsgBox(question + CRLF + CRLF + "Risk searching for files ?", ui::YesNo,
                           title) == ui::AnswerYes;
}

// What the library is called on: the checked drives, or the start directory
// without a final "\". False (cancelled) when no drive is checked.
bool TakeScope(SearchRun& r) {
    if (r.scope == ScopeDrives) {
        for (const DriveBox& box : DriveBoxes()) {
            if (box.checked && !box.label.empty()) {
                r.letters += box.label[0];
                r.labels += box.label + " ";
            }
        }
        if (r.letters.empty()) {
            ui::Ui().MsgBox(kNoDrives, ui::OkOnly, "No Drives Selected");
            return false;
        }
    } else {
        // Before the directory box has reported one, the DOS current directory.
        r.path = r.f.currentDirectory.empty() ? dos::CurrentDirectory(dos::CurrentDrive())
                                              : r.f.currentDirectory;
        if (!r.path.empty() && r.path.back() == '\\') r.path.pop_back();
    }
    return true;
}

// Every file of drives or a tree, with no since-date: asked first. False
// when the person cancels.
bool AllFilesConfirmed(const SearchRun& r) {
    // A batch run (/exit) has no one to answer: its command line stands for the answer.
    if (r.scope == ScopeDirectory || r.patterns != "*.*" || r.since.SinceDateSet ||
        ui::Run().minMode || ui::Run().exitMode)
        return true;
    const std::string where = r.scope == ScopeDrives ? "Search for all files on " + r.labels + "?"
                                                     : "Search for all files under " + r.path + "?";
    return ui::Ui().MsgBox("No search date in effect." + CRLF + CRLF + where, ui::OkCancel,
                           "Could find a lot of files") == ui::AnswerOk;
}

// "Busy", the hourglass, and the wait window where it will be seen.
void ShowBusy(SearchRun& r) {
    r.f.SinceFound.text = "Busy";
    r.f.Changed();
    r.hourglass.emplace();
    // Without a window nobody sees the wait window: a directory searched on
    // its own is not read here first only to tell whether to show it.
    if (!ui::Run().minMode && !r.f.minimized &&
        (r.scope != ScopeDirectory ||
         (!ui::Run().windowless && FileBoxListsMoreThan(r.path.size() == 2 ? r.path + "\\" : r.path,
                                                        r.f.filePattern, 50)))) {
        r.wait.leftTwips = r.f.StartX + 3468;
        r.wait.topTwips = r.f.StartY + 2340;
        r.wait.text = "Searching for Files";
        r.wait.Show();
    }
}

// The library's walk, beside the window, with the text search following it.
// Its result: 1 when the List File was written.
int16_t CallLibrary(SearchRun& r) {
    const int32_t sinceDayNumber = r.since.SinceDateSet ? r.since.SinceDayNumber : 0;
    if (r.findText) {
        r.searchAhead = std::make_unique<SearchAhead>(TextSearch().text, r.f.CaseSensMenu.checked,
                                                      TextSearchWorkers());
    }
    int16_t result = 0;
    const quarnlib::Exports* lib = r.lib;
    lib->QuarnHidden(ui::Form().IncludeHiddenMenu.checked ? 1 : 0);
    r.walkStopped = WalkBesideWindow(
        [&] {
            result = r.scope == ScopeDrives
                         ? lib->QuarnAll(r.patterns.c_str(), " ", r.letters.c_str(),
                                         r.listFile.c_str(), &sinceDayNumber, &r.matched)
                         : lib->QuarnSub(r.patterns.c_str(), r.path.c_str(),
                                         r.scope == ScopeDirectory ? "1" : " ", r.listFile.c_str(),
                                         &sinceDayNumber, &r.matched);
        },
        *lib, r.listFile,
        [&] {
            if (r.searchAhead)
                r.searchAhead->Follow(r.listFile,
                                      r.scope == ScopeDrives ? r.letters : r.path.substr(0, 1),
                                      [&r](const ListEntry& e) { return r.ReachesTextTest(e); });
        });
    // The follower reads on to the end: the loop takes its records.
    if (r.searchAhead) r.searchAhead->WalkEnded();
    return result;
}

// A result other than 1: the List File was not written, and why.
void ReportLibraryFailure(SearchRun& r, int16_t result) {
    ui::NoteRunStatus(ui::kStatusFailed);
    r.wait.Hide();
    // The library tells no reason: asking for the List File again does;
    // one that opens was refused its writes (a full disk).
    std::string why = filelist::WhyTempFileRefused(r.listFile);
    if (why.empty())
        why = "The List File " + platform::Lower(r.listFile) + " could not be written.";
    ui::Ui().MsgBox("Unable to find files, error :" + Str(result) + CRLF + CRLF + why, ui::OkOnly,
                    kErrorTitle);
}

// A directory that could not be read is never skipped in silence.
void ReportUnreadDirectories(SearchRun& r) {
    r.unread = UnreadDirectories(*r.lib);
    if (!r.unread.empty()) ui::NoteRunStatus(ui::kStatusUndone);
    // No one sees the window of a timed service either.
    if (ui::Run().exitMode || !ui::Ui().HasDisplay())
        for (const UnreadDirectory& u : r.unread)
            ui::TellStandardError("Unable to read directory " + WithHostPath(u.dir) + " : " +
                                  u.error);
}

// The list made ready: emptied, or in add mode indexed and without its old
// separator and total line.
void PrepareList(SearchRun& r) {
    if (!r.addMode) {
        filelist::ClearAll();
        filelist::Beyond().Clear();
    } else if (!filelist::Paging()) {
        filelist::BuildSortList();
        if (r.list.Count() >= 3 && SecondToLastHasDashes()) RemoveBottomLines();
    }
}

enum class RecordFilter { Take, Skip, BadRecord };

// The archive filter and the since-date of one record.
RecordFilter FilterRecord(const SearchRun& r, const ListEntry& e) {
    if (r.archiveOnly && e.attributes.find('A') == std::string::npos) return RecordFilter::Skip;
    const DateTest date = TestDate(e, r.since);
    if (date == DateTest::BadRecord) return RecordFilter::BadRecord;
    if (date == DateTest::NoSeconds) {
        const std::string message =
            "Error determining seconds past midnight for" + CRLF + e.fullPath;
        qlog::Write(">> " + message + " " + LogFields(e));
        ui::NoteRunStatus(ui::kStatusUndone);
        if (!ui::Run().exitMode) ui::Ui().MsgBox(message);
        return RecordFilter::Skip;
    }
    return date == DateTest::Before ? RecordFilter::Skip : RecordFilter::Take;
}

// An accepted record: counted, then listed unless add mode has it already or
// its text is not found; past the File List's maximum it goes to the lines
// beyond it (/nolimit) or ends the reading. False when the reading stops.
bool ListRecord(SearchRun& r, const ListEntry& e) {
    r.total += static_cast<int64_t>(e.size);
    ++r.count;
    if (r.count > 100 && r.count % 100 == 0 && r.wait.Visible()) {
        SetWaitSecondLabel("Files found:" + Str(r.count));
    }
    if (r.addMode) {
        int index = -1;
        filelist::FindEntry(e.fullPath, index, 1, 0);
        // Past the maximum too: a timed /add run lists a file once.
        if (index != -1 || filelist::Beyond().Holds(filelist::PathKey(e.fullPath))) {
            qlog::Write(LogFields(e));
            return true;
        }
    }
    if (r.findText && !SearchFoundFile(e.fullPath, r.searchAhead.get())) {
        r.total -= static_cast<int64_t>(e.size);
        --r.count;
        return true;
    }
    const std::string line = filelist::ListLine(
        e.nameField, e.dateTime, static_cast<int64_t>(e.size), e.attributes, e.directory);
    if (ui::Run().noLimit && filelist::Array().LastIndex + 1 >= filelist::Limit().MaxFiles) {
        // Written only for what reads them: an action, a later /add search.
        const bool keep = ui::Run().actionReadsList || r.addMode;
        if (const int rc = filelist::Beyond().Add(line, keep); rc != 0) {
            r.total -= static_cast<int64_t>(e.size);
            --r.count;
            BeyondWriteFailed(rc, e.fullPath, r.total, r.count);
            return false;
        }
    } else if (filelist::AppendLine(line) == 1) {
        r.total -= static_cast<int64_t>(e.size);
        --r.count;
        ui::NoteRunStatus(ui::kStatusUndone);
        qlog::Write(">> Reached size limit of File List :" + std::to_string(r.count) +
                    ". Could not load " + Upper(e.fullPath));
        return false;
    }
    qlog::Write(LogFields(e));
    if (ui::Run().pathsToStdout) WriteHostPath(e.fullPath);
    return true;
}

// Reading the List File back, record by record; the List File closed after.
// The reading's error, empty when there was none.
std::string ReadListFile(SearchRun& r) {
    ListFileReader reader;
    std::string readError;
    if (const int rc = reader.Open(r.listFile); rc != 0) readError = dos::ErrorText(rc);
    AheadReader records(reader, r.searchAhead.get(),
                        [&r](const ListEntry& e) { return r.ReachesTextTest(e); });
    while (readError.empty()) {
        ListEntry e;
        const RecordStatus status = records.Next(e);
        if (status == RecordStatus::End) break;
        if (status != RecordStatus::Ok) {
            readError = RecordErrorText(status, reader.Error());
            break;
        }
        const RecordFilter filter = FilterRecord(r, e);
        if (filter == RecordFilter::BadRecord) {
            readError = "Bad record format";
            break;
        }
        if (filter == RecordFilter::Skip) continue;
        if (!ListRecord(r, e)) break;
    }
    r.searchAhead.reset();
    reader.Close();
    return readError;
}

// Totals: the separator and total line, kept for the paged display too;
// also after a reading error, so the entries read so far are all shown and
// counted.
void AddTotals(SearchRun& r) {
    filelist::FileArrayState& array = filelist::Array();
    const bool arrayInUse = array.LastIndex + 1 >= filelist::Limit().ListCut;
    if (arrayInUse) r.count = array.LastIndex + 1 + filelist::Beyond().Count();
    if (r.count > 1) {
        const bool pagingBefore = filelist::Paging();
        if (r.addMode && pagingBefore) {
            r.total += array.totalSize;
            if (SecondToLastHasDashes()) RemoveBottomLines();
        }
        filelist::AppendTotalLines(r.total);
        if (arrayInUse) {
            filelist::BuildBlocks();
            if (r.addMode && pagingBefore) r.list.SetTopRow(0);
        }
        qlog::Write("\t\t\t\t\t--------");
        qlog::Write("Total\t\t\t\t\t" + std::to_string(r.total));
    }
}

}  // namespace

void Show_Files_2() {
    SearchRun r;
    if (!PrepareRun(r)) return;
    if (r.scope < ScopeDirectory || r.scope > ScopeSubdirectories) {
        FinishRun(r, false);
        return;
    }
    if (!LoadSearchLibrary(r)) {
        EndRun(r);
        return;
    }
    if (!ListFileSpaceAccepted(r) || !TakeScope(r) || !AllFilesConfirmed(r)) {
        r.cancelled = true;
        EndRun(r);
        return;
    }
    ShowBusy(r);
    if (const int16_t result = CallLibrary(r); result != 1) {
        ReportLibraryFailure(r, result);
        EndRun(r);
        return;
    }
    ReportUnreadDirectories(r);
    PrepareList(r);
    if (qlog::IsOpen()) {
        WriteSearchDetails(r.scope, r.patterns, r.archiveOnly, r.path, r.letters, r.unread);
        CheckLogDrive();
    }

    filelist::RepaintOff repaint(r.list);
    const std::string readError = ReadListFile(r);
    if (const int rc = filelist::Beyond().Finish(); rc != 0)
        BeyondWriteFailed(rc, "", r.total, r.count);
    if (ui::Run().pathsToStdout) std::fflush(stdout);
    if (!readError.empty()) {
        ui::NoteRunStatus(ui::kStatusFailed);
        r.wait.Hide();
        r.hourglass.reset();
        ui::Ui().MsgBox(readError + CRLF + "Error in Show_Files_2 on line" + Str(22), ui::OkOnly,
                        kErrorTitle);
    }
    AddTotals(r);
    repaint.Resume();
    // The library counts the files it wrote before it stopped.
    if (r.walkStopped)
        qlog::Write(">> Search cancelled after " + std::to_string(r.matched) + " files");
    qlog::Write("");
    qlog::Write("Number of files found :" + std::to_string(r.count));
    qlog::Write("");
    EndRun(r);
}

void Get_Free_Bytes() {
    ui::MainForm& f = ui::Form();
    f.DriveList.clear();
    int answered = 0;
    int64_t sum = 0;
    bool anyChecked = false;
    for (const DriveBox& box : DriveBoxes()) {
        if (!box.checked || box.label.empty()) continue;
        anyChecked = true;
        const char letter = box.label[0];
        int64_t free = 0;
        float percent = 0;
        // A drive that does not answer still gets its line but adds nothing to the sum.
        if (FreeBytes(letter, free, &percent) == 1) {
            ++answered;
            sum += free;
            f.DriveList.push_back(std::string(1, letter) + ":\t" + filelist::SizeText(free) +
                                  "\tBytes free,  " + PercentText(percent) + "\t%");
        } else {
            f.DriveList.push_back(std::string(1, letter) + ":\tNot Available");
        }
    }
    f.Changed();
    if (!anyChecked) ui::Ui().MsgBox(kNoDrives, ui::OkOnly, "No drives selected");
    // Counts answers and not checked drives: with two checked and one silent, the sum would only
    // repeat the other drive's line.
    if (answered > 1) {
        f.DriveList.push_back("all:\t" + filelist::SizeText(sum) + "\tBytes free");
        f.Changed();
    }
}

}  // namespace search
