// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/listops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/waitform.h"
#include "tests/filelist/fixture.h"

namespace filelist_test {
namespace {

using namespace filelist;
using ui::CRLF;

// Copying, sizing and printing a selection all give this same text, so the tests share it.
const std::string kNoneSelected = "There are no files selected." + CRLF + CRLF +
                                  "Click on one or more files in the top left list box.";

// Adds to the file-list fixture a clean run state, an empty drag and a log that can be read back,
// with helpers to select entries whether or not they are in view.
class ListOpsTest : public FileListTest {
  protected:
    // The base set-up runs first because it makes the C: drive that the log is later written to.
    void SetUp() override {
        FileListTest::SetUp();
        ui::Run() = ui::RunState{};
        ui::Form().AllFilesMenu.checked = false;
        ClearDrag();
        qlog::ResetForTests();
    }
    // The log is reset before the base class deletes the directory holding its file, and the clock
    // is released so a fixed time does not reach the next test.
    void TearDown() override {
        qlog::ResetForTests();
        qlog::SetNowForTests(std::nullopt);
        ui::Run() = ui::RunState{};
        FileListTest::TearDown();
    }

    void OpenLog() { ASSERT_EQ(qlog::Open("C:\\LIST.LOG", false), 0); }
    // Closing comes first so that everything logged is in the file before it is read. Binary mode
    // keeps the CRLF line ends for the comparison. After this call the log must be opened again
    // before more can be logged.
    std::string LogText() {
        qlog::Close();
        std::ifstream in(root_ + "/list.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Selects entry i wherever it lives: its record and, when shown, its row.
    static void SelectEntry(int i) {
        // Without paging the row is the entry, and there is no record to mark.
        if (!Paging()) {
            FileList1().SetSelected(i, true);
            return;
        }
        FileArrayState& a = Array();
        // -1 is the stored form of selected, and SelectionsDirty tells the paging that the records
        // hold a selection. The matching row is set as well, so that list and record agree when
        // rows are copied to records.
        a.records[i].Selected = -1;
        a.SelectionsDirty = 1;
        // The first 450 rows show the same records wherever the window stands.
        if (i < 450) FileList1().SetSelected(i, true);
        const int shown[] = {a.Section1Block, a.Section2Block, a.Section3Block};
        // Section s begins at row 450 + 50 * s and shows the block named in shown[s]. With block 5
        // (records 650 to 719) in the third section, entry 719 lands on row 450 + 100 + 69 = 619.
        // An entry in none of the three blocks gets its record marked and no row.
        for (int s = 0; s < 3; ++s) {
            const Block& b = a.blocks[shown[s]];
            if (i >= b.Start && i < b.Start + b.Count)
                FileList1().SetSelected(450 + 50 * s + i - b.Start, true);
        }
    }
    // Goes over every row, so a selected separator or total row would appear in the result.
    static std::vector<int> SelectedRows() {
        std::vector<int> out;
        for (int i = 0; i < FileList1().Count(); ++i)
            if (FileList1().Selected(i)) out.push_back(i);
        return out;
    }
    // The question mark stands where the size belongs. The name may have at most 12 characters,
    // because 12 - name.size() is unsigned and would wrap to a huge count.
    static std::string Unknown(const std::string& name) {
        return name + std::string(12 - name.size(), ' ') +
               "\t01-02-1995  10:00:00\t?\tA     \tC:\\DATA\\" + name +
               std::string(12 - name.size(), ' ');
    }
};

// ---- selection -------------------------------------------------------------

TEST_F(ListOpsTest, AllSelectsEveryEntryButNotTheBottomRowsAndNoneClearsThem) {
    // One entry has no bottom rows to leave out, three have them, and 720 adds paging.
    struct Case {
        int entries;
    } cases[] = {{1}, {3}, {720}};
    for (const Case& c : cases) {
        ClearAll();
        LoadNumbered(c.entries);
        // Scrolling moves the window off block 1, so the later checks show that AllFiles brings
        // both the window and the top row back.
        if (Paging()) FileList1().SetTopRow(560);  // the window shows later blocks
        AllFiles();
        ListBox& list = FileList1();
        int rows = c.entries == 1 ? 1 : list.Count() - 2;
        EXPECT_EQ(list.SelCount(), rows) << c.entries;
        if (c.entries > 1) {
            EXPECT_FALSE(list.Selected(list.Count() - 1)) << c.entries;
            EXPECT_FALSE(list.Selected(list.Count() - 2)) << c.entries;
        }
        EXPECT_EQ(list.TopRow(), 0) << c.entries;
        EXPECT_EQ(list.CurrentRow(), -1) << c.entries;
        if (Paging()) {
            EXPECT_EQ(Array().Section1Block, 1);
            // The list can mark 600 entries at most here; the count over the records shows that
            // the other 120 were selected too.
            int n = 0;
            CountSelected(n);
            EXPECT_EQ(n, c.entries);
        }
        // NoFiles has to clear the records along with the rows, or entries out of view would stay
        // selected without being seen.
        NoFiles();
        EXPECT_EQ(list.SelCount(), 0) << c.entries;
        if (Paging()) {
            int n = 0;
            CountSelected(n);
            EXPECT_EQ(n, 0);
            EXPECT_EQ(Array().SelectionsDirty, 0);
        }
    }
}

// Row 1 is selected beforehand so that both buttons would leave a trace: AllFiles would add rows
// and NoFiles would clear this one.
TEST_F(ListOpsTest, SelectionButtonsDoNothingWhileAnActionRuns) {
    LoadNumbered(3);
    FileList1().SetSelected(1, true);
    ui::Run().actionRunning = true;
    AllFiles();
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    NoFiles();
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
}

// Passing false selects all 720 records but leaves the top row at 100, whereas AllFiles goes back
// to row 0.
TEST_F(ListOpsTest, SelectionAfterASearchKeepsTheListWhereItIs) {
    LoadNumbered(720);
    FileList1().SetTopRow(100);
    SelectAllFiles(false);
    EXPECT_EQ(FileList1().TopRow(), 100);
    int n = 0;
    CountSelected(n);
    EXPECT_EQ(n, 720);
}

// ---- clipboard and size ----------------------------------------------------

TEST_F(ListOpsTest, CopiesSelectedEntriesOrPathsUpperCasedAndSkipsTheBottomRows) {
    // The entries mix cases so that the upper-casing shows in the copy; the list text itself is
    // stored as given.
    Load({Entry("a.txt"), Entry("b.txt", "01-03-1995  11:00:00", 5, "A R   ", "c:\\docs"),
          Entry("c.txt")});
    ListBox& list = FileList1();
    list.SetSelected(1, true);
    list.SetSelected(2, true);
    list.SetSelected(list.Count() - 1, true);  // the total row
    list.SetSelected(list.Count() - 2, true);  // the separator
    CopyToClip(ClipPaths);
    // Paths keep the blanks that pad the name to 12 places, and every line ends in CRLF, the last
    // one included. Selected bottom rows add nothing.
    EXPECT_EQ(ui_.clipboard, "C:\\DOCS\\B.TXT       " + CRLF + "C:\\DATA\\C.TXT       " + CRLF);
    CopyToClip(ClipEntries);
    EXPECT_EQ(ui_.clipboard,
              "B.TXT       \t01-03-1995  11:00:00\t5\tA R   \tC:\\DOCS\\B.TXT       " + CRLF +
                  "C.TXT       \t01-02-1995  10:00:00\t100\tA     \tC:\\DATA\\C.TXT       " + CRLF);
}

TEST_F(ListOpsTest, HostPathsAreTheRealNamesOfTheSelectedFiles) {
    ASSERT_EQ(mkdir((root_ + "/Project Files").c_str(), 0755), 0);
    for (const char* n : {"/Project Files/My Report 2026.txt", "/Project Files/plain.txt"})
        close(open((root_ + n).c_str(), O_WRONLY | O_CREAT, 0644));
    dos::ReloadDrives();
    std::string dir, report;
    ASSERT_TRUE(dos::ToDos(root_ + "/Project Files", dir));
    ASSERT_TRUE(dos::ToDos(root_ + "/Project Files/My Report 2026.txt", report));
    // Entry takes directory and name apart, so the name is cut off after the last backslash.
    const std::string reportName = report.substr(report.rfind('\\') + 1);
    Load({Entry(reportName, "01-03-1995  11:00:00", 5, "A     ", dir),
          Entry("plain.txt", "01-03-1995  11:00:00", 5, "A     ", dir),
          Entry("gone.txt", "01-03-1995  11:00:00", 5, "A     ", dir)});
    ListBox& list = FileList1();
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
    CopyHostPathsClip();
    // One a line, no list line changed; a file that is gone and the bottom rows give nothing.
    EXPECT_EQ(ui_.clipboard, root_ + "/Project Files/My Report 2026.txt\n" + root_ +
                                 "/Project Files/plain.txt\n");
    EXPECT_EQ(HostPathOfLine(list.Text(0)), root_ + "/Project Files/My Report 2026.txt");
    EXPECT_EQ(HostPathOfLine(list.Text(list.Count() - 1)), "");
    // The note under a DOS path: only where the lower-case DOS path is not the real one.
    EXPECT_EQ(HostPathNote(report), root_ + "/Project Files/My Report 2026.txt");
    ASSERT_EQ(mkdir((root_ + "/data").c_str(), 0755), 0);
    // The host file is plain lower-case, so README. with its trailing dot leads to the same name
    // and no note is needed. A path without a file gives no note either.
    close(open((root_ + "/data/readme").c_str(), O_WRONLY | O_CREAT, 0644));
    EXPECT_EQ(HostPathNote("C:\\DATA\\README."), "");
    EXPECT_EQ(HostPathNote("C:\\DATA\\NONE.TXT"), "");
}

// A selected total row counts as no selection. The message is expected twice, once for the copy
// and once for the size.
TEST_F(ListOpsTest, CopyWithNothingSelectedSaysSoAndLeavesTheClipboard) {
    Load({Entry("a.txt"), Entry("b.txt")});
    ui_.clipboard = "kept";
    FileList1().SetSelected(FileList1().Count() - 1, true);  // only the total row
    ui_.Expect(kNoneSelected).Expect(kNoneSelected);
    CopyToClip(ClipPaths);
    SizeMenu();
    EXPECT_EQ(ui_.clipboard, "kept");
}

TEST_F(ListOpsTest, PagingCopiesTheRecordsSelectedOutOfViewInRecordOrder) {
    LoadNumbered(720);
    SelectEntry(3);
    SelectEntry(700);                    // in a block the list does not show
    FileList1().SetSelected(460, true);  // shown in section 1: record 460
    // Entry 460 was selected on its row alone, so the row selection must reach the records before
    // the copy. The lines follow record order, not the order of selecting.
    CopyToClip(ClipPaths);
    EXPECT_EQ(ui_.clipboard, "C:\\DATA\\F00003.TXT  " + CRLF + "C:\\DATA\\F00460.TXT  " + CRLF +
                                 "C:\\DATA\\F00700.TXT  " + CRLF);
}

TEST_F(ListOpsTest, CopyStopsOnceTheTextPassesSixtyThousandCharacters) {
    // Each path is 36 characters of directory, 12 of name and 2 of line end, 50 together. All 2000
    // would make 100000, so the limit is reached partway through the records.
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.TXT", i);
        lines.push_back(Entry(name, "01-02-1995  10:00:00", i, "A     ",
                              "C:\\PROJECTS\\ARCHIVE\\REPORTS\\MONTHLY"));
    }
    Load(lines);
    ASSERT_TRUE(Paging());
    SelectAllFiles(false);
    ui_.ExpectContaining("Reached maximum size to copy to the Clipboard." + CRLF + CRLF +
                         "Copying first");
    CopyToClip(ClipPaths);
    const std::string& text = ui_.clipboard;
    ASSERT_GT(text.size(), 60000u);
    ASSERT_EQ(text.substr(text.size() - 2), CRLF);
    size_t count = 0;
    // Counts the copied lines by their line ends. After 1200 lines the text has exactly 60000
    // characters, which is not yet past the limit, so one more goes in: 1201 lines and 60050
    // characters.
    for (size_t p = text.find(CRLF); p != std::string::npos; p = text.find(CRLF, p + 2)) ++count;
    EXPECT_LT(count, 2000u);
    // The last line went in while the text was still within the limit.
    EXPECT_LE(text.rfind(CRLF, text.size() - 3) + 2, 60000u);
    EXPECT_EQ(ui_.Messages().back(), "Reached maximum size to copy to the Clipboard." + CRLF +
                                         CRLF + "Copying first" + std::to_string(count) +
                                         " entries to the Clipboard.");
}

// The two good sizes give 1048576 + 524288 = 1572864 bytes, or 1.5 times 1048576. All four entries
// count as selected; the unknown and the broken one are the two size problems, and only the broken
// one has its own message.
TEST_F(ListOpsTest, SizeOfSelectionCountsProblemsAndIgnoresTheTotalRow) {
    Load({Entry("a.txt", "01-02-1995  10:00:00", 1048576), Unknown("b.txt"),
          Entry("c.txt", "01-02-1995  10:00:00", 524288), "broken entry"});
    ListBox& list = FileList1();
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
    ui_.Expect("Incorrect format for file entry; unable to find size." + CRLF + CRLF +
               "broken entry")
        .Expect("Total file size:   1572864 bytes  ( 1.500 MB )" + CRLF + CRLF +
                    "Files selected:  4" + CRLF + CRLF + "Number of size problems:  2",
                ui::AnswerOk, "Size of Selected Files");
    SizeMenu();
    EXPECT_EQ(ui_.hourglassDepth, 0);

    // With both problem entries deselected the sum is unchanged and the line about size problems
    // is left out.
    list.SetSelected(1, false);
    list.SetSelected(3, false);
    ui_.Expect(
        "Total file size:   1572864 bytes  ( 1.500 MB )" + CRLF + CRLF + "Files selected:  2",
        ui::AnswerOk, "Size of Selected Files");
    SizeMenu();
}

// Entry 719 is out of view, so its size can come only from its record. The sum is 10 + 729 = 739
// bytes, which rounds up to 0.001 MB.
TEST_F(ListOpsTest, SizeWhilePagingWalksTheRecords) {
    LoadNumbered(720);  // sizes 10 + i
    SelectEntry(0);
    SelectEntry(719);
    ui_.Expect("Total file size:   739 bytes  ( 0.001 MB )" + CRLF + CRLF + "Files selected:  2",
               ui::AnswerOk, "Size of Selected Files");
    SizeMenu();
}

// ---- printing ----------------------------------------------------------------

class PrintTest : public ListOpsTest {
  protected:
    // The clock is fixed because the first heading carries the current time, which reads as shown
    // under the fixture's UTC zone. With DriveSelect at 1 the headings use FilesToGet and the
    // selected drives, not the current directory.
    void SetUp() override {
        ListOpsTest::SetUp();
        qlog::SetNowForTests(1700000000);  // 11-14-2023 22:13:20 UTC
        ui::MainForm& f = ui::Form();
        f.LabelSince.text = "   Files changed on drives since 01-02-1995:";
        f.SinceFound.text = "3";
        f.FilesToGet.text = "*.txt;*.doc";
        f.DriveSelect = 1;
        f.SelectedDrives = "cd";
        f.ArchCheck.checked = true;
    }
    static std::string Blanks(int n) { return std::string(n, ' '); }
    // The heading lines for the form set up above.
    static std::vector<std::string> Headings() {
        // The heading drops the label's leading blanks and puts the count right after its colon,
        // and the drive letters are printed in upper case.
        return {Blanks(15) + "Results from QUARNEX, as of 11-14-2023 22:13:20",
                Blanks(15) + std::string(48, '-'),
                Blanks(15) + "Files changed on drives since 01-02-1995:3",
                Blanks(15) + "File Type: *.txt;*.doc",
                Blanks(15) + "Finding files with the Archive attribute flag set",
                Blanks(15) + "Searching drives CD",
                Blanks(28) + "Creation Date" + Blanks(5) + "Size" + Blanks(7) + "Attrib" + " " +
                    "Path"};
    }
};

TEST_F(PrintTest, PrintsHeadingsEntriesAndTheTotalInTheirColumns) {
    // The three sizes differ in width to test the column: size and filling always make 11 places,
    // as in 3 + 8 for 100, 10 + 1 for the unknown one and 6 + 5 for 123456. The path is printed
    // without the file name.
    Load({Entry("a.txt", "01-02-1995  10:00:00", 100, "A     ", "c:\\data"), Unknown("b.txt"),
          Entry("readme", "12-31-1999  23:59:58", 123456, "A R   ", "c:\\docs\\old")});
    ui_.Expect("    Print the list of files ?", ui::AnswerYes, "About to print list");
    PrintList();
    std::vector<std::string> expected = Headings();
    expected.push_back(Blanks(7) + "A.TXT       " + Blanks(5) + "01-02-1995  10:00:00" + Blanks(2) +
                       "100" + Blanks(8) + "A     " + " " + "C:\\DATA");
    expected.push_back(Blanks(7) + "B.TXT       " + Blanks(5) + "01-02-1995  10:00:00" + Blanks(2) +
                       "(unknown) " + Blanks(1) + "A     " + " " + "C:\\DATA");
    expected.push_back(Blanks(7) + "README      " + Blanks(5) + "12-31-1999  23:59:58" + Blanks(2) +
                       "123456" + Blanks(5) + "A R   " + " " + "C:\\DOCS\\OLD");
    expected.push_back(Blanks(46) + "------");
    // 100 + 123456 = 123556; the unknown size adds nothing. The rule above is as long as the total
    // has digits.
    expected.push_back(Blanks(7) + "Total size" + Blanks(29) + "123556");
    EXPECT_EQ(ui_.printed, expected);
    EXPECT_EQ(ui_.hourglassDepth, 0);
    EXPECT_FALSE(ui::WaitForm().Visible());
}

// With DriveSelect at 0 the file type line joins the current directory and the pattern, and the
// line naming the drives falls away. That leaves six headings, so the nine lines are those, one
// entry, the rule and the total.
TEST_F(PrintTest, PrintsOnlyTheSelectionAndAsksFirst) {
    ui::Form().LabelSince.text = "Files changed in this directory since 01-02-1995:";
    ui::Form().DriveSelect = 0;
    ui::Form().currentDirectory = "C:\\DATA";
    ui::Form().filePattern = "*.txt";
    ui::Form().ArchCheck.checked = false;
    LoadNumbered(720);
    // Entry 710 is outside the blocks in view, so it can be printed only from its record; its size
    // is 10 + 710 = 720.
    SelectEntry(710);

    ui_.Expect("Print the list of selected files ?", ui::AnswerNo, "About to print list");
    PrintSelMenu();
    EXPECT_TRUE(ui_.printed.empty());

    ui_.Expect("Print the list of selected files ?", ui::AnswerYes, "About to print list");
    PrintSelMenu();
    ASSERT_EQ(ui_.printed.size(), 9u);
    EXPECT_EQ(ui_.printed[3], Blanks(15) + "File Type: C:\\DATA\\*.txt");
    EXPECT_EQ(ui_.printed[4], Blanks(15) + "Ignoring Archive attribute flag");
    EXPECT_EQ(ui_.printed[6].substr(7, 12), "F00710.TXT  ");
    EXPECT_EQ(ui_.printed[8], Blanks(7) + "Total size" + Blanks(29) + "720");
}

// The message is expected once, for the first call. In exit mode the second call must return
// without showing anything, as nobody is there to answer.
TEST_F(PrintTest, NothingSelectedIsReportedExceptInTheUnattendedMode) {
    Load({Entry("a.txt"), Entry("b.txt")});
    ui_.Expect(kNoneSelected);
    PrintSelMenu();
    ui::Run().exitMode = true;
    PrintSelMenu();
    EXPECT_TRUE(ui_.printed.empty());
}

TEST_F(PrintTest, EntriesWithoutAttributesOrPathAreReportedAndSkipped) {
    // Texts that found their way into the list by hand: no tabs after the
    // time, and no drive in the path.
    FileList1().AddItem("ODD.TXT     \t01-02-1995  10:00:00");
    FileList1().AddItem("ODD2.TXT    \t01-02-1995  10:00:00\t5\tA     \tDATA\\ODD2.TXT");
    FileList1().AddItem("no time here");
    // The first entry ends before its attribute column, the second has a path without a drive, and
    // the third has neither time nor path and is reported for its path.
    ui_.Expect("No attribute found in the entry for" + CRLF + "ODD.TXT     \t01-02-1995  10:00:00")
        .Expect("No path found in the entry for" + CRLF +
                "ODD2.TXT    \t01-02-1995  10:00:00\t5\tA     \tDATA\\ODD2.TXT")
        .Expect("No path found in the entry for" + CRLF + "no time here");
    // Nothing is selected here, and false takes the rows all the same. The total is 0 because a
    // skipped entry's size, the 5 of ODD2.TXT, is not added.
    std::vector<std::string> lines = PrintedLines(false);
    EXPECT_EQ(lines.back(), Blanks(7) + "Total size" + Blanks(29) + "0");
}

// ---- removing ----------------------------------------------------------------

TEST_F(ListOpsTest, RemovesTheSelectedRowsAndRecountsTheTotal) {
    // The sizes are powers of two, so the total tells exactly which entries are left: 2 + 8 = 10
    // means b and d.
    Load({Entry("a.txt", "01-02-1995  10:00:00", 1), Entry("b.txt", "01-02-1995  10:00:00", 2),
          Entry("c.txt", "01-02-1995  10:00:00", 4), Entry("d.txt", "01-02-1995  10:00:00", 8)});
    OpenLog();
    ListBox& list = FileList1();
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    list.SetSelected(list.Count() - 1, true);  // the total row stays
    RemSelMenu();
    EXPECT_EQ(Entries(), (std::vector<std::string>{Entry("b.txt", "01-02-1995  10:00:00", 2),
                                                   Entry("d.txt", "01-02-1995  10:00:00", 8)}));
    // Two entries and the two bottom rows. The selected total row is not removed as an entry and
    // not counted in the log line.
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Text(3), TotalLine("10"));
    EXPECT_EQ(list.SelCount(), 0);
    EXPECT_EQ(ui::Form().SinceFound.text, "2");
    EXPECT_EQ(LogText(), "Removed 2 files from File List" + CRLF);
}

// With WarnClear checked, each removal asks first and an empty list or selection is reported.
// Unchecked, the same calls act at once or return without a message, so nothing is expected for
// that case.
TEST_F(ListOpsTest, WarnClearAsksAndReportsWhatCannotBeRemoved) {
    struct Case {
        bool warn;
        int answer;
        bool removed;
    } cases[] = {{true, ui::AnswerNo, false}, {true, ui::AnswerYes, true}, {false, 0, true}};
    for (const Case& c : cases) {
        ClearAll();
        ui::Form().WarnClear.checked = c.warn;
        if (c.warn) ui_.Expect("There are no files in the File List to remove");
        RemSelMenu();
        if (c.warn) ui_.Expect("There are no files in the File List to remove");
        ClearListMenu();

        Load({Entry("a.txt"), Entry("b.txt"), Entry("c.txt")});
        if (c.warn)
            ui_.Expect("There are no files selected to remove." + CRLF + CRLF +
                       "Click on one or more files in the top left list box.");
        RemSelMenu();
        FileList1().SetSelected(1, true);
        if (c.warn)
            ui_.Expect("Remove selected files from the File List ?", c.answer,
                       "About to shorten the File List");
        RemSelMenu();
        EXPECT_EQ(EntryCount(), c.removed ? 2 : 3) << c.warn << c.answer;
        if (c.warn)
            ui_.Expect("Remove all files from the File List ?", c.answer,
                       "About to clear the File List");
        ClearListMenu();
        // After a refusal all three entries and the two bottom rows are still there, which makes
        // five rows.
        EXPECT_EQ(FileList1().Count(), c.removed ? 0 : 5) << c.warn << c.answer;
    }
}

// Removing every 100th of 720 takes 8 and leaves 712, which still pages. Removing every 10th of
// 700 takes 70 and leaves 630, below the 650 that paging needs, so the entries fold back into the
// list.
TEST_F(ListOpsTest, RemovingWhilePagingKeepsTheOthersInOrderAndRebuildsThePaging) {
    struct Case {
        int entries;
        int removeEvery;  // every n-th entry
        bool pagingAfter;
    } cases[] = {{720, 100, true}, {700, 10, false}};
    for (const Case& c : cases) {
        ClearAll();
        LoadNumbered(c.entries);
        // With later blocks in view, row numbers past 450 no longer equal record numbers, so a
        // removal that mixed them up would drop the wrong entries.
        FileList1().SetTopRow(560);  // later blocks in view
        std::vector<std::string> kept;
        for (int i = 0; i < c.entries; ++i) {
            if (i % c.removeEvery == 0)
                SelectEntry(i);
            else
                kept.push_back(Numbered(i));
        }
        OpenLog();
        RemSelMenu();
        EXPECT_EQ(Entries(), kept) << c.entries;
        EXPECT_EQ(Paging(), c.pagingAfter) << c.entries;
        EXPECT_EQ(FileList1().SelCount(), 0);
        EXPECT_EQ(Shown(FileList1().Count() - 2), SeparatorLine());
        // The expected total is added up from the kept lines themselves, so it checks the recount
        // independently.
        int64_t total = 0;
        for (const std::string& l : kept) {
            int64_t s = 0;
            ReadSize(l, s);
            total += s;
        }
        EXPECT_EQ(Shown(FileList1().Count() - 1), TotalLine(SizeText(total))) << c.entries;
        EXPECT_EQ(ui::Form().SinceFound.text, std::to_string(kept.size()));
        const long long removed = c.entries - static_cast<long long>(kept.size());
        EXPECT_EQ(LogText(), "Removed " + std::to_string(removed) + " files from File List" + CRLF);
        qlog::ResetForTests();
        // The removal works through a file named after the temporary data file with the ending
        // .srt, and it must be gone afterwards.
        EXPECT_FALSE(std::filesystem::exists(root_ + "/quarn001.srt"));
    }
}

// AllFiles also selects the 50 records that have no row, so the removal leaves no entry at all and
// has to end paging and drop the array.
TEST_F(ListOpsTest, RemovingEveryEntryWhilePagingEmptiesListAndArray) {
    LoadNumbered(650);
    OpenLog();
    AllFiles();
    RemSelMenu();
    EXPECT_EQ(FileList1().Count(), 0);
    EXPECT_EQ(Array().LastIndex, -1);
    EXPECT_FALSE(Paging());
    EXPECT_FALSE(PagingPicture().visible);
    EXPECT_EQ(LogText(), "Removed 650 files from File List" + CRLF);
}

TEST_F(ListOpsTest, ARemoveFileThatCannotBeWrittenEndsTheProgram) {
    LoadNumbered(650);
    SelectEntry(5);
    // C:\GONE does not exist, so the .srt file beside this name cannot be opened. The stop is
    // thrown out of RemSelMenu while repainting is suspended, and the test must resume it or
    // TearDown would report it.
    SetTempDataFileName("C:\\GONE\\quarn001.tmp");
    ui_.ExpectContaining("Unable to open array remove file:" + CRLF + "C:\\GONE\\quarn001.srt" +
                         CRLF + CRLF + "Error is :");
    EXPECT_THROW(RemSelMenu(), ProgramEnded);
    FileList1().ResumeRepaint();  // the program would have ended here
}

// ---- clearing ----------------------------------------------------------------

TEST_F(ListOpsTest, ClearEmptiesAPagedListAndLogs) {
    // WarnClear is unchecked by the fixture, so the list is cleared without a question.
    LoadNumbered(720);
    OpenLog();
    ClearListMenu();
    EXPECT_EQ(FileList1().Count(), 0);
    EXPECT_FALSE(Paging());
    EXPECT_EQ(Array().LastIndex, -1);
    EXPECT_EQ(Array().listedFiles, 0);
    EXPECT_FALSE(PagingPicture().visible);
    EXPECT_FALSE(FileList1().RepaintSuspended());
    EXPECT_EQ(LogText(), "Cleared File List" + CRLF);
}

// An entry is selected so that each of the four calls would have something to do. During a search
// they must return without changing the list or showing a message.
TEST_F(ListOpsTest, ListOperationsWaitForARunningSearch) {
    Load({Entry("a.txt"), Entry("b.txt")});
    FileList1().SetSelected(0, true);
    ui::Run().searchInProgress = true;
    RemSelMenu();
    ClearListMenu();
    CopyFilesClip();
    SizeMenu();
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_TRUE(ui_.shown.empty());
}

// ---- adding a dragged file -----------------------------------------------------

class DropTest : public ListOpsTest {
  protected:
    // Sets up what a drag from the file box leaves behind; a test then changes the one part it is
    // about.
    static void DragFile(const std::string& line) {
        Drag().source = "File1";
        Drag().draggedLine = line;
        Drag().dateText = "01-02-1995  10:00:00";
    }
    // Lower-cases the whole line, as opposed to the upper-case entries of a load. The cast to
    // unsigned char is needed because tolower is undefined for negative values other than EOF.
    static std::string Dragged(const std::string& name, int64_t size = 7,
                               const std::string& dir = "c:\\new") {
        std::string line = Entry(name, "01-02-1995  10:00:00", size, "a     ", dir);
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return line;
    }
    // A drop must clear all four fields whether the file was taken or not, or the next drop could
    // act on old data.
    static bool DragEmpty() {
        return Drag().source.empty() && Drag().draggedLine.empty() && Drag().dateText.empty() &&
               Drag().droppedLine.empty();
    }
};

// One entry has no bottom rows, so they first appear with the drop: 5 + 10 = 15. The new line
// keeps the case it was dragged with.
TEST_F(DropTest, ADroppedFileGoesOnTopAndTheTotalIsRecounted) {
    Load({Entry("a.txt", "01-02-1995  10:00:00", 10)});
    DragFile(Dragged("z.txt", 5));
    DropOnFileList1(true);
    EXPECT_EQ(Entries(), (std::vector<std::string>{Dragged("z.txt", 5),
                                                   Entry("a.txt", "01-02-1995  10:00:00", 10)}));
    EXPECT_EQ(Shown(FileList1().Count() - 1), TotalLine("15"));
    EXPECT_EQ(ui::Form().SinceFound.text, "2");
    EXPECT_TRUE(DragEmpty());
}

// Files are matched by the path column, ignoring case, trailing blanks and one trailing dot. The
// dragged line's name column is just x, which shows that it plays no part.
TEST_F(DropTest, AFileAlreadyListedIsRefusedWithItsPath) {
    struct Case {
        std::string listed;   // directory and name of the listed entry
        std::string dragged;  // the dragged line's path column
    } cases[] = {
        {"README", "c:\\data\\readme"},
        {"README", "c:\\data\\readme. "},
        {"REPORT.TXT", "C:\\Data\\Report.TXT"},
    };
    for (const Case& c : cases) {
        // Two entries test the plain list. With 720 the match is the last record, out of view, so
        // the search has to cover the records.
        for (int entries : {2, 720}) {
            ClearAll();
            std::vector<std::string> lines;
            for (int i = 0; i < entries - 1; ++i) lines.push_back(Numbered(i));
            lines.push_back(Entry(c.listed));
            Load(lines);
            DragFile("x           \t01-02-1995  10:00:00\t7\ta     \t" + c.dragged);
            std::string key = c.dragged;
            // The message shows the path as it was dragged, less its trailing blanks; the dot of
            // the second case stays.
            key.erase(key.find_last_not_of(' ') + 1);
            ui_.Expect("This file is already in the File List" + CRLF + CRLF + key);
            DropOnFileList1(true);
            EXPECT_EQ(EntryCount(), entries) << c.dragged;
            EXPECT_TRUE(DragEmpty());
        }
    }
}

// Unlike in the plain list, the file goes to the end of the records, here record 720. The window
// then returns to block 1 and the top row, so the new entry is not in view at first.
TEST_F(DropTest, WhilePagingTheFileIsAppendedAndTheFirstBlocksShown) {
    LoadNumbered(720);  // total 10 + ... + 729
    FileList1().SetTopRow(560);
    ASSERT_GT(Array().Section1Block, 1);
    DragFile(Dragged("new.txt", 1000));
    DropOnFileList1(true);
    ASSERT_EQ(Array().LastIndex, 720);
    EXPECT_EQ(Array().records[720].Line, Dragged("new.txt", 1000));
    EXPECT_EQ(Array().Section1Block, 1);
    EXPECT_EQ(FileList1().TopRow(), 0);
    EXPECT_EQ(ui::Form().SinceFound.text, " 721");
    // 7200 + 258840 + 1000 = 267040: the 720 numbered sizes and the dropped file.
    const std::string total = TotalLine(SizeText(720 * 10 + 719 * 720 / 2 + 1000));
    EXPECT_EQ(Shown(FileList1().Count() - 1), total);
    // The new total survives the window moving to the end and back.
    GotoBottom();
    EXPECT_EQ(Shown(FileList1().Count() - 1), total);
    EXPECT_EQ(Shown(FileList1().Count() - 3), Dragged("new.txt", 1000));
    EXPECT_TRUE(DragEmpty());
}

TEST_F(DropTest, AFileThatCannotBeTakenAddsNothingToTheTotal) {
    // The maximum is lowered to 660, so the load just fits and the dropped file is the first to be
    // refused. The fixture sets the default limits again for the next test.
    SetLimits(Limits{600, 50, 1000, 660});
    LoadNumbered(660);
    const std::string totalBefore = Shown(FileList1().Count() - 1);
    OpenLog();
    DragFile(Dragged("late.txt"));
    ui_.ExpectContaining("Maximum number of files reached");
    DropOnFileList1(true);
    EXPECT_EQ(Array().LastIndex, 659);
    // The size must be added only after the line has been taken, or the total would include a file
    // that is not listed.
    EXPECT_EQ(Shown(FileList1().Count() - 1), totalBefore);
    EXPECT_EQ(
        LogText(), ">> Reached size limit of File List : 660. Could not load " + [] {
            std::string s = Dragged("late.txt");
            for (char& c : s) c = static_cast<char>(std::toupper(c));
            return s;
        }() + CRLF);
}

// Each case breaks one condition: a drag from another box, no current file, and an action already
// running. The list must stay as it is, but the drag is cleared each time.
TEST_F(DropTest, OnlyAFileBoxDragWithACurrentFileIsTaken) {
    Load({Entry("a.txt"), Entry("b.txt")});
    struct Case {
        std::string source;
        bool current;
        bool running;
    } cases[] = {{"Dir1", true, false}, {"File1", false, false}, {"File1", true, true}};
    for (const Case& c : cases) {
        ui::Run().actionRunning = c.running;
        DragFile(Dragged("z.txt"));
        Drag().source = c.source;
        // Filled in so that DragEmpty can tell that this field is cleared too.
        Drag().droppedLine = "x";
        DropOnFileList1(c.current);
        EXPECT_EQ(EntryCount(), 2) << c.source << c.current << c.running;
        EXPECT_TRUE(DragEmpty());
    }
}

}  // namespace
}  // namespace filelist_test
