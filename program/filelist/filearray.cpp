// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/filearray.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "platform/text.h"
#include "program/filelist/beyond.h"
#include "program/filelist/growth.h"
#include "program/filelist/listbox.h"
#include "program/ui/mainform.h"
#include "program/ui/uiport.h"

namespace filelist {

using ui::CRLF;

namespace {

// Replaced as a whole by SetLimits, and only after both of its checks have passed.
Limits limits;
int twipsPerPixel = 15;

// Path keys of the records 0 .. builtTo, so an appending search over a full
// File Array does not recompute every record's key for every found file.
struct RecordKeyIndex {
    // emplace keeps the first entry for a key, so of two records with the same path the lower
    // number is found.
    std::unordered_map<std::string, int> first;
    int builtTo = -1;
    bool valid = false;
    void Forget() {
        first.clear();
        builtTo = -1;
        valid = false;
    }
} keyIndex;
std::function<void()> endProgram;

using platform::Lower;
using platform::Trim;
bool SecondToLastIsSeparator(const ListBox& list) {
    int n = list.Count();
    return n >= 2 && list.Text(n - 2).find("----") != std::string::npos;
}

// What bad_alloc says differs between standard libraries, so the message gets fixed words for it.
std::string GrowthErrorText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
    return e.what();
}

// Enlarges the table to `slots`, keeping its records; throws on failure.
void Grow(FileArrayState& a, int slots) {
    // The hook runs before the table is touched. An exception it throws reaches the callers'
    // handlers just as a failed allocation does.
    if (GrowHook()) GrowHook()(static_cast<size_t>(slots));
    // The table grows a step at a time up to MaxFiles: room for all of it at
    // the first step spares moving the records at every later one (room
    // never filled costs no memory).
    if (a.records.capacity() < static_cast<size_t>(slots)) {
        // The early reservation stops at 1048576 records, however high MaxFiles is, unless slots
        // itself asks for more.
        const size_t most = static_cast<size_t>(limits.MaxFiles) +
                            static_cast<size_t>(limits.ArrayIncr) + GrowMargin;
        a.records.reserve(
            std::max<size_t>(static_cast<size_t>(slots), std::min<size_t>(most, size_t{1} << 20)));
    }
    a.records.resize(static_cast<size_t>(slots));
}

// Gives up the table after a failed growth. The rows in the list box stay, and growthFailed makes
// AppendLine and AddRecord return 1 until ClearAll resets it.
void DropArray(FileArrayState& a) {
    keyIndex.Forget();
    a.records.clear();
    a.records.shrink_to_fit();
    a.LastIndex = -1;
    a.Allocated = 0;
    a.BlockCount = 0;
    a.growthFailed = true;
    SetPagingPicture(false);
}

}  // namespace

std::function<void(size_t)>& GrowHook() {
    static std::function<void(size_t)> hook;
    return hook;
}

const Limits& Limit() {
    return limits;
}

bool SetLimits() {
    return SetLimits(Limits{});
}

// Both checks come before the assignment, so a refused set leaves the old limits in force. A
// ListCut of 600 with a BlockSize of 50 just passes at 650; an ArrayIncr equal to ListCut passes
// as well.
bool SetLimits(const Limits& l) {
    if (l.ListCut + l.BlockSize > 650) {
        ui::Ui().MsgBox("Reduce value of ListCut to prevent FileList overrun");
        return false;
    }
    if (l.ArrayIncr < l.ListCut) {
        ui::Ui().MsgBox("Increase value of ArrayIncr to allow initial fill of FileArray");
        return false;
    }
    limits = l;
    return true;
}

// constinit has the object initialised before any code runs, so the start-up code of other source
// files may already use it.
constinit internal::LastingArray internal::lastingArray;

// Counts files, not rows: while paging the records tell, else the separator and total rows are
// taken off. Five files with their totals make seven rows and give 5.
int EntryCount() {
    if (Paging()) return Array().LastIndex + 1;
    int n = FileList1().Count();
    return SecondToLastIsSeparator(FileList1()) ? n - 2 : n;
}

PictureControl& PagingPicture() {
    static PictureControl picture;
    return picture;
}

void SetPagingPicture(bool on) {
    PictureControl& p = PagingPicture();
    // onChange runs on a real change alone, so callers may set the same state repeatedly. The two
    // flags are set together.
    if (p.visible == on && p.enabled == on) return;
    p.visible = p.enabled = on;
    if (p.onChange) p.onChange();
}

void SetEndProgram(std::function<void()> end) {
    endProgram = std::move(end);
}

// Does not return: when the hook comes back, or none is set, exit ends the program with code 1.
// StopProgram and its callers count on that.
void EndProgram() {
    if (endProgram) endProgram();
    std::exit(1);
}

void StopProgram(const std::string& message) {
    ui::Ui().MsgBox(message);
    EndProgram();
}

// ---- list lines ------------------------------------------------------------

void SetTwipsPerPixel(int twips) {
    twipsPerPixel = twips;
}
int TwipsPerPixel() {
    return twipsPerPixel;
}

// At 12 twips per pixel two blanks stand in for each digit short of nine. 1234 lies below five of
// the thresholds and gets ten blanks; 0 lies below all eight and gets sixteen. Other settings give
// the bare digits.
std::string SizeText(int64_t size) {
    std::string digits = std::to_string(size);
    if (twipsPerPixel != 12) return digits;
    std::string pad;
    for (int64_t threshold :
         {100000000LL, 10000000LL, 1000000LL, 100000LL, 10000LL, 1000LL, 100LL, 10LL}) {
        if (size < threshold) pad += "  ";
    }
    return pad + digits;
}

// Takes out blanks and NULs anywhere in the field, then fills up to 12 characters: "READ ME.TXT"
// becomes "README.TXT" and two blanks. A longer name is not cut.
std::string NameColumn(const std::string& nameField) {
    std::string name;
    for (char c : nameField) {
        if (c != ' ' && c != '\0') name += c;
    }
    if (name.size() < 12) name.append(12 - name.size(), ' ');
    return name;
}

std::string ListLine(const std::string& nameField, const std::string& dateTime, int64_t size,
                     const std::string& attributes, const std::string& directory) {
    // The order of the columns matters to the readers of a line: ReadSize expects the size right
    // after the time, and PathKey takes the path behind the last tab. The blanks that end the
    // padded name are ignored there.
    std::string name = NameColumn(nameField);
    return name + "\t" + dateTime + "\t" + SizeText(size) + "\t" + attributes + "\t" + directory +
           "\\" + name;
}

// The dashes are the mark by which EntryCount and RecountList recognise the total rows. Their last
// column is blank, so PathKey gives no path for them.
std::string SeparatorLine() {
    return " \t \t---------------\t \t ";
}

std::string TotalLine(const std::string& totalText) {
    return "Total\t \t" + totalText + "\t \t ";
}

// Sets size to 0 first and changes it on success alone, so it is usable after any result. A "?"
// anywhere in the line means the size is not known.
SizeRead ReadSize(const std::string& line, int64_t& size) {
    size = 0;
    if (line.find('?') != std::string::npos) return SizeRead::Unknown;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return SizeRead::NoColon;
    // The first colon is the one after the hours. In "10:20:30" followed by a tab and 512, six
    // characters on from it is the tab; blanks and tabs are then skipped up to the 5.
    size_t p = colon + 6;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    // Digits are 0 to 9 in every locale: no library call for each one.
    const auto digit = [&](size_t at) { return line[at] >= '0' && line[at] <= '9'; };
    if (p >= line.size() || !digit(p)) return SizeRead::NotANumber;
    int64_t v = 0;
    for (; p < line.size() && digit(p); ++p) {
        // Tested before multiplying: up to this bound v * 10 + 9 still fits, so the sum cannot
        // overflow.
        if (v > (INT64_MAX - 9) / 10) return SizeRead::NotANumber;
        v = v * 10 + (line[p] - '0');
    }
    size = v;
    return SizeRead::Ok;
}

// ---- loading ---------------------------------------------------------------

int AppendLine(const std::string& line) {
    return AppendLine(std::string(line));
}

// Decides where a found file goes. With a ListCut of 500 the first 500 lines become list rows; the
// next one makes InitArray copy them into the table and becomes record 500, and later lines go
// straight to AddRecord.
int AppendLine(std::string&& line) {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    if (a.LastIndex + 1 >= limits.ListCut) return AddRecord(std::move(line));
    // After a failed growth the list is not filled further; 1 tells the caller that the line was
    // not taken.
    if (a.growthFailed) return 1;
    // At or beyond ListCut rows (a folded overflow can leave up to
    // ListCut + BlockSize - 1 rows) the table takes over, so the list never
    // grows past the paging layout.
    if (list.Count() >= limits.ListCut) {
        InitArray();
        if (a.growthFailed) return 0;
        return AddRecord(std::move(line));
    }
    list.AddItem(std::move(line));
    return 0;
}

int AddRecord(const std::string& line) {
    return AddRecord(std::string(line));
}

int AddRecord(std::string&& line) {
    FileArrayState& a = Array();
    if (a.growthFailed) return 1;
    // Grows while GrowMargin slots are still wanted beyond the last record, not when the table is
    // full. Allocated is raised after Grow has succeeded, so it does not promise slots that are
    // missing.
    if (a.LastIndex + GrowMargin > a.Allocated && a.Allocated < limits.MaxFiles) {
        try {
            Grow(a, a.Allocated + limits.ArrayIncr);
            a.Allocated += limits.ArrayIncr;
        } catch (const std::exception& e) {
            ui::Ui().MsgBox("Unable to add to File Array. Error =" + GrowthErrorText(e) + CRLF +
                            CRLF + "Maximum number of files will be set to 700.");
            DropArray(a);
            return 0;
        }
    }
    a.LastIndex += 1;
    // LastIndex is raised first and taken back here. With a MaxFiles of 1000 it reaches 1000, the
    // message shows that number, and it returns to 999, the last valid record.
    if (a.LastIndex > limits.MaxFiles - 1) {
        ui::Ui().MsgBox("Maximum number of files reached :" + ui::Str(a.LastIndex) + CRLF + CRLF +
                        "Unable to load all files found. Continuing" + CRLF +
                        "with the listed files.");
        a.LastIndex -= 1;
        return 1;
    }
    if (a.LastIndex >= static_cast<int>(a.records.size())) {
        // Only reachable with limits whose increments cannot keep up; the
        // record must never be written outside the table.
        try {
            Grow(a, a.LastIndex + GrowMargin);
            a.Allocated = a.LastIndex + GrowMargin;
        } catch (const std::exception& e) {
            a.LastIndex -= 1;
            ui::Ui().MsgBox("Unable to add to File Array. Error =" + GrowthErrorText(e) + CRLF +
                            CRLF + "Maximum number of files will be set to 700.");
            DropArray(a);
            return 0;
        }
    }
    FileRecord& record = a.records[static_cast<size_t>(a.LastIndex)];
    record.Line = std::move(line);
    record.Selected = 0;
    // Makes the next UnSelectArray walk the records instead of returning early.
    a.SelectionsDirty = 1;
    return 0;
}

// Moves from the plain list to the table: every row becomes the record of the same number, with
// its selection. If the growth fails the list keeps all its rows, because it is cut only after the
// copy.
void InitArray() {
    FileArrayState& a = Array();
    keyIndex.Forget();
    ListBox& list = FileList1();
    int rows = list.Count();
    try {
        int slots = a.Allocated + limits.ArrayIncr;
        // The list may hold more rows than one increment provides for, and the loop below writes a
        // record for each of them.
        if (slots < rows + GrowMargin) slots = rows + GrowMargin;
        Grow(a, slots);
        a.Allocated = slots;
    } catch (const std::exception& e) {
        ui::Ui().MsgBox("Unable to initialize File Array. Error =" + GrowthErrorText(e) + CRLF +
                        CRLF + "Maximum number of files will be set to 700.");
        DropArray(a);
        return;
    }
    for (int i = 0; i < rows; ++i) {
        // A selected record carries -1 and any other 0; CountSelected and GetNextSelect compare
        // with -1 exactly.
        a.records[static_cast<size_t>(i)] =
            FileRecord{list.Text(i), static_cast<int16_t>(list.Selected(i) ? -1 : 0)};
    }
    a.SelectionsDirty = 1;
    a.LastIndex = rows - 1;
    // Paging starts from the list holding exactly records 0 .. ListCut - 1.
    if (rows > limits.ListCut) list.Truncate(limits.ListCut);
    // Comes last, so that whatever onChange starts finds the records and LastIndex complete.
    SetPagingPicture(true);
}

void AppendTotalLines(int64_t total) {
    Array().totalSize = total;
    AppendTotalLines(SizeText(total));
}

// Sets the texts and the two rows but leaves totalSize alone; the overload that takes a number
// stores that first.
void AppendTotalLines(const std::string& totalText) {
    FileArrayState& a = Array();
    a.separatorText = SeparatorLine();
    a.totalText = TotalLine(totalText);
    FileList1().AddItem(a.separatorText);
    FileList1().AddItem(a.totalText);
}

// ---- lookup ----------------------------------------------------------------

std::string PathKey(const std::string& text) {
    // Searching back from the last non-blank skips the padding. In a total row that character is
    // the last tab itself, so the key comes out empty.
    size_t end = text.find_last_not_of(' ');
    std::string key;
    if (end == std::string::npos) {
        key = text;
    } else {
        size_t tab = text.rfind('\t', end);
        key = tab == std::string::npos ? text : text.substr(tab + 1);
    }
    key = Lower(Trim(key));
    if (!key.empty() && key.back() == '.') key.pop_back();
    return key;
}

// What index means depends on the way taken: a record number while paging, a position in the sort
// list for source 0, a list row otherwise. It is -1 when nothing matches. addToSortList has an
// effect in the sort list search alone.
void FindEntry(const std::string& text, int& index, int addToSortList, int source) {
    FileArrayState& a = Array();
    std::string key = PathKey(text);
    index = -1;
    if (Paging()) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // builtTo beyond LastIndex means that the table has shrunk and the map may name
            // records that are gone. Otherwise just the records added since the last call are
            // indexed.
            if (!keyIndex.valid || keyIndex.builtTo > a.LastIndex) keyIndex.Forget();
            for (int i = keyIndex.builtTo + 1; i <= a.LastIndex; ++i)
                keyIndex.first.emplace(PathKey(a.records[static_cast<size_t>(i)].Line), i);
            keyIndex.builtTo = a.LastIndex;
            keyIndex.valid = true;
            auto hit = keyIndex.first.find(key);
            if (hit == keyIndex.first.end()) return;
            // A record rewritten since it was indexed: index afresh once.
            if (PathKey(a.records[static_cast<size_t>(hit->second)].Line) == key) {
                index = hit->second;
                return;
            }
            // The map pointed to a record that now names another file. The second pass rebuilds it
            // from record 0; if that fails too, index stays -1.
            keyIndex.Forget();
        }
        return;
    }
    if (source == 0) {
        SortedList& sorted = SortList();
        bool keyTilde = key.find('~') != std::string::npos;
        for (int i = 0; i < sorted.Count(); ++i) {
            std::string entry = Lower(Trim(sorted.Item(i)));
            // BuildSortList keeps a final dot, while PathKey removes it from the key, so it has to
            // go here before the comparison.
            if (!entry.empty() && entry.back() == '.') entry.pop_back();
            if (entry == key) {
                index = i;
                return;
            }
            // The index is in order, so the walk can stop early; names with
            // "~" may sit out of order and never stop it.
            if (entry > key && !keyTilde && entry.find('~') == std::string::npos) break;
        }
        // A missing key joins the index wherever the walk ended, so a second
        // copy of the same file later in this load is found as well.
        if (addToSortList == 1) sorted.Add(key);
        return;
    }
    ListBox& list = FileList1();
    for (int i = 0; i < list.Count(); ++i) {
        if (PathKey(list.Text(i)) == key) {
            index = i;
            return;
        }
    }
}

void BuildSortList() {
    SortedList& sorted = SortList();
    ListBox& list = FileList1();
    sorted.Clear();
    int n = list.Count();
    // From two rows up the last two are taken as separator and total without a look at their text,
    // so the totals must already be on the list. A single row is a file.
    int stop = n > 1 ? n - 2 : n;
    for (int i = 0; i < stop; ++i) {
        const std::string& t = list.Text(i);
        size_t tab = t.rfind('\t');
        sorted.Add(Lower(Trim(tab == std::string::npos ? t : t.substr(tab + 1))));
    }
}

// ---- checks, totals, selection ----------------------------------------------

void CheckArray(int& emptyCount) {
    if (!Paging()) return;
    FileArrayState& a = Array();
    int count = 0;
    for (int i = 0; i <= a.LastIndex; ++i) {
        if (a.records[static_cast<size_t>(i)].Line.empty()) {
            if (count == 0)
                ui::Ui().MsgBox("CheckArray: Empty file array record at index" + std::to_string(i));
            ++count;
        }
    }
    if (count > 0) ui::Ui().MsgBox("CheckArray: Empty record count :" + ui::Str(count));
    emptyCount = count;
}

void ReportArrayProblems() {
    ui::Ui().MsgBox("Problems found in the File Array." + CRLF + CRLF +
                    "You may want to start with a fresh list of files.");
}

// Takes the total rows off, counts files and sizes afresh from the records or the rows, and puts
// new totals on. Two or more files get totals, one file gets none, and with no files the list is
// emptied.
void RecountList() {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    RepaintOff repaint(list);
    int files = 0;
    int64_t total = 0;
    bool separatorSeen = false;
    if (SecondToLastIsSeparator(list)) {
        list.RemoveItem(list.Count() - 1);
        // The same call twice is meant: once the total is gone the separator is the last row.
        list.RemoveItem(list.Count() - 1);
    }
    auto count = [&](const std::string& original) {
        std::string text = Lower(original);
        ++files;
        int64_t size = 0;
        switch (ReadSize(text, size)) {
            case SizeRead::Ok:
                total += size;
                break;
            case SizeRead::Unknown:
                // A file of unknown size counts as a file without a message, and the total leaves
                // it out.
                break;
            case SizeRead::NoColon:
                ui::Ui().MsgBox("Incorrect format for file entry; unable to find size." + CRLF +
                                CRLF + text);
                break;
            case SizeRead::NotANumber:
                ui::Ui().MsgBox("Unable to determine file size for entry:" + CRLF + CRLF + text);
                break;
        }
    };
    if (Paging()) {
        for (int i = 0; i <= a.LastIndex; ++i) {
            const std::string& t = a.records[static_cast<size_t>(i)].Line;
            if (t.find("----------") != std::string::npos) {
                separatorSeen = true;
                break;
            }
            count(t);
        }
    } else {
        for (int i = 0; i < list.Count(); ++i) {
            if (list.Text(i).find("----------") != std::string::npos) {
                separatorSeen = true;
                if (files == 1) {
                    // One file needs no total. Removing row i moves the total up into its place,
                    // so the second call takes that one.
                    list.RemoveItem(i);
                    list.RemoveItem(i);
                    separatorSeen = false;
                }
                break;
            }
            count(list.Text(i));
        }
    }
    // The lines past the maximum of a /nolimit run count, but are no rows.
    files += Beyond().Count();
    total += Beyond().Total();
    if (files > 1) {
        if (Paging()) {
            a.totalSize = total;
            if (SecondToLastIsSeparator(list)) {
                list.RemoveItem(list.Count() - 1);
                list.RemoveItem(list.Count() - 1);
                separatorSeen = false;
            }
        }
        std::string totalLine = TotalLine(SizeText(total));
        if (!separatorSeen) {
            a.separatorText = SeparatorLine();
            a.totalText = totalLine;
            list.AddItem(a.separatorText);
            list.AddItem(a.totalText);
        }
        // Needed where the totals were still on the list: the last row then gets the new sum.
        // After fresh rows it writes the same text again.
        list.SetText(list.Count() - 1, totalLine);
    }
    if (files == 0) list.Clear();
    a.listedFiles = files;
    ui::Form().SinceFound.text = std::to_string(files);
    ui::Form().Changed();
}

namespace {
// The three sections fill the end of the first ListCut rows. With a ListCut of 500 and a BlockSize
// of 100 they start at rows 200, 300 and 400; the rows before 200 show fixed records.
int SectionFirstRow(int section) {
    return limits.ListCut - (4 - section) * limits.BlockSize;
}

void CopyStatesToBlock(int firstRow, int block, int rows) {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    // Blocks are numbered from 1, and 0 stands for a section that shows none, as ClearAll leaves
    // it.
    if (block < 1 || block > a.BlockCount) return;
    const Block& b = a.blocks[static_cast<size_t>(block)];
    for (int r = 0; r < rows && r < b.Count; ++r) {
        int row = firstRow + r;
        if (row >= list.Count()) break;
        a.records[static_cast<size_t>(b.Start + r)].Selected = list.Selected(row) ? -1 : 0;
    }
}
}  // namespace

// Carries the list's selection into the records while paging. The fixed rows match records of the
// same number; the rows of a section belong to the block it shows and go to that block's records.
void SyncSelections() {
    if (!Paging()) return;
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    // Records may now carry selections: the next plain click must clear them.
    if (list.SelCount() > 0) a.SelectionsDirty = 1;
    int fixedRows = SectionFirstRow(1);
    for (int i = 0; i < fixedRows && i < list.Count() && i <= a.LastIndex; ++i)
        a.records[static_cast<size_t>(i)].Selected = list.Selected(i) ? -1 : 0;
    CopyStatesToBlock(SectionFirstRow(1), a.Section1Block, limits.BlockSize);
    CopyStatesToBlock(SectionFirstRow(2), a.Section2Block, limits.BlockSize);
    int expected = SectionFirstRow(3);
    if (a.Section3Block >= 1 && a.Section3Block <= a.BlockCount)
        expected += a.blocks[static_cast<size_t>(a.Section3Block)].Count;
    // The two rows left out are separator and total. If section 3 starts at row 400 and its block
    // has 37 records, the list must hold 439 rows. With any other number selections would land on
    // the wrong records, so the program stops.
    if (list.Count() - 2 != expected) {
        StopProgram("Size of File List does not match Block size :" +
                    std::to_string(list.Count() - 2) + CRLF + CRLF + "Exiting Quarnex.");
    }
    CopyStatesToBlock(SectionFirstRow(3), a.Section3Block, expected - SectionFirstRow(3));
    int empty = 0;
    CheckArray(empty);
}

// Reads the records alone: while paging, what was selected in the list counts once SyncSelections
// has run.
void CountSelected(int& n) {
    FileArrayState& a = Array();
    n = 0;
    for (int i = 0; i <= a.LastIndex; ++i)
        if (a.records[static_cast<size_t>(i)].Selected == -1) ++n;
}

// Start with -1 and pass the result back in until it is -1 again. With records 2 and 5 selected
// the cursor goes -1, 2, 5, -1; one more call would begin again at 2.
void GetNextSelect(int& cursor) {
    FileArrayState& a = Array();
    if (cursor < -1 || cursor > a.LastIndex) {
        StopProgram("GetNextSelect Error. NxtSelct invalid:" + ui::Str(cursor) +
                    ". Exiting Quarnex.");
    }
    for (int i = cursor + 1; i <= a.LastIndex; ++i) {
        if (a.records[static_cast<size_t>(i)].Selected == -1) {
            cursor = i;
            return;
        }
    }
    cursor = -1;
}

void UnSelectArray() {
    FileArrayState& a = Array();
    // Stands before the early return, so the lines past the maximum lose their selection even when
    // the records need no walk.
    Beyond().selected = false;
    if (!Paging() || a.SelectionsDirty == 0) return;
    for (int i = 0; i <= a.LastIndex; ++i) {
        FileRecord& r = a.records[static_cast<size_t>(i)];
        if (r.Line.empty())
            ui::Ui().MsgBox("UnSelectArray: Empty record at index" + std::to_string(i));
        // An empty record is reported but still deselected, so the walk reaches the end and the
        // dirty mark can be dropped.
        r.Selected = 0;
    }
    a.SelectionsDirty = 0;
}

// Returns list and table to the state before a search, including growthFailed, so that the table
// may be tried again. The limits stay, and the lines held by Beyond have a Clear of their own.
void ClearAll() {
    FileArrayState& a = Array();
    // The keys belong to records about to go. After a reload of the same length or longer, the
    // shrink test in FindEntry would not notice them.
    keyIndex.Forget();
    FileList1().Clear();
    a.records.clear();
    a.records.shrink_to_fit();
    a.LastIndex = -1;
    a.Allocated = 0;
    a.BlockCount = 0;
    a.remainder = 0;
    a.Section1Block = a.Section2Block = a.Section3Block = 0;
    a.blocks.clear();
    a.separatorText.clear();
    a.totalText.clear();
    a.totalSize = 0;
    a.SelectionsDirty = 0;
    a.growthFailed = false;
    a.previousTop = a.currentTop = 0;
    SetPagingPicture(false);
}

}  // namespace filelist
