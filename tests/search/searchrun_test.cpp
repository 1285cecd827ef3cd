// SPDX-License-Identifier: GPL-3.0-or-later
// Search runs end to end: the real libquarn.so walks a fixture tree, the run
// reads its List File back into the file list.
#include "program/search/searchrun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "library/loader/quarnlib.h"
#include "program/dates/sincedate.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/tempfile.h"
#include "program/log/log.h"
#include "program/search/drivebox.h"
#include "program/search/searchahead.h"
#include "program/search/textsearch.h"
#include "program/settings/commandline.h"
#include "program/settings/startup_hooks.h"
#include "program/ui/runstatus.h"
#include "program/ui/waitform.h"
#include "tests/search/fixture.h"
#include "tests/search/records.h"
#include "tests/support/lockholder.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scripted_ui.h"

namespace search_test {
namespace {

using namespace std::chrono;
using filelist::FileList1;

// The form, the run state, the since date, the text search and the file list are shared by the
// whole process, so SetUp puts each of them back before a test. The tree is a member and is
// therefore built before SetUp runs: drives C and D and TEMP already point into it when the List
// File is chosen.
class SearchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        ui::Run().exitMode = false;
        ui::WaitForm().Hide();
        dates::State() = dates::SinceState{};
        // The clock stands at 06-20-2020 09:00:00, four days after most of the files made here.
        // The log test compares the "Search time" line with exactly this moment, and TearDown
        // gives the system clock back.
        dates::SetNowForTests(local_days{year{2020} / June / 20} + hours{9});
        search::TextSearch() = search::TextSearchState{};
        filelist::SetTwipsPerPixel(15);
        filelist::ClearAll();
        ASSERT_TRUE(filelist::ChooseTempFile());
        search::FillDriveBoxesAllChecked();
        // All boxes are filled and checked first, then only C stays checked. D holds the List File
        // and the logs, so a run over the selected drives must not walk it.
        search::CheckDrives("c");
        ui::MainForm& f = ui::Form();
        f.currentDirectory = "C:\\";
        f.DriveSelect = search::ScopeSubdirectories;
        f.FilesToGet.text = "*.*";
    }
    // This runs before the tree member is destroyed, so the log and the temporary files are closed
    // and deleted while their directory still exists.
    void TearDown() override {
        qlog::Close();
        filelist::DeleteTempFiles();
        dates::UseSystemClock();
    }

    // A file with a modification time (UTC, the fixture's zone).
    fs::path File(const std::string& rel, int d, int h, int mi, int s,
                  const std::string& content = "x") {
        // The stamp has to follow the write, since writing sets the modification time to the
        // present. Year and month are fixed, so the d argument alone places a file before or after
        // a since date in June 2020.
        const fs::path p = tree.Write(rel, content);
        Tree::Stamp(p, 2020, 6, d, h, mi, s);
        return p;
    }
    static void Since(const std::string& text) { ui::Form().Result.text = text; }
    // The entry rows (without separator and total) of the list.
    static std::vector<std::string> Names() {
        // A row starts with the padded name, so cutting at the first blank turns "READ.ME     "
        // into "READ.ME" and leaves the dot on a name without extension, as in "PLAIN.". The order
        // is that of the list, which is why tests with several files sort the result.
        std::vector<std::string> names;
        for (const auto& row : FileList1().Rows()) {
            if (row.text.find("----") != std::string::npos || row.text.rfind("Total", 0) == 0) {
                continue;
            }
            names.push_back(row.text.substr(0, row.text.find(' ')));
        }
        return names;
    }
    // Logs live on D:, out of the searched tree.
    std::string ReadLog(const std::string& name) {
        std::ifstream in(tree.Root().parent_path() / "d" / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // The destructor of the tree removes the directory and everything in it, so a test need not
    // delete the files it makes.
    Tree tree;
    testing_support::ScriptedUi ui;
};

// The since time is inclusive: exact.txt at 12:00:00 is listed, early.txt at 11:59:58 on the same
// day is not. The caption shows only the date although the time took part in the choice.
TEST_F(SearchRun, SinceTimeToTheSecondAndTheCaption) {
    File("early.txt", 15, 11, 59, 58);  // the since day, two seconds (one DOS step) early
    File("exact.txt", 15, 12, 0, 0);
    File("later.txt", 16, 1, 0, 0);
    File("before.txt", 14, 23, 0, 0);
    File("sub/deep.txt", 18, 0, 0, 0);
    Since("06-15-2020 12:00:00");
    search::GetFileButton();
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DEEP.TXT", "EXACT.TXT", "LATER.TXT"}));
    EXPECT_EQ(ui::Form().SinceFound.text, "3");
    EXPECT_EQ(search::FoundFiles(), 3);
    EXPECT_EQ(ui::Form().LabelSince.text, "Files changed in subdirectories since 06-15-2020:");
    EXPECT_FALSE(ui::Run().searchInProgress);
    EXPECT_EQ(ui.hourglassDepth, 0);
    // Separator and total: three one-byte files.
    const int n = FileList1().Count();
    // Three entries, the separator and the total make five rows. The check is an ASSERT because
    // the next lines index back from the end of the list.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(FileList1().Text(n - 2), filelist::SeparatorLine());
    EXPECT_EQ(FileList1().Text(n - 1), filelist::TotalLine("3"));
}

// A single file gets neither separator nor total, so the list holds exactly one row. Its size,
// 1234, is the length of the content written, and the blanks that pad the name are kept both in
// the first field and at the end of the path.
TEST_F(SearchRun, OneFileGivesNoTotalLineAndTheLineHoldsTheFields) {
    File("docs/read.me", 15, 14, 7, 22, std::string(1234, 'r'));
    ui::Form().DriveSelect = search::ScopeDirectory;
    ui::Form().currentDirectory = "C:\\DOCS";
    Since("");
    // The trailing semicolons are empty patterns. The run drops them and writes the shortened text
    // back into the form, which is what the check after the search looks at.
    ui::Form().FilesToGet.text = "*.*;;";
    search::GetFileButton();
    EXPECT_EQ(ui::Form().FilesToGet.text, "*.*");
    ASSERT_EQ(FileList1().Count(), 1);
    EXPECT_EQ(FileList1().Text(0),
              "READ.ME     \t06-15-2020  14:07:22\t1234\tA     \tC:\\DOCS\\READ.ME     ");
    EXPECT_EQ(ui::Form().LabelSince.text, "No date selected. Files found in this directory:");
}

// The second run walks over all three files but adds only c.txt. The log therefore counts 3 found,
// and the total covers the rows of both runs: 1 + 1 + 3 = 5 bytes.
TEST_F(SearchRun, AddModeCountsButDoesNotRepeatListedFiles) {
    File("a.txt", 16, 8, 0, 0);
    File("b.txt", 16, 8, 0, 0);
    Since("06-15-2020 00:00:00");
    search::GetFileButton();
    ASSERT_EQ(Names().size(), 2u);
    File("c.txt", 17, 8, 0, 0, "ccc");
    // With the box checked the run keeps the rows of the first search and compares what it finds
    // with them; the old total must give way to a new one at the end.
    ui::Form().AddCheck.checked = true;
    ASSERT_EQ(qlog::Open("D:\\ADD.LOG", false), 0);
    search::GetFileButton();
    qlog::Close();
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    // The run counted the two it did not add again; the list shows three.
    EXPECT_NE(ReadLog("add.log").find("Number of files found :3\r\n"), std::string::npos);
    EXPECT_EQ(ui::Form().SinceFound.text, "3");
    EXPECT_EQ(FileList1().Text(FileList1().Count() - 1), filelist::TotalLine("5"));
    EXPECT_EQ(ui::Form().LabelSince.text, "Adding files. Searching subdirs since 06-15-2020:");
}

TEST_F(SearchRun, ArchiveFilterDropsFilesWithoutTheBit) {
    File("kept.txt", 16, 8, 0, 0);
    File("clean.txt", 16, 8, 0, 0);
    // A freshly written file carries the Archive attribute, as the "A" in the rows of other tests
    // shows, so the bit has to be cleared by hand on the file that should drop out.
    ASSERT_EQ(dos::SetAttributes("C:\\CLEAN.TXT", 0), 0);
    Since("06-15-2020 00:00:00");
    ui::Form().ArchCheck.checked = true;
    search::GetFileButton();
    EXPECT_EQ(Names(), (std::vector<std::string>{"KEPT.TXT"}));
    // The same tree is searched again without the filter. Two names now prove that clean.txt was
    // missing because of its attribute and not because of its date or name.
    ui::Form().ArchCheck.checked = false;
    search::GetFileButton();
    EXPECT_EQ(Names().size(), 2u);
}

TEST_F(SearchRun, LongListsMoveToTheFileArrayAndPaging) {
    // 601 entries outgrow the list and fold back into it after the load;
    // 650 turn paging on with four blocks.
    struct Case {
        int files;
        int rows, blockCount;
    };
    // For 601 files the list ends with all entries plus separator and total, 603 rows and no
    // blocks. For 650 it holds 602 rows, fewer than the files found, so the number of files must
    // be taken from FoundFiles and not from the row count.
    for (const Case c : {Case{601, 603, 0}, Case{650, 602, 4}}) {
        SCOPED_TRACE(c.files);
        for (int i = 0; i < c.files; ++i) File("many/f" + std::to_string(i) + ".txt", 16, 8, 0, 0);
        Since("06-15-2020 00:00:00");
        std::vector<std::string> counts;
        // The window changes more often than its counter does, so a text is kept only when it
        // differs from the last one kept. The first text expected is 200, then one for each
        // further hundred, and nothing for the odd 1 or 50 at the end.
        ui::WaitForm().SetOnChange([&] {
            const std::string& t = ui::WaitForm().text2;
            if (!t.empty() && (counts.empty() || counts.back() != t)) counts.push_back(t);
        });
        search::GetFileButton();
        // The callback holds a reference to counts, which ends with this turn of the loop, so it
        // is taken off before anything else can change the window.
        ui::WaitForm().SetOnChange(nullptr);
        EXPECT_EQ(counts, (std::vector<std::string>{"Files found: 200", "Files found: 300",
                                                    "Files found: 400", "Files found: 500",
                                                    "Files found: 600"}));
        EXPECT_EQ(FileList1().Count(), c.rows);
        EXPECT_EQ(filelist::Array().BlockCount, c.blockCount);
        EXPECT_EQ(search::FoundFiles(), c.files);
        EXPECT_EQ(FileList1().Text(FileList1().Count() - 1),
                  filelist::TotalLine(std::to_string(c.files)));
        fs::remove_all(tree.Root() / "many");
    }
}

// 7005 files are five more than the list takes. The load stops at 7000 entries, whose last index
// is 6999 counted from zero, and both the message and the log report the limit.
TEST_F(SearchRun, MoreThanTheMaximumStopsWithTheMessageAndTheLogLine) {
    for (int i = 0; i < 7005; ++i) tree.Write("m/" + std::to_string(i), "");
    Since("");
    ui::Form().DriveSelect = search::ScopeDirectory;
    ui::Form().currentDirectory = "C:\\M";
    ui::Run().minMode = true;  // no wait window for the test
    ASSERT_EQ(qlog::Open("D:\\MAX.LOG", false), 0);
    ui.ExpectContaining("Maximum number of files reached : 7000");
    search::GetFileButton();
    qlog::Close();
    EXPECT_EQ(filelist::Array().LastIndex, 6999);
    EXPECT_EQ(search::FoundFiles(), 7000);
    const std::string log = ReadLog("max.log");
    // The check ends at the directory because the file that meets the limit depends on the order
    // in which the walk returns the names.
    EXPECT_NE(log.find(">> Reached size limit of File List :7000. Could not load C:\\M\\"),
              std::string::npos);
    EXPECT_NE(log.find("Number of files found :7000\r\n"), std::string::npos);
}

TEST_F(SearchRun, TextSearchKeepsOnlyFilesWithTheText) {
    std::string body(10000, '-');
    // The word covers offsets 4093 to 4098, so three letters lie before offset 4096 and three
    // after it. A search that reads in blocks of 4096 bytes finds it only if it carries text over
    // from one block to the next.
    body.replace(4093, 6, "Marker");
    File("edge.txt", 16, 8, 0, 0, body);
    File("upper.txt", 16, 8, 0, 0, "MARKER");
    File("none.txt", 16, 8, 0, 0, "nothing here");
    File("plain", 16, 8, 0, 0, "a marker without extension");
    // The FIFO matches the pattern, but it is not a regular file and opening it for reading could
    // block without a writer. It appears neither among the names nor in the count, which stays at
    // 4 files.
    ASSERT_EQ(mkfifo((tree.Root() / "pipe.txt").c_str(), 0644), 0);
    Since("06-15-2020 00:00:00");
    ui::MainForm& f = ui::Form();
    f.FindTextCheck.checked = true;
    search::TextSearch().text = "marker";
    search::GetFileButton();
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EDGE.TXT", "PLAIN.", "UPPER.TXT"}));
    EXPECT_EQ(search::SearchHistory().SearchCount, " 3 out of 4 files searched");

    // With case respected only "Marker" in edge.txt fits; "MARKER" and "marker" in the other two
    // files no longer do. All four files are still searched, so only the first number of the count
    // changes.
    f.CaseSensMenu.checked = true;
    search::TextSearch().text = "Marker";
    search::GetFileButton();
    EXPECT_EQ(Names(), (std::vector<std::string>{"EDGE.TXT"}));
    EXPECT_EQ(search::SearchHistory().SearchCount, " 1 out of 4 files searched");
    EXPECT_EQ(search::SearchHistory().SearchNot, " 0");

    // An empty text is refused before the list is touched: the row of the search before is still
    // there afterwards.
    search::TextSearch().text = "";
    ui.Expect(
        "Unable to search for text.\r\n\r\nUse the Search menu to set\r\nthe 'Text to search "
        "for', or reset\r\nthe Find Text check box.");
    search::GetFileButton();
    EXPECT_EQ(Names(), (std::vector<std::string>{"EDGE.TXT"}));
}

TEST_F(SearchRun, LongDirectoryAndHugeSparseFile) {
    std::string rel, dos = "C:";
    // Each turn adds nine characters to "C:", so the loop stops at 2 + 9 * 10 = 92. One separator
    // and seven letters then fill up to 100, more than fits into the first 128-byte block of a
    // record.
    while (dos.size() + 9 <= 100) {
        rel += "abcdefgh/";
        dos += "\\ABCDEFGH";
    }
    // Pad the last component so the directory is exactly 100 characters.
    const size_t extra = 100 - dos.size() - 1;
    rel += std::string(extra, 'z');
    dos += "\\" + std::string(extra, 'Z');
    ASSERT_EQ(dos.size(), 100u);
    const fs::path big = File(rel + "/huge.iso", 16, 8, 0, 0, "");
    // Extending the file with truncate gives it a size of 3221225472 without writing the data.
    // That is above the largest signed 32-bit number and has ten digits, so it also widens the
    // eight-column size field and moves the directory two columns on.
    ASSERT_EQ(truncate(big.c_str(), 3LL << 30), 0);
    // Changing the length sets a new modification time, so the stamp given by File has to be put
    // back before the row can be compared.
    Tree::Stamp(big, 2020, 6, 16, 8, 0, 0);
    Since("06-15-2020 00:00:00");
    search::GetFileButton();
    ASSERT_EQ(FileList1().Count(), 1);
    EXPECT_EQ(FileList1().Text(0),
              "HUGE.ISO    \t06-16-2020  08:00:00\t3221225472\tA     \t" + dos + "\\HUGE.ISO    ");
}

// The steps build on each other: the first search leaves one file and a caption, and each later
// step checks either that these stayed or that a new run replaced them. The same form is used all
// the way, so the order of the steps matters.
TEST_F(SearchRun, QuestionsAndRefusals) {
    File("a.txt", 16, 8, 0, 0);
    ui::MainForm& f = ui::Form();
    Since("06-15-2020 00:00:00");
    search::GetFileButton();
    ASSERT_EQ(f.SinceFound.text, "1");
    // The caption is kept from the run before, so that the cancelled search can be shown to leave
    // it as it was. A caption set ahead of the question would show up here.
    const std::string label = f.LabelSince.text;

    // All files without a date under a tree: asked first; Cancel changes nothing.
    Since("");
    ui.Expect("No search date in effect.\r\n\r\nSearch for all files under C:?", ui::AnswerCancel,
              "Could find a lot of files");
    search::GetFileButton();
    EXPECT_EQ(f.SinceFound.text, "1");
    EXPECT_EQ(f.LabelSince.text, label);
    // The Directory scope does not ask.
    f.DriveSelect = search::ScopeDirectory;
    search::GetFileButton();
    EXPECT_EQ(f.LabelSince.text, "No date selected. Files found in this directory:");

    // The question names its scope: "under C:" for a directory tree, "on c:" for the selected
    // drives. This time it is answered with OK, so the search goes on and lists the file.
    f.DriveSelect = search::ScopeDrives;
    ui.Expect("No search date in effect.\r\n\r\nSearch for all files on c: ?", ui::AnswerOk,
              "Could find a lot of files");
    search::GetFileButton();
    EXPECT_EQ(f.LabelSince.text, "No date selected. Files found on selected drives :");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT"}));

    // A batch run is not asked.
    ui::Run().exitMode = true;
    f.DriveSelect = search::ScopeSubdirectories;
    search::GetFileButton();
    ui::Run().exitMode = false;
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT"}));
    f.DriveSelect = search::ScopeDrives;

    // With no drive checked the run ends with its own message. The date is still empty, yet no
    // question about all files is expected, since there is nothing to search.
    search::CheckDrives("");
    ui.Expect("Select one or more drives by double\r\nclicking on the 'Drives' radio button",
              ui::AnswerOk, "No Drives Selected");
    search::GetFileButton();
}

// A List File that the search library may not write is no longer a bare
// "error :0": the message says why.
TEST_F(SearchRun, ListFileRefusedByTheLibraryTellsWhy) {
    File("a.txt", 16, 8, 0, 0);
    Since("06-15-2020 00:00:00");
    const fs::path temp = tree.Root().parent_path() / "d";
    // The List File already exists from SetUp, and the hard link gives the same file a second
    // name. Writing to it would change the file under that other name too, so the library refuses
    // and the run shows the reason with an empty list.
    fs::create_hard_link(temp / "quarn001.tmp", temp / "planted");
    ui.Expect("Unable to find files, error : 0\r\n\r\nError is :Permission denied, Error # 75\r\n"
              "The file has 2 names",
              ui::AnswerOk, "Error finding files");
    search::GetFileButton();
    EXPECT_TRUE(Names().empty());
    fs::remove(temp / "planted");
}

// A link put at the List File's name after it was removed (as another user
// can in a shared TEMP) is never written through, not even to a file on a
// drive: the search refuses it, and the file it leads to keeps its content.
TEST_F(SearchRun, AListFileReplacedByALinkIsNeverEmptiedThroughIt) {
    File("a.txt", 16, 8, 0, 0);
    const fs::path victim = tree.Root().parent_path() / "d" / "victim.txt";
    std::ofstream(victim, std::ios::binary) << "precious";
    std::string listHost;
    ASSERT_EQ(dos::ToHost(filelist::TempFileName(), listHost), 0);
    // The name has to be freed first, because symlink fails when something already stands there.
    // The link leads to a file on drive D, so the target is a place that a DOS path can reach.
    ASSERT_EQ(unlink(listHost.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), listHost.c_str()), 0);
    Since("06-15-2020 00:00:00");
    ui.Expect("Unable to find files, error : 0\r\n\r\nError is :Permission denied, Error # 75\r\n"
              "A link stands at the file's name",
              ui::AnswerOk, "Error finding files");
    search::GetFileButton();
    // The content is read through the target's own name after the search. An open that truncates
    // would already have emptied it, even if no record had been written.
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "precious");
}

// The whole log is compared, so the order of its parts counts as well: the search details, one
// line for each option in effect, the entries and the number found. An entry is logged with the
// same tabs and padding as its row in the list.
TEST_F(SearchRun, LogHoldsTheSearchDetailsAndEveryEntry) {
    File("a.txt", 16, 8, 0, 0, "12345");
    ASSERT_EQ(qlog::Open("D:\\RUN.LOG", false), 0);
    Since("06-15-2020 00:00:00");
    ui::Form().ArchCheck.checked = true;
    search::GetFileButton();
    qlog::Close();
    const std::string expected =
        "\r\n** Search details **\r\n\r\nSearch time :06-20-2020 09:00:00\r\n"
        "File type   :*.*\r\nFinding files created since 06-15-2020 00:00:00\r\n"
        "Finding files with the Archive attribute flag set\r\n"
        "Searching down subdirectories from: C:\r\n\r\n"
        "A.TXT       \t06-16-2020  08:00:00\t5\tA     \tC:\\A.TXT       \r\n"
        "\r\nNumber of files found :1\r\n\r\n";
    EXPECT_EQ(testing_support::Visible(ReadLog("run.log")), testing_support::Visible(expected));
}

TEST_F(SearchRun, FreeBytesListsEveryCheckedDrive) {
    search::CheckDrives("cd");
    search::Get_Free_Bytes();
    const auto& lines = ui::Form().DriveList;
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 asks whether the line starts with the text. Only the frame of each
    // line is checked, because the free bytes and the percentage depend on the disk the test runs
    // on.
    EXPECT_EQ(lines[0].rfind("c:\t", 0), 0u);
    EXPECT_NE(lines[0].find("\tBytes free,  "), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\t%");
    EXPECT_EQ(lines[1].rfind("d:\t", 0), 0u);
    EXPECT_EQ(lines[2].rfind("all:\t", 0), 0u);

    // Without a checked drive the three lines of the call before must go as well, so that old
    // figures do not stay beside the message.
    search::CheckDrives("");
    ui.Expect("Select one or more drives by double\r\nclicking on the 'Drives' radio button",
              ui::AnswerOk, "No drives selected");
    search::Get_Free_Bytes();
    EXPECT_TRUE(ui::Form().DriveList.empty());
}

TEST_F(SearchRun, CommandLineTextAndDrivesReachTheRun) {
    File("a.txt", 16, 8, 0, 0, "find THESE words here");
    File("b.txt", 16, 8, 0, 0, "other words");
    // The closing brace ends the text value, so "these words" arrives without it and the next
    // option is read on its own. The test does not set FindTextCheck or the scope itself: that
    // b.txt is left out and the caption speaks of drives shows that the two sections set them.
    cmdline::BeginPass("/find /text=these words} /drives=c");
    ASSERT_TRUE(settings::hooks::CommandLineSection("25"));
    ASSERT_TRUE(settings::hooks::CommandLineSection("126"));
    EXPECT_EQ(search::TextSearch().text, "these words");
    Since("06-15-2020 00:00:00");
    search::GetFileButton();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT"}));
    EXPECT_EQ(ui::Form().LabelSince.text, "   Files changed on drives since 06-15-2020:");
}

TEST_F(SearchRun, WaitWindowInTheDirectoryScopeOnlyAboveFiftyFiles) {
    ui::MainForm& f = ui::Form();
    f.DriveSelect = search::ScopeDirectory;
    f.currentDirectory = "C:\\DIR";
    f.StartX = 10;
    f.StartY = 20;
    Since("06-15-2020 00:00:00");
    int made = 0;
    // The limit lies between these two numbers: 50 files bring no window, 51 do. The counter made
    // goes on across both turns, so the second turn adds just one file to the directory.
    for (int files : {50, 51}) {
        SCOPED_TRACE(files);
        while (made < files) File("dir/f" + std::to_string(made++) + ".txt", 16, 8, 0, 0);
        bool shown = false;
        // The window is hidden again when the search returns, so whether it was shown, and with
        // which text, can only be noted while the run is going on.
        ui::WaitForm().SetOnChange([&] {
            if (ui::WaitForm().Visible()) shown = ui::WaitForm().text == "Searching for Files";
        });
        search::GetFileButton();
        ui::WaitForm().SetOnChange(nullptr);
        EXPECT_EQ(shown, files > 50);
        EXPECT_FALSE(ui::WaitForm().Visible());
        if (files > 50) {
            // The window is placed relative to the main window: 10 + 3468 gives 3478 twips from
            // the left and 20 + 2340 gives 2360 from the top.
            EXPECT_EQ(ui::WaitForm().leftTwips, 10 + 3468);
            EXPECT_EQ(ui::WaitForm().topTwips, 20 + 2340);
        }
    }
}

// A library of the test's own that writes a List File it is given.
std::string fakeListFile;
// It returns 1 for success and 0 when the List File cannot be opened. The file count is left at 0
// on purpose of the fakes' users: tests that then expect FoundFiles to be 1 or 2 show that the run
// counts the records it reads and not this number.
int16_t FakeSub(const char*, const char*, const char*, const char* tempfile, const int32_t*,
                int32_t* filecount) {
    dos::File out;
    if (out.Open(tempfile, dos::File::ForWrite) != 0) return 0;
    out.Write(fakeListFile.data(), fakeListFile.size());
    out.Close();
    *filecount = 0;
    return 1;
}
int64_t fakeFreeBytes = 1LL << 40;
int16_t fakeFreeStatus = 1;
int16_t FakeFree(const int16_t*, int64_t* bytes, int32_t* percent, float* exact) {
    // A status other than 1 goes back before the outputs are written, so a caller must not use the
    // bytes or the percentages in that case.
    if (fakeFreeStatus != 1) return fakeFreeStatus;
    *bytes = fakeFreeBytes;
    *percent = 50;
    *exact = 50.0f;
    return 1;
}

// The real library's walk once, then a change to the tree; later runs get
// the same List File again, so every run reads one list over one tree.
const quarnlib::Exports* realLibrary = nullptr;
std::function<void()> afterWalk;
std::string walkedList;
// Later runs get the list in uneven pieces, as a walk that is still going
// writes it: records cut anywhere, a little time between the pieces.
bool trickle = false;
// An empty walkedList marks the first call, so a test has to clear it before its first run. That
// call keeps a copy of the list and only then changes the tree, so the first run already reads its
// files from the changed tree, just like the later ones, and the change is made once.
int16_t WalkOnceThenChange(const char* files, const char* dir, const char* single, const char* list,
                           const int32_t* since, int32_t* count) {
    if (walkedList.empty()) {
        const int16_t rc = realLibrary->QuarnSub(files, dir, single, list, since, count);
        std::string host;
        dos::ToHost(list, host);
        std::ifstream in(host, std::ios::binary);
        walkedList.assign(std::istreambuf_iterator<char>(in), {});
        afterWalk();
        return rc;
    }
    if (!trickle) {
        fakeListFile = walkedList;
        return FakeSub(files, dir, single, list, since, count);
    }
    dos::File out;
    if (out.Open(list, dos::File::ForWrite) != 0) return 0;
    // 1000 is no multiple of 128 (7 * 128 = 896, with 104 left), so the pieces end inside records.
    // A reader that follows the file has to wait for the rest of a record and must not take the
    // cut for the end.
    for (size_t at = 0; at < walkedList.size(); at += 1000) {
        out.Write(walkedList.data() + at, std::min<size_t>(1000, walkedList.size() - at));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    out.Close();
    *count = 0;
    return 1;
}

// A cut record, a NUL or an impossible date ends the run at that point, and what follows is not
// listed. An unreadable time costs only its own entry: the run reports it and goes on to the next
// record.
TEST_F(SearchRun, BrokenListFilesKeepTheEntriesBeforeTheFault) {
    quarnlib::Exports fake;
    fake.QuarnSub = FakeSub;
    fake.GetFreeBytes = FakeFree;
    search::SetLibraryForTests(&fake);
    const std::string a = Record("A", "TXT", "06-16-2020", "08:00:00", 10, "A     ", "C:");
    const std::string b = Record("B", "TXT", "06-16-2020", "08:00:00", 20, "A     ", "C:");
    std::string withNul = b;
    withNul[5] = '\0';
    const std::string badDate = Record("B", "TXT", "13-45-2020", "08:00:00", 20, "A     ", "C:");
    // The date is the since day itself, so the time is needed to decide whether the file is new
    // enough. Records of 06-16 are later by their date alone.
    const std::string badTime = Record("T", "TXT", "06-15-2020", "12:6x:00", 5, "A     ", "C:");
    const std::string stop = "\r\nError in Show_Files_2 on line 22";
    struct Case {
        std::string file;
        std::vector<std::string> listed;
        std::string message;
    };
    const Case cases[] = {
        {a + b + b.substr(0, 60), {"A.TXT", "B.TXT"}, "Input past end of file" + stop},
        {a + withNul + b, {"A.TXT"}, "Bad record format" + stop},
        {a + badDate + b, {"A.TXT"}, "Bad record format" + stop},
        {badTime + a, {"A.TXT"}, "Error determining seconds past midnight for\r\nC:\\T.TXT       "},
    };
    Since("06-15-2020 12:00:00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fakeListFile = c.file;
        const bool error = c.message.find("line 22") != std::string::npos;
        ui.Expect(c.message, ui::AnswerOk,
                  error ? std::optional<std::string>("Error finding files") : std::nullopt);
        search::GetFileButton();
        EXPECT_EQ(Names(), c.listed);
        EXPECT_EQ(search::FoundFiles(), static_cast<int32_t>(c.listed.size()));
        // The entries read before the fault are counted and totalled.
        if (c.listed.size() > 1) {
            EXPECT_EQ(FileList1().Text(FileList1().Count() - 1), filelist::TotalLine("30"));
        }
    }
    // Unattended, the unreadable time goes to the log only.
    ui::Run().exitMode = true;
    fakeListFile = badTime + a;
    ASSERT_EQ(qlog::Open("D:\\BAD.LOG", false), 0);
    search::GetFileButton();
    qlog::Close();
    EXPECT_NE(ReadLog("bad.log").find(">> Error determining seconds past midnight for\r\n"
                                      "C:\\T.TXT        T.TXT       \t06-15-2020  12:6x:00\t5\t"
                                      "A     \tC:\\T.TXT       \r\n"),
              std::string::npos);
    // The fake is a local object of this test, so the pointer to it must be taken back before the
    // test ends.
    search::SetLibraryForTests(nullptr);
}

// The run without workers is the reference. Each other number of workers, with the list complete
// or still growing, must give the same rows, messages, counts and log, in the same order.
TEST_F(SearchRun, FilesSearchedAheadGiveWhatOneAfterTheOtherGives) {
    // Directories of many files, with matches, misses, the text across a
    // block boundary and at the very end, empty and short files; after the
    // walk one file becomes a FIFO, one goes, one directory goes and one
    // file is locked by another program.
    std::vector<std::pair<std::string, std::string>> files;
    for (int d = 0; d < 4; ++d) {
        const std::string dir =
            d == 0 ? "" : "dir" + std::to_string(d) + "/" + (d == 3 ? "deep/" : "");
        for (int i = 0; i < 40; ++i) {
            std::string body =
                i % 7 == 3 ? std::string(5000, 'x') : "plain text " + std::to_string(i);
            // The word starts at 4094, so two letters lie before offset 4096 and four after it.
            // The rules for the bodies overlap, and the last one wins: a file with i % 11 == 4 is
            // empty whatever the others put into it.
            if (i % 7 == 3) body.replace(4094, 6, "Needle");
            if (i % 5 == 1) body += " needle";
            if (i % 11 == 4) body = "";
            files.push_back({dir + "f" + std::to_string(i) + ".txt", body});
        }
    }
    // A directory too long for one record goes on in continuation blocks.
    std::string longDir;
    // Twelve levels of eight characters after "C:" make a directory of 98, beyond the 78 that fit
    // into the first block of a record with an eight-digit size.
    for (int level = 0; level < 12; ++level) longDir += "level" + std::to_string(10 + level) + "/";
    for (int i = 0; i < 6; ++i)
        files.push_back({longDir + "l" + std::to_string(i) + ".txt", i % 2 ? "a needle" : "none"});
    // Big files keep the workers busy, so the run meets files still being searched.
    for (int i = 0; i < 12; ++i) {
        std::string body(1 << 20, 'y');
        // Two of three big files have the word in their last six bytes, so the whole MiB must be
        // read before the search can tell.
        if (i % 3 != 2) body.replace(body.size() - 6, 6, "needle");
        files.push_back({"big/b" + std::to_string(i) + ".bin", body});
    }
    // This file contains "needle", so a search that did not respect the lock would find a match
    // and change both the rows and the count of files not searched.
    const std::string locked = (tree.Root() / "dir1/f6.txt").string();
    for (const auto& [rel, body] : files) File(rel, 16, 8, 0, 0, body);
    afterWalk = [&] {
        fs::remove(tree.Root() / "dir1/f3.txt");
        ASSERT_EQ(mkfifo((tree.Root() / "dir1/f3.txt").c_str(), 0644), 0);
        fs::remove(tree.Root() / "f8.txt");
        fs::rename(tree.Root() / "dir2", tree.Root() / "gone2");
    };
    std::string error;
    realLibrary = quarnlib::Quarn(&error);
    ASSERT_NE(realLibrary, nullptr) << error;
    quarnlib::Exports wrapped = *realLibrary;
    // Only the walk and the free space are replaced; the other entries stay those of the real
    // library. The free space is faked so that a full disk on the machine cannot bring up a
    // question.
    wrapped.QuarnSub = WalkOnceThenChange;
    wrapped.GetFreeBytes = FakeFree;
    walkedList.clear();
    search::SetLibraryForTests(&wrapped);
    Since("06-15-2020 00:00:00");
    ui::Form().FindTextCheck.checked = true;
    ui.AllowUnexpected();

    struct Outcome {
        std::vector<std::string> rows, notSearched, messages;
        std::string count, notSearchable, log;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](int workers, bool caseSensitive) {
        search::SetTextSearchWorkers(workers);
        ui::Form().CaseSensMenu.checked = caseSensitive;
        // Ignoring case, every spelling is found; respecting it, only "Needle" across the block
        // boundary is. The two passes therefore have different rows, and each gets a reference run
        // of its own.
        search::TextSearch().text = caseSensitive ? "Needle" : "NEEDLE";
        // The messages pile up over all runs of the test, so the number before the search marks
        // where those of this run begin.
        const size_t before = ui.Messages().size();
        EXPECT_EQ(qlog::Open("D:\\AHEAD.LOG", false), 0);
        // The lock is taken anew for each run and held until the lambda returns, so it covers the
        // whole search in the sequential run as well as in those with workers.
        testing_support::LockHolder hold(locked);
        search::GetFileButton();
        qlog::Close();
        Outcome o;
        for (const auto& row : FileList1().Rows()) o.rows.push_back(row.text);
        o.notSearched = search::SearchHistory().SearchNotList;
        o.count = search::SearchHistory().SearchCount;
        o.notSearchable = search::SearchHistory().SearchNot;
        const std::vector<std::string> messages = ui.Messages();
        o.messages.assign(messages.begin() + static_cast<long>(before), messages.end());
        o.log = ReadLog("ahead.log");
        return o;
    };
    for (bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "ignoring case");
        const Outcome sequential = run(0, caseSensitive);
        // The gone file, the FIFO, the locked file and the gone directory's 40.
        EXPECT_EQ(sequential.notSearchable, " 43");
        EXPECT_EQ(sequential.messages.size(), 43u);
        // Without this a search that found nothing at all would compare equal to another one and
        // prove nothing.
        EXPECT_GT(sequential.rows.size(), 10u);
        for (int workers : {1, 4}) {
            for (bool whileWritten : {false, true}) {
                SCOPED_TRACE(std::to_string(workers) + (whileWritten ? " while written" : ""));
                trickle = whileWritten;
                EXPECT_TRUE(run(workers, caseSensitive) == sequential);
            }
        }
        trickle = false;
    }
    // The number of workers and the library outlast the test, so both are set back here for the
    // tests that follow.
    search::SetTextSearchWorkers(-1);
    search::SetLibraryForTests(nullptr);
}

// One run's outcome as a person and the log see it.
struct TextRunOutcome {
    std::vector<std::string> rows, notSearched;
    std::string count, notSearchable, log;
    bool operator==(const TextRunOutcome&) const = default;
};

// What the search just run shows: its rows and counts, and its log from
// "Number of files found" on (the lines before tell the run's time).
TextRunOutcome TakeOutcome(std::string log = {}) {
    TextRunOutcome o;
    for (const auto& row : FileList1().Rows()) o.rows.push_back(row.text);
    o.notSearched = search::SearchHistory().SearchNotList;
    o.count = search::SearchHistory().SearchCount;
    o.notSearchable = search::SearchHistory().SearchNot;
    // The erase runs up to the line with the count, so what is left holds the number of files
    // found and whatever was logged after it. Without a log the field stays empty and takes no
    // part in the difference.
    if (!log.empty()) o.log = log.erase(0, log.find("Number of files found"));
    return o;
}

TEST_F(SearchRun, ManyFilesSearchedAheadGiveWhatOneAfterTheOtherGives) {
    // Beyond the point where the search ahead once changed its way: the
    // same rows, counts and log for every number of workers.
    ui::Form().FindTextCheck.checked = true;
    ui::Form().CaseSensMenu.checked = false;
    search::TextSearch().text = "Needle";
    ui.AllowUnexpected();
    int made = 0, searched = 0, found = 0;
    const auto run = [&](int workers) {
        search::SetTextSearchWorkers(workers);
        EXPECT_EQ(qlog::Open("D:\\MANY.LOG", false), 0);
        search::GetFileButton();
        qlog::Close();
        return TakeOutcome(ReadLog("many.log"));
    };
    for (const int files : {20000, 100000}) {
        SCOPED_TRACE(files);
        for (; made < files; ++made) {
            // The number is spread over the path so that no directory holds more than 100 files:
            // 12345 becomes d12/e3/f45.txt.
            const std::string dir = "d" + std::to_string(made / 1000) + "/e" +
                                    std::to_string(made / 100 % 10) + "/";
            std::string body = "text of file " + std::to_string(made);
            if (made % 97 == 5) body += " NEEDLE";
            if (made % 89 == 7) body = "needle";
            // Every third file is dated before the since day, so it is neither searched nor
            // counted. The counters go on from 20000 to 100000 files as the tree does, since the
            // second search meets the files of the first again.
            const bool changed = made % 3 != 0;
            File(dir + "f" + std::to_string(made % 100) + ".txt", changed ? 16 : 14, 8, 0, 0, body);
            searched += changed;
            found += changed && (made % 97 == 5 || made % 89 == 7);
        }
        Since("06-15-2020 00:00:00");
        const TextRunOutcome sequential = run(0);
        EXPECT_EQ(sequential.notSearchable, " 0");
        // Str puts a blank before the number, which gives the leading blank of the count and the
        // one after "out of".
        EXPECT_EQ(sequential.count, ui::Str(found) + " out of" + ui::Str(searched) + " files searched");
        for (const int workers : {1, 4}) {
            SCOPED_TRACE(workers);
            EXPECT_TRUE(run(workers) == sequential);
        }
    }
    search::SetTextSearchWorkers(-1);
}

// Of the 600 files 200 hold "needle", 120 hold "other" and 40 hold both. The first search lists
// 200. The second passes these by, searches the other 400 and adds 120 - 40 = 80, so 280 are
// listed at the end.
TEST_F(SearchRun, AnAddingRunPassesListedFilesByWhateverTheWorkers) {
    // Files already listed are passed by before their text test: what was
    // searched ahead for them is dropped, and every later file still gets
    // its own verdict.
    for (int i = 0; i < 600; ++i) {
        std::string body = "text " + std::to_string(i);
        if (i % 3 == 0) body += " needle";
        if (i % 5 == 1) body += " other";
        File("d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt", 16, 8, 0, 0, body);
    }
    Since("06-15-2020 00:00:00");
    ui::Form().FindTextCheck.checked = true;
    ui::Form().CaseSensMenu.checked = false;
    ui.AllowUnexpected();
    const auto run = [&](int workers) {
        search::SetTextSearchWorkers(workers);
        // Each run begins with a search that replaces the list. Otherwise the rows of the run
        // before would already be there and the second search would have nothing to add.
        ui::Form().AddCheck.checked = false;
        search::TextSearch().text = "needle";  // a third of the files listed first
        search::GetFileButton();
        ui::Form().AddCheck.checked = true;
        search::TextSearch().text = "OTHER";  // then the others, the listed ones passed by
        EXPECT_EQ(qlog::Open("D:\\ADDING.LOG", false), 0);
        search::GetFileButton();
        qlog::Close();
        return TakeOutcome(ReadLog("adding.log"));
    };
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i)
        if (i % 3 == 0 || i % 5 == 1) expected.push_back("F" + std::to_string(i) + ".TXT");
    std::sort(expected.begin(), expected.end());
    const auto names = [&] {
        std::vector<std::string> n = Names();
        std::sort(n.begin(), n.end());
        return n;
    };
    const TextRunOutcome sequential = run(0);
    EXPECT_EQ(sequential.count, ui::Str(80) + " out of" + ui::Str(400) + " files searched");
    EXPECT_EQ(names(), expected);
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        EXPECT_TRUE(run(workers) == sequential);
        EXPECT_EQ(names(), expected);
    }
    search::SetTextSearchWorkers(-1);
}

TEST_F(SearchRun, FewHandlesLeftFailNoFile) {
    // Thousands of directories of one file each with a low limit on open
    // files, the walk reading ahead as it does by default and several runs
    // at once, so that the machine is busy and the read-ahead runs far
    // ahead: a search that finds no handle free waits for one, and no
    // directory is left unread.
    for (int i = 0; i < 6000; ++i)
        File("d" + std::to_string(i / 100) + "/s" + std::to_string(i % 100) + "/f.txt", 16, 8, 0,
             0, i % 10 == 0 ? "a needle" : "nothing");
    ui::Form().FindTextCheck.checked = true;
    search::TextSearch().text = "needle";
    Since("06-15-2020 00:00:00");
    ui.AllowUnexpected();
    constexpr int kRuns = 6;
    // 256 handles, then 48: the read-ahead's bound must leave the walk its own.
    for (const auto [handles, workers] : {std::pair{256, 0}, std::pair{256, 4}, std::pair{48, 4}}) {
        SCOPED_TRACE(std::to_string(handles) + " handles, " + std::to_string(workers) + " workers");
        search::SetTextSearchWorkers(workers);
        std::vector<pid_t> runs;
        for (int r = 0; r < kRuns; ++r) {
            // The lower limit on handles is set in the child only, so the test process keeps its
            // own, and each pair of values starts from the limits the test began with. The parent
            // does no searching and only waits for the children.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each run on its own List File and log, as separate processes have.
                filelist::DeleteTempFiles();
                const bool chosen = filelist::ChooseTempFile();
                struct rlimit low {};
                getrlimit(RLIMIT_NOFILE, &low);
                low.rlim_cur = handles;
                // Status 3 stands for a run that could not be set up. _exit leaves without
                // destructors or TearDown: a normal exit could remove the tree that the other runs
                // are still reading.
                if (!chosen || setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(3);
                search::GetFileButton();
                std::string error;
                const quarnlib::Exports* lib = quarnlib::Quarn(&error);
                // The library is asked after the search in the same process, since the number of
                // directories left unread belongs to the walk just made.
                const bool unread = !lib || lib->QuarnUnread() != 0;
                // Every tenth of the 6000 files holds the word, so a complete run gives 600. A
                // file that failed for want of a handle would show in the number not searched.
                const bool searched =
                    search::SearchHistory().SearchNot == " 0" &&
                    search::SearchHistory().SearchCount == " 600 out of 6000 files searched";
                // TearDown does not run in the child, so its own temporary files have to be
                // deleted here.
                filelist::DeleteTempFiles();
                _exit(unread ? 1 : searched ? 0 : 2);
            }
            runs.push_back(pid);
        }
        for (const pid_t pid : runs) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // 1: a directory was left unread; 2: a file was not searched.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "run ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
    }
    search::SetTextSearchWorkers(-1);
}

TEST_F(SearchRun, NoThreadToStartGivesTheSameRun) {
    // A user who may start no more processes or threads: the walk reads
    // without its read-ahead and the run searches each file itself, to the
    // rows, counts and messages of a run with every thread.
    for (int i = 0; i < 2000; ++i)
        File("d" + std::to_string(i / 100) + "/f" + std::to_string(i % 100) + ".txt", 16, 8, 0, 0,
             i % 7 == 0 ? "a Needle" : "nothing");
    ui::Form().FindTextCheck.checked = true;
    ui::Form().CaseSensMenu.checked = false;
    search::TextSearch().text = "needle";
    Since("06-15-2020 00:00:00");
    ui.AllowUnexpected();
    search::SetTextSearchWorkers(4);
    const auto run = [] {
        search::GetFileButton();
        return TakeOutcome();
    };
    const TextRunOutcome all = run();
    EXPECT_EQ(all.count, " 286 out of 2000 files searched");
    // Linux does not hold a privileged process to the limit on processes and threads, so the limit
    // would have no effect if the tests ran as root.
    testing_support::AsOrdinaryUser(tree.Root().parent_path().string(), [&] {
        const struct rlimit none = {0, 0};
        ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
        // This proves that the limit works. If a thread could still be started, the comparison
        // below would only repeat the first run.
        EXPECT_THROW(std::thread([] {}).join(), std::system_error);
        filelist::DeleteTempFiles();
        // The List File from SetUp was made before the change of user, so this run gets one
        // created under the user it runs as.
        ASSERT_TRUE(filelist::ChooseTempFile());
        // The setting is still four workers, so the run asks for threads, gets none and has to
        // fall back by itself. Of the 2000 files every seventh holds the word, 286 counting number
        // 0.
        EXPECT_TRUE(run() == all);
        filelist::DeleteTempFiles();
    });
    search::SetTextSearchWorkers(-1);
}

// An early verdict is worth something only as long as the file is still the one that was searched.
// Three files get the word after their early search, each changed in a way that one simple
// comparison would miss.
TEST_F(SearchRun, AFileChangedAfterItsEarlySearchIsSearchedAgain) {
    // Searched beside the walk, then changed before the walk ends: in size,
    // in its time only (same size), or replaced by another file.
    for (int i = 0; i < 40; ++i) File("f" + std::to_string(i) + ".txt", 16, 8, 0, 0, "nothing");
    std::string error;
    const quarnlib::Exports* lib = quarnlib::Quarn(&error);
    ASSERT_NE(lib, nullptr) << error;
    const std::string list = "D:\\EARLY.LST";
    const int32_t noDate = 0;
    int32_t count = 0;
    ASSERT_EQ(lib->QuarnSub("*.*", "C:", " ", list.c_str(), &noDate, &count), 1);
    std::string host;
    dos::ToHost(list, host);
    std::ifstream in(host, std::ios::binary);
    // The bytes are kept in memory because the list is opened for writing again below and filled a
    // second time, now with a follower reading it.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();

    search::SearchAhead ahead("needle", true, 2);
    dos::File out;
    ASSERT_EQ(out.Open(list, dos::File::ForWrite), 0);
    // The follower starts on the list while it is still empty, so every record reaches it as it
    // would during a walk.
    ASSERT_TRUE(ahead.Follow(list, "C", [](const search::ListEntry&) { return true; }));
    ASSERT_EQ(out.Write(bytes.data(), bytes.size()), 0);
    out.Close();
    // Long enough for two workers to search 40 small files.
    std::this_thread::sleep_for(milliseconds(300));
    const fs::path root = tree.Root();
    File("f1.txt", 16, 8, 0, 0, "now a needle");
    File("f2.txt", 16, 8, 0, 0, "needle!");  // the same size
    // The time is 08:00:00 on 06-16-2020, the same second as before, plus five nanoseconds. Size
    // and whole seconds are unchanged, so only a comparison of the full time sees the difference;
    // UTIME_OMIT leaves the access time alone.
    const timespec later[2] = {{0, UTIME_OMIT}, {1592294400, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "f2.txt").c_str(), later, 0), 0);
    File("new.tmp", 16, 8, 0, 0, "needle.");
    // The rename puts another file under the name, with the same seven bytes of length and the
    // same stamp. Only the identity of the file, or its time of change, tells it from the one
    // searched before.
    fs::rename(root / "new.tmp", root / "f3.txt");
    Tree::Stamp(root / "f3.txt", 2020, 6, 16, 8, 0, 0);
    ahead.WalkEnded();

    search::ListFileReader reader;
    ASSERT_EQ(reader.Open(list), 0);
    search::AheadReader next(reader, &ahead, [](const search::ListEntry&) { return true; });
    search::ListEntry e;
    std::vector<std::string> found;
    while (next.Next(e) == search::RecordStatus::Ok) {
        const search::FileVerdict v = ahead.Take(e.fullPath);
        // The verdict is compared with a direct search made now, so a stale one shows up for
        // whichever file it belongs to.
        EXPECT_EQ(v.at, search::FileSearch(e.fullPath, "needle", 1, true, nullptr)) << e.fullPath;
        if (v.at > 0) found.push_back(e.fullPath);
    }
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(SearchRun, AListFileFollowedWhileWrittenGivesTheVerdictsOfEachFile) {
    for (int i = 0; i < 60; ++i) {
        std::string body = "text " + std::to_string(i) + (i % 3 == 0 ? " NeEdLe" : "");
        File("sub" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt", 16, 8, 0, 0, body);
    }
    std::string error;
    const quarnlib::Exports* lib = quarnlib::Quarn(&error);
    ASSERT_NE(lib, nullptr) << error;
    const std::string list = "D:\\FOLLOW.LST";
    // "C:\\" gives directories such as C:\\SUB1, which no file opens from.
    for (const char* start : {"C:", "C:\\"}) {
        const int32_t noDate = 0;
        int32_t count = 0;
        ASSERT_EQ(lib->QuarnSub("*.*", start, " ", list.c_str(), &noDate, &count), 1);
        std::string host;
        dos::ToHost(list, host);
        std::ifstream in(host, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        // All directories here are short, so each file takes one block and the size divided by 128
        // gives the number of records.
        ASSERT_EQ(bytes.size() % 128, 0u);
        const size_t records = bytes.size() / 128;
        ASSERT_GE(records, 60u);

        for (bool caseSensitive : {false, true}) {
            SCOPED_TRACE(std::string(start) +
                         (caseSensitive ? " case-sensitive" : " ignoring case"));
            search::SearchAhead ahead("needle", caseSensitive, 2);
            dos::File out;
            ASSERT_EQ(out.Open(list, dos::File::ForWrite), 0);
            ASSERT_TRUE(ahead.Follow(list, "C", [](const search::ListEntry&) { return true; }));
            // 300 bytes are two records and 44 bytes of a third, so the follower keeps meeting the
            // end of the file inside a record.
            for (size_t at = 0; at < bytes.size(); at += 300) {
                out.Write(bytes.data() + at, std::min<size_t>(300, bytes.size() - at));
                std::this_thread::sleep_for(milliseconds(1));
            }
            out.Close();
            std::this_thread::sleep_for(milliseconds(100));
            ahead.WalkEnded();

            // The records as a plain reader gives them, for the ones the follower cut.
            std::vector<std::string> plainPaths;
            {
                search::ListFileReader plain;
                ASSERT_EQ(plain.Open(list), 0);
                search::ListEntry p;
                while (plain.Next(p) == search::RecordStatus::Ok)
                    plainPaths.push_back(p.fullPath + "|" + p.dateTime + "|" + p.attributes +
                                         "|" + std::to_string(p.size));
            }
            search::ListFileReader reader;
            ASSERT_EQ(reader.Open(list), 0);
            search::AheadReader next(reader, &ahead,
                                     [](const search::ListEntry&) { return true; });
            search::ListEntry e;
            int found = 0, unreadable = 0;
            std::vector<std::string> paths;
            while (next.Next(e) == search::RecordStatus::Ok) {
                paths.push_back(e.fullPath + "|" + e.dateTime + "|" + e.attributes + "|" +
                                std::to_string(e.size));
                // Take is called for every entry right after it was read, in the order of the
                // list. At the end no verdict may be left over, which the check of Waiting makes
                // sure of.
                const search::FileVerdict v = ahead.Take(e.fullPath);
                int seqError = 0;
                EXPECT_EQ(v.at,
                          search::FileSearch(e.fullPath, "needle", 1, caseSensitive, &seqError))
                    << e.fullPath;
                EXPECT_EQ(v.error, seqError);
                if (v.at > 0) ++found;
                if (v.at < 0) ++unreadable;
            }
            EXPECT_EQ(paths, plainPaths);
            const bool plain = std::string(start) == "C:";
            // Of 60 files every third holds "NeEdLe", which gives 20 when case is ignored and none
            // when it is respected. With the start "C:\" all 60 are unreadable, and early and
            // direct search must agree on the error too.
            EXPECT_EQ(found, plain && !caseSensitive ? 20 : 0);
            EXPECT_EQ(unreadable, plain ? 0 : 60);
            EXPECT_EQ(ahead.Waiting(), 0u);
        }
    }
}

TEST_F(SearchRun, LittleOrUnknownSpaceForTheListFileAsksFirst) {
    quarnlib::Exports fake;
    fake.QuarnSub = FakeSub;
    fake.GetFreeBytes = FakeFree;
    search::SetLibraryForTests(&fake);
    fakeListFile = Record("A", "TXT", "06-16-2020", "08:00:00", 10, "A     ", "C:");
    Since("06-15-2020 00:00:00");
    const std::string list = filelist::TempFileName();
    search::GetFileButton();  // one file found
    ASSERT_EQ(ui::Form().SinceFound.text, "1");
    // The second record makes the two outcomes differ: a search that was called off still shows 1,
    // one that went ahead shows 2.
    fakeListFile += Record("B", "TXT", "06-16-2020", "08:00:00", 10, "A     ", "C:");
    struct Case {
        int16_t status;
        int64_t free;
        int answer;
        std::string question, title;
        std::string found;
    };
    const Case cases[] = {
        {1, 899999, ui::AnswerNo,
         "Very little free disk space on drive D: ( 899999 bytes )\r\n\r\nRisk searching for "
         "files ?",
         "Little disk space for temporary file " + list, "1"},  // cancelled: as before
        {0, 0, ui::AnswerYes,
         "Unable to determine free disk space on drive D (status: 0 )\r\n\r\nRisk searching "
         "for files ?",
         "Unknown disk space for temporary file " + list, "2"},
    };
    for (const Case& c : cases) {
        fakeFreeStatus = c.status;
        fakeFreeBytes = c.free;
        ui.Expect(c.question, c.answer, c.title);
        search::GetFileButton();
        EXPECT_EQ(ui::Form().SinceFound.text, c.found);
    }
    fakeFreeStatus = 1;
    // 900000 bytes is the first amount that brings no question; 899999 above still did.
    fakeFreeBytes = 900000;  // enough: no question
    search::GetFileButton();
    EXPECT_EQ(ui::Form().SinceFound.text, "2");
    search::SetLibraryForTests(nullptr);
}

// Cancel pressed during the walk: a library that then stops after its first
// record; the run lists it and logs the cancel. Without a wait window (a
// small directory) there is no Cancel to press.
bool fakeCancelled = false;
int16_t CancellableSub(const char* filename, const char* directory, const char* drives,
                       const char* tempfile, const int32_t* since, int32_t* filecount) {
    // The full list is set aside and put back before returning, so the next run gets both records
    // again. The flag is looked at once, at the start, so a Cancel has to arrive before this call
    // to shorten the list.
    const std::string all = fakeListFile;
    if (fakeCancelled) fakeListFile = all.substr(0, 128);
    const int16_t rc = FakeSub(filename, directory, drives, tempfile, since, filecount);
    *filecount = static_cast<int32_t>(fakeListFile.size() / 128);
    fakeListFile = all;
    return rc;
}

TEST_F(SearchRun, CancelledWalkListsWhatWasWrittenAndLogsIt) {
    quarnlib::Exports fake;
    fake.QuarnSub = CancellableSub;
    fake.GetFreeBytes = FakeFree;
    fake.QuarnCancel = [] { fakeCancelled = true; };
    search::SetLibraryForTests(&fake);
    fakeListFile = Record("A", "TXT", "06-16-2020", "08:00:00", 10, "A     ", "C:") +
                   Record("B", "TXT", "06-16-2020", "08:00:00", 20, "A     ", "C:");
    ui::Form().FilesToGet.text = "*.txt";
    for (bool press : {false, true}) {
        fakeCancelled = false;
        // The flag makes the scripted user press Cancel during the run. Pressed, only the first of
        // the two records is written, and the run lists that one and does not discard it.
        ui.pressCancel = press;
        ASSERT_EQ(qlog::Open("D:\\CANCEL.LOG", false), 0);
        search::GetFileButton();
        qlog::Close();
        const std::vector<std::string> listed =
            press ? std::vector<std::string>{"A.TXT"} : std::vector<std::string>{"A.TXT", "B.TXT"};
        EXPECT_EQ(Names(), listed);
        EXPECT_EQ(ui::Form().SinceFound.text, press ? "1" : "2");
        // The comparison with press checks both directions: the line is in the log after a Cancel
        // and missing without one.
        EXPECT_EQ(ReadLog("cancel.log").find(">> Search cancelled after 1 files\r\n") !=
                      std::string::npos,
                  press);
        EXPECT_FALSE(ui::WaitForm().cancelVisible);
    }
    EXPECT_EQ(ui.besideRuns, 2);
    ui.pressCancel = false;
    search::SetLibraryForTests(nullptr);
}

// Directories the walk could not read: each logged with the count in the
// search details, on standard error in the batch mode, and the run's status 2.
// Files the text search could not read make it 2 as well.
std::vector<std::pair<std::string, std::string>> fakeUnread;
int32_t FakeUnread() {
    return static_cast<int32_t>(fakeUnread.size());
}
int32_t FakeUnreadDir(int32_t index, char* dir, int32_t dirRoom, char* error, int32_t errorRoom) {
    if (index < 0 || static_cast<size_t>(index) >= fakeUnread.size()) return -1;
    const auto& [path, why] = fakeUnread[static_cast<size_t>(index)];
    snprintf(dir, static_cast<size_t>(dirRoom), "%s", path.c_str());
    snprintf(error, static_cast<size_t>(errorRoom), "%s", why.c_str());
    // The full length is returned even when the buffer was too small and snprintf cut the path, so
    // the caller can see that it needs more room and ask again. An index out of range gives -1.
    return static_cast<int32_t>(path.size());
}

TEST_F(SearchRun, UnreadDirectoriesAreLoggedCountedAndMakeTheStatusTwo) {
    quarnlib::Exports fake;
    fake.QuarnSub = FakeSub;
    fake.GetFreeBytes = FakeFree;
    fake.QuarnUnread = FakeUnread;
    fake.QuarnUnreadDir = FakeUnreadDir;
    search::SetLibraryForTests(&fake);
    fakeListFile = Record("A", "TXT", "06-16-2020", "08:00:00", 10, "A     ", "C:");
    std::string deep = "C:";  // longer than the room first asked for
    // 150 parts of four characters after "C:" make a path of 602.
    for (int i = 0; i < 150; ++i) deep += "\\DIR";
    fakeUnread = {{"C:\\LOCKED", "Permission denied"}, {deep, "Input/output error"}};
    Since("06-15-2020 00:00:00");

    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        // The status stays with the process from one search to the next, so it is cleared first;
        // otherwise the second turn would pass with the 2 of the first.
        ui::ResetRunStatus();
        ui::Run().exitMode = batch;
        ASSERT_EQ(qlog::Open("D:\\UNREAD.LOG", false), 0);
        testing::internal::CaptureStderr();
        search::GetFileButton();
        const std::string err = testing::internal::GetCapturedStderr();
        qlog::Close();
        EXPECT_EQ(ui::RunStatus(), 2);
        const std::string lines =
            "quarnex: Unable to read directory C:\\LOCKED : Permission denied\n"
            "quarnex: Unable to read directory " +
            deep + " : Input/output error\n";
        // Both modes log the directories and end with status 2; only the batch mode also writes to
        // standard error.
        EXPECT_EQ(err, batch ? lines : "");
        const std::string log = testing_support::Visible(ReadLog("unread.log"));
        // The expected piece runs from the search details into the first entry, so it also fixes
        // the place of these lines: after the scope and before the files.
        const std::string want = testing_support::Visible(
            "Searching down subdirectories from: C:\r\n"
            "Unreadable directories :2\r\n"
            ">> Unable to read directory C:\\LOCKED : Permission denied\r\n"
            ">> Unable to read directory " +
            deep +
            " : Input/output error\r\n\r\n"
            "A.TXT       \t");
        EXPECT_NE(log.find(want), std::string::npos) << log;
        EXPECT_EQ(Names(), std::vector<std::string>{"A.TXT"});
    }

    // Nothing unread, nothing said; a file the text search cannot read is status 2 too.
    fakeUnread.clear();
    ui::Run().exitMode = true;
    ui::ResetRunStatus();
    testing::internal::CaptureStderr();
    search::GetFileButton();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ui::RunStatus(), 0);
    ui::Form().FindTextCheck.checked = true;
    ui::Form().IgnoreFindWarn.checked = true;
    search::TextSearch().text = "x";
    // The record names a file that was never created in the tree, so the walk's list is fine but
    // the text search cannot open it. That alone has to raise the status from 0 to 2.
    search::GetFileButton();  // C:\A.TXT is not there to be read
    EXPECT_EQ(ui::RunStatus(), 2);

    ui::ResetRunStatus();
    search::SetLibraryForTests(nullptr);
}

}  // namespace
}  // namespace search_test
