// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/paging.h"

#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "tests/filelist/fixture.h"

namespace filelist_test {
namespace {

using namespace filelist;
using ui::CRLF;

// The form a line has after ReloadAfterDelete: trailing blanks shrink to a single one. For an
// all-blank line find_last_not_of gives npos, which wraps to 0 when 1 is added, so the result is
// one blank.
std::string Reloaded(const std::string& line) {
    return line.substr(0, line.find_last_not_of(' ') + 1) + " ";
}

TEST_F(FileListTest, BlocksCoverTheRecordsBeyondTheFixedRows) {
    LoadNumbered(720);
    // The first 450 records stay in fixed rows. The other 270 make five blocks of 50 with 20 left
    // over, and the last block takes those, hence its count of 70.
    ASSERT_EQ(Array().BlockCount, 5);
    EXPECT_EQ(Array().remainder, 20);
    // Blocks are numbered from 1, so the entry at index 0 is a filler that is not compared.
    int starts[] = {0, 450, 500, 550, 600, 650};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(Array().blocks[k].Start, starts[k]);
    EXPECT_EQ(Array().blocks[4].Count, 50);
    EXPECT_EQ(Array().blocks[5].Count, 70);
    EXPECT_EQ(Array().Section1Block, 1);
    EXPECT_EQ(Array().Section3Block, 3);
}

TEST_F(FileListTest, ShiftingKeepsTheSameEntriesInView) {
    LoadNumbered(720);
    ListBox& list = FileList1();
    list.SetTopRow(540);
    EXPECT_EQ(Array().Section1Block, 1);  // section 2: nothing moves

    // Row 550 is the first row of section 3, so the sections move on from blocks 1-3 to 2-4.
    // Record 550 was at row 550 and is now at row 500; the top row follows it, so the view does
    // not jump.
    list.SetTopRow(550);
    EXPECT_EQ(Array().Section1Block, 2);
    EXPECT_EQ(Array().Section3Block, 4);
    EXPECT_EQ(list.TopRow(), 500);
    EXPECT_EQ(Shown(500), Numbered(550));
    EXPECT_EQ(Shown(599), Numbered(649));
    EXPECT_EQ(list.Count(), 602);

    list.SetTopRow(550);
    EXPECT_EQ(Array().Section3Block, 5);
    // 450 fixed rows, 50 + 50 + 70 section rows, then the separator and total lines: 622.
    EXPECT_EQ(list.Count(), 622);  // the last block's 20 extra rows
    EXPECT_EQ(Shown(500), Numbered(600));
    EXPECT_EQ(Shown(619), Numbered(719));
    EXPECT_EQ(Shown(620), SeparatorLine());

    list.SetTopRow(560);  // the last block is in view: no further shift
    EXPECT_EQ(Array().Section3Block, 5);

    // With blocks 3-5 loaded, row 499 holds record 599. Going back to blocks 2-4 puts block 3 in
    // section 2, so that record moves to row 549.
    list.SetTopRow(499);  // into section 1, upwards: one block back
    EXPECT_EQ(Array().Section1Block, 2);
    EXPECT_EQ(list.TopRow(), 549);
    EXPECT_EQ(Shown(549), Numbered(599));
    EXPECT_EQ(list.Count(), 602);

    Array().scrollBusy = true;  // a change during handling is ignored
    list.SetTopRow(449);
    EXPECT_EQ(Array().Section1Block, 2);
    Array().scrollBusy = false;

    GotoTop();
    EXPECT_EQ(Array().Section1Block, 1);
    for (int r = 0; r < 600; ++r) ASSERT_EQ(Shown(r), Numbered(r)) << r;
}

TEST_F(FileListTest, SelectionsSurviveShiftingOutAndBack) {
    LoadNumbered(720);
    ListBox& list = FileList1();
    list.SetSelected(460, true);  // record 460, block 1
    list.SetTopRow(550);
    list.SetTopRow(550);
    // Block 1 has left the list, so the selection of record 460 now exists only in its record,
    // where -1 means selected.
    ASSERT_EQ(Array().Section1Block, 3);
    EXPECT_EQ(Array().records[460].Selected, -1);
    // Section 3 starts at row 550 and holds block 5, which starts at record 650, so row 615 is 650
    // + 65 = 715.
    list.SetSelected(615, true);  // record 715, in the last block's extra rows
    GotoTop();
    ASSERT_EQ(Array().Section1Block, 1);
    EXPECT_TRUE(list.Selected(460));
    EXPECT_EQ(Array().records[715].Selected, -1);
    int n = 0;
    // One selected entry is in view and the other is held only in its record; the count has to
    // include both.
    SyncSelections();
    CountSelected(n);
    EXPECT_EQ(n, 2);
}

TEST_F(FileListTest, MovingToTheBottomShowsTheLastBlocks) {
    LoadNumbered(720);
    ListBox& list = FileList1();
    GotoPageDown();
    EXPECT_EQ(list.TopRow(), 10);
    GotoPageUp();
    EXPECT_EQ(list.TopRow(), 0);
    GotoBottom();
    EXPECT_EQ(Array().Section1Block, 3);
    EXPECT_EQ(list.Count(), 622);
    // Of 622 rows, 611 to 621 are in view: eleven lines, one more than a page step of 10, so
    // paging keeps one line of overlap.
    EXPECT_EQ(list.TopRow(), 611);
    EXPECT_EQ(Shown(619), Numbered(719));

    // Top row 611 is 61 rows into section 3, giving record 650 + 61 = 711, shown counting from 1
    // as 712. The percentage fits the zero-based index: 711 of 720 is 98.75.
    ui_.Expect("Index at top of File List:    " + ui::Str(712) + CRLF + CRLF +
               "Percent through File List:  98.8");
    PagingPictureClick();
}

TEST_F(FileListTest, AddingToAPagedListShowsTheFirstBlocksAgain) {
    LoadNumbered(720);
    GotoBottom();
    ASSERT_EQ(Array().Section1Block, 3);
    // An appending search: the old bottom lines go, new records, new bottom lines.
    FileList1().Truncate(FileList1().Count() - 2);
    for (int i = 720; i < 800; ++i) ASSERT_EQ(AppendLine(Numbered(i)), 0);
    AppendTotalLines(int64_t{0});
    // The blocks are rebuilt only after the new total lines are in place, because BuildBlocks
    // looks for the total line. 800 records leave 350 beyond the fixed rows: seven blocks and no
    // remainder.
    BuildBlocks();
    EXPECT_EQ(Array().BlockCount, 7);
    EXPECT_EQ(Array().Section1Block, 1);
    ASSERT_EQ(FileList1().Count(), 602);
    for (int r = 0; r < 600; ++r) ASSERT_EQ(Shown(r), Numbered(r)) << r;
    GotoBottom();
    EXPECT_EQ(Shown(FileList1().Count() - 3), Numbered(799));
}

// Each case damages the layout, then performs an action that must detect it. ProgramEnded stands
// for the program's exit, so the test can go on to the next case.
TEST_F(FileListTest, BrokenPagingLayoutEndsTheProgram) {
    struct Case {
        const char* name;
        std::function<void()> corrupt, act;
        std::string message;
    } cases[] = {
        {"no total line on a shift", [] { FileList1().RemoveItem(FileList1().Count() - 2); },
         [] { FileList1().SetTopRow(550); },
         "Unable to find total line as updating Section 3." + CRLF + CRLF + "Exiting Quarnex."},
        {"a row missing",
         [] {
             // Shifting first leaves block 2 in section 1, so GotoTop has blocks to bring back.
             // Removing fixed row 20 then leaves 599 rows where 600 are expected.
             FileList1().SetTopRow(550);
             FileList1().RemoveItem(20);
         },
         [] { GotoTop(); },
         "ResetBlocks: Size of File List (599 ) does not match Block size (600 )" + CRLF + CRLF +
             "Exiting Quarnex."},
        {"invalid section block", [] { Array().Section1Block = 9; }, [] { ResetBlocks(2); },
         "Section 1 has invalid block : 9" + CRLF + CRLF + "Exiting Quarnex."},
    };
    for (const Case& c : cases) {
        ClearAll();
        // The previous case was cut short by an exception, so the scroll state is reset by hand
        // before loading again.
        Array().scrollBusy = false;
        Array().currentTop = 0;
        LoadNumbered(720);
        c.corrupt();
        ui_.Expect(c.message);
        EXPECT_THROW(c.act(), ProgramEnded) << c.name;
    }

    ClearAll();
    for (int i = 0; i < 620; ++i) AppendLine(Numbered(i));  // folding needs the total line
    ui_.Expect("Unable to find total line.");
    EXPECT_THROW(BuildBlocks(), ProgramEnded);
}

TEST_F(FileListTest, ReloadAfterDeleteKeepsTheUnmarkedEntriesInOrder) {
    LoadNumbered(720);
    ReloadAfterDelete();  // nothing marked
    EXPECT_EQ(Entries().size(), 720u);

    // Marks the first and last records, one in the fixed rows and one in block 1. 716 remain,
    // still enough for paging.
    for (int i : {0, 5, 470, 719}) Array().records[i].Line = "%deleted:" + Array().records[i].Line;
    FileList1().SetSelected(3, true);
    ReloadAfterDelete();
    ASSERT_TRUE(Paging());
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 716u);
    size_t k = 0;
    for (int i = 0; i < 720; ++i) {
        if (i == 0 || i == 5 || i == 470 || i == 719) continue;
        // k advances only for kept records, so this checks both their order and that none is
        // missing.
        ASSERT_EQ(entries[k++], Reloaded(Numbered(i))) << i;
    }
    EXPECT_EQ(Shown(FileList1().Count() - 1), TotalLine("0"));
    EXPECT_FALSE(FileList1().Selected(3));

    // Down to fewer than 650: the list takes everything again.
    for (int i = 0; i < 100; ++i) Array().records[i].Line = "%deleted:" + Array().records[i].Line;
    // 716 less 100 is 616, below the paging limit of 650.
    ReloadAfterDelete();
    EXPECT_FALSE(Paging());
    EXPECT_EQ(EntryCount(), 616);

    ClearAll();
    LoadNumbered(700);
    for (int i = 0; i < 700; ++i) Array().records[i].Line = "%deleted:" + Array().records[i].Line;
    ReloadAfterDelete();  // everything deleted: no message
    // Not even the separator and total lines remain when no entry is left.
    EXPECT_EQ(FileList1().Count(), 0);
    EXPECT_FALSE(Paging());
    EXPECT_EQ(ui_.hourglassDepth, 0);
}

// Only the record prefix "%deleted:" marks a deletion: files whose names
// begin like the marker stay.
TEST_F(FileListTest, ReloadKeepsFilesNamedLikeTheMarker) {
    std::vector<std::string> lines;
    for (int i = 0; i < 700; ++i) lines.push_back(Numbered(i));
    lines[3] = Entry("%deleted.tmp");
    lines[4] = Entry("%DELETE.TMP");
    Load(lines);
    ASSERT_TRUE(Paging());
    Array().records[0].Line = "%deleted:" + Array().records[0].Line;
    ReloadAfterDelete();
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 699u);
    EXPECT_EQ(entries[2], Reloaded(lines[3]));
    EXPECT_EQ(entries[3], Reloaded(lines[4]));
}

TEST_F(FileListTest, ReloadKeepsLongLinesWhole) {
    // Each pass adds nine characters, so the path ends at 2 + 31 * 9 = 281 and every line exceeds
    // 300.
    std::string dir = "C:";
    while (dir.size() < 280) dir += "\\LONGNAME";
    std::vector<std::string> lines;
    // 660 lines less one deletion is 659, so the list is still paged after the reload.
    for (int i = 0; i < 660; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "L%05d.TXT", i);
        lines.push_back(Entry(name, "01-02-1995  10:00:00", i, "A     ", dir));
    }
    ASSERT_GT(lines[0].size(), 300u);
    Load(lines);
    ASSERT_TRUE(Paging());
    Array().records[1].Line = "%deleted:" + Array().records[1].Line;
    ReloadAfterDelete();
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 659u);
    EXPECT_EQ(entries[0], Reloaded(lines[0]));
    EXPECT_EQ(entries[658], Reloaded(lines[659]));
}

TEST_F(FileListTest, ReloadFailures) {
    LoadNumbered(700);
    Array().records[2].Line = "%deleted:" + Array().records[2].Line;
    // A status of 0 means the query failed. Drive 3 is the one the message calls C.
    SetFreeBytesFunction([](int drive, int64_t&) { return drive == 3 ? 0 : 1; });
    ui_.Expect("Unable to determine free disk space on drive C (status:0 )" + CRLF + CRLF +
               "Free bytes needed: 116705" + CRLF + CRLF +
               "The files were deleted, but the File List will be cleared.");
    ReloadAfterDelete();
    EXPECT_EQ(FileList1().Count(), 0);

    ClearAll();
    LoadNumbered(700);
    Array().records[2].Line = "%deleted:" + Array().records[2].Line;
    // Here the query succeeds but reports less than is needed. As in the first part, the list is
    // cleared and the program goes on.
    SetFreeBytesFunction([](int, int64_t& free) {
        free = 1000;
        return 1;
    });
    ui_.Expect("Too little free disk space on drive C:" + CRLF +
               "to reload file descriptions ( 1000 bytes )" + CRLF + CRLF +
               "Free bytes needed: 116705" + CRLF + CRLF +
               "The files were deleted, but the File List will be cleared.");
    ReloadAfterDelete();
    EXPECT_EQ(FileList1().Count(), 0);

    ClearAll();
    // Drops the canned answer of 1000 bytes; otherwise the space check would stop the reload
    // before it opens its file.
    SetFreeBytesFunction(nullptr);
    LoadNumbered(700);
    Array().records[2].Line = "%deleted:" + Array().records[2].Line;
    SetTempDataFileName("C:\\NOWHERE\\quarn001.tmp");
    // The reload file takes the data file's name with the extension srt. Only the start of the
    // message is compared, as the system's error text follows it.
    ui_.ExpectContaining("Unable to open array reload file:" + CRLF + "C:\\NOWHERE\\quarn001.srt" +
                         CRLF + CRLF + "Error is :");
    EXPECT_THROW(ReloadAfterDelete(), ProgramEnded);
}

TEST_F(FileListTest, TemporaryFileNamesAndLocationText) {
    // Both names derive from the temporary data file, quarn001.tmp, with just the extension
    // replaced.
    EXPECT_EQ(SortFileName(), "C:\\quarn001.srt");
    EXPECT_EQ(IndexFileName(), "C:\\quarn001.ind");
    ui_.Expect("The temporary data file is" + CRLF + CRLF + "C:\\quarn001.tmp" + CRLF + CRLF +
               "It is deleted when not in use." + CRLF + "Its location is determined by the value" +
               CRLF + "of the TEMP environment variable." + CRLF + CRLF +
               "If disk space for the temporary file" + CRLF +
               "is low ( 900000 ) you will be notified.");
    ShowTempFileLocation();
}

}  // namespace
}  // namespace filelist_test
