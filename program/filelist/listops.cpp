// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/listops.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <exception>

#include "platform/dosview.h"
#include "platform/text.h"
#include "program/filelist/beyond.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"
#include "program/ui/waitform.h"

namespace filelist {

using ui::CRLF;

namespace {

// Carries out the commands on the file list: selecting, copying, totalling, printing, removing,
// clearing and adding a dragged line. With paging off they work on the rows of the list box; with
// paging on they work on the records of the File Array. Commands on the selection first give way
// to a running search or action, then call CountSelection(), which with paging on also brings the
// list's states into the records, and only then go through the selected entries. Removing and
// clearing end in RecountList(), while a dropped file with paging on updates the blocks and the
// total itself.
constexpr size_t kClipboardLimit = 60000;
// RemoveSelectedRecords() writes once its chunk has reached this size, and reads back in buffers
// of this size. The test comes after a line is added, so a chunk can be longer by up to one line.
constexpr size_t kWriteChunk = 64 * 1024;

using platform::Lower;
using platform::Trim;
using platform::Upper;
std::string NoneSelectedText() {
    return "There are no files selected." + CRLF + CRLF +
           "Click on one or more files in the top left list box.";
}

// A search or an action walks the list while it runs, with window events
// let through: changing the list under it would break its walk.
bool Busy() {
    return ui::Run().actionRunning || ui::Run().searchInProgress;
}

// List rows that are entries: all but the separator and total rows.
int EntryRows() {
    const ListBox& list = FileList1();
    int n = list.Count();
    // The separator is looked for second from the end: of 12 rows with dashes in row 10, 10 are
    // entries. Without it every row counts as an entry.
    return n >= 2 && list.Text(n - 2).find("----") != std::string::npos ? n - 2 : n;
}

void CheckArrayAndReport() {
    int empty = 0;
    CheckArray(empty);
    if (empty > 0) ReportArrayProblems();
}

// The size of the selection as every walk sees it. Paging: the list's states
// go back into the records first. Paging off, a selected separator or total
// row is no file and is not counted.
int CountSelection() {
    if (Paging()) {
        SyncSelections();
        int n = 0;
        CountSelected(n);
        return n;
    }
    const ListBox& list = FileList1();
    int n = 0;
    for (int i = 0, rows = EntryRows(); i < rows; ++i)
        if (list.Selected(i)) ++n;
    return n;
}

// Calls take(line) for the n selected entries in order until it returns
// false. Paging on, the records' lines come lower-cased; a selection that
// runs out before n entries breaks the File Array and ends the program.
template <typename Take>
void WalkSelection(int n, const std::string& who, Take take) {
    if (Paging()) {
        const FileArrayState& a = Array();
        // The walk starts before the first record with -1; coming back from GetNextSelect(), the
        // same value means that no selected record was left.
        int cursor = -1;
        for (int k = 1; k <= n; ++k) {
            GetNextSelect(cursor);
            if (cursor == -1)
                StopProgram(who + ": NextSelect is -1 while still in loop. Exiting Quarnex.");
            // The lowered line is a temporary, so take() must copy whatever it wants to keep
            // beyond the call.
            if (!take(Lower(a.records[static_cast<size_t>(cursor)].Line))) return;
        }
        return;
    }
    const ListBox& list = FileList1();
    // k counts the selected rows passed, so the walk stops after n of them. Unlike the paging
    // branch, running out of rows early just ends it.
    for (int i = 0, rows = EntryRows(), k = 0; i < rows && k < n; ++i) {
        if (!list.Selected(i)) continue;
        ++k;
        if (!take(list.Text(i))) return;
    }
}

// The size of an entry for a total; messages for a line without a readable
// size. False when the entry adds nothing.
bool EntrySize(const std::string& line, int64_t& size) {
    switch (ReadSize(line, size)) {
        case SizeRead::Ok:
            return true;
        case SizeRead::Unknown:
            // An unknown size brings no message, but false keeps it out of the total, and
            // SizeMenu() counts it among the problems.
            return false;
        case SizeRead::NoColon:
            ui::Ui().MsgBox("Incorrect format for file entry; unable to find size." + CRLF + CRLF +
                            line);
            return false;
        case SizeRead::NotANumber:
            ui::Ui().MsgBox("Unable to determine file size for entry:" + CRLF + CRLF + line);
            return false;
    }
    return false;
}

void ShowWait(const std::string& text) {
    // Nothing is shown in these two states, yet PrintFileList() calls Hide() either way, so hiding
    // has to work on a window that was not shown.
    if (ui::Run().minMode || ui::Form().minimized) return;
    ui::WaitFormModel& wait = ui::WaitForm();
    wait.leftTwips = ui::Form().StartX + 3468;
    wait.topTwips = ui::Form().StartY + 2340;
    wait.text = text;
    wait.Show();
}

bool Ask(const std::string& question, const std::string& title) {
    return ui::Ui().MsgBox(question, static_cast<int>(ui::YesNo) | ui::IconQuestion, title) ==
           ui::AnswerYes;
}

// ---- printed lines ---------------------------------------------------------

// Puts text at a print column (1 = the first). A line already past the
// column keeps one blank before the text. A tab moves on to the next
// multiple of eight, so the date of an entry lines up under its heading.
void At(std::string& line, int column, const std::string& text) {
    // Column 8 wants 7 characters before the text: a line of 3 gets 4 blanks. A line of exactly 7
    // still gets its one separating blank, and the text then starts in column 9.
    size_t want = static_cast<size_t>(column - 1);
    if (line.size() < want)
        line.append(want - line.size(), ' ');
    else if (!line.empty())
        line += ' ';
    for (char c : text) {
        if (c == '\t')
            line.append(8 - line.size() % 8, ' ');
        else
            line += c;
    }
}

std::string AtColumn(int column, const std::string& text) {
    std::string line;
    At(line, column, text);
    return line;
}

// One entry as printed, or false (with its message, where there is one) for
// a text that is no printable entry.
bool PrintedEntry(const std::string& text, std::string& out, int64_t& total) {
    // The text is taken apart by landmarks: the first colon, the tab after it, which ends the
    // leading part, the next tab, which starts the attributes, and the next colon, which follows
    // the drive letter. If one of them is not found the entry is refused before out or total is
    // touched.
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (text.find("Total") == std::string::npos)
            ui::Ui().MsgBox("No path found in the entry for" + CRLF + text);
        return false;
    }
    size_t timeTab = text.find('\t', colon);
    // Without a tab here timeTab is npos and substr() takes the whole text; attrTab then becomes
    // npos as well and the entry is refused below.
    std::string leading = text.substr(0, timeTab);
    for (int k = 0; k < 10 && !leading.empty() && (leading.back() == ' ' || leading.back() == '\t');
         ++k)
        leading.pop_back();
    size_t attrTab = timeTab == std::string::npos ? timeTab : text.find('\t', timeTab + 1);
    if (attrTab == std::string::npos) {
        ui::Ui().MsgBox("No attribute found in the entry for" + CRLF + text);
        return false;
    }
    std::string attributes = text.substr(attrTab + 1, 6);
    size_t driveColon = text.find(':', attrTab + 1);
    if (driveColon == std::string::npos || driveColon == 0) {
        ui::Ui().MsgBox("No path found in the entry for" + CRLF + text);
        return false;
    }
    // The path begins one character before the colon, at the drive letter, and runs to the next
    // blank or the end of the text.
    size_t start = driveColon - 1;
    size_t blank = text.find(' ', start);
    std::string path = text.substr(start, blank == std::string::npos ? blank : blank - start);
    size_t lastSlash = path.rfind('\\');
    // Only the directory is printed: C:\DOS\A.TXT gives C:\DOS, and a file in the root leaves just
    // C:.
    std::string directory = lastSlash == std::string::npos ? path : path.substr(0, lastSlash);

    int64_t size = 0;
    std::string sizeText = "(unknown) ";
    // An entry without a readable size is still printed, with the text set above, but adds nothing
    // to the total.
    if (ReadSize(text, size) == SizeRead::Ok) {
        sizeText = std::to_string(size);
        total += size;
    }
    out.clear();
    At(out, 8, Upper(leading));
    At(out, 47, sizeText);
    At(out, 58, attributes);
    At(out, 65, Upper(directory));
    return true;
}

// ---- removing while paging -------------------------------------------------

std::string RemoveFileError(const std::string& head, const std::string& path, int code) {
    return head + CRLF + path + CRLF + CRLF + "Error is :" + dos::ErrorText(code) + ", Error #" +
           ui::Str(code);
}

// Rebuilds the File Array from its unselected records through the sort file,
// so the table is never held twice in memory.
void RemoveSelectedRecords() {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    const std::string path = SortFileName();
    ui::HourglassOn hourglass;
    RepaintOff repaint(list);

    long written = 0;
    {
        dos::File file;
        int rc = file.Open(path, dos::File::ForPrivate);
        if (rc != 0) StopProgram(RemoveFileError("Unable to open array remove file:", path, rc));
        std::string chunk;
        auto flush = [&] {
            if (chunk.empty()) return;
            int err = file.Write(chunk.data(), chunk.size());
            if (err != 0) {
                // The file is closed before the stop, here and in the failed read below, so that
                // it is not left open while the program ends.
                file.Close();
                StopProgram(RemoveFileError("Unable to write to array remove file:", path, err));
            }
            chunk.clear();
        };
        for (int i = 0; i <= a.LastIndex; ++i) {
            const FileRecord& r = a.records[static_cast<size_t>(i)];
            // A selected record carries -1. Leaving its line out of the file is what removes it.
            if (r.Selected == -1) continue;
            chunk += r.Line;
            chunk += CRLF;
            ++written;
            if (chunk.size() >= kWriteChunk) flush();
        }
        flush();
        rc = file.Close();
        if (rc != 0)
            StopProgram(RemoveFileError("Unable to write to array remove file:", path, rc));
    }

    // From here on the kept lines exist only in the sort file, which is why both the writes and
    // the close are checked before this point.
    ClearAll();
    ui::Form().SinceFound.text = ui::Str(0);
    ui::Form().Changed();

    // When no line was kept there is nothing to read back, and the list stays as ClearAll() left
    // it, without total lines.
    if (written > 0) {
        dos::File file;
        int rc = file.Open(path, dos::File::ForRead);
        if (rc != 0) StopProgram(RemoveFileError("Unable to reopen array remove file:", path, rc));
        std::string buffer(kWriteChunk, '\0');
        // Lives outside the read loop, so an entry split between two buffers is joined again. A
        // carriage return ends a line and the line feed is skipped wherever it falls, so a pair
        // split over two buffers does no harm either.
        std::string line;
        for (;;) {
            size_t got = 0;
            rc = file.Read(buffer.data(), buffer.size(), got);
            if (rc != 0) {
                file.Close();
                StopProgram(RemoveFileError("Unable to read from array remove file:", path, rc));
            }
            if (got == 0) break;
            for (size_t k = 0; k < got; ++k) {
                char c = buffer[k];
                if (c == '\n') continue;
                if (c == '\r') {
                    AppendLine(line);
                    line.clear();
                } else {
                    line += c;
                }
            }
        }
        if (!line.empty()) AppendLine(line);
        file.Close();
        // The total lines and the blocks follow only after the last record has been appended, and
        // the check then sees the finished table.
        AppendTotalLines(std::string("0"));
        BuildBlocks();
        CheckArrayAndReport();
    }
    dos::DeleteFile(path);
}

}  // namespace

// ---- selection ---------------------------------------------------------------

void SelectAllFiles(bool fromButton) {
    ListBox& list = FileList1();
    RepaintOff repaint(list);
    list.SetCurrentRow(-1);
    for (int i = 0, rows = EntryRows(); i < rows; ++i) list.SetSelected(i, true);
    if (Paging()) {
        FileArrayState& a = Array();
        // The records are marked one by one because the loop above reaches only the rows now in
        // the list box.
        for (int i = 0; i <= a.LastIndex; ++i) a.records[static_cast<size_t>(i)].Selected = -1;
        a.SelectionsDirty = 1;
    }
    Beyond().selected = Beyond().Count() > 0;
    if (fromButton) {
        // Comes after the marking, since it can run the scroll handler, which then finds the
        // records already selected. Callers other than the button keep their scroll position and
        // skip the check.
        list.SetTopRow(0);
        CheckArrayAndReport();
    }
}

void AllFiles() {
    if (ui::Run().actionRunning) return;
    SelectAllFiles(true);
}

void NoFiles() {
    if (ui::Run().actionRunning) return;
    ListBox& list = FileList1();
    RepaintOff repaint(list);
    // Goes over every row, including the separator and total rows that SelectAllFiles() leaves
    // out, so that a selection made there is cleared too.
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i)) list.SetSelected(i, false);
    if (Paging()) {
        FileArrayState& a = Array();
        for (int i = 0; i <= a.LastIndex; ++i) a.records[static_cast<size_t>(i)].Selected = 0;
        a.SelectionsDirty = 0;
        CheckArrayAndReport();
    }
}

// ---- clipboard and size --------------------------------------------------------

std::string PathPart(const std::string& line) {
    // The result is what follows the last tab, with its trailing blanks still on it;
    // HostPathOfLine() and DropOnFileList1() trim them off themselves. A blank line, or one
    // without a tab, comes back whole.
    size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) return line;
    size_t tab = line.rfind('\t', end);
    return tab == std::string::npos ? line : line.substr(tab + 1);
}

void CopyToClip(int mode) {
    if (Busy()) return;
    std::string text;
    int n = CountSelection();
    if (n == 0) {
        ui::Ui().MsgBox(NoneSelectedText());
        return;
    }
    int copied = 0;
    WalkSelection(n, "CopyToClip", [&](const std::string& line) {
        // Tested before an entry is added, so the text may exceed the limit by the last one taken.
        // The message counts the entries walked before this one.
        if (text.size() > kClipboardLimit) {
            ui::Ui().MsgBox("Reached maximum size to copy to the Clipboard." + CRLF + CRLF +
                            "Copying first" + std::to_string(copied) +
                            " entries to the Clipboard.");
            return false;
        }
        ++copied;
        // Host paths keep their case, since case can matter in host file names, and end in a bare
        // line feed. An entry without a host path adds no line but is still counted in copied.
        if (mode == ClipHostPaths) {
            const std::string host = HostPathOfLine(line);
            if (!host.empty()) text += host + "\n";
            return true;
        }
        // With paging on the lines arrive lower-cased, so raising them here gives the same
        // clipboard text in both modes.
        text += Upper(mode == ClipPaths ? PathPart(line) : line);
        text += CRLF;
        return true;
    });
    try {
        ui::Ui().SetClipboardText(text);
    } catch (const std::exception&) {
        ui::Ui().MsgBox("Error copying file list to the Clipboard");
    }
}

void CopyClipMenu() {
    CopyToClip(ClipEntries);
}

void CopyFilesClip() {
    CopyToClip(ClipPaths);
}

void CopyHostPathsClip() {
    CopyToClip(ClipHostPaths);
}

std::string HostPathOf(const std::string& dosPath) {
    std::string host;
    // An empty string stands for a path that could not be turned into a host path; the callers
    // test for that.
    return dos::ToHost(dosPath, host) == 0 ? host : std::string();
}

std::string HostPathOfLine(const std::string& line) {
    // Without a tab PathPart() would return the whole line, and a separator or total row could be
    // taken for a path.
    if (line.find('\t') == std::string::npos) return {};
    std::string path = PathPart(line);
    const size_t end = path.find_last_not_of(' ');
    path.resize(end == std::string::npos ? 0 : end + 1);
    // A name without extension is listed with a final dot.
    return path.size() > 2 && path[1] == ':' ? HostPathOf(path) : std::string();
}

// Builds the host path the DOS path would have with every name in lower case and compares it with
// the real one. C:\DOCS\README. becomes the drive's root plus /docs/readme; if the file is really
// called Readme there, the two differ and the real path is returned. An empty result means that
// there is nothing to point out or that the path could not be resolved.
std::string HostPathNote(const std::string& dosPath) {
    const std::string host = HostPathOf(dosPath);
    std::string full;
    if (host.empty() || dos::FullPath(dosPath, full) != 0) return {};
    // The drive's root in host form, then each DOS name in lower case.
    std::string named = dos::DriveRoot(full[0]);
    // Starts at 3 to skip the drive letter, colon and backslash.
    for (size_t from = 3; from < full.size();) {
        size_t to = full.find('\\', from);
        if (to == std::string::npos) to = full.size();
        std::string part = Lower(full.substr(from, to - from));
        if (part.size() > 1 && part.back() == '.') part.pop_back();  // README. is README
        // A root of "/" already ends in the slash, so the first name goes on without another;
        // after that named is longer and each name gets its own.
        named += (named == "/" ? "" : "/") + part;
        from = to + 1;
    }
    return named == host ? std::string() : host;
}

void SizeMenu() {
    if (Busy()) return;
    ui::HourglassOn hourglass;
    int n = CountSelection();
    if (n == 0) {
        // Ended before the message box, so that the busy pointer does not stay on while the box
        // waits for an answer.
        hourglass.End();
        ui::Ui().MsgBox(NoneSelectedText());
        return;
    }
    int64_t total = 0;
    long files = 0, problems = 0;
    WalkSelection(n, "SizeMenu", [&](const std::string& line) {
        ++files;
        int64_t size = 0;
        if (EntrySize(line, size))
            total += size;
        else
            ++problems;
        return true;
    });
    hourglass.End();
    char mb[48];
    // One MB is 1048576 bytes here: a total of 1572864 shows as 1.500.
    std::snprintf(mb, sizeof mb, "%.3f", static_cast<double>(total) / 1048576.0);
    std::string text = "Total file size:  " + ui::Str(total) + " bytes  ( " + mb + " MB )" + CRLF +
                       CRLF + "Files selected: " + ui::Str(files);
    if (problems > 0) text += CRLF + CRLF + "Number of size problems: " + ui::Str(problems);
    ui::Ui().MsgBox(text, ui::OkOnly, "Size of Selected Files");
}

// ---- printing ---------------------------------------------------------------------

std::vector<std::string> PrintedLines(bool selectedOnly) {
    const ui::MainForm& f = ui::Form();
    std::vector<std::string> out;
    std::time_t now = qlog::Now();
    out.push_back(AtColumn(
        16, "Results from QUARNEX, as of " + qlog::DateText(now) + " " + qlog::TimeText(now)));
    out.push_back(AtColumn(16, std::string(48, '-')));
    std::string description = f.LabelSince.text;
    // For an empty or blank label the search gives npos; min() cuts that to the length, so the
    // erase leaves an empty text.
    description.erase(0, std::min(description.find_first_not_of(' '), description.size()));
    out.push_back(AtColumn(16, description + f.SinceFound.text));
    // The wording of the label decides which line is printed, so a change to that text can change
    // the heading too.
    if (f.LabelSince.text.find("drives") != std::string::npos) {
        out.push_back(AtColumn(16, "File Type: " + f.FilesToGet.text));
    } else {
        std::string dir = f.currentDirectory.empty() ? dos::CurrentDirectory(dos::CurrentDrive())
                                                     : f.currentDirectory;
        // A root directory already ends in a backslash and must not get a second one.
        if (dir.empty() || dir.back() != '\\') dir += "\\";
        out.push_back(AtColumn(16, "File Type: " + dir + f.filePattern));
    }
    out.push_back(AtColumn(16, qlog::ArchiveLine(f.ArchCheck.checked)));
    if (f.DriveSelect == 1)
        out.push_back(AtColumn(16, "Searching drives " + Upper(f.SelectedDrives)));

    // With no entries the printout ends after the heading lines, without column titles or a total.
    if (EntryCount() <= 0) return out;
    std::string headings;
    // Size, Attrib and Path stand in the columns that PrintedEntry() uses, so the two places must
    // change together. The date has no column of its own there; it is placed by the tabs in the
    // entry.
    At(headings, 29, "Creation Date");
    At(headings, 47, "Size");
    At(headings, 58, "Attrib");
    At(headings, 65, "Path");
    out.push_back(headings);

    int64_t total = 0;
    auto entry = [&](const std::string& text, bool selected) {
        if (text.find("---------") != std::string::npos) return;
        // Comes before PrintedEntry(), which also adds to the total, so the printed total covers
        // only the lines that were asked for.
        if (selectedOnly && !selected) return;
        std::string line;
        if (PrintedEntry(text, line, total)) out.push_back(line);
    };
    if (Paging()) {
        const FileArrayState& a = Array();
        for (int i = 0; i <= a.LastIndex; ++i) {
            const FileRecord& r = a.records[static_cast<size_t>(i)];
            entry(r.Line, r.Selected == -1);
        }
    } else {
        const ListBox& list = FileList1();
        for (int i = 0; i < list.Count(); ++i) entry(list.Text(i), list.Selected(i));
    }
    std::string totalText = std::to_string(total);
    // One dash for each digit of the total, up to 14: 1234567 gets seven.
    out.push_back(AtColumn(47, std::string(std::min<size_t>(totalText.size(), 14), '-')));
    std::string last;
    At(last, 8, "Total size");
    At(last, 47, totalText);
    out.push_back(last);
    return out;
}

void PrintFileList(bool selectedOnly) {
    if (!Ask(selectedOnly ? "Print the list of selected files ?" : "    Print the list of files ?",
             "About to print list"))
        return;
    ui::HourglassOn hourglass;
    ShowWait("Printing file details");
    // All lines are made before printing starts, so messages about unreadable entries come up
    // first and not in the middle of the print job.
    std::vector<std::string> lines = PrintedLines(selectedOnly);
    size_t next = 0;
    // The callback hands out one line per call and answers false when none is left.
    ui::Ui().PrintLines("Quarnex", [&](std::string& line) {
        if (next >= lines.size()) return false;
        line = lines[next++];
        return true;
    });
    hourglass.End();
    ui::WaitForm().Hide();
}

void PrintList() {
    if (Busy()) return;
    PrintFileList(false);
}

void PrintSelMenu() {
    if (Busy()) return;
    // Needed for more than the number: with paging on it brings the list's states into the
    // records, and PrintedLines() looks only at those.
    int n = CountSelection();
    if (Paging()) CheckArrayAndReport();
    if (n == 0) {
        // In exit mode an empty selection ends quietly, without a box that would wait for an
        // answer.
        if (!ui::Run().exitMode) ui::Ui().MsgBox(NoneSelectedText());
        return;
    }
    PrintFileList(true);
}

// ---- removing and clearing ----------------------------------------------------------

void RemSelMenu() {
    if (Busy()) return;
    ListBox& list = FileList1();
    // With WarnClear unchecked the question is left out, and so are the messages about an empty
    // list or selection.
    const bool warn = ui::Form().WarnClear.checked;
    if (list.Count() == 0) {
        if (warn) ui::Ui().MsgBox("There are no files in the File List to remove");
        return;
    }
    int n = CountSelection();
    if (n == 0) {
        if (warn) {
            ui::Ui().MsgBox("There are no files selected to remove." + CRLF + CRLF +
                            "Click on one or more files in the top left list box.");
        }
        return;
    }
    if (warn &&
        !Ask("Remove selected files from the File List ?", "About to shorten the File List"))
        return;

    long removed = 0;
    if (Paging()) {
        RemoveSelectedRecords();
        removed = n;
    } else {
        RepaintOff repaint(list);
        // Taken once, before any row goes, so that each step handles one of the original entries.
        // A removal brings the next entry to r, so r moves on only past a kept one: with A and C
        // selected out of A, B, C, step 0 removes A, step 1 keeps B and moves r to 1, and step 2
        // removes C there. Afterwards r is the number of entries kept and the index of the first
        // bottom row.
        int rows = EntryRows();
        int r = 0;
        for (int step = 0; step < rows; ++step) {
            if (list.Selected(r)) {
                list.RemoveItem(r);
                ++removed;
            } else {
                ++r;
            }
        }
        // The bottom rows are rebuilt by the recount; they never leave with
        // the entries, and the selection ends empty.
        for (int i = r; i < list.Count(); ++i)
            if (list.Selected(i)) list.SetSelected(i, false);
    }
    RecountList();
    qlog::Write(qlog::RemovedLine(removed));
}

void ClearListMenu() {
    if (Busy()) return;
    ListBox& list = FileList1();
    const bool warn = ui::Form().WarnClear.checked;
    if (list.Count() == 0) {
        if (warn) ui::Ui().MsgBox("There are no files in the File List to remove");
        return;
    }
    if (warn && !Ask("Remove all files from the File List ?", "About to clear the File List"))
        return;
    // Set up only after the question, so the list can still redraw while the box is open.
    RepaintOff repaint(list);
    ClearAll();
    Array().listedFiles = 0;
    ui::Form().SinceFound.text = ui::Str(0);
    ui::Form().Changed();
    RecountList();
    qlog::Write(qlog::kClearedList);
}

// ---- adding a dragged file ----------------------------------------------------------

DragState& Drag() {
    static DragState state;
    return state;
}

void ClearDrag() {
    Drag() = DragState{};
}

void DropOnFileList1(bool file1HasCurrent) {
    DragState& d = Drag();
    if (Busy() || d.source != "File1" || !file1HasCurrent || d.draggedLine.empty()) {
        // Each return path below clears the drag state as well, so a refused or finished drop is
        // not taken up again by a later one.
        ClearDrag();
        return;
    }
    // A copy, so that the line and the key made from it do not depend on the shared drag state
    // while the drop is handled.
    const std::string line = d.draggedLine;
    const std::string key = Trim(PathPart(line));
    int index = -1;
    FindEntry(key, index, 0, 1);
    // The index starts at -1, and a value of 0 or more means that the file is already listed; it
    // is not added twice.
    if (index >= 0) {
        ui::Ui().MsgBox("This file is already in the File List" + CRLF + CRLF + key);
        ClearDrag();
        return;
    }

    ListBox& list = FileList1();
    FileArrayState& a = Array();
    RepaintOff repaint(list);
    bool failed = false;
    try {
        if (!Paging()) {
            // With paging off the rows are the data, so the new entry goes in at the top and the
            // recount brings the total up to date.
            list.InsertItem(0, line);
            RecountList();
        } else {
            // The flag may still be set from an earlier failure. Only a change from unset to set
            // shows that this call lost the table.
            const bool failedBefore = a.growthFailed;
            int maxReached = AddRecord(line);
            if (a.growthFailed && !failedBefore) {
                // The table was dropped: the file is not in the list.
                failed = true;
            } else {
                if (maxReached == 1) qlog::Write(qlog::SizeLimitLine(a.LastIndex + 1, line, true));
                ResetBlocks(1);
                BuildBlocks();
                int64_t size = 0;
                // A file that was not taken adds nothing to the total.
                if (maxReached == 0 && EntrySize(line, size)) a.totalSize += size;
                // The stored total goes back in whenever paging rebuilds the
                // list, so it must carry the new total too.
                a.totalText = TotalLine(SizeText(a.totalSize));
                // The last row of the list shows the total, so it is replaced in place with the
                // stored text.
                if (list.Count() > 0) list.SetText(list.Count() - 1, a.totalText);
                a.listedFiles = a.LastIndex + 1;
                ui::Form().SinceFound.text = ui::Str(a.LastIndex + 1);
                ui::Form().Changed();
            }
        }
    } catch (const std::exception&) {
        // Whatever std::exception the adding throws, such as a failed allocation, is reported to
        // the user as a filled list.
        failed = true;
    }
    if (failed) {
        ui::Ui().MsgBox("File List is filled. Unable to add" + CRLF + CRLF + key);
        ClearDrag();
        return;
    }
    ClearDrag();
    // Repainting is still suspended here, so the added entry and the scroll to the top are shown
    // by one redraw when the function ends.
    list.SetTopRow(0);
}

}  // namespace filelist
