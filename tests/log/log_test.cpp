// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/log/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <ctime>
#include <filesystem>

#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"
#include "tests/log/logtext.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scripted_ui.h"

namespace {

using testing_support::Fixture;
using testing_support::LogLines;
using testing_support::ScriptedUi;
using Lines = std::vector<std::string>;

// Drives the log through its menu commands and direct calls, with a fixed clock, a scratch drive
// and scripted answers to its windows, then compares the messages and the bytes left on disk.
// Expected windows are queued before the call that shows them. The fixed time makes dated names
// and the opening and closing blocks predictable. The log's state is shared by the whole process,
// so the fixture closes it after each test.
std::time_t At(int year, int month, int day, int h, int m, int s) {
    std::tm tm{};
    // The tm fields count years from 1900 and months from 0: March 2026 is stored as 126 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // Reads the fields as UTC, so the machine's time zone does not change the result.
    return timegm(&tm);
}

const std::string kPrompt = "Enter name of log file.";

class LogTest : public ::testing::Test {
  protected:
    // Every test starts at 2026-03-14 10:23:45 with a fresh run state, so a batch mode set by one
    // test does not reach the next.
    void SetUp() override {
        qlog::SetNowForTests(At(2026, 3, 14, 10, 23, 45));
        ui::Run() = ui::RunState{};
    }
    // Runs before the drive member is destroyed, so the log is closed while its file's directory
    // still exists.
    void TearDown() override {
        qlog::Close();
        qlog::SetNowForTests(std::nullopt);
    }
    std::string Read(const std::string& rel) const {
        return testing_support::ReadHostFile(drive.Host(rel));
    }
    Fixture drive;
};

TEST_F(LogTest, DatedNames) {
    struct Case {
        std::time_t when;
        std::string name, expected;
    };
    // The name is w, then month, day, hour, minute and second, with the dot after the seventh
    // digit so that it fits 8.3. 03-14 10:23:45 gives the digits 0314102345 and so w0314102.345.
    // The year is not part of it, and a name without %date passes through as it is.
    const Case cases[] = {
        {At(2026, 3, 14, 10, 23, 45), "c:\\logs\\%date", "c:\\logs\\w0314102.345"},
        {At(2026, 12, 21, 14, 35, 7), "c:\\%date", "c:\\w1221143.507"},
        {At(2026, 1, 2, 3, 4, 5), "c:\\plain.log", "c:\\plain.log"},
    };
    for (const Case& c : cases) EXPECT_EQ(qlog::DatedName(c.name, c.when), c.expected);
}

TEST_F(LogTest, MenuOpenStoresLowerCaseNameAndWritesItsBlock) {
    ScriptedUi ui;
    ui.ExpectInput(kPrompt, "C:\\QUARNEX.LOG");
    qlog::OpenFromMenu();
    ASSERT_TRUE(qlog::IsOpen());
    EXPECT_EQ(qlog::Name(), "c:\\quarnex.log");
    qlog::Write("a line");
    // Closing at exit writes the closing block without the words "from Menu", unlike the menu
    // command.
    qlog::CloseAtExit();
    EXPECT_EQ(
        LogLines(Read("quarnex.log")),
        (Lines{"", "Logged results from QUARNEX, as of 03-14-2026 10:23:45", "",
               "Name of log file:        c:\\quarnex.log (Opened as New from Menu)", "", "a line",
               "", "Closed log file on 03-14-2026 10:23:45", "", std::string(60, '*')}));
    // Closed, the name stays known and is proposed again.
    EXPECT_EQ(qlog::Name(), "c:\\quarnex.log");
}

TEST_F(LogTest, MenuOpenDatedName) {
    // Opening does not create directories, so logs must exist first.
    drive.Dir("logs");
    ScriptedUi ui;
    ui.ExpectInput(kPrompt, "c:\\logs\\%DATE");
    qlog::OpenFromMenu();
    EXPECT_EQ(qlog::Name(), "c:\\logs\\w0314102.345");
    EXPECT_TRUE(std::filesystem::exists(drive.Host("logs/w0314102.345")));
    qlog::Close();

    // A dated name that is taken (here by a link to a file on no drive) is
    // never opened, nor offered for appending: the name is asked for again.
    std::filesystem::remove(drive.Host("logs/w0314102.345"));
    const std::string victim = drive.File(drive.Outside("victim.txt"), "secret");
    drive.Symlink("logs/w0314102.345", victim);
    // No append question is queued, so showing one would break the script. The final nullopt
    // cancels the repeated prompt; without a cancel the asking would go on.
    ui.ExpectInput(kPrompt, "c:\\logs\\%date")
        .Expect("Unable to create log file. Check path name : \r\n\r\nc:\\logs\\w0314102.345")
        .ExpectInput(kPrompt, std::nullopt);
    qlog::OpenFromMenu();
    EXPECT_FALSE(qlog::IsOpen());
    // The link must not have been followed for writing.
    EXPECT_EQ(Read(victim), "secret");
}

TEST_F(LogTest, MenuOpenExistingLogAsksAppendOverwriteOrCancel) {
    const std::string question =
        "Append information to the existing log file ?\r\n\r\n"
        "Answer No to overwrite the existing log file.";
    struct Case {
        int answer;
        // kept tells whether the old text must still begin the file afterwards.
        bool open, kept;
    };
    const Case cases[] = {
        {ui::AnswerCancel, false, true}, {ui::AnswerYes, true, true}, {ui::AnswerNo, true, false}};
    for (const Case& c : cases) {
        // Written anew for each case, since the one before may have added to it or replaced it.
        drive.File("old.log", "old\r\n");
        {
            ScriptedUi ui;
            ui.ExpectInput(kPrompt, "c:\\old.log").Expect(question, c.answer, "Log File Open");
            qlog::OpenFromMenu();
        }
        EXPECT_EQ(qlog::IsOpen(), c.open) << c.answer;
        qlog::Close();
        const std::string text = Read("old.log");
        // rfind with position 0 tests only the start of the text, so it works as "begins with" and
        // allows for the blocks added after it.
        EXPECT_EQ(text.rfind("old\r\n", 0) == 0, c.kept) << c.answer;
        if (c.answer == ui::AnswerCancel) {
            EXPECT_EQ(text, "old\r\n");
        }
        if (c.answer == ui::AnswerYes) {
            // The log is already closed by now: the append state, like the name, outlives the
            // close.
            EXPECT_TRUE(qlog::Appending());
        }
    }
}

TEST_F(LogTest, MenuNameChecksAskAgainWithTheEnteredText) {
    const std::string head =
        "Format for selecting log file is\r\n\r\nc:\\whatever\\filename.log\r\n\r\n";
    const std::string dated = "Format for selecting dated log file is\r\n\r\n";
    struct Case {
        std::string name, message;
    };
    // Each name breaks one rule: a drive letter with colon, a backslash in third place, a known
    // drive, %date at the very end, %date directly after the last backslash, and an existing
    // directory. c:\logs%date passes the fourth rule but not the fifth.
    const Case cases[] = {
        {"cquarnex.log", head + "with a drive letter specified."},
        {"c:quarnex.log", head + "with a \\ in the third position."},
        {"q:\\quarnex.log", "Drive for log file not known: \r\n\r\nq:\\quarnex.log"},
        {"c:\\%date.log", dated + "  /log=c:\\whatever\\%date  with the %date at the end."},
        {"c:\\logs%date",
         dated + "  /log=c:\\whatever\\%date  with the %date right after the last \\."},
        {"c:\\nodir\\x.log",
         "Unable to create log file. Directory may not exist. Check path name : "
         "\r\n\r\nc:\\nodir\\x.log"},
    };
    for (const Case& c : cases) {
        ScriptedUi ui;
        ui.ExpectInput(kPrompt, c.name).Expect(c.message).ExpectInput(kPrompt, std::nullopt);
        qlog::OpenFromMenu();
        EXPECT_FALSE(qlog::IsOpen());
        // Three windows per case: the prompt, the message and the prompt again.
        ASSERT_GE(ui.shown.size(), 3u);
        // The second prompt offers what was typed.
        EXPECT_EQ(ui.shown[2].kind, "input");
    }
}

TEST_F(LogTest, MenuOpenOfADirectoryAsksAgain) {
    drive.Dir("adir");
    ScriptedUi ui;
    // A directory counts as existing, so the append question comes first. Only after the answer No
    // does opening it fail, and the directory must survive that.
    ui.ExpectInput(kPrompt, "c:\\adir")
        .ExpectContaining("Append information to the existing log file ?", ui::AnswerNo)
        .Expect("Unable to create log file. Check path name : \r\n\r\nc:\\adir")
        .ExpectInput(kPrompt, std::nullopt);
    qlog::OpenFromMenu();
    EXPECT_FALSE(qlog::IsOpen());
    EXPECT_TRUE(std::filesystem::is_directory(drive.Host("adir")));
}

TEST_F(LogTest, MenuOpenOnReadOnlyDirectoryAsksAgain) {
    drive.Dir("ro");
    std::filesystem::permissions(
        drive.Host("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permission bits do not hold back root, so the body runs as an ordinary user; otherwise the
    // file could be created when the tests run as root. The first argument is the directory above
    // the drive's root.
    testing_support::AsOrdinaryUser(drive.Root().substr(0, drive.Root().rfind('/')), [] {
        ScriptedUi ui;
        ui.ExpectInput(kPrompt, "c:\\ro\\x.log")
            .Expect("Unable to create log file. Check path name : \r\n\r\nc:\\ro\\x.log")
            .ExpectInput(kPrompt, std::nullopt);
        qlog::OpenFromMenu();
        EXPECT_FALSE(qlog::IsOpen());
    });
    EXPECT_FALSE(std::filesystem::exists(drive.Host("ro/x.log")));
    // Gives the owner write access back once the check is done.
    std::filesystem::permissions(drive.Host("ro"), std::filesystem::perms::owner_all);
}

TEST_F(LogTest, MenuCloseAndAlreadyOpenOrClosed) {
    ScriptedUi ui;
    ui.Expect("Log file is already closed");
    qlog::CloseFromMenu();
    // A direct Open returns 0 on success and writes no heading, which is why the file below holds
    // only the closing block.
    ASSERT_EQ(qlog::Open("c:\\m.log", false), 0);
    ui.Expect("Log file is already open (c:\\m.log)");
    qlog::OpenFromMenu();
    // Answering No must leave the log open, so the same question can be asked again with Yes.
    ui.Expect("Close the log file (c:\\m.log) ?", ui::AnswerNo, "About to close the log file");
    qlog::CloseFromMenu();
    EXPECT_TRUE(qlog::IsOpen());
    ui.Expect("Close the log file (c:\\m.log) ?", ui::AnswerYes, "About to close the log file");
    qlog::CloseFromMenu();
    EXPECT_FALSE(qlog::IsOpen());
    EXPECT_EQ(
        LogLines(Read("m.log")),
        (Lines{"", "Closed log file on 03-14-2026 10:23:45 from Menu", "", std::string(60, '*')}));
}

TEST_F(LogTest, Information) {
    // A log name outlives its close, so one from an earlier test would change the first message.
    qlog::ResetForTests();
    {
        ScriptedUi ui;
        ui.Expect("No log file was specified with /log= when Quarnex was started");
        qlog::ShowInformation();
    }
    ASSERT_EQ(qlog::Open("c:\\info.log", true), 0);
    // The message must show Size:10, so the line has to be counted while the log is still open.
    qlog::Write("12345678");  // 10 bytes with CR LF
    ScriptedUi ui;
    // The creation date and the free space differ from run to run. The message is therefore
    // accepted as it comes and checked in pieces around those two values.
    ui.AllowUnexpected();
    qlog::ShowInformation();
    ASSERT_EQ(ui.Messages().size(), 1u);
    const std::string m = ui.Messages()[0];
    EXPECT_EQ(
        m.rfind("The log file is open\r\n\r\nLog file is c:\\info.log (appending to log)\r\n\r\n"
                "Created on ",
                0),
        0u)
        << testing_support::Visible(m);
    EXPECT_NE(m.find(" ,  Size:10 ,  Attributes: A     \r\n\r\nFree disk space on drive c: "),
              std::string::npos)
        << testing_support::Visible(m);
    EXPECT_NE(m.find(" bytes\r\nLog file is closed once disk space falls below 500000"),
              std::string::npos);
}

TEST_F(LogTest, LowDiskClosesTheLogWithItsBlock) {
    struct Case {
        // False stands for a free space that could not be determined; the log is closed then too.
        bool known;
        uint64_t free;
        bool batch;
        // line is what the log receives, message what the window shows; an empty message means
        // that no window may appear.
        std::string line, message;
    };
    const Case cases[] = {
        {true, 50000, false,
         ">> Very little free disk space on drive c: ( 50000 bytes ) Closing log file c:\\low.log",
         "Very little free disk space on drive c: ( 50000 bytes )\r\n\r\nClosing log file "
         "c:\\low.log"},
        {false, 0, false,
         ">> Unable to determine free disk space on drive c (status: 0 ) Closing log file "
         "c:\\low.log",
         "Unable to determine free disk space on drive c (status: 0 )Closing log file c:\\low.log"},
        // In batch mode no one reads a message: the log and standard error say it.
        {true, 99999, true,
         ">> Very little free disk space on drive c: ( 99999 bytes ) Closing log file c:\\low.log",
         ""},
    };
    for (const Case& c : cases) {
        ui::Run().exitMode = c.batch;
        // Clears the status left by the case before, so the undone status checked below comes from
        // this one.
        ui::ResetRunStatus();
        ASSERT_EQ(qlog::Open("c:\\low.log", false), 0);
        testing::internal::CaptureStderr();
        {
            ScriptedUi ui;
            if (!c.message.empty()) ui.Expect(c.message);
            qlog::CheckFreeSpace(c.known, c.free);
        }
        // Standard error gets the log line without its leading ">> ", which is the three
        // characters cut off, and only in batch mode.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.batch ? "quarnex: " + c.line.substr(3) + "\n" : "");
        EXPECT_FALSE(qlog::IsOpen());
        EXPECT_EQ(LogLines(Read("low.log")), (Lines{"", c.line, "", std::string(60, '*'), ""}));
        // The rest of the run goes unlogged: it is not all done.
        EXPECT_EQ(ui::RunStatus(), ui::kStatusUndone);
    }
    ui::ResetRunStatus();
    // Enough space keeps it open and writes nothing.
    ASSERT_EQ(qlog::Open("c:\\low.log", false), 0);
    // The limit itself is still enough: 99999 closes the log above, 100000 does not.
    qlog::CheckFreeSpace(true, 100000);
    qlog::CheckFreeSpace();  // the real drive has room
    EXPECT_TRUE(qlog::IsOpen());
    // Neither opening nor a passed check writes anything, so the file is still empty.
    EXPECT_EQ(Read("low.log"), "");
}

TEST_F(LogTest, FailedWriteClosesTheLogWithOneMessage) {
    ASSERT_EQ(qlog::Open("c:\\big.log", false), 0);
    qlog::Write("first");
    // Let the file grow by a few bytes only: the next long write fails.
    signal(SIGXFSZ, SIG_IGN);
    // By default this signal would end the process when the limit is passed; ignored, it lets the
    // write fail with an error that the log can handle.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // "first" with its CR LF takes 7 of the 16 bytes, so the line of 100 characters cannot fit.
    // Only the soft limit is lowered, which lets the process raise it again.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    {
        ScriptedUi ui;
        ui.ExpectContaining("Unable to write to log file c:\\big.log");
        qlog::Write(std::string(100, 'x'));
        qlog::Write("after");  // skipped: the log is closed
    }
    // The limit covers every file the process writes, so it is lifted before anything else runs.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(qlog::IsOpen());
    // Only the start is compared, because part of the long line may have reached the file before
    // the write failed.
    EXPECT_EQ(Read("big.log").rfind("first\r\n", 0), 0u);
    EXPECT_EQ(Read("big.log").find("after"), std::string::npos);
}

TEST_F(LogTest, OptionSwitchesLogTheirNewState) {
    struct Case {
        // The switch is identified by the address of its item in the shared form, so the cases
        // must point into ui::Form() and not into a copy.
        const ui::MenuCheck* item;
        std::string on, off;
    };
    const ui::MainForm& f = ui::Form();
    const Case cases[] = {
        {&f.AllFilesMenu, "Will select all files afer each search",
         "Will not select all files afer each search"},
        {&f.AttribIgnoreMenu, "No warning will be given if error while setting attributes",
         "Will show attribute setting errors"},
        {&f.IgnoreCopyMenu, "No warning will be given if non-fatal error copying a file",
         "Will show file copy errors"},
        {&f.CopyDiffMenu, "Will not copy file if target file has same date and size",
         "Will copy files even if same date and size"},
        {&f.CopyNewerMenu, "Will not copy file unless source file is newer",
         "Will copy files even if not newer"},
        {&f.NoWarnMenu, "Will not show Action warnings", "Will show Action warnings"},
        {&f.IncludeHiddenMenu, "Will include hidden files in searches",
         "Will not include hidden files in searches"},
    };
    ASSERT_EQ(qlog::Open("c:\\sw.log", false), 0);
    Lines expected;
    for (const Case& c : cases) {
        // The new state is passed in; the item's own checked field is not changed by this test.
        qlog::LogSwitchChange(c.item, true);
        qlog::LogSwitchChange(c.item, false);
        expected.push_back(c.on);
        expected.push_back(c.off);
    }
    // Other menu items have no log line.
    qlog::LogSwitchChange(&f.GetStart, true);
    qlog::Close();
    EXPECT_EQ(LogLines(Read("sw.log")), expected);
    // Closed: nothing is written.
    qlog::LogSwitchChange(&f.AllFilesMenu, true);
    EXPECT_EQ(LogLines(Read("sw.log")), expected);
}

TEST(LogLines, SharedLineBuilders) {
    struct Case {
        std::string actual, expected;
    };
    // One file is singular, three are plural. File names are put in upper case, the last argument
    // of SizeLimitLine decides whether a blank follows the colon, and NumberItem puts a blank on
    // both sides of its number.
    const Case cases[] = {
        {qlog::RemovedLine(1), "Removed 1 file from File List"},
        {qlog::RemovedLine(3), "Removed 3 files from File List"},
        {qlog::SizeLimitLine(7000, "c:\\a\\b.txt", false),
         ">> Reached size limit of File List :7000. Could not load C:\\A\\B.TXT"},
        {qlog::SizeLimitLine(7000, "c:\\b.txt", true),
         ">> Reached size limit of File List : 7000. Could not load C:\\B.TXT"},
        {qlog::NumberItem(3), " 3 "},
        {qlog::ArchiveLine(true), "Finding files with the Archive attribute flag set"},
        {qlog::ArchiveLine(false), "Ignoring Archive attribute flag"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
