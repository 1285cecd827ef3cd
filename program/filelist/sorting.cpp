// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/sorting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dosview.h"
#include "platform/text.h"
#include "program/filelist/asciicase.h"
#include "program/filelist/filearray.h"
#include "program/filelist/filesort.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/filelist/recordfile.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"
#include "program/ui/waitform.h"

namespace filelist {

using ui::CRLF;

namespace {

// Orders the file list by a text key built from each line, passing the lines through a temporary
// record file so that they come back in their new order. SetSortType chooses the kind of key;
// SortFileList then checks the disk space, asks about selected rows and settles sizeDigits before
// it hands over to one of two sorts. SortPagingOn has FileSort order key records on disk, while
// SortPagingOff lets the SortList control order keys in memory. Both take their keys from
// SortKeyOf, which reads keyKind and sizeDigits, so these must be settled first.
std::string sortType = "Name";
// The type as the key builder tells them apart (any other text sorts by size).
enum class KeyKind { Name, Path, Ext, Attr, Date, Size } keyKind = KeyKind::Name;
constexpr size_t kPagingSortBudget = 64u << 20;
// Digits of the Size key: 12, more when a listed size needs them.
size_t sizeDigits = 12;

// Errors in hiding the wait window do not matter to the sort.
void HideWait() {
    ui::WaitForm().Hide();
}

// Leading digits after optional blanks, as the old Val() read them.
inline long ValueAt(std::string_view s, size_t at) {
    while (at < s.size() && s[at] == ' ') ++at;
    // Text without digits gives 0. The bound lets at most one more digit in once v is near
    // 100000000, so v never passes 999999999 and fits a 32-bit long: "1234567890" reads as
    // 123456789.
    long v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && v < 100000000L)
        v = v * 10 + (s[at++] - '0');
    return v;
}

// The name column: the first 12 characters, padded.
void AppendColumn12(std::string& key, const std::string& line) {
    // A shorter line is filled with blanks, so the column has the same width in every key and what
    // is compared after it stays aligned.
    const size_t n = std::min<size_t>(12, line.size());
    key.append(line, 0, n);
    key.append(12 - n, ' ');
}

// The path column: the text after the last tab before the trailing
// non-blank text, trimmed.
void AppendPathColumn(std::string& key, const std::string& line) {
    // A line of blanks, or one whose last non-blank character is a tab, adds nothing and leaves
    // the path key empty. "A.TXT", a tab and "C:\DOS  " give "C:\DOS"; without a tab the text is
    // taken from the first non-blank on.
    const size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) return;
    const size_t tab = line.rfind('\t', end);
    if (tab == end) return;
    const size_t begin = line.find_first_not_of(' ', tab == std::string::npos ? 0 : tab + 1);
    key.append(line, begin, end - begin + 1);
}

// Days from 30 December 1899.
long DayNumber(int year, int month, int day) {
    // Days from civil, shifted to the 1899-12-30 epoch.
    int y = year - (month <= 2 ? 1 : 0);
    // The year is counted from March, so a leap day falls at its end and needs no special case. 1
    // January 2000 becomes y 1999, era 4, yoe 399, mp 10, doy 306 and doe 146037; that is day
    // 10957 from 1970, and 36526 from the 1899 epoch.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long mp = (month + 9) % 12;
    long doy = (153 * mp + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long days1970 = era * 146097 + doe - 719468;
    return days1970 + 25569;
}

// The month is checked before it indexes the table of lengths. 29 February passes in 2000 but not
// in 1900, and years below 100 are refused.
bool ValidDate(int year, int month, int day) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || year < 100) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= days;
}

// v (0 when negative) with leading zeros to `width` digits (more when v
// needs them), written at `to`; returns the end.
char* PutDigits(char* to, long long v, size_t width) {
    // Leading zeros make the order of the texts the order of the numbers, as long as the keys
    // compared share one width. Negative values all become 0.
    unsigned long long u = v < 0 ? 0 : static_cast<unsigned long long>(v);
    // Nearly always the value fits the width: its digits from the end, zeros before.
    static constexpr unsigned long long kPowers[20] = {1ull,
                                                       10ull,
                                                       100ull,
                                                       1000ull,
                                                       10000ull,
                                                       100000ull,
                                                       1000000ull,
                                                       10000000ull,
                                                       100000000ull,
                                                       1000000000ull,
                                                       10000000000ull,
                                                       100000000000ull,
                                                       1000000000000ull,
                                                       10000000000000ull,
                                                       100000000000000ull,
                                                       1000000000000000ull,
                                                       10000000000000000ull,
                                                       100000000000000000ull,
                                                       1000000000000000000ull,
                                                       10000000000000000000ull};
    // kPowers[width] is the smallest number with too many digits, and testing width first keeps
    // the index inside the table. With v 1234 and width 10 the loop writes "34", the branch after
    // it "12", and six zeros fill the front: "0000001234".
    if (width < 20 && u < kPowers[width]) {
        // Two digits a step, from the end; zeros before them.
        static constexpr auto kPairs = [] {
            std::array<char, 200> pairs{};
            for (int i = 0; i < 100; ++i) {
                pairs[2 * i] = static_cast<char>('0' + i / 10);
                pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
            }
            return pairs;
        }();
        char* p = to + width;
        for (; u >= 100; u /= 100) {
            p -= 2;
            std::memcpy(p, &kPairs[2 * (u % 100)], 2);
        }
        if (u >= 10) {
            p -= 2;
            std::memcpy(p, &kPairs[2 * u], 2);
        } else {
            *--p = static_cast<char>('0' + u);
        }
        std::memset(to, '0', static_cast<size_t>(p - to));
        return to + width;
    }
    // Here the value may be wider than asked: its digits are counted and none is cut, so 12345
    // with width 3 gives "12345". The caller's buffer must have room for the larger of the two, up
    // to 20 digits for a 64-bit value.
    size_t n = 1;
    for (unsigned long long rest = u / 10; rest > 0; rest /= 10) ++n;
    const size_t total = std::max(n, width);
    std::memset(to, '0', total - n);
    for (char* p = to + total; n > 0; --n, u /= 10) *--p = static_cast<char>('0' + u % 10);
    return to + total;
}

std::string ErrorBlock(const std::string& head, const std::string& path, int code) {
    return head + CRLF + path + CRLF + CRLF + "Error is :" + dos::ErrorText(code) + ", Error #" +
           ui::Str(code);
}

// The letter comes back in upper case because SortFileList subtracts 'A' from it to get the drive
// number. A path without a drive is taken to be on the current one.
char DriveOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':')
        return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return dos::CurrentDrive();
}

// Nothing appears in minimal mode or while the main form is minimized. The window is placed
// relative to the main form's start position, in twips.
void ShowWait(const std::string& text) {
    if (ui::Run().minMode || ui::Form().minimized) return;
    ui::WaitFormModel& wait = ui::WaitForm();
    wait.leftTwips = ui::Form().StartX + 3468;
    wait.topTwips = ui::Form().StartY + 2340;
    wait.text = text;
    wait.Show();
}

// The lines of the sort in their new order, in memory lent by the sort file
// where it has room (fresh memory costs more than the work done in it).
class SortedLines {
  public:
    // std::align moves `at` up to a suitable boundary and returns null when n strings no longer
    // fit behind it; then the vector owns them instead. In lent memory the strings are constructed
    // by hand. The lender must outlive this object and leave that memory alone.
    SortedLines(size_t n, std::span<char> lent) : n_(n) {
        void* at = lent.data();
        size_t room = lent.size();
        if (n > 0 && std::align(alignof(std::string), n * sizeof(std::string), at, room)) {
            lines_ = static_cast<std::string*>(at);
        } else {
            own_.resize(n);
            lines_ = own_.data();
            return;
        }
        for (size_t i = 0; i < n; ++i) new (lines_ + i) std::string();
        lent_ = true;
    }
    // Only strings built in lent memory are destroyed here; those in own_ are destroyed by the
    // vector, and doing both would destroy them twice. The lent memory itself is not freed, as it
    // belongs to the lender.
    ~SortedLines() {
        if (lent_)
            for (size_t i = 0; i < n_; ++i) lines_[i].~basic_string();
    }
    SortedLines(const SortedLines&) = delete;
    SortedLines& operator=(const SortedLines&) = delete;
    std::string& operator[](size_t i) { return lines_[i]; }

  private:
    size_t n_;
    std::string* lines_ = nullptr;
    bool lent_ = false;
    std::vector<std::string> own_;
};

// The list reset of the sort: the table's lines were taken out before.
void ResetForSort() {
    // The separator, the total text and the total size are copied before ClearAll and put back
    // after it, because SortPagingOn still needs them. The records vector is swapped out in the
    // same way, so that its capacity is kept and AppendLine can refill it without growing it
    // again.
    FileArrayState& a = Array();
    std::string separator = a.separatorText, total = a.totalText;
    int64_t totalSize = a.totalSize;
    // The table's room serves the sorted lines again.
    std::vector<FileRecord> room;
    room.swap(a.records);
    room.clear();
    ClearAll();
    a.records.swap(room);
    a.separatorText = separator;
    a.totalText = total;
    a.totalSize = totalSize;
}

// Sorts the rows of the list box itself. The last two rows stay where they are, so with 10 rows
// only 0 to 7 are sorted and rewritten. False means that a message was shown and the sort did not
// finish.
bool SortPagingOff(const std::string& path) {
    ListBox& list = FileList1();
    SortedList& sorted = SortList();
    int rows = list.Count();
    int last = rows > 1 ? rows - 2 : rows;
    std::vector<std::string> lines;
    RepaintOff repaint(list);
    for (int i = 0; i < last; ++i) {
        list.SetSelected(i, false);
        std::string key;
        if (!SortKeyOf(list.Text(i), key)) {
            repaint.Resume();
            ui::Ui().MsgBox("Unable to sort the File List");
            return false;
        }
        // The row's number travels behind its key, so that the sorted item can be traced back to
        // its line: row 3 ends in "}}3}}". The number is the index into `lines`, which is filled
        // in the same pass and must stay in step.
        sorted.Add(key + "}}" + std::to_string(i) + "}}");
        lines.push_back(list.Text(i));
    }
    repaint.Resume();
    if (lines.empty()) return true;

    dos::DeleteFile(path);
    RecordFile file;
    // The width comes from the longest line, as Append refuses a text wider than the record. The
    // same width must be given to OpenForRead below, since the place of each record in the file
    // follows from it.
    size_t width = RecordWidth(lines);
    int rc = file.Create(path, width, lines.size());
    if (rc != 0) StopProgram(ErrorBlock("Unable to open sort file:", path, rc));
    int written = 0;
    for (int i = 0; i < sorted.Count(); ++i) {
        const std::string& item = sorted.Item(i);
        size_t delim = item.find("}}");
        if (delim == std::string::npos) StopProgram("Unable to find delimiter in Sorted List");
        size_t at = delim + 2;
        if (at >= item.size() || !std::isdigit(static_cast<unsigned char>(item[at])))
            StopProgram("Unable to find index in Sorted List");
        long position = ValueAt(item, at);
        // The number is about to index `lines`, so its range is checked first.
        if (position < 0 || position >= static_cast<long>(lines.size()))
            StopProgram("Unable to find index in Sorted List");
        rc = file.Append(lines[static_cast<size_t>(position)]);
        if (rc != 0) {
            file.Close();
            ui::Ui().MsgBox("Unable to write to the sort file (" + path + ")");
            return false;
        }
        ++written;
    }
    // Records may be held back until Close, so a write failure can first show here although each
    // Append returned 0.
    if (file.Close() != 0) {
        ui::Ui().MsgBox("Unable to write to the sort file (" + path + ")");
        return false;
    }
    if (file.OpenForRead(path, width) != 0) {
        ui::Ui().MsgBox("Unable to read from the sort file (" + path + ")");
        return false;
    }
    RepaintOff refill(list);
    // Records count from 1 and rows from 0, hence k - 1. The rows are overwritten in place, so
    // their number does not change.
    for (int k = 1; k <= written; ++k) {
        std::string text;
        if (file.Read(k, text) != 0) {
            file.Close();
            refill.Resume();
            ui::Ui().MsgBox("Unable to read from the sort file (" + path + ")");
            return false;
        }
        list.SetText(k - 1, LineFromRecord(text));
    }
    refill.Resume();
    file.Close();
    return true;
}

// Sorts the File Array in two phases: key records are written and ordered through an index file,
// then the lines are written in that order and read back into a fresh array. Each return of false
// before the lines are moved out leaves the order of the records as it was, with the selections
// already cleared.
bool SortPagingOn(const std::string& path) {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    UnSelectArray();
    dos::DeleteFile(path);

    // Phase 1: one key record per entry.
    int count = a.LastIndex + 1;
    // Keys fit 140 characters unless a line is longer (only a path key can
    // be as long as its line); then the widest key sets the width, and the
    // keys are built once to learn it.
    size_t keyWidth = 140;
    std::string key;
    {
        size_t longest = 0;
        for (int i = 0; i < count; ++i)
            longest = std::max(longest, a.records[static_cast<size_t>(i)].Line.size());
        if (longest > keyWidth) {
            for (int i = 0; i < count; ++i) {
                if (!SortKeyOf(a.records[static_cast<size_t>(i)].Line, key)) {
                    ui::Ui().MsgBox("Unable to sort the File List");
                    return false;
                }
                keyWidth = std::max(keyWidth, key.size());
            }
        }
    }
    // The 4 is for the two "}}" pairs, and the digits of count are enough for any position, as the
    // highest is count - 1. With keys of 200 characters and 1000 entries, 208 characters are
    // needed.
    size_t width = std::max<size_t>(RecordLength, keyWidth + 4 + std::to_string(count).size());
    RecordFile file;
    int rc = file.Create(path, width, static_cast<size_t>(count));
    if (rc != 0) {
        // A key that cannot be built ends the sort before the file matters.
        for (int i = 0; i < count; ++i) {
            if (!SortKeyOf(a.records[static_cast<size_t>(i)].Line, key)) {
                ui::Ui().MsgBox("Unable to sort the File List");
                return false;
            }
        }
        StopProgram(ErrorBlock("Unable to open array sort file:", path, rc));
    }
    for (int i = 0; i < count; ++i) {
        if (!SortKeyOf(a.records[static_cast<size_t>(i)].Line, key)) {
            // Abandon drops the pending records unwritten, as the file is deleted next anyway.
            file.Abandon();
            dos::DeleteFile(path);
            ui::Ui().MsgBox("Unable to sort the File List");
            return false;
        }
        // The key padded to keyWidth, then "}}", the position, "}}".
        char* text = nullptr;
        // AppendBlank can hand back a record and still report an error, since the error concerns
        // an earlier batch; `text` and the result are therefore tested separately. The record is
        // already blank, so copying the key alone pads it. The pointer holds only until the next
        // call on the file.
        const int appended = file.AppendBlank(text);
        if (text) {
            std::memcpy(text, key.data(), key.size());
            char* at = text + keyWidth;
            *at++ = '}';
            *at++ = '}';
            // With keyWidth 140 and entry 7, the first "}}" lies at offsets 140 and 141, the "7"
            // at 142 and the closing pair at 143 and 144.
            at = std::to_chars(at, text + width, i).ptr;
            *at++ = '}';
            *at = '}';
        }
        if (appended != 0) {
            file.Close();
            dos::DeleteFile(path);
            ui::Ui().MsgBox("Unable to sort the File List");
            return false;
        }
    }
    // Close must come before FileSort: it puts out the pending records, and Written() has the
    // file's bytes to offer only after a whole write and a successful close.
    if (file.Close() != 0) {
        dos::DeleteFile(path);
        ui::Ui().MsgBox("Unable to sort the File List");
        return false;
    }
    if (count == 0) return false;

    // Ordering: the whole key, after the length word.
    std::string indexPath = IndexFileName();
    // The 64 KB blocks of the old memory model would split even a few
    // thousand entries into dozens of run files; today's memory sorts them
    // in one run, and only a list far beyond that is merged from runs.
    FileSort(path, indexPath, 0, 0, {SortKey{2, static_cast<int>(keyWidth), 0}},
             -static_cast<int>(width + 2), kPagingSortBudget, file.Written(), file.Spare());
    // The outcome of FileSort is read from ErrorCode, so nothing that could change that code may
    // come between the two.
    if (ErrorCode() != 0)
        StopProgram("Error sorting array :" + ErrorText(ErrorCode()) + "   Exiting Quarnex.");
    // Entry k will hold the 0-based position, in the unsorted array, of the line that belongs at
    // place k.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(count));
    {
        dos::File index;
        int err = index.Open(indexPath, dos::File::ForRead);
        std::string bytes(4 * static_cast<size_t>(count), '\0');
        size_t got = 0;
        if (err == 0) err = index.Read(bytes.data(), bytes.size(), got);
        // A file shorter than four bytes per entry reads without an error of its own, so the count
        // of bytes is compared and 62 set by hand.
        if (err == 0 && got != bytes.size()) err = 62;
        index.Close();
        if (err != 0) {
            SetErrorCode(err);
            StopProgram("Error reading sorted array :" + ErrorText(err) + "   Exiting Quarnex.");
        }
        for (int k = 0; k < count; ++k) {
            // Each index entry is a 4-byte little-endian record number counted from 1. The bytes
            // 5, 1, 0, 0 make 261, which is stored as position 260.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * k);
            int n = static_cast<int>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                     (static_cast<uint32_t>(p[3]) << 24));
            if (n < 1 || n > count) {
                StopProgram("Error reading sorted array :" + ErrorText(63) + "   Exiting Quarnex.");
            }
            order.push_back(n - 1);
        }
    }
    // The same path serves the lines next, so the key records are removed first.
    rc = dos::DeleteFile(path);
    if (rc != 0) StopProgram(ErrorBlock("Unable to delete sort file:", path, rc));

    const size_t n = static_cast<size_t>(count);
    // From here on, width is that of the lines and no longer of the key records. Create and
    // OpenForRead below must both get this value.
    width = RecordLength;
    for (size_t k = 0; k < n; ++k) width = std::max(width, a.records[k].Line.size());
    // The room the key records had serves the lines, unless they need more.
    SortedLines lines(n, file.KeepsRoom(n, width) ? file.Spare() : std::span<char>());
    // The order refers to the unsorted array, so the lines must be moved out before ResetForSort
    // empties it. The array's own strings are left without their text.
    for (size_t k = 0; k < n; ++k)
        lines[k] = std::move(a.records[static_cast<size_t>(order[k])].Line);
    RepaintOff repaint(list);
    ResetForSort();
    rc = file.Create(path, width, n);
    if (rc != 0) StopProgram(ErrorBlock("Unable to open sort file 2:", path, rc));
    for (size_t k = 0; k < n; ++k) {
        const std::string& line = lines[k];
        rc = file.Append(line);
        if (rc != 0) {
            file.Close();
            StopProgram(ErrorBlock("Unable to open sort file 2:", path, rc));
        }
    }
    rc = file.Close();
    if (rc != 0) StopProgram(ErrorBlock("Unable to open sort file 2:", path, rc));

    // Phase 2: the lines come back in order, each into the room its text had.
    rc = file.OpenForRead(path, width);
    // The view points into the file object's memory and ends with the next View, so its text is
    // copied into the line at once. SetLineFromRecord replaces the padding by a single blank. The
    // loop stops at the first record that fails.
    for (int k = 1; rc == 0 && k <= count; ++k) {
        std::string_view record;
        rc = file.View(k, record);
        if (rc == 0) {
            std::string& line = lines[static_cast<size_t>(k) - 1];
            SetLineFromRecord(line, record);
            AppendLine(std::move(line));
        }
    }
    file.Close();
    if (rc != 0) {
        repaint.Resume();
        ui::Ui().MsgBox("Unable to read from the sort file (" + path + ")");
        return false;
    }
    // These two texts were put back by ResetForSort and follow the records as the last rows. The
    // blocks are built only once all of the list's parts are there.
    list.AddItem(a.separatorText);
    list.AddItem(a.totalText);
    BuildBlocks();
    repaint.Resume();
    return true;
}

}  // namespace

void SetSortType(const std::string& type) {
    // The text and the enum are set together, so SortKeyOf can switch on the enum and need not
    // compare strings for every line.
    sortType = type;
    keyKind = type == "Name"   ? KeyKind::Name
              : type == "Path" ? KeyKind::Path
              : type == "Ext"  ? KeyKind::Ext
              : type == "Attr" ? KeyKind::Attr
              : type == "Date" ? KeyKind::Date
                               : KeyKind::Size;
}
const std::string& SortType() {
    return sortType;
}

// Only the date key can fail, when the line has no valid date; the other kinds fall back to blanks
// or zeros. Ext, Attr, Date and Size keys end in the name column, which settles ties. The old
// content of `key` is lost.
bool SortKeyOf(const std::string& line, std::string& key) {
    // Built in place: a sort asks for thousands of keys, one buffer serves them all.
    key.clear();
    if (keyKind == KeyKind::Name) {
        AppendColumn12(key, line);
    } else if (keyKind == KeyKind::Path) {
        AppendPathColumn(key, line);
    } else if (keyKind == KeyKind::Ext) {
        const size_t n = std::min<size_t>(12, line.size());
        const size_t dot = line.find('.');
        // A line without a dot gives npos, which is never below n, so it takes the blank branch
        // like a dot beyond column 12. "README.MD" padded to 12 gives "MD " before the name
        // column; a tab caught in the three characters becomes a blank.
        if (dot < n) {
            key.append(line, dot + 1, std::min<size_t>(3, n - dot - 1));
            key.append(3 - key.size(), ' ');
            for (char& c : key)
                if (c == '\t') c = ' ';
        } else {
            key.append(3, ' ');
        }
        AppendColumn12(key, line);
    } else if (keyKind == KeyKind::Attr) {
        // The first colon is taken as the one after the hour, so p + 6 lies just behind the
        // seconds. Six characters are taken from the second tab after that point, the tab
        // included. When either tab is missing, six blanks keep the name column aligned.
        const size_t p = line.find(':');
        const size_t before = key.size();
        if (p != std::string::npos && p + 6 <= line.size()) {
            size_t tab1 = line.find('\t', p + 6);
            size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
            if (tab2 != std::string::npos) key.append(line, tab2, 6);
        }
        key.append(6 - (key.size() - before), ' ');
        AppendColumn12(key, line);
    } else if (keyKind == KeyKind::Date) {
        const size_t p = line.find(':');
        // The field runs from 14 characters before the first colon to 5 after it, 20 in all, with
        // the colon at index 14. These tests keep it inside the line, so the fixed indexes below
        // cannot run out of it.
        if (p == std::string::npos || p < 14 || p + 6 > line.size()) return false;
        const std::string_view field = std::string_view(line).substr(p - 14, 20);
        int month, day, year, hour, minute, second;
        const auto digit = [&field](size_t i) { return field[i] >= '0' && field[i] <= '9'; };
        const auto two = [&field](size_t i) {
            return (field[i] - '0') * 10 + (field[i + 1] - '0');
        };
        // The field as the list writes it, "MM-DD-YYYY  HH:MM:SS", read at
        // once; any other shape as each value reads on its own.
        if (digit(0) && digit(1) && !digit(2) && digit(3) && digit(4) && !digit(5) && digit(6) &&
            digit(7) && digit(8) && digit(9) && field[11] == ' ' && digit(12) && digit(13) &&
            digit(15) && digit(16) && !digit(17) && digit(18) && digit(19)) {
            month = two(0);
            day = two(3);
            year = two(6) * 100 + two(8);
            hour = two(12);
            minute = two(15);
            second = two(18);
        } else {
            // ValueAt skips leading blanks and stops at the first other character, so " 7-04-1999"
            // still gives month 7. The year is cut to its four characters first, so that digits
            // behind it cannot join it.
            month = static_cast<int>(ValueAt(field, 0));
            day = static_cast<int>(ValueAt(field, 3));
            year = static_cast<int>(ValueAt(field.substr(6, 4), 0));
            hour = static_cast<int>(ValueAt(field, 11));
            minute = static_cast<int>(ValueAt(field, 15));
            second = static_cast<int>(ValueAt(field, 18));
        }
        if (!ValidDate(year, month, day)) return false;
        char digits[48];
        // 1 January 2000 at 01:02:03 becomes "0000036526" and "0000003723": first the day, then
        // the second within it, both at a fixed width so that comparing text compares time.
        char* end = PutDigits(digits, DayNumber(year, month, day), 10);
        end = PutDigits(end, hour * 3600L + minute * 60L + second, 10);
        key.append(digits, static_cast<size_t>(end - digits));
        AppendColumn12(key, line);
    } else {  // Size
        int64_t size = 0;
        // A line whose size cannot be read sorts as if its size were 0.
        if (ReadSize(line, size) != SizeRead::Ok) size = 0;
        char digits[48];
        key.append(digits, static_cast<size_t>(PutDigits(digits, size, sizeDigits) - digits));
        AppendColumn12(key, line);
    }
    // Folding the finished key makes the order independent of case for every kind.
    FoldToLower(key.data(), key.size());
    return true;
}

void SortFileList() {
    FileArrayState& a = Array();
    ListBox& list = FileList1();
    if (list.Count() <= 1) return;

    std::string path = SortFileName();
    char drive = DriveOf(path);
    int64_t free = 0;
    int64_t entries = Paging() ? a.LastIndex : list.Count();
    // For 1000 entries this asks for 167200 bytes. It is an estimate made before any key or line
    // has been measured.
    int64_t needed = static_cast<int64_t>(static_cast<double>(entries) * 152 * 1.1);
    // Drives count from 1, so 'C' gives 3. A status other than 1 means that `free` holds no usable
    // figure.
    int status = FreeBytes(drive - 'A' + 1, free);
    if (status != 1) {
        ui::Ui().MsgBox("Unable to determine free disk space on drive " + std::string(1, drive) +
                        " (status:" + std::to_string(status) + " )");
        return;
    }
    if (free < needed) {
        ui::Ui().MsgBox("Too little free disk space on drive " + std::string(1, drive) +
                        ": to do the sort (" + ui::Str(free) + " bytes )" + CRLF + CRLF +
                        "Free bytes needed:" + ui::Str(needed));
        return;
    }
    if (Paging()) ShowWait("Sorting files");

    SortList().Clear();
    int selected = 0;
    if (Paging()) {
        // Rows selected on screen count too: their records learn of it only here.
        SyncSelections();
        CountSelected(selected);
    } else {
        selected = list.SelCount();
    }
    // The question appears only when something is selected and the warning is switched on. On a
    // refusal the wait window, perhaps already shown, has to be hidden before returning.
    if (selected > 0 && ui::Form().WarnClear.checked) {
        int answer = ui::Ui().MsgBox(
            "Sorting the File List will deselect all files." + CRLF + CRLF + "Sort the File List ?",
            static_cast<int>(ui::YesNo) | ui::IconQuestion, "About to sort the File List");
        if (answer != ui::AnswerYes) {
            HideWait();
            return;
        }
    }

    // Size keys are as wide as the largest listed size needs.
    sizeDigits = 12;
    // All size keys need one width. At 12 digits, a size of 1234567890123 would sort before
    // 999999999999, as "1" comes before "9"; widened to 13, the smaller one starts with "0". The
    // count starts again from 12 at each sort, because sizeDigits outlives it.
    if (sortType == "Size") {
        auto widen = [](const std::string& line) {
            int64_t size = 0;
            if (ReadSize(line, size) == SizeRead::Ok)
                sizeDigits = std::max(sizeDigits, std::to_string(size).size());
        };
        if (Paging()) {
            for (int i = 0; i <= a.LastIndex; ++i) widen(a.records[static_cast<size_t>(i)].Line);
        } else {
            for (int i = 0; i < list.Count(); ++i) widen(list.Text(i));
        }
    }

    ui::HourglassOn hourglass;
    if (Paging())
        SortPagingOn(path);
    else
        SortPagingOff(path);
    // The last use of the file, by either sort, left the lines in it; it is removed whether or not
    // the sort finished.
    dos::DeleteFile(path);
}

namespace {
// The type is set first because SortFileList and SortKeyOf read it. The inner block ends this
// hourglass before a report of array problems can appear. HideWait runs last on every path,
// including those where SortFileList returned early.
void RunSortMenu(const std::string& type) {
    SetSortType(type);
    {
        ui::HourglassOn hourglass;
        SortFileList();
    }
    if (Paging()) {
        int empty = 0;
        CheckArray(empty);
        if (empty > 0) ReportArrayProblems();
    }
    HideWait();
}
}  // namespace

void SortFileMenu() {
    RunSortMenu("Name");
}
void SortPathMenu() {
    RunSortMenu("Path");
}
void SortExtMenu() {
    RunSortMenu("Ext");
}
void SortAttrMenu() {
    RunSortMenu("Attr");
}
void SortDateMenu() {
    RunSortMenu("Date");
}
void SortSizeMenu() {
    RunSortMenu("Size");
}

}  // namespace filelist
