// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/paging.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/recordfile.h"
#include "program/ui/uiport.h"

namespace filelist {

using ui::CRLF;

namespace {

// Holds the name from which the sort and index file names are derived. While it has fewer than
// three characters, both derived names come back empty.
std::string tempDataFile;
// When set, replaces the disk query in FreeBytes; when empty, FreeBytes asks the drive itself.
FreeBytesFunction freeBytes;

// The list splits into fixed rows, three sections of BlockSize rows that end at row ListCut - 1,
// and whatever the last block adds below them. If ListCut were 1000 and BlockSize 200, rows 0 to
// 399 would be fixed and show the records of the same index, and the sections would start at rows
// 400, 600 and 800.
int Section1First() {
    return Limit().ListCut - 3 * Limit().BlockSize;
}
int Section2First() {
    return Limit().ListCut - 2 * Limit().BlockSize;
}
int Section3First() {
    return Limit().ListCut - Limit().BlockSize;
}
int Section3Last() {
    return Limit().ListCut - 1;
}

// Recognizes the two bottom rows by the dashes in the first of them. Callers test this before
// RemoveBottomRows, which drops two rows without looking at them and would otherwise take away
// real entries.
bool SecondToLastIsSeparator() {
    const ListBox& list = FileList1();
    int n = list.Count();
    return n >= 2 && list.Text(n - 2).find("----") != std::string::npos;
}

void RemoveBottomRows() {
    ListBox& list = FileList1();
    list.Truncate(list.Count() - 2);
}

void AppendBottomRows() {
    FileArrayState& a = Array();
    FileList1().AddItem(a.separatorText);
    FileList1().AddItem(a.totalText);
}

// Block numbers and record indexes are checked by at(), so a wrong one throws std::out_of_range.
// ResetBlocks and ShiftSections catch that and report it through ErrorOf.
const Block& BlockAt(int k) {
    return Array().blocks.at(static_cast<size_t>(k));
}

FileRecord& RecordAt(int i) {
    return Array().records.at(static_cast<size_t>(i));
}

// Copies the selected states of `rows` list rows from firstRow into block k.
void SaveStates(int firstRow, int k, int rows) {
    // A record marks "selected" as -1 and "not selected" as 0. While a block is on show, the list
    // rows hold the current states, so this has to run before those rows are overwritten or cut
    // off, or changes made there are lost.
    ListBox& list = FileList1();
    const Block& b = BlockAt(k);
    for (int r = 0; r < rows && r < b.Count; ++r)
        RecordAt(b.Start + r).Selected = list.Selected(firstRow + r) ? -1 : 0;
}

// Shows the first `rows` records of block k on the rows from firstRow, then
// (when `extra`) appends the block's further records.
void FillRows(int firstRow, int k, int rows, bool extra) {
    ListBox& list = FileList1();
    const Block& b = BlockAt(k);
    for (int r = 0; r < rows && r < b.Count; ++r) {
        const FileRecord& rec = RecordAt(b.Start + r);
        list.SetText(firstRow + r, rec.Line);
        list.SetSelected(firstRow + r, rec.Selected == -1);
    }
    // Only the last block can be longer than BlockSize, and its surplus goes below row ListCut -
    // 1. The surplus is appended at the end of the list, so the separator and total rows must be
    // off at that moment and go back on afterwards.
    if (!extra) return;
    for (int r = rows; r < b.Count; ++r) {
        const FileRecord& rec = RecordAt(b.Start + r);
        list.AddItem(rec.Line, rec.Selected == -1);
    }
}

// Copies upward through the row numbers. The callers move whole blocks exactly one BlockSize
// apart, so source and target rows do not overlap.
void MoveRows(int fromFirst, int toFirst, int rows) {
    ListBox& list = FileList1();
    for (int r = 0; r < rows; ++r) list.CopyRow(fromFirst + r, toFirst + r);
}

// Section 1 may go no further than BlockCount - 2, since sections 2 and 3 show the two blocks
// after it. With 5 blocks the valid values are 1, 2 and 3.
void CheckSection1() {
    FileArrayState& a = Array();
    if (a.Section1Block < 1 || a.Section1Block > a.BlockCount - 2) {
        StopProgram("Section 1 has invalid block :" + ui::Str(a.Section1Block) + CRLF + CRLF +
                    "Exiting Quarnex.");
    }
}

// The number and text of an unexpected failure, as the error handlers show them.
void ErrorOf(const std::exception& e, int& number, std::string& text) {
    // The two specific types are tested before the general case, which passes on the exception's
    // own text under number 5.
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        number = 7;
        text = "Out of memory";
    } else if (dynamic_cast<const std::out_of_range*>(&e)) {
        number = 9;
        text = "Subscript out of range";
    } else {
        number = 5;
        text = e.what();
    }
}

// Takes the drive from a name that starts like "c:", giving 'C'. A name without a drive, the empty
// one included, counts as lying on the current drive.
char SortDrive() {
    std::string name = SortFileName();
    if (name.size() >= 2 && name[1] == ':')
        return static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return dos::CurrentDrive();
}

std::string ErrorBlock(const std::string& head, const std::string& path, int code) {
    return head + CRLF + path + CRLF + CRLF + "Error is :" + dos::ErrorText(code) + ", Error #" +
           ui::Str(code);
}

// The result of the deletion is ignored, so a file that does not exist is no error here. An empty
// name is skipped.
void DeleteQuietly(const std::string& path) {
    if (!path.empty()) dos::DeleteFile(path);
}

}  // namespace

// ---- blocks ------------------------------------------------------------------

void BuildBlocks() {
    // Must run after the separator and total rows are in place, because the small case below looks
    // for them. It decides from LastIndex whether the list can show everything by itself or needs
    // blocks.
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    const Limits& l = Limit();
    // A load that added to a paged list: the list must show blocks 1 to 3
    // again before the blocks are counted anew.
    if (Paging() && a.Section1Block > 1) ResetBlocks(1);
    a.Section1Block = a.Section2Block = a.Section3Block = 0;
    // The highest index still fits above the cut, so no entry is left out of the list and no
    // blocks are needed.
    if (a.LastIndex <= l.ListCut - 1) {
        a.BlockCount = 0;
        SetPagingPicture(false);
        return;
    }
    // Counts the records from the first section's start to the end. With ListCut 1000, BlockSize
    // 200 and LastIndex 1449, t is 450 + 600 = 1050, which gives 5 blocks and a remainder of 50.
    int t = (a.LastIndex + 1 - l.ListCut) + 3 * l.BlockSize;
    a.BlockCount = t / l.BlockSize;
    a.remainder = t % l.BlockSize;
    // Three blocks are all on show at once, so there would be nothing to page. The records past
    // the cut, fewer than one block of them, are appended to the list instead: with LastIndex 1149
    // those are records 1000 to 1149.
    if (a.BlockCount <= 3) {
        if (!SecondToLastIsSeparator()) StopProgram("Unable to find total line.");
        RepaintOff repaint(list);
        RemoveBottomRows();
        for (int i = l.ListCut; i <= a.LastIndex; ++i) {
            const FileRecord& r = RecordAt(i);
            list.AddItem(r.Line, r.Selected == -1);
        }
        AppendBottomRows();
        // The list holds every entry again; emptying the table keeps a later
        // appending load from adding to records the list no longer mirrors.
        a.records.clear();
        a.records.shrink_to_fit();
        a.LastIndex = -1;
        a.Allocated = 0;
        a.BlockCount = 0;
        a.remainder = 0;
        a.blocks.clear();
        a.SelectionsDirty = 0;
        SetPagingPicture(false);
        return;
    }
    // One element more than BlockCount, because blocks are numbered from 1 and element 0 stays
    // unused.
    a.blocks.assign(static_cast<size_t>(a.BlockCount) + 1, Block{});
    for (int k = 1; k <= a.BlockCount; ++k) {
        a.blocks[static_cast<size_t>(k)] =
            Block{Section1First() + (k - 1) * l.BlockSize, l.BlockSize};
    }
    // The last block takes the remainder, so the blocks cover the records without a gap. In the
    // example of 1450 records, block 5 starts at 1200 and holds 250 records, up to index 1449.
    a.blocks[static_cast<size_t>(a.BlockCount)].Count += a.remainder;
    a.Section1Block = 1;
    a.Section2Block = 2;
    a.Section3Block = 3;
    a.previousTop = a.currentTop = list.TopRow();
}

// Jumps to blocks s, s + 1 and s + 2, whatever is on show now. It writes the selected states back
// to the records, cuts the list to ListCut rows, refills the three sections and puts the bottom
// rows back. s must lie between 1 and BlockCount - 2. The top row number is kept, so the entries
// seen at it can change; a caller that wants another position sets it afterwards.
void ResetBlocks(int s) {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    if (!Paging() || list.Count() == 0) return;
    if (a.Section1Block == s && a.Section2Block == s + 1 && a.Section3Block == s + 2) return;
    CheckSection1();
    ui::HourglassOn hourglass;
    a.SelectionsDirty = 1;
    int top = list.TopRow();
    RepaintOff repaint(list);
    try {
        if (!SecondToLastIsSeparator()) {
            StopProgram("Unable to find total line when updating Section 3." + CRLF + CRLF +
                        "Exiting Quarnex.");
        }
        RemoveBottomRows();
        // The list must end exactly where the block in section 3 ends. A mismatch means rows and
        // records have drifted apart, and saving the states would then write them to the wrong
        // records.
        int expected = Section3First() + BlockAt(a.Section3Block).Count;
        if (list.Count() != expected) {
            StopProgram("ResetBlocks: Size of File List (" + std::to_string(list.Count()) +
                        " ) does not match Block size (" + std::to_string(expected) + " )" + CRLF +
                        CRLF + "Exiting Quarnex.");
        }
        // Section 3 is saved with its block's full Count, and before the cut, because the last
        // block's surplus rows disappear with the Truncate. The other two sections hold BlockSize
        // rows.
        SaveStates(Section3First(), a.Section3Block, BlockAt(a.Section3Block).Count);
        list.Truncate(Section3Last() + 1);
        if (list.Count() != Limit().ListCut) {
            StopProgram("List size incorrect after removing section 3 :" +
                        std::to_string(list.Count()) + CRLF + CRLF + "Exiting Quarnex.");
        }
        SaveStates(Section2First(), a.Section2Block, Limit().BlockSize);
        SaveStates(Section1First(), a.Section1Block, Limit().BlockSize);
        FillRows(Section1First(), s, Limit().BlockSize, false);
        FillRows(Section2First(), s + 1, Limit().BlockSize, false);
        FillRows(Section3First(), s + 2, Limit().BlockSize, true);
        a.Section1Block = s;
        a.Section2Block = s + 1;
        a.Section3Block = s + 2;
        AppendBottomRows();
    } catch (const std::exception& e) {
        int number = 0;
        std::string text;
        ErrorOf(e, number, text);
        StopProgram("Error resetting paging sections :" + std::to_string(number) + "=" + text +
                    CRLF + CRLF + "Exiting Quarnex");
    }
    list.SetTopRowSilently(top);
}

// Moves the window by one block when the top row enters an outer section in the direction of the
// scroll: section 3 downward or section 1 upward. In section 2 nothing moves, which leaves room on
// both sides before the next shift. Two blocks are moved within the list and only one is read from
// the records.
void ShiftSections(int top, int direction) {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    const int block = Limit().BlockSize;
    // The fixed rows are followed directly by block 1 in the records. If a later block stood below
    // them, entries would be skipped, so the window goes back to the start.
    if (top < Section1First()) {
        if (a.Section1Block != 1) ResetBlocks(1);
        return;
    }
    int remembered = list.TopRow();
    int edgeRow = list.CurrentRow();
    // A highlight on the first or last visible row is treated as moving with the scroll. It is put
    // back on the matching edge after the shift, since row numbers then stand for other entries.
    bool focusAtEdge =
        edgeRow >= 0 && (edgeRow == remembered || edgeRow == remembered + list.VisibleRows() - 1);
    int section = top < Section2First() ? 1 : (top < Section3First() ? 2 : 3);
    try {
        if (section == 3 && direction > 0 && a.Section3Block < a.BlockCount) {
            ui::HourglassOn hourglass;
            a.SelectionsDirty = 1;
            CheckSection1();
            RepaintOff repaint(list);
            // Only the block leaving the window is saved to the records; the other two stay in the
            // list and are moved there. Section 2 must move up before section 3 does, or its rows
            // would be overwritten before they are copied.
            SaveStates(Section1First(), a.Section1Block, block);
            MoveRows(Section2First(), Section1First(), block);
            a.Section1Block = a.Section2Block;
            MoveRows(Section3First(), Section2First(), block);
            a.Section2Block = a.Section3Block;
            int b = a.Section2Block + 1;
            if (b < 3 || b > a.BlockCount) {
                StopProgram("Section 3 about to get invalid block :" + std::to_string(b) + CRLF +
                            CRLF + "Exiting Quarnex.");
            }
            if (!SecondToLastIsSeparator()) {
                StopProgram("Unable to find total line as updating Section 3." + CRLF + CRLF +
                            "Exiting Quarnex.");
            }
            RemoveBottomRows();
            // No cut is needed before this: section 3 showed a block before the last one, so it
            // had no surplus rows. The new block may be the last, and its surplus is appended
            // here.
            FillRows(Section3First(), b, block, true);
            a.Section3Block = b;
            AppendBottomRows();
            // The same entries now stand one block higher, so the top row moves along and the view
            // does not jump. With ListCut 1000 and BlockSize 200, record 810 was at row 810 while
            // blocks 1 to 3 were shown; with blocks 2 to 4 it is at row 610.
            list.SetTopRowSilently(remembered - block);
            if (focusAtEdge) list.SetCurrentRow(list.TopRow() + list.VisibleRows() - 1);
        } else if (section == 1 && direction < 0 && a.Section1Block > 1) {
            ui::HourglassOn hourglass;
            a.SelectionsDirty = 1;
            CheckSection1();
            RepaintOff repaint(list);
            if (!SecondToLastIsSeparator()) {
                StopProgram("Unable to find total line when updating Section 3." + CRLF + CRLF +
                            "Exiting Quarnex.");
            }
            RemoveBottomRows();
            int expected = Section3First() + BlockAt(a.Section3Block).Count;
            if (list.Count() != expected) {
                StopProgram("Size of File List does not match Block size :" +
                            std::to_string(list.Count()) + CRLF + CRLF + "Exiting Quarnex.");
            }
            // Going up, section 3 leaves the window and may hold the last block, so its surplus
            // rows are saved and cut off first. Then the blocks move from the bottom up, section 2
            // to 3 before 1 to 2, so that none is overwritten before it is copied.
            SaveStates(Section3First(), a.Section3Block, BlockAt(a.Section3Block).Count);
            list.Truncate(Section3Last() + 1);
            if (list.Count() != Limit().ListCut) {
                StopProgram("List size incorrect after removing section 3 :" +
                            std::to_string(list.Count()) + CRLF + CRLF + "Exiting Quarnex.");
            }
            MoveRows(Section2First(), Section3First(), block);
            a.Section3Block = a.Section2Block;
            MoveRows(Section1First(), Section2First(), block);
            a.Section2Block = a.Section1Block;
            int b = a.Section2Block - 1;
            if (b < 1 || b > a.BlockCount - 2) {
                StopProgram("Section 1 about to get invalid block :" + std::to_string(b) + CRLF +
                            CRLF + "Exiting Quarnex.");
            }
            FillRows(Section1First(), b, block, false);
            a.Section1Block = b;
            AppendBottomRows();
            list.SetTopRowSilently(remembered + block);
            if (focusAtEdge) list.SetCurrentRow(list.TopRow());
        }
    } catch (const std::exception& e) {
        int number = 0;
        std::string text;
        ErrorOf(e, number, text);
        StopProgram("Error updating paging sections :" + std::to_string(number) + "=" + text +
                    CRLF + CRLF + "Exiting Quarnex");
    }
}

// Receives the new top row after a change and picks the window move. Reaching the bottom of the
// list jumps to the last three blocks; other movement goes to ShiftSections with its direction.
void ScrollHandling(int newTop) {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    // Moving the window also moves the top row. A call that arrives while another is at work
    // returns at once, so that the sections are not changed halfway through.
    if (a.scrollBusy) return;
    a.scrollBusy = true;
    if (a.LastIndex < 0 || !Paging()) {
        a.scrollBusy = false;
        return;
    }
    a.previousTop = a.currentTop;
    int direction = newTop > a.previousTop ? 1 : (newTop < a.previousTop ? -1 : 0);
    a.currentTop = newTop;
    // The list's bottom is only the end of the block in section 3, not of the whole File Array, so
    // the last blocks are brought in before the view is set to the end.
    if (newTop == list.Count() - list.VisibleRows()) {
        // The End key: the highlight stays on the last line of the new blocks.
        const bool focusAtEnd = list.CurrentRow() >= 0 && list.CurrentRow() == list.Count() - 1;
        ResetBlocks(a.BlockCount - 2);
        list.SetTopRowSilently(list.Count() - list.VisibleRows());
        if (focusAtEnd) list.SetCurrentRow(list.Count() - 1);
        int last = list.Count() - 1;
        if (last >= 0) list.SetSelected(last, !list.Selected(last));
    } else if (direction != 0) {
        ShiftSections(newTop, direction);
    }
    // The window may have moved the top row; the next change is measured from
    // where the list really stands.
    a.currentTop = list.TopRow();
    a.scrollBusy = false;
}

void BindScrollHandling() {
    // ScrollHandling works from this callback; without it, scrolling would leave the same three
    // blocks in place.
    FileList1().onTopRowChange = ScrollHandling;
}

// ---- reload after deletions ----------------------------------------------------

namespace {
// The record prefix a deletion writes; no list line starts so, since no DOS
// name holds a ":".
bool IsDeletedMark(const std::string& line) {
    // rfind with position 0 can match only at the start of the line, so the mark inside a longer
    // line does not count.
    return line.rfind("%deleted:", 0) == 0;
}
}  // namespace

// Rebuilds the list without the deleted entries by writing the remaining lines to the sort file,
// clearing everything and loading them back. It does nothing without marked records, and just
// clears the list when all are marked. If CheckArray counts empty records, it reports them and
// leaves the entries as they are.
void ReloadAfterDelete() {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    int marked = 0;
    for (int i = 0; i <= a.LastIndex; ++i)
        if (IsDeletedMark(RecordAt(i).Line)) ++marked;
    if (marked == 0) return;
    if (marked == a.LastIndex + 1) {
        ClearAll();
        return;
    }
    ui::HourglassOn hourglass;
    UnSelectArray();
    int empty = 0;
    CheckArray(empty);
    std::string path = SortFileName();
    if (empty > 0) {
        ReportArrayProblems();
    } else {
        // An earlier sort file is removed before the free space is measured, so that its space can
        // be counted as available.
        DeleteQuietly(path);
        char drive = SortDrive();
        int64_t free = 0;
        // An estimate with a ten percent margin. With LastIndex 1449 and 50 marked records it is
        // 1399 * 152 * 1.1, cut to 233912.
        int64_t needed = static_cast<int64_t>(std::max(0, a.LastIndex - marked) * 152 * 1.1);
        int status = FreeBytes(drive - 'A' + 1, free);
        std::string problem;
        if (status != 1) {
            problem = "Unable to determine free disk space on drive " + std::string(1, drive) +
                      " (status:" + std::to_string(status) + " )" + CRLF + CRLF +
                      "Free bytes needed:" + ui::Str(needed) + CRLF + CRLF +
                      "The files were deleted, but the File List will be cleared.";
        } else if (free < needed) {
            problem = "Too little free disk space on drive " + std::string(1, drive) + ":" + CRLF +
                      "to reload file descriptions (" + ui::Str(free) + " bytes )" + CRLF + CRLF +
                      "Free bytes needed:" + ui::Str(needed) + CRLF + CRLF +
                      "The files were deleted, but the File List will be cleared.";
        }
        if (!problem.empty()) {
            ui::Ui().MsgBox(problem);
            ClearAll();
            DeleteQuietly(path);
            return;
        }
        std::vector<std::string> kept;
        kept.reserve(static_cast<size_t>(a.LastIndex + 1 - marked));
        for (int i = 0; i <= a.LastIndex; ++i) {
            const std::string& line = RecordAt(i).Line;
            if (!IsDeletedMark(line)) kept.push_back(line);
        }
        RecordFile file;
        int rc = file.Create(path, RecordWidth(kept), kept.size());
        if (rc != 0) StopProgram(ErrorBlock("Unable to open array reload file:", path, rc));
        for (const std::string& line : kept) {
            rc = file.Append(line);
            if (rc != 0) {
                file.Close();
                StopProgram(ErrorBlock("Unable to write to reload file:", path, rc));
            }
        }
        rc = file.Close();
        // Closing is checked as well as each Append, because the list is cleared next and the file
        // is then the source for rebuilding it.
        if (rc != 0) StopProgram(ErrorBlock("Unable to write to reload file:", path, rc));
        // The records can be read back only with the width they were written with, so width and
        // count are taken before kept is emptied. Emptying it first avoids holding the lines in
        // memory while the list is built again.
        size_t width = RecordWidth(kept);
        long written = static_cast<long>(kept.size());
        kept.clear();
        kept.shrink_to_fit();
        ClearAll();
        RepaintOff repaint(list);
        rc = file.OpenForRead(path, width);
        if (rc != 0) StopProgram(ErrorBlock("Unable to read from reload file:", path, rc));
        // Records in the file are numbered from 1, unlike the File Array, which starts at 0.
        for (long k = 1; k <= written; ++k) {
            std::string text;
            rc = file.Read(k, text);
            if (rc != 0) {
                file.Close();
                StopProgram(ErrorBlock("Unable to read from reload file:", path, rc));
            }
            AppendLine(LineFromRecord(text));
        }
        file.Close();
        // The total lines have to follow the last entry and precede BuildBlocks, which stops the
        // program if it needs them and cannot find them.
        AppendTotalLines(std::string("0"));
        BuildBlocks();
    }
    DeleteQuietly(path);
}

// ---- temporary files ---------------------------------------------------------

void SetTempDataFileName(const std::string& dosPath) {
    tempDataFile = dosPath;
}
const std::string& TempDataFileName() {
    return tempDataFile;
}

// Replaces the last three characters without looking for a dot, so the name must end in a
// three-letter extension: "C:\TEMP\LIST.DAT" becomes "C:\TEMP\LIST.srt".
static std::string WithExtension(const std::string& ext) {
    if (tempDataFile.size() < 3) return "";
    return tempDataFile.substr(0, tempDataFile.size() - 3) + ext;
}

std::string SortFileName() {
    return WithExtension("srt");
}
std::string IndexFileName() {
    return WithExtension("ind");
}

std::string TempFileLocationText() {
    // On a drive of its own (its directory lies on no drive) the DOS name
    // alone names no place a person can find: the host path goes under it.
    std::string host;
    const bool hostShown = !tempDataFile.empty() && dos::ToHost(tempDataFile, host) == 0;
    return "The temporary data file is" + CRLF + CRLF + tempDataFile +
           (hostShown ? CRLF + host : std::string()) + CRLF + CRLF +
           "It is deleted when not in use." + CRLF + "Its location is determined by the value" +
           CRLF + "of the TEMP environment variable." + CRLF + CRLF +
           "If disk space for the temporary file" + CRLF + "is low (" + ui::Str(900000) +
           " ) you will be notified.";
}

void ShowTempFileLocation() {
    ui::Ui().MsgBox(TempFileLocationText());
}

void SetFreeBytesFunction(FreeBytesFunction f) {
    freeBytes = std::move(f);
}

// Returns 1 on success and 0 on failure, the reverse of the dos calls, where 0 means success.
// Drive 1 is A and 26 is Z. On a failure of the disk query bytesFree keeps its old value, so
// callers must test the status first.
int FreeBytes(int driveNumber, int64_t& bytesFree) {
    if (freeBytes) return freeBytes(driveNumber, bytesFree);
    dos::FreeSpace space;
    if (driveNumber < 1 || driveNumber > 26) return 0;
    if (dos::GetFreeSpace(static_cast<char>('A' + driveNumber - 1), space) != 0) return 0;
    uint64_t bytes = space.FreeBytes();
    // A size beyond the signed range is capped, as a plain conversion could turn it negative and
    // look like a full disk.
    bytesFree = bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
    return 1;
}

// ---- moving through the list -----------------------------------------------

void GotoTop() {
    FileList1().SetTopRow(0);
}

void GotoPageUp() {
    ListBox& list = FileList1();
    // No limit is applied here: from row 4 this asks for row -6, and keeping within the list is
    // left to SetTopRow.
    if (list.Count() > 5) list.SetTopRow(list.TopRow() - 10);
}

void GotoPageDown() {
    ListBox& list = FileList1();
    if (list.Count() > 5) list.SetTopRow(list.TopRow() + 10);
}

void GotoBottom() {
    ListBox& list = FileList1();
    if (list.Count() <= 5) return;
    // The last blocks must be on show first, otherwise the last row of the list would follow an
    // earlier block.
    if (Paging()) ResetBlocks(Array().BlockCount - 2);
    list.SetTopRow(list.Count() - 1);
}

void PagingPictureClick() {
    FileArrayState& a = Array();
    if (!Paging()) return;
    // Translates the top row into a File Array index. Rows above section 1 keep their own number;
    // in a section, the distance from its first row is added to the block's start. With ListCut
    // 1000, BlockSize 200 and blocks 3 to 5 on show, row 610 is 10 rows into block 4, which starts
    // at 1000, so the index is 1010.
    int top = FileList1().TopRow();
    int i = top;
    auto inBlock = [&](int block, int firstRow) {
        if (block < 1 || block > a.BlockCount) return -1;  // a broken block table
        return a.blocks[static_cast<size_t>(block)].Start + (top - firstRow);
    };
    if (top >= Section3First())
        i = inBlock(a.Section3Block, Section3First());
    else if (top >= Section2First())
        i = inBlock(a.Section2Block, Section2First());
    else if (top >= Section1First())
        i = inBlock(a.Section1Block, Section1First());
    // Catches the -1 of a bad block number and also a top row on the separator or total, which
    // lies past LastIndex.
    if (i < 0 || i > a.LastIndex) {
        ui::Ui().MsgBox("Invalid index:" + ui::Str(i) + CRLF + CRLF + "Should be 0 to" +
                        ui::Str(a.LastIndex));
        return;
    }
    std::string p;
    if (a.LastIndex > 0) {
        char buf[32];
        // The index counts from 0 here but is shown from 1 below. Index 1010 of 1450 records gives
        // 69.7 percent and is reported as 1011.
        std::snprintf(buf, sizeof buf, "%.1f", 100.0 * i / (a.LastIndex + 1));
        p = "Percent through File List:  " + std::string(buf);
    }
    ui::Ui().MsgBox("Index at top of File List:    " + ui::Str(i + 1) + CRLF + CRLF + p);
}

}  // namespace filelist
