// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/filearray.h"

#include <new>

#include "program/filelist/growth.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/ui/mainform.h"
#include "tests/filelist/fixture.h"

namespace filelist_test {
namespace {

using namespace filelist;
using ui::CRLF;

// At 12 twips a pixel (1440 / 12 = 120 dpi) a size is padded with two blanks for each digit short
// of nine: 5 lacks eight digits and gets 16 blanks, 1000 lacks five and gets 10. At 15 twips the
// digits stand alone.
TEST_F(FileListTest, EntryLinesAlignSizesOnlyAt120Dpi) {
    struct Case {
        int twips;
        int64_t size;
        std::string text;
    } cases[] = {
        {12, 5, std::string(16, ' ') + "5"},       {12, 123456789, "123456789"},
        {12, 1000, std::string(10, ' ') + "1000"}, {15, 5, "5"},
        {15, 5000000000LL, "5000000000"},
    };
    for (const Case& c : cases) {
        SetTwipsPerPixel(c.twips);
        EXPECT_EQ(SizeText(c.size), c.text) << c.twips << " " << c.size;
    }
    // Set back to 15 so the size column carries no padding. ListLine closes up the blanks inside a
    // name, pads the result to 12 places in both the name and the path column, and puts a
    // backslash after the directory even when it already ends in one, as a root does.
    SetTwipsPerPixel(15);
    EXPECT_EQ(ListLine("CONFIG  .SYS", "01-02-1995  10:00:00", 42, "A R   ", "C:\\"),
              "CONFIG.SYS  \t01-02-1995  10:00:00\t42\tA R   \tC:\\\\CONFIG.SYS  ");
    EXPECT_EQ(ListLine("README", "01-02-1995  10:00:00", 1, "A     ", "C:\\DOC"),
              "README      \t01-02-1995  10:00:00\t1\tA     \tC:\\DOC\\README      ");
}

// Rows are the shown entries plus the separator and total rows. From 601 to 649 entries the array
// is started during the load but folded back into the list, so 649 gives 651 rows. From 650 on the
// list keeps 600 entry rows, and the blocks number (entries - 600 + 150) / 50: 650 gives 4. With
// 720 the division leaves 20 entries over, which the last block takes in.
TEST_F(FileListTest, LoadsSwitchToTheFileArrayAfterListCut) {
    struct Case {
        int lines;
        bool paging;
        int rows;
        int blocks;
    } cases[] = {
        {600, false, 602, 0}, {601, false, 603, 0}, {649, false, 651, 0},
        {650, true, 602, 4},  {720, true, 602, 5},
    };
    for (const Case& c : cases) {
        ClearAll();
        LoadNumbered(c.lines);
        EXPECT_EQ(Paging(), c.paging) << c.lines;
        EXPECT_EQ(FileList1().Count(), c.rows) << c.lines;
        EXPECT_EQ(Array().BlockCount, c.blocks) << c.lines;
        EXPECT_EQ(PagingPicture().visible, c.paging) << c.lines;
        EXPECT_EQ(EntryCount(), c.lines) << c.lines;
        std::vector<std::string> entries = Entries();
        ASSERT_EQ(entries.size(), static_cast<size_t>(c.lines));
        for (int i = 0; i < c.lines; ++i) ASSERT_EQ(entries[i], Numbered(i)) << c.lines << " " << i;
        EXPECT_EQ(Shown(FileList1().Count() - 2), SeparatorLine());
    }
}

// The 601st line makes the array, and the 600 rows already listed are copied into it with their
// selection, stored as -1. The new line goes to record 600 only, so the list stays at 600 rows.
TEST_F(FileListTest, LineAfterListCutStartsTheArrayWithTheRowsAndTheirSelection) {
    for (int i = 0; i < 600; ++i) ASSERT_EQ(AppendLine(Numbered(i)), 0);
    EXPECT_EQ(Array().LastIndex, -1);
    FileList1().SetSelected(7, true);
    ASSERT_EQ(AppendLine(Numbered(600)), 0);
    EXPECT_EQ(Array().LastIndex, 600);
    EXPECT_EQ(Array().Allocated, 1000);
    EXPECT_EQ(Array().records[7].Selected, -1);
    EXPECT_EQ(Array().records[600].Line, Numbered(600));
    EXPECT_TRUE(PagingPicture().visible);
    EXPECT_EQ(FileList1().Count(), 600);
}

TEST_F(FileListTest, LoadBeyondTheMaximumStopsAt7000WithOneMessage) {
    ui_.Expect("Maximum number of files reached : 7000" + CRLF + CRLF +
               "Unable to load all files found. Continuing" + CRLF + "with the listed files.");
    int refused = 0;
    for (int i = 0; i < 7005; ++i) {
        if (AppendLine(Numbered(i)) == 1) {
            ++refused;
            break;  // a search stops loading
        }
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(Array().LastIndex, 6999);
    EXPECT_EQ(Array().Allocated, 7000);
    AppendTotalLines(int64_t{0});
    BuildBlocks();
    // With the default limits this is 6550 / 50 = 131 blocks.
    EXPECT_EQ(Array().BlockCount, (7000 - 600 + 150) / 50);
}

// A load of 620 passes through the array and folds back, leaving LastIndex at -1. A later append
// must therefore fill the array again from the rows, or the first 620 entries would be missing
// from the records.
TEST_F(FileListTest, AppendingAfterAFoldedOverflowKeepsListAndArrayConsistent) {
    LoadNumbered(620);
    ASSERT_FALSE(Paging());
    ASSERT_EQ(FileList1().Count(), 622);
    EXPECT_EQ(Array().LastIndex, -1);  // the list holds everything now

    // An appending search drops the old bottom lines and adds more lines.
    FileList1().Truncate(620);
    // These 100 lines bring the entries to 720, enough for paging.
    std::vector<std::string> more;
    for (int i = 620; i < 720; ++i) more.push_back(Numbered(i));
    Load(more);
    ASSERT_TRUE(Paging());
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 720u);
    for (int i = 0; i < 720; ++i) EXPECT_EQ(entries[i], Numbered(i));

    // A small addition to a folded list stays list-only and below the paging size.
    ClearAll();
    LoadNumbered(610);
    FileList1().Truncate(610);
    Load({Numbered(610), Numbered(611)});
    EXPECT_FALSE(Paging());
    EXPECT_EQ(FileList1().Count(), 614);
    EXPECT_EQ(Shown(611), Numbered(611));
}

// An allocation can fail when the array is first made and again when it has to grow. Either way
// the array is dropped, the list keeps its 600 rows, and the line that met the failure still
// returns 0. After the first kind of failure the next line is shown to return 1 without a message.
TEST_F(FileListTest, GrowthFailureDropsTheArrayAndStopsTheLoad) {
    for (int i = 0; i < 600; ++i) AppendLine(Numbered(i));
    GrowHook() = [](size_t) { throw std::bad_alloc(); };
    ui_.Expect("Unable to initialize File Array. Error =Out of memory" + CRLF + CRLF +
               "Maximum number of files will be set to 700.");
    EXPECT_EQ(AppendLine(Numbered(600)), 0);
    EXPECT_EQ(Array().LastIndex, -1);
    EXPECT_FALSE(PagingPicture().visible);
    EXPECT_EQ(FileList1().Count(), 600);
    EXPECT_EQ(AppendLine(Numbered(601)), 1);  // no second message, no more lines

    // Clearing comes first so the second half starts from an empty list, and the hook is lifted so
    // that the array can be made before its growth fails.
    ClearAll();
    GrowHook() = nullptr;
    for (int i = 0; i < 992; ++i) AppendLine(Numbered(i));  // the next one grows the table
    GrowHook() = [](size_t) { throw std::bad_alloc(); };
    ui_.Expect("Unable to add to File Array. Error =Out of memory" + CRLF + CRLF +
               "Maximum number of files will be set to 700.");
    EXPECT_EQ(AppendLine(Numbered(992)), 0);
    EXPECT_EQ(Array().LastIndex, -1);
    EXPECT_EQ(Array().BlockCount, 0);
    EXPECT_EQ(FileList1().Count(), 600);
}

// ListCut may not exceed 600, and ArrayIncr must be at least ListCut, because the first allocation
// has to hold all the rows copied from the list: 599 is one too few for 600.
TEST_F(FileListTest, LimitChecksAtStartUp) {
    EXPECT_TRUE(SetLimits());
    ui_.Expect("Reduce value of ListCut to prevent FileList overrun");
    EXPECT_FALSE(SetLimits(Limits{601, 50, 1000, 7000}));
    ui_.Expect("Increase value of ArrayIncr to allow initial fill of FileArray");
    EXPECT_FALSE(SetLimits(Limits{600, 50, 599, 7000}));
    EXPECT_EQ(Limit().ListCut, 600);
}

// PathKey accepts a whole entry line or a bare path. From a line it takes the path column, so an
// entry and a typed path can be compared directly.
TEST_F(FileListTest, PathKeysIgnoreCaseBlanksAndOneTrailingDot) {
    EXPECT_EQ(PathKey(Entry("MAKEFILE.")), "c:\\data\\makefile");
    EXPECT_EQ(PathKey(Entry("MAKEFILE")), "c:\\data\\makefile");
    EXPECT_EQ(PathKey("  C:\\Some\\File.Txt   "), "c:\\some\\file.txt");

    Load({Entry("A.TXT"), Entry("MAKEFILE"), Entry("Z.TXT")});
    int index = 0;
    FindEntry("c:\\data\\makefile.", index, 0, 1);
    EXPECT_EQ(index, 1);
    FindEntry("C:\\DATA\\NEW.TXT", index, 0, 1);
    EXPECT_EQ(index, -1);

    // From here FindEntry is called with 1, 0 and looks in the sorted keys, where the calls above
    // went without them.
    BuildSortList();
    ASSERT_EQ(SortList().Count(), 3);
    FindEntry(" C:\\DATA\\Z.TXT ", index, 1, 0);
    EXPECT_EQ(index, 2);
    // A key missing from the middle of the index is added, so a second copy
    // in the same load is found.
    FindEntry("C:\\DATA\\B.TXT", index, 1, 0);
    EXPECT_EQ(index, -1);
    // The first search for this key returned -1 but inserted it, so it is now found at 1, its
    // place between A.TXT and MAKEFILE in sorted order.
    FindEntry("c:\\data\\b.txt", index, 1, 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(SortList().Count(), 4);

    // While paging the result is a record number, so it can lie beyond the 600 entry rows of the
    // list.
    ClearAll();
    LoadNumbered(700);
    FindEntry("C:\\DATA\\F00650.TXT", index, 1, 0);
    EXPECT_EQ(index, 650);
}

// A single entry gets no bottom lines. Two get a separator and a total, so the list has four rows
// and the total row is row 3 with 5 + 7 = 12.
TEST_F(FileListTest, RecountRebuildsTheBottomLines) {
    AppendLine(Entry("ONE.TXT", "01-02-1995  10:00:00", 5));
    RecountList();
    EXPECT_EQ(FileList1().Count(), 1);
    EXPECT_EQ(ui::Form().SinceFound.text, "1");

    AppendLine(Entry("TWO.TXT", "01-02-1995  10:00:00", 7));
    RecountList();
    ASSERT_EQ(FileList1().Count(), 4);
    EXPECT_EQ(Shown(2), SeparatorLine());
    EXPECT_EQ(Shown(3), TotalLine("12"));
    EXPECT_EQ(Array().listedFiles, 2);

    // Recounting again does not stack bottom lines.
    RecountList();
    EXPECT_EQ(FileList1().Count(), 4);

    // An entry whose size is a question mark counts as a listed file but adds nothing to the
    // total, and it raises no message.
    ClearAll();
    std::string unknown = "ODD.TXT     \t01-02-1995  10:00:00\t?\tA     \tC:\\ODD.TXT ";
    AppendLine(unknown);
    AppendLine(unknown);
    AppendLine(unknown);
    RecountList();
    EXPECT_EQ(Array().listedFiles, 3);
    EXPECT_EQ(Shown(FileList1().Count() - 1), TotalLine("0"));

    ClearAll();
    RecountList();
    EXPECT_EQ(FileList1().Count(), 0);
    EXPECT_EQ(ui::Form().SinceFound.text, "0");

    // A line in which no size can be found is reported and passed over in the sum, so the total is
    // 3, from A.TXT alone.
    AppendLine("no colon here");
    AppendLine(Entry("A.TXT", "01-02-1995  10:00:00", 3));
    ui_.Expect("Incorrect format for file entry; unable to find size." + CRLF + CRLF +
               "no colon here");
    RecountList();
    EXPECT_EQ(Shown(3), TotalLine("3"));
}

// The list has 600 entry rows, yet the total covers all 700 records: 7000 + 699 * 700 / 2 =
// 251650.
TEST_F(FileListTest, PagingTotalsComeFromTheRecords) {
    LoadNumbered(700);
    RecountList();
    int64_t expected = 0;
    for (int i = 0; i < 700; ++i) expected += 10 + i;
    EXPECT_EQ(Array().totalSize, expected);
    EXPECT_EQ(FileList1().Count(), 602);
    EXPECT_EQ(Shown(601), TotalLine(std::to_string(expected)));
    EXPECT_EQ(Array().listedFiles, 700);
}

// With the first blocks shown, row and record numbers agree. SyncSelections carries the row
// selection into the records, and GetNextSelect walks those from -1 and gives -1 again after the
// last one.
TEST_F(FileListTest, SelectionWalkAndItsConsistencyStops) {
    LoadNumbered(700);
    FileList1().SetSelected(3, true);
    FileList1().SetSelected(480, true);  // block 1
    FileList1().SetSelected(599, true);  // block 3
    SyncSelections();
    int n = 0;
    CountSelected(n);
    EXPECT_EQ(n, 3);
    int cursor = -1;
    std::vector<int> seen;
    for (GetNextSelect(cursor); cursor != -1; GetNextSelect(cursor)) seen.push_back(cursor);
    EXPECT_EQ(seen, (std::vector<int>{3, 480, 599}));

    UnSelectArray();
    CountSelected(n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Array().SelectionsDirty, 0);
    // A selection copied in later is cleared by the next UnSelectArray too.
    SyncSelections();
    UnSelectArray();
    CountSelected(n);
    EXPECT_EQ(n, 0);

    // The last record is 699, so a cursor of 700 is out of range and ends the program.
    cursor = 700;
    ui_.Expect("GetNextSelect Error. NxtSelct invalid: 700. Exiting Quarnex.");
    EXPECT_THROW(GetNextSelect(cursor), ProgramEnded);

    // Taking a row out behind the paging's back leaves 601 rows, 599 without the bottom two, where
    // the sections account for 600.
    FileList1().RemoveItem(10);
    ui_.Expect("Size of File List does not match Block size :599" + CRLF + CRLF +
               "Exiting Quarnex.");
    EXPECT_THROW(SyncSelections(), ProgramEnded);
}

// Each empty record has its own message, followed by one with the count. The short list further
// down keeps no records, so nothing is reported there.
TEST_F(FileListTest, EmptyRecordsAreReported) {
    LoadNumbered(700);
    Array().records[12].Line.clear();
    Array().records[40].Line.clear();
    ui_.Expect("CheckArray: Empty file array record at index12");
    ui_.Expect("CheckArray: Empty record count : 2");
    int empty = 0;
    CheckArray(empty);
    EXPECT_EQ(empty, 2);

    ClearAll();
    Load({Numbered(1), Numbered(2)});
    int untouched = 0;
    CheckArray(untouched);
    EXPECT_EQ(untouched, 0);
}

// Clearing has to release the records and blocks as well as the rows, since a leftover LastIndex
// or total text would carry over into the next load.
TEST_F(FileListTest, ClearingLeavesPagingAndEmptiesEverything) {
    LoadNumbered(700);
    ClearAll();
    EXPECT_EQ(FileList1().Count(), 0);
    EXPECT_EQ(Array().LastIndex, -1);
    EXPECT_EQ(Array().Allocated, 0);
    EXPECT_EQ(Array().BlockCount, 0);
    EXPECT_EQ(Array().totalText, "");
    EXPECT_FALSE(PagingPicture().visible);
    EXPECT_FALSE(PagingPicture().enabled);
}

}  // namespace
}  // namespace filelist_test
