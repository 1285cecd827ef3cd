// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/sorting.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/filesort.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/filelist/recordfile.h"
#include "program/ui/mainform.h"
#include "program/ui/waitform.h"
#include "tests/filelist/fixture.h"
#include "tests/log/logtext.h"
#include "tests/support/ordinary_user.h"

namespace filelist_test {
namespace {

using namespace filelist;
using ui::CRLF;

// Names sit in the first 12 columns padded with blanks, so the trailing blanks are cut off. For a
// name that is all blanks find_last_not_of gives npos, npos + 1 wraps to 0, and the result is an
// empty string.
std::string NameOf(const std::string& line) {
    std::string n = line.substr(0, 12);
    return n.substr(0, n.find_last_not_of(' ') + 1);
}

std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const std::string& e : FileListTest::Entries()) out.push_back(NameOf(e));
    return out;
}

// Each case loads lines out of order, runs one menu function and compares names. Dates compare
// year first: 12-31-1994 comes before 01-01-1995, although as plain text it would come after.
// Sizes compare by value, so 5 comes first and 1000000000000 last, and the two files of 100 fall
// back to the name, B before Z. Attributes compare by column with a blank below a letter, so "
// D" leads and "AR    " ends. README has no extension and goes ahead of BAT.
TEST_F(FileListTest, EachKeyOrdersTheListWithItsTieBreaks) {
    struct Case {
        void (*menu)();
        std::vector<std::string> lines;
        std::vector<std::string> order;
    } cases[] = {
        {SortFileMenu,
         {Entry("B.TXT"), Entry("A.TXT", "01-02-1995  10:00:00", 1, "A     ", "C:\\Z"),
          Entry("C.TXT"), Entry("A.TXT", "01-02-1995  10:00:00", 1, "A     ", "C:\\Y")},
         {"A.TXT", "A.TXT", "B.TXT", "C.TXT"}},
        {SortPathMenu,
         {Entry("X.TXT", "01-02-1995  10:00:00", 1, "A     ", "C:\\B"),
          Entry("Y.TXT", "01-02-1995  10:00:00", 1, "A     ", "C:\\A"),
          Entry("X.TXT", "01-02-1995  10:00:00", 1, "A     ", "C:\\A")},
         {"X.TXT", "Y.TXT", "X.TXT"}},
        {SortExtMenu,
         {Entry("A.TXT"), Entry("README"), Entry("C.TXT"), Entry("B.BAT")},
         {"README", "B.BAT", "A.TXT", "C.TXT"}},
        {SortAttrMenu,
         {Entry("Z.TXT", "01-02-1995  10:00:00", 1, "A    D"),
          Entry("M.TXT", "01-02-1995  10:00:00", 1, "AR    "),
          Entry("A.TXT", "01-02-1995  10:00:00", 1, "A     "),
          Entry("B.TXT", "01-02-1995  10:00:00", 1, "     D")},
         {"B.TXT", "A.TXT", "Z.TXT", "M.TXT"}},
        // A field of another shape (one digit of seconds) reads value by value.
        {SortDateMenu,
         {Entry("Y.TXT", "01-01-1995  00:00:00"), Entry("N3.TXT", "12-31-1994  23:00:1 "),
          Entry("N2.TXT", "12-31-1994  23:00:00"), Entry("A.TXT", "01-01-1995  00:00:00"),
          Entry("N1.TXT", "12-31-1994  08:00:00")},
         {"N1.TXT", "N2.TXT", "N3.TXT", "A.TXT", "Y.TXT"}},
        {SortSizeMenu,
         {Entry("Z.TXT", "01-02-1995  10:00:00", 100),
          Entry("C.TXT", "01-02-1995  10:00:00", 1000000000000LL),
          Entry("A.TXT", "01-02-1995  10:00:00", 5), Entry("B.TXT", "01-02-1995  10:00:00", 100)},
         {"A.TXT", "B.TXT", "Z.TXT", "C.TXT"}},
    };
    for (const Case& c : cases) {
        // The cases share one list, so each has to start from an empty one or the counts below
        // would include the lines of the case before.
        ClearAll();
        Load(c.lines);
        c.menu();
        EXPECT_EQ(Names(), c.order) << SortType();
        // Two rows follow the files: the separator at Count() - 2 and the totals behind it. The
        // sort has to put both back below the sorted entries.
        ASSERT_EQ(FileList1().Count(), static_cast<int>(c.lines.size()) + 2);
        EXPECT_EQ(Shown(FileList1().Count() - 2), SeparatorLine());
        // A sorted entry ends in exactly one blank, whatever padding it was loaded with: the last
        // character is a blank and the one before it is not.
        for (const std::string& e : Entries()) {
            EXPECT_EQ(e.back(), ' ');
            EXPECT_NE(e[e.size() - 2], ' ') << e;
        }
    }
}

// With one file the sort returns before it rewrites anything, which shows in the padding: a sorted
// line would have been cut to one trailing blank. Two files are the smallest list that is really
// sorted.
TEST_F(FileListTest, SortingOneFileDoesNothingAndTwoKeepTheBottomRows) {
    Load({Entry("B.TXT")});
    SortFileMenu();
    EXPECT_EQ(Shown(0), Entry("B.TXT"));  // untouched, padding and all

    ClearAll();
    Load({Entry("B.TXT"), Entry("A.TXT")});
    // The row is selected so that the zero from SelCount() below proves the sort cleared it, and
    // not that nothing was ever selected.
    FileList1().SetSelected(1, true);
    SortFileMenu();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(FileList1().Count(), 4);
    EXPECT_EQ(FileList1().SelCount(), 0);
    // The hourglass is counted by depth, so every switch to it during the sort must have been
    // undone by the end.
    EXPECT_EQ(ui_.hourglassDepth, 0);
}

// With WarnClear checked, a sort that would lose a selection asks first. No must leave both order
// and selection alone, and Yes must sort and clear. The answer is queued before each menu call
// because the question is asked inside that call.
TEST_F(FileListTest, WarnClearAsksBeforeASortDeselects) {
    ui::Form().WarnClear.checked = true;
    Load({Entry("B.TXT"), Entry("A.TXT")});
    FileList1().SetSelected(0, true);
    const std::string question =
        "Sorting the File List will deselect all files." + CRLF + CRLF + "Sort the File List ?";
    ui_.Expect(question, ui::AnswerNo, "About to sort the File List");
    SortFileMenu();
    EXPECT_EQ(Names(), (std::vector<std::string>{"B.TXT", "A.TXT"}));
    EXPECT_TRUE(FileList1().Selected(0));

    // Paging: a row selected on screen only is still a selection to warn about.
    ClearAll();
    LoadNumbered(700);
    FileList1().SetSelected(520, true);
    ui_.Expect(question, ui::AnswerNo, "About to sort the File List");
    SortSizeMenu();
    // After the answer No the row is still selected, so the next sort has a reason to ask again
    // without a new selection being made.
    EXPECT_TRUE(FileList1().Selected(520));

    ui_.Expect(question, ui::AnswerYes, "About to sort the File List");
    SortFileMenu();
    int n = 0;
    // CountSelected writes its result into n, and SelCount() looks at the list box. Both are
    // checked because in a paged list the rows on screen are only part of the entries.
    CountSelected(n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(FileList1().SelCount(), 0);
}

// Lines with varied fields, so every key has work and ties.
std::vector<std::string> Mixed(int n, unsigned seed) {
    // The fixed seed lets a failing list be produced again. The order of the draws below decides
    // the content, so adding or moving one changes every line after it.
    std::mt19937 rng(seed);
    const char* exts[] = {"TXT", "BAT", "", "C", "EXE"};
    const char* attrs[] = {"A     ", "AR    ", "A    D", "  H   ", "     D"};
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        // Only 400 different stems exist, so a list of 700 lines is certain to repeat some of
        // them.
        std::string name = "N" + std::to_string(rng() % 400);
        std::string ext = exts[rng() % 5];
        // An empty extension adds no dot either, which gives names such as "N12" for the extension
        // key to deal with.
        if (!ext.empty()) name += "." + ext;
        char date[32];
        unsigned f[6];
        f[0] = 1 + rng() % 12;
        // Days stop at 28, so the date is valid in every month, February included.
        f[1] = 1 + rng() % 28;
        f[2] = 1990 + rng() % 10;
        f[3] = rng() % 24;
        f[4] = rng() % 60;
        // The operators group from the left, so this is (rng() % 30) * 2: an even number of
        // seconds from 0 to 58.
        f[5] = rng() % 30 * 2;
        // The fields are padded with zeros to fixed columns: 3, 7, 1994, 5, 9, 8 gives "03-07-1994
        // 05:09:08", 20 characters with two blanks between date and time.
        std::snprintf(date, sizeof date, "%02u-%02u-%04u  %02u:%02u:%02u", f[0], f[1], f[2], f[3],
                      f[4], f[5]);
        std::string dir = "C:\\D" + std::to_string(rng() % 7);
        lines.push_back(FileListTest::Entry(name, date, rng() % 5000, attrs[rng() % 5], dir));
    }
    return lines;
}

std::string Upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, and
    // bytes from 0x80 up are negative where char is signed. In the default C locale such bytes
    // come back unchanged.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Checks the paged sort by properties instead of a fixed result: the sorted list holds the same
// lines as before, and no key is greater than the one after it. Together these two prove a correct
// order up to ties, for every sort type.
TEST_F(FileListTest, PagingSortKeepsEveryEntryInKeyOrder) {
    for (const char* type : {"Name", "Path", "Ext", "Attr", "Date", "Size"}) {
        ClearAll();
        std::vector<std::string> lines = Mixed(700, 7);
        Load(lines);
        // The check guards the test itself: if 700 lines stopped being enough for paging, the
        // simple sort would run here and the rest would prove nothing about the paged one.
        ASSERT_TRUE(Paging());
        SetSortType(type);
        SortFileList();
        ASSERT_TRUE(Paging()) << type;
        EXPECT_EQ(Array().Section1Block, 1);
        EXPECT_EQ(Array().Section3Block, 3);
        // Of the 700 entries 600 are rows on screen, and the separator and the totals make 602.
        // Entries() still has to return all 700.
        EXPECT_EQ(FileList1().Count(), 602);
        std::vector<std::string> entries = Entries();
        ASSERT_EQ(entries.size(), 700u) << type;
        std::vector<std::string> expected;
        for (const std::string& l : lines)
            expected.push_back(l.substr(0, l.find_last_not_of(' ') + 1) + " ");
        std::vector<std::string> got = entries;
        // Both sides are put in the same plain text order, so equality means equal lines in equal
        // numbers, whatever order the sort chose. The expected lines are first cut to one trailing
        // blank, as the sort leaves them.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << type;  // nothing lost, nothing doubled
        for (size_t i = 1; i < entries.size(); ++i) {
            std::string a, b;
            // SortKeyOf is not handed a sort type, so the keys are taken while the type just
            // sorted by is still set. Neighbours may be equal, hence LE and not LT.
            ASSERT_TRUE(SortKeyOf(entries[i - 1], a));
            ASSERT_TRUE(SortKeyOf(entries[i], b));
            ASSERT_LE(Upper(a), Upper(b)) << type << " at " << i;
        }
        EXPECT_EQ(Shown(601), Array().totalText);
    }
    EXPECT_EQ(ui_.hourglassDepth, 0);
}

// Lines where the paging sort's collation shows: case folded to upper case
// (so "_", "[" and "\" sort after letters), blanks and tabs in keys, equal
// keys, keys that differ only after 140 characters, sizes of 13 digits.
std::vector<std::string> Tricky() {
    const std::string day = "01-02-1995  10:00:00";
    const std::string deep = "C:\\T1\\" + std::string(150, 'L');
    // The position in this list is the identity of a line: the expected orders in the next test
    // name lines by it. A new line belongs at the end, and inserting one in the middle would shift
    // all those numbers.
    return {
        FileListTest::Entry("a_b.txt", day, 100, "A     ", "C:\\T1"),  // 0
        FileListTest::Entry("AAB.TXT", day, 100, "A     ", "C:\\T2"),  // 1
        FileListTest::Entry("A[B.TXT", day, 100, "A     ", "C:\\T1"),  // 2
        FileListTest::Entry("aab.txt", day, 100, "A     ", "C:\\T1"),  // 3
        FileListTest::Entry("AAB.TXT", day, 100, "A     ", "C:\\T0"),  // 4
        FileListTest::Entry("\xC3\xA9T.TXT", "03-04-1996  01:02:03", 5, "AR    ", "C:\\T1"),
        FileListTest::Entry("README", "12-31-1994  23:59:58", 0, "  H   ", "C:\\T1"),  // 6
        FileListTest::Entry("A.B.C", "01-01-1995  00:00:00", 999999999999LL, "A    D", "C:\\T1"),
        FileListTest::Entry("LONGNAMEXY.TXT", "02-29-1996  12:00:00", 1000000000000LL, "     D",
                            "C:\\T1"),                        // 8
        "X.C\t01-02-1995  10:00:00\t5\tA     \tC:\\T1\\X.C",  // 9: name not padded
        FileListTest::Entry("B.TXT", "12-31-1994  08:00:00", 100, "A    D", "C:\\T1"),  // 10
        FileListTest::Entry("B.TXT", "12-31-1994  08:00:00", 100, "A     ", "C:\\T3"),  // 11
        FileListTest::Entry("P.TXT", day, 100, "A     ", "C:\\T1\\P"),                  // 12
        FileListTest::Entry("P.TXT", day, 100, "A     ", "C:\\T1\\P Q"),                // 13
        FileListTest::Entry("P.TXT", day, 100, "A     ", "C:\\T1\\P-Q"),                // 14
        FileListTest::Entry("PA.TXT", day, 100, "A     ", "C:\\T1"),                    // 15
        FileListTest::Entry("D.TXT", day, 100, "A     ", deep + "X1"),                  // 16
        FileListTest::Entry("D.TXT", day, 100, "A     ", deep + "X0"),                  // 17
        FileListTest::Entry("Q.TXT", "01-01-1995  00:00:00", 7, "A    D", "C:\\T1"),    // 18
        FileListTest::Entry("W?.TXT", day, 55, "A     ", "C:\\T1"),                     // 19
    };
}

// Uses two independent checks: hand-written orders of the tricky lines, and a model that sorts the
// whole list with std::stable_sort. The first would catch a mistake that SortKeyOf brings into
// both the sort and the model.
TEST_F(FileListTest, PagingSortKeepsItsCollationAndTies) {
    const std::vector<std::string> tricky = Tricky();
    // By name, 1, 3 and 4 all fold to AAB.TXT and keep list order, then come 2 and 0, because "["
    // (0x5B) and "_" (0x5F) lie above the capital letters. By path, 17 comes before 16, as X0 is
    // below X1 far along the key. The paths under C:\T1\P go 13, 14, 15, 12, since the deciding
    // characters are blank, "-", "A" and "\", in rising byte order.
    struct Case {
        const char* type;
        std::vector<int> order;  // of the tricky lines among themselves
    } cases[] = {
        {"Name", {7, 1, 3, 4, 2, 0, 10, 11, 16, 17, 8, 12, 13, 14, 15, 18, 6, 19, 9, 5}},
        {"Path", {4, 7, 3, 2, 0, 10, 17, 16, 8, 13, 14, 15, 12, 18, 6, 19, 9, 5, 1, 11}},
        {"Ext", {6, 7, 9, 8, 1, 3, 4, 2, 0, 10, 11, 16, 17, 12, 13, 14, 15, 18, 19, 5}},
        {"Attr", {8, 6, 7, 1, 3, 4, 2, 0, 10, 11, 16, 17, 12, 13, 14, 15, 18, 19, 9, 5}},
        {"Date", {10, 11, 6, 7, 18, 1, 3, 4, 2, 0, 16, 17, 12, 13, 14, 15, 19, 9, 8, 5}},
        {"Size", {6, 19, 9, 5, 18, 1, 3, 4, 2, 0, 10, 11, 16, 17, 12, 13, 14, 15, 7, 8}},
    };
    for (const Case& c : cases) {
        ClearAll();
        // The tricky lines spread among others, the list scrolled down and
        // some entries selected, as a user leaves it before sorting.
        std::vector<std::string> lines = Mixed(700, 5);
        // Each tricky line goes in behind those already placed, so line i ends up at index 37 * i,
        // the last at 703 of 720. Their relative order survives, and the expected ties depend on
        // that.
        for (size_t i = 0; i < tricky.size(); ++i) lines.insert(lines.begin() + 37 * i, tricky[i]);
        Load(lines);
        ASSERT_TRUE(Paging());
        GotoPageDown();
        GotoPageDown();
        FileList1().SetSelected(FileList1().TopRow(), true);
        // This mark is set in the array itself, the one before through the list box, so the sort
        // has selections in both places to clear.
        Array().records[650].Selected = -1;
        SetSortType(c.type);
        SortFileList();

        std::vector<std::string> entries = Entries();
        ASSERT_EQ(entries.size(), lines.size()) << c.type;
        std::vector<int> order;
        for (const std::string& e : entries) {
            for (size_t i = 0; i < tricky.size(); ++i) {
                // Entries are recognized by their whole text. Names from Mixed all start with N
                // and no tricky name does, and the tricky lines differ from one another, so an
                // entry matches at most one of them.
                if (e == tricky[i].substr(0, tricky[i].find_last_not_of(' ') + 1) + " ")
                    order.push_back(static_cast<int>(i));
            }
        }
        EXPECT_EQ(order, c.order) << c.type;

        // The whole list: keys blank-padded to the longest, letters folded to
        // upper case, compared as unsigned bytes; equal keys keep list order.
        std::vector<std::string> keys(lines.size());
        size_t width = 140;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The keys come from the lines as they were loaded, in load order, so index i stands
            // for the same line in keys, lines and model.
            ASSERT_TRUE(SortKeyOf(lines[i], keys[i]));
            width = std::max(width, keys[i].size());
        }
        std::vector<size_t> model(lines.size());
        for (size_t i = 0; i < model.size(); ++i) {
            // Padding matters as well as folding: with it a short key is compared as if blanks
            // followed, so a tab (0x09) after the same beginning sorts below the end of a shorter
            // key and not above it.
            keys[i] = Upper(keys[i]);
            keys[i].resize(width, ' ');
            model[i] = i;
        }
        // Indexes are sorted instead of lines, and the stable sort keeps equal keys in load order.
        // Comparing std::string goes by unsigned char, so bytes from 0x80 up come after all ASCII
        // characters.
        std::stable_sort(model.begin(), model.end(),
                         [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        for (size_t k = 0; k < model.size(); ++k) {
            const std::string& l = lines[model[k]];
            ASSERT_EQ(entries[k], l.substr(0, l.find_last_not_of(' ') + 1) + " ")
                << c.type << " at " << k;
        }

        // The paged list after the sort: blocks 1 to 3 at the top, nothing selected.
        const FileArrayState& a = Array();
        EXPECT_EQ(a.BlockCount, 5) << c.type;
        EXPECT_EQ(a.remainder, 20);
        EXPECT_EQ(a.Section1Block, 1);
        EXPECT_EQ(a.Section2Block, 2);
        EXPECT_EQ(a.Section3Block, 3);
        EXPECT_EQ(a.SelectionsDirty, 1);
        EXPECT_TRUE(PagingPicture().visible);
        EXPECT_EQ(FileList1().TopRow(), 0);
        EXPECT_EQ(FileList1().SelCount(), 0);
        // Starts at -1 so that the 0 expected below must have been written by CountSelected.
        int selected = -1;
        CountSelected(selected);
        EXPECT_EQ(selected, 0);
        ASSERT_EQ(FileList1().Count(), 602);
        for (int r = 0; r < 600; ++r) ASSERT_EQ(Shown(r), entries[static_cast<size_t>(r)]);
        EXPECT_EQ(Shown(600), SeparatorLine());
        EXPECT_EQ(Shown(601), a.totalText);
    }
}

// The path key itself is longer than 290 characters here, so the sort has to carry long lines
// through its files without cutting them.
TEST_F(FileListTest, PagingSortKeepsLongLinesWhole) {
    // The path starts with 2 characters and grows by 9 a turn: 32 turns give exactly 290, where
    // the loop stops.
    std::string dir = "C:";
    while (dir.size() < 290) dir += "\\LONGNAME";
    std::vector<std::string> lines;
    for (int i = 0; i < 660; ++i) {
        char name[16];
        // The numbers fall while i rises, from L00659 down to L00000, so the list is loaded in
        // reverse name order.
        std::snprintf(name, sizeof name, "L%05d.TXT", 659 - i);
        lines.push_back(
            Entry(name, "01-02-1995  10:00:00", i, "A     ", dir + std::to_string(i % 3)));
    }
    Load(lines);
    SortPathMenu();
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 660u);
    // The lowest directory ends in 0 and holds the lines whose i is a multiple of 3. The largest
    // such i is 657, which has the lowest name there, L00002.TXT, so that line must come first.
    EXPECT_EQ(entries[0], lines[657].substr(0, lines[657].find_last_not_of(' ') + 1) + " ");
    EXPECT_GT(entries[0].size(), 300u);
}

// The steps build on each other: the free-space function and the temporary file name stay set
// until replaced, so their order decides which failure a sort meets first.
TEST_F(FileListTest, SortFailuresShowTheirMessages) {
    Load({Entry("B.TXT"), Entry("A.TXT")});
    // A return value of 0 reports that the space could not be read, and it appears in the message
    // as the status. The next function returns 1 for success but offers only 10 bytes, which leads
    // to the other message.
    SetFreeBytesFunction([](int, int64_t&) { return 0; });
    ui_.Expect("Unable to determine free disk space on drive C (status:0 )");
    SortFileMenu();
    SetFreeBytesFunction([](int, int64_t& free) {
        free = 10;
        return 1;
    });
    ui_.Expect("Too little free disk space on drive C: to do the sort ( 10 bytes )" + CRLF + CRLF +
               "Free bytes needed: 668");
    SortFileMenu();
    // Neither refusal may have touched the list, so the files are still in the order they were
    // loaded.
    EXPECT_EQ(Names(), (std::vector<std::string>{"B.TXT", "A.TXT"}));

    SetFreeBytesFunction(nullptr);
    // The sort file takes its directory and base name from the temporary data file, with .srt as
    // the extension. A directory that does not exist therefore makes opening it fail.
    SetTempDataFileName("C:\\NOWHERE\\quarn001.tmp");
    ui_.ExpectContaining("Unable to open sort file:" + CRLF + "C:\\NOWHERE\\quarn001.srt" + CRLF +
                         CRLF + "Error is :");
    // Failing to open the sort file ends the program, unlike the two disk space messages, which
    // return to the caller. In the tests that end arrives as the exception ProgramEnded.
    EXPECT_THROW(SortFileMenu(), ProgramEnded);

    ClearAll();
    LoadNumbered(700);
    // The paged sort opens the file by its own path and has its own wording, so the same failure
    // is tested again with a list of 700.
    ui_.ExpectContaining("Unable to open array sort file:" + CRLF + "C:\\NOWHERE\\quarn001.srt");
    EXPECT_THROW(SortFileMenu(), ProgramEnded);

    // A line without a date ends a date sort with its message, before the
    // sort file matters, and leaves the list and no sort file behind.
    Array().records[5].Line = "NO DATE HERE";
    ui_.Expect("Unable to sort the File List");
    SortDateMenu();
    // Now the sort file could be created, so its absence at the end means something. The list is
    // loaded afresh because record 5 was spoiled above, and this time a late record is the bad
    // one.
    SetTempDataFileName("C:\\quarn001.tmp");
    ClearAll();
    LoadNumbered(700);
    Array().records[650].Line = "NO DATE HERE";
    ui_.Expect("Unable to sort the File List");
    SortDateMenu();
    EXPECT_EQ(Array().records[650].Line, "NO DATE HERE");
    EXPECT_EQ(Array().LastIndex, 699);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/quarn001.srt"));
}

TEST_F(FileListTest, WaitWindowShowsWhilePagingSortsUnlessMinimized) {
    std::vector<std::string> shown;
    ui::WaitFormModel& wait = ui::WaitForm();
    // The callback notes the text at each change while the window is visible, so a window that was
    // shown and hidden again within the sort still leaves a trace.
    wait.SetOnChange([&] {
        if (wait.Visible()) shown.push_back(wait.text);
    });
    ui::Form().StartX = 100;
    ui::Form().StartY = 200;
    LoadNumbered(700);
    SortDateMenu();
    EXPECT_EQ(shown, std::vector<std::string>{"Sorting files"});
    EXPECT_EQ(wait.leftTwips, 3568);
    EXPECT_EQ(wait.topTwips, 2540);
    EXPECT_FALSE(wait.Visible());
    ui::Form().minimized = true;
    SortDateMenu();
    // The count stays at 1 from the first sort: with the main form minimized, the second sort
    // never showed the window.
    EXPECT_EQ(shown.size(), 1u);
    // The callback refers to local variables of this test and must be taken off before they go out
    // of scope.
    wait.SetOnChange(nullptr);
}

// ---- FileSort ------------------------------------------------------------------

class FileSortTest : public FileListTest {
  protected:
    // Writes records of `size` bytes to C:\DATA.SRT on the host.
    void WriteData(const std::vector<std::string>& records, size_t size) {
        // The drive C: is the host directory root_, with names in lower case, so C:\DATA.SRT is
        // data.srt there.
        std::ofstream out(root_ + "/data.srt", std::ios::binary);
        for (std::string r : records) {
            // A shorter record is filled up with blanks and a longer one is cut, so record n
            // starts at byte (n - 1) * size.
            r.resize(size, ' ');
            out << r;
        }
    }
    // The index file is a row of 4-byte numbers, low byte first: for each place in the sorted
    // order, the record that belongs there, counted from 1. A tail of fewer than 4 bytes would end
    // the loop and be dropped.
    std::vector<uint32_t> ReadIndex() {
        std::ifstream in(root_ + "/data.ind", std::ios::binary);
        std::vector<uint32_t> out;
        unsigned char b[4];
        while (in.read(reinterpret_cast<char*>(b), 4))
            out.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        return out;
    }
};

TEST_F(FileSortTest, SeveralRunsGiveTheOrderOfOneRun) {
    std::mt19937 rng(3);
    std::vector<std::string> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back("k" + std::to_string(rng() % 500) + (rng() % 2 ? "a" : "A"));
    WriteData(records, 40);
    // A key is an offset, a length and a flag for descending order. The record length passed to
    // FileSort also carries a switch: -40 means 40 bytes with case folded, 40 the same with case
    // kept. First and last both 0 take the whole file.
    const std::vector<SortKey> keys{{0, 20, 0}};
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, keys, -40);
    ASSERT_EQ(ErrorCode(), 0);
    std::vector<uint32_t> one = ReadIndex();
    ASSERT_EQ(one.size(), 3000u);
    for (size_t i = 1; i < one.size(); ++i) {
        // Index entries count from 1 and the vector from 0, hence the - 1. Records that are equal
        // after folding, such as k7a and k7A, must come in the order of their record numbers.
        std::string a = Upper(records[one[i - 1] - 1]), b = Upper(records[one[i] - 1]);
        ASSERT_TRUE(a < b || (a == b && one[i - 1] < one[i])) << i;
    }
    // 400 bytes hold 12 elements of 32 bytes, 384 in all, so 3000 records make 250 runs that have
    // to be merged into the same index.
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, keys, -40, 400);  // 12 elements of 32 bytes
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ReadIndex(), one);
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        EXPECT_EQ(entry.path().filename().string().rfind("filesort", 0), std::string::npos);

    // Run files at names someone else took: the numbers move on, nothing is
    // written through them, and the sort still leaves nothing behind.
    const std::string victim = tmp_ + "/victim.txt";  // on no drive
    std::ofstream(victim) << "secret";
    std::ofstream(root_ + "/filesort.1") << "planted";
    // Anyone may write to this file, so its permissions are not what keeps its content in place.
    std::filesystem::permissions(root_ + "/filesort.1", std::filesystem::perms::all);
    std::filesystem::create_symlink(victim, root_ + "/filesort.2");
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, keys, -40, 400);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ReadIndex(), one);
    EXPECT_EQ(testing_support::ReadHostFile(root_ + "/filesort.1"), "planted");
    EXPECT_EQ(testing_support::ReadHostFile(victim), "secret");
    int runFilesLeft = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        runFilesLeft += entry.path().filename().string().rfind("filesort", 0) == 0;
    // The two left are the ones made above. The symbolic link counts under its own name, and
    // removing it below does not touch the file it points to.
    EXPECT_EQ(runFilesLeft, 2);
    std::filesystem::remove(root_ + "/filesort.1");
    std::filesystem::remove(root_ + "/filesort.2");

    // Descending, on part of the file, case kept.
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 11, 20, {{0, 20, 1}}, 40);
    ASSERT_EQ(ErrorCode(), 0);
    std::vector<uint32_t> part = ReadIndex();
    ASSERT_EQ(part.size(), 10u);
    for (size_t i = 1; i < part.size(); ++i)
        EXPECT_GE(records[part[i - 1] - 1], records[part[i] - 1]);
    EXPECT_EQ(*std::min_element(part.begin(), part.end()), 11u);
}

// An index name that holds another's file (or a second name of one) when the
// sort comes to write is refused, and what is there stays as it was.
TEST_F(FileSortTest, AnIndexNameHeldBySomeoneElseIsLeftAlone) {
    WriteData({"b", "a"}, 8);
    const std::string victim = tmp_ + "/victim.txt";  // on no drive
    std::ofstream(victim) << "secret";
    // A hard link is a second name for the same file, so writing to linked.ind would change
    // victim.txt as well.
    ASSERT_EQ(link(victim.c_str(), (root_ + "/linked.ind").c_str()), 0);
    std::vector<std::string> names = {"LINKED.IND"};
    // Only root can give a file to another user, so this half of the test is left out for an
    // ordinary one.
    if (geteuid() == 0) {
        std::ofstream(root_ + "/theirs.ind") << "theirs";
        ASSERT_EQ(chown((root_ + "/theirs.ind").c_str(), testing_support::kOrdinaryId,
                        testing_support::kOrdinaryId),
                  0);
        names.push_back("THEIRS.IND");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        FileSort("C:\\DATA.SRT", "C:\\" + name, 0, 0, {{0, 8, 0}}, -8);
        EXPECT_NE(ErrorCode(), 0);
    }
    EXPECT_EQ(testing_support::ReadHostFile(victim), "secret");
    EXPECT_EQ(testing_support::ReadHostFile(root_ + "/linked.ind"), "secret");
    if (geteuid() == 0) {
        EXPECT_EQ(testing_support::ReadHostFile(root_ + "/theirs.ind"), "theirs");
    }
}

TEST_F(FileSortTest, OneRunSortsAsTheMergeOfRunsDoes) {
    // Text with inner blanks, tabs (below the blank), high bytes and
    // underscores, then blanks; a 2-byte number in front.
    std::mt19937 rng(9);
    std::vector<std::string> records;
    for (int i = 0; i < 600; ++i) {
        std::string r(32, ' ');
        // Values run from -3 to 3 and are stored low byte first: -3 is 0xFFFD and becomes FD FF.
        // With only 7 values, ties on the number are frequent.
        const auto v = static_cast<int16_t>(static_cast<int>(rng() % 7) - 3);
        r[0] = static_cast<char>(v & 0xFF);
        r[1] = static_cast<char>((v >> 8) & 0xFF);
        const size_t length = rng() % 21;
        // Text starts at column 8 and its first 9 characters are only a or A, so after folding
        // many records agree there and the later characters or the record number must decide. It
        // ends by column 27, so the last 4 columns are always blank.
        for (size_t j = 0; j < length; ++j) r[8 + j] = "aA \t_\xe9z"[rng() % (j < 9 ? 2 : 7)];
        records.push_back(r);
    }
    WriteData(records, 32);
    const std::vector<std::vector<SortKey>> keySets = {
        {{8, 24, 0}},               // one text key
        {{8, 12, 0}, {20, 12, 0}},  // the same split in two
        {{10, 4, 1}, {0, -1, 0}},   // descending text, then a number
    };
    for (const std::vector<SortKey>& keys : keySets) {
        // The negative length folds case and the positive one keeps it, so each key set is
        // compared both ways.
        for (int length : {32, -32}) {
            FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, keys, length);
            ASSERT_EQ(ErrorCode(), 0);
            std::vector<uint32_t> one = ReadIndex();
            ASSERT_EQ(one.size(), 600u);
            // The budget of 512 bytes is too small for 600 records at once, so this sort has to
            // write runs and merge them. The one before had the default budget.
            FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, keys, length, 512);
            ASSERT_EQ(ErrorCode(), 0);
            EXPECT_EQ(ReadIndex(), one) << keys.size() << " keys, length " << length;
        }
    }
    // One text key: the order of the keys as blank-padded bytes, case folded.
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, keySets[0], -32);
    std::vector<uint32_t> order = ReadIndex();
    for (size_t i = 1; i < order.size(); ++i) {
        const std::string a = Upper(records[order[i - 1] - 1].substr(8));
        const std::string b = Upper(records[order[i] - 1].substr(8));
        ASSERT_TRUE(a < b || (a == b && order[i - 1] < order[i])) << i;
    }
}

// The key length -1 stands for a signed 2-byte number. The expected order is -2, 7, 256, 300.
// Compared as bytes, low byte first, it would be 256 (00 01), 7 (07 00), 300 (2C 01), -2 (FE FF).
TEST_F(FileSortTest, BinaryKeysCompareAsNumbers) {
    std::vector<std::string> records;
    for (int16_t v : {300, -2, 7, 256}) {
        std::string r(8, ' ');
        r[0] = static_cast<char>(v & 0xFF);
        r[1] = static_cast<char>((v >> 8) & 0xFF);
        records.push_back(r);
    }
    WriteData(records, 8);
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, {{0, -1, 0}}, 8);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ReadIndex(), (std::vector<uint32_t>{2, 3, 4, 1}));
}

// Lent memory holds the working tables where they fit and changes nothing
// of the order; memory left over from an earlier sort is no trouble.
TEST_F(FileSortTest, LentMemoryGivesTheSameOrder) {
    std::mt19937 rng(5);
    std::vector<std::string> records;
    for (int i = 0; i < 2000; ++i) records.push_back("k" + std::to_string(rng() % 300));
    WriteData(records, 24);
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, {{0, 24, 0}}, -24, 1u << 20);
    ASSERT_EQ(ErrorCode(), 0);
    const std::vector<uint32_t> plain = ReadIndex();
    // The memory starts out filled with a nonzero byte and is used again for each size, so a table
    // that relied on finding zeros would give a different order.
    std::vector<char> room(200000, '\x7f');
    // Nothing fits; only the key ends; the ends and part of the keys; all.
    for (size_t size : {size_t{100}, size_t{40000}, size_t{83100}, room.size()}) {
        // The empty argument before the span means no written copy is passed, so the records come
        // from the file each time and only the lent memory varies.
        FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, {{0, 24, 0}}, -24, 1u << 20, {},
                 std::span<char>(room.data(), size));
        ASSERT_EQ(ErrorCode(), 0);
        EXPECT_EQ(ReadIndex(), plain) << size;
    }
}

// What a caller wrote is sorted from its copy only while the file on disk is
// still that long; a file changed since is read as it stands.
TEST_F(FileSortTest, TheCopyWrittenServesOnlyAFileOfItsLength) {
    WriteData({"c", "a", "b"}, 8);
    const std::string same = "y       x       z       ";  // the disk says c a b
    const std::string shorter = "b       a       ";
    // The copy has 24 bytes like the file, so it is the one sorted: y x z gives 2, 1, 3, where the
    // file's c a b would give 2, 3, 1. The shorter copy below has 16 bytes, is passed over, and
    // the file's order appears.
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, {{0, 8, 0}}, 8, kSortBlockBytes, same);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ReadIndex(), (std::vector<uint32_t>{2, 1, 3}));
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, {{0, 8, 0}}, 8, kSortBlockBytes, shorter);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ReadIndex(), (std::vector<uint32_t>{2, 3, 1}));
}

// A record file written whole reads back from its copy; one replaced on disk
// since, or too big to keep whole, is read from the file.
TEST_F(FileSortTest, RecordFilesReadBackWhatTheFileHolds) {
    struct Case {
        size_t count;
        size_t expected;  // told to Create
        bool replaced;    // by a file of one record less before the read
    } cases[] = {{3, 3, false}, {3, 3, true}, {3, 0, false}, {30000, 30000, false}};
    for (const Case& c : cases) {
        RecordFile file;
        ASSERT_EQ(file.Create("C:\\REC.SRT", 150, c.expected), 0);
        for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(file.Append("line " + std::to_string(i)), 0);
        ASSERT_EQ(file.Close(), 0);
        // A record takes 152 bytes on disk, two more than the 150 asked for. Three records are 456
        // bytes and are kept, while 30000 are 4,560,000, above the limit of 4,194,304. With an
        // expected count of 0 no copy is kept at all.
        EXPECT_EQ(file.Written().empty(), c.expected == 0 || c.count * 152 > (4u << 20));
        size_t count = c.count;
        if (c.replaced) {
            std::filesystem::remove(root_ + "/rec.srt");
            std::ofstream out(root_ + "/rec.srt", std::ios::binary);
            for (size_t i = 0; i + 1 < c.count; ++i) {
                // The two bytes in front hold the length 150 (0x96), low byte first. The zero byte
                // is added as a string of length 1, because a plain literal would end at it.
                std::string r = "\x96" + std::string(1, '\0') + "other " + std::to_string(i);
                r.resize(152, ' ');
                out << r;
            }
            --count;
        }
        ASSERT_EQ(file.OpenForRead("C:\\REC.SRT", 150), 0);
        for (size_t k = 1; k <= count; ++k) {
            std::string text;
            ASSERT_EQ(file.Read(static_cast<long>(k), text), 0) << k;
            EXPECT_EQ(LineFromRecord(text),
                      (c.replaced ? "other " : "line ") + std::to_string(k - 1) + " ");
        }
        std::string text;
        // Reading past the last record must fail. In the replaced case this is record 3, which
        // existed only in the copy, so a stale copy would show up here.
        EXPECT_NE(file.Read(static_cast<long>(count) + 1, text), 0);
        file.Close();
        std::filesystem::remove(root_ + "/rec.srt");
    }
}

TEST_F(FileSortTest, ErrorCodes) {
    WriteData({"b", "a", "c"}, 10);
    // Five bytes cannot be divided into records of 2, which is what the case for this file needs.
    std::ofstream(root_ + "/odd.srt") << "12345";
    std::ofstream(root_ + "/empty.srt");
    // Code 127 is for a record length of 0 or 20000, 100 for a first record behind the last, 53
    // for a file that is not there, and 62 for an empty one. Code 82 covers a file that is not a
    // whole number of records and a key of 11 bytes in a record of 10. Code 7 is for a budget of
    // 15 bytes, too small to work with.
    struct Case {
        std::string file;
        long first, last;
        std::vector<SortKey> keys;
        int length;
        size_t budget;
        int code;
    } cases[] = {
        {"C:\\DATA.SRT", 0, 0, {{0, 5, 0}}, 0, kSortBlockBytes, 127},
        {"C:\\DATA.SRT", 0, 0, {{0, 5, 0}}, 20000, kSortBlockBytes, 127},
        {"C:\\DATA.SRT", 3, 2, {{0, 5, 0}}, 10, kSortBlockBytes, 100},
        {"C:\\MISSING.SRT", 0, 0, {{0, 5, 0}}, 10, kSortBlockBytes, 53},
        {"C:\\ODD.SRT", 0, 0, {{0, 2, 0}}, 2, kSortBlockBytes, 82},
        {"C:\\DATA.SRT", 0, 0, {{0, 11, 0}}, 10, kSortBlockBytes, 82},
        {"C:\\EMPTY.SRT", 0, 0, {{0, 2, 0}}, 10, kSortBlockBytes, 62},
        {"C:\\DATA.SRT", 0, 0, {{0, 5, 0}}, 10, 15, 7},
        {"C:\\DATA.SRT", 0, 0, {{0, 5, 0}}, 10, kSortBlockBytes, 0},
    };
    for (const Case& c : cases) {
        // Set to a value no case expects, so that the 0 of the last case must come from FileSort
        // and not from an earlier call.
        SetErrorCode(-1);
        FileSort(c.file, "C:\\DATA.IND", c.first, c.last, c.keys, c.length, c.budget);
        EXPECT_EQ(ErrorCode(), c.code) << c.file << " " << c.length;
    }
    // More runs than file handles.
    std::vector<std::string> many(2000, "x");
    WriteData(many, 10);
    // A budget of 32 bytes holds only a few elements, so 2000 records fall into hundreds of runs.
    FileSort("C:\\DATA.SRT", "C:\\DATA.IND", 0, 0, {{0, 5, 0}}, 10, 32);
    EXPECT_EQ(ErrorCode(), 78);

    EXPECT_EQ(ErrorText(53), "File not found");
    EXPECT_EQ(ErrorText(85), "Lock conflict: file open or locked");
    EXPECT_EQ(ErrorText(86), "Sharing conflict: file open or locked");
    // A code without a text of its own is shown by its number.
    EXPECT_EQ(ErrorText(61), "Error = 61");
}

}  // namespace
}  // namespace filelist_test
