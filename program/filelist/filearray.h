// SPDX-License-Identifier: GPL-3.0-or-later
// The found files: the list rows while the list is short, the File Array once
// a load brings more than ListCut lines, and the paging window over it.
// BlockCount decides which is authoritative: 0 the list rows, > 0 the records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace filelist {

// ---- capacity ------------------------------------------------------------

struct Limits {
    int ListCut = 600;     // list rows held before the File Array takes over
    int BlockSize = 50;    // records per paging block
    int ArrayIncr = 1000;  // slots added at each growth, also the first allocation
    int MaxFiles = 7000;   // largest number of records
};
inline constexpr int GrowMargin = 10;     // grow when fewer free slots remain
inline constexpr int RecordLength = 150;  // least line width of the record files

// The limits in force.
const Limits& Limit();
// Start-up: puts the standard limits in force and checks them. Shows
// "Reduce value of ListCut to prevent FileList overrun" or "Increase value of
// ArrayIncr to allow initial fill of FileArray"; false = the caller ends the program.
bool SetLimits();
// The same checks on other values (which then stay in force when they pass).
bool SetLimits(const Limits& limits);

// ---- state ---------------------------------------------------------------

struct FileRecord {
    std::string Line;
    int16_t Selected = 0;  // 0 not selected, -1 selected
};

struct Block {
    int Start = 0;  // index of the block's first record
    int Count = 0;  // records in the block
};

struct FileArrayState {
    std::vector<FileRecord> records;  // Allocated slots
    int LastIndex = -1;
    int Allocated = 0;
    int SelectionsDirty = 0;
    int64_t totalSize = 0;
    std::string separatorText, totalText;

    // Paging.
    int BlockCount = 0;
    int remainder = 0;
    int Section1Block = 0, Section2Block = 0, Section3Block = 0;
    std::vector<Block> blocks;  // blocks[k] for k = 1 .. BlockCount
    int previousTop = 0, currentTop = 0;
    bool scrollBusy = false;

    // A growth of the table failed during this load: it takes no more lines.
    bool growthFailed = false;
    int listedFiles = 0;  // the listed-files count
};

namespace internal {
// Built before any code runs and never taken apart: the table of a long list
// holds thousands of lines, and freeing them one by one at exit buys nothing.
union LastingArray {
    FileArrayState state;
    constexpr LastingArray() : state() {}
    ~LastingArray() {}
};
extern constinit LastingArray lastingArray;
}  // namespace internal

// Inline: the loops over the table ask for it at every step.
inline FileArrayState& Array() {
    return internal::lastingArray.state;
}
inline bool Paging() {
    return Array().BlockCount > 0;
}
// Number of entries: records while paging, else list rows without the two bottom lines.
int EntryCount();

// The paging indicator: visible and enabled exactly while the File Array is in use.
struct PictureControl {
    bool visible = false;
    bool enabled = false;
    std::function<void()> onChange;
};
PictureControl& PagingPicture();
void SetPagingPicture(bool on);

// ---- ending the program ----------------------------------------------------

// The consistency stops end the program through here. The default ends the
// process; the program may put its own exit in, tests put in one that throws.
void SetEndProgram(std::function<void()> end);
[[noreturn]] void EndProgram();
// Shows the message, then ends the program.
[[noreturn]] void StopProgram(const std::string& message);

// ---- list lines ------------------------------------------------------------

// Width of a screen pixel in twips, measured once at start-up; 12 (120 dpi)
// right-aligns the size column with blanks.
void SetTwipsPerPixel(int twips);
int TwipsPerPixel();
// A size (or total) as the list shows it: "#########0", aligned for 120 dpi.
std::string SizeText(int64_t size);
// The 12-character name column from the List File's name field.
std::string NameColumn(const std::string& nameField);
// An entry line: name column, date and time (20 characters), size, the six
// attribute letters, directory + "\" + name column; TAB between the columns.
std::string ListLine(const std::string& nameField, const std::string& dateTime, int64_t size,
                     const std::string& attributes, const std::string& directory);
// " " TAB " " TAB 15 dashes TAB " " TAB " ".
std::string SeparatorLine();
// "Total" TAB " " TAB totalText TAB " " TAB " ".
std::string TotalLine(const std::string& totalText);

// Reads the size of an entry line, found 6 characters after its first ":".
enum class SizeRead { Ok, Unknown /* "?" */, NoColon, NotANumber };
SizeRead ReadSize(const std::string& line, int64_t& size);

// ---- loading -----------------------------------------------------------------
//
// A search load: ClearAll() (replace mode) or BuildSortList() and removing the
// old bottom lines (add mode, paging off); AppendLine() for each accepted file
// until it returns 1; with more than one entry (EntryCount()) AppendTotalLines()
// with the total (in add mode while paging, plus Array().totalSize of before);
// BuildBlocks(); RecountList() after an appending load.

// Puts one line into the list during a load (search, sort, reload, remove):
// into the File Array once it is in use, else into the list, switching to the
// File Array when the list is full. Returns 1 when the maximum was reached
// (the line was not taken; a search stops loading), else 0.
int AppendLine(const std::string& line);
int AppendLine(std::string&& line);  // the same, taking the text over
// Adds a record to the File Array, growing it; 1 = maximum reached, shown.
int AddRecord(const std::string& line);
int AddRecord(std::string&& line);
// Copies the list rows into a fresh File Array (the load has outgrown the list).
void InitArray();
// After the last line of a load with more than one file: appends the separator
// and the total line, stores both texts (and the total) for the paged display.
void AppendTotalLines(int64_t total);
void AppendTotalLines(const std::string& totalText);
// The end of every load that may have filled the File Array: turns paging on,
// or folds a small overflow back into the list. Defined with the paging.
void BuildBlocks();

// ---- lookup ----------------------------------------------------------------

// The path of an entry, trimmed, lower case, one trailing "." dropped.
std::string PathKey(const std::string& text);
// Finds an entry by path: index of the entry or -1. source 0 walks the path
// index (and with addToSortList = 1 adds a missing key to it), source 1 the rows.
void FindEntry(const std::string& text, int& index, int addToSortList, int source);
// Rebuilds the path index from the list rows (an appending search, paging off).
void BuildSortList();

// ---- checks, totals, selection ----------------------------------------------

// Counts (and reports) empty records while paging; emptyCount untouched otherwise.
void CheckArray(int& emptyCount);
// "Problems found in the File Array..." for callers that got a count above 0.
void ReportArrayProblems();
// Recounts the entries and their total and rebuilds the two bottom lines.
void RecountList();
// Copies the list's selected states into the records that the list shows.
void SyncSelections();
void CountSelected(int& n);
// Advances the cursor to the next selected record, -1 when none.
void GetNextSelect(int& cursor);
void UnSelectArray();

// Empties the found files: list and File Array, paging off.
void ClearAll();

}  // namespace filelist
