// SPDX-License-Identifier: GPL-3.0-or-later
// Running actions on list entries: starts, confirmations, the batch file,
// start errors, combined actions, drops, double clicks and the built-in
// delete as a run drives it.
#include "program/actions/actionrun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dosbox.h"
#include "platform/dosview.h"
#include "platform/profile.h"
#include "program/actions/actiondefs.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

using testing_support::Fixture;
using testing_support::ScriptedUi;
using testing_support::Visible;

const std::string CRLF = "\r\n";
// Built from CRLF, so it must stay below it: objects at namespace scope in one file are
// initialised from top to bottom.
const std::string CRLF2 = CRLF + CRLF;

// One recorded call of the program starter. The defaulted comparison lets a test check the whole
// list of starts, with their order and window codes, in a single EXPECT_EQ.
struct Start {
    std::string commandLine;
    int code;
    bool operator==(const Start&) const = default;
};

// Runs the action code with its two ways out replaced. A program start is recorded in `starts` and
// gets its return code from `results`; a confirmation is recorded in `asked` and `modes` and gets
// its answer from `answers`. Both queues are used up from the front, so a test fills them in the
// order in which the run will ask.
class ActionRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // The forms, the run state, the list and the actions are shared by the whole process.
        // Without these resets a test would begin with the rows, flags and definitions of the one
        // before it.
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        filelist::SetTwipsPerPixel(12);
        filelist::ClearAll();
        for (int i = 0; i < actions::kAllActions; ++i) actions::ActionAt(i) = actions::Action{};
        ui::Form().currentDirectory = "C:\\";
        // The batch tests look for their file under the same stem, as quarn001.bat at the root of
        // C:.
        filelist::SetTempDataFileName("C:\\QUARN001.TMP");
        ASSERT_EQ(qlog::Open("C:\\RUN.LOG", false), 0);
        // With nothing queued a start returns 33, which the run takes as success. Codes such as 2,
        // 8 and 31 are errors, so a test queues a number only to make a start fail, or to let a
        // later one succeed.
        actions::SetProgramStarter([this](const std::string& line, int code) {
            starts.push_back({line, code});
            if (results.empty()) return 33;
            const int r = results.front();
            results.pop_front();
            return r;
        });
        actions::SetBringMainWindowToFront([this] { ++fronts; });
        // Stands in for the user at both confirmation windows. An empty queue gives 0, which runs
        // the entry. In the three-way window 1 is yes to all, 2 skips the entry and 3 cancels the
        // action; in the two-button window 2 declines; -1 is a window closed without an answer.
        auto answer = [this](ui::ModalForm& form, const std::string& label, int mode) {
            asked.push_back(label);
            modes.push_back(mode);
            form.result = answers.empty() ? 0 : answers.front();
            if (!answers.empty()) answers.pop_front();
            return form.result;
        };
        // The casts rely on the name: a form shown as YesForm must be a YesFormModel, and YesForm2
        // a YesForm2Model. The last argument records which of the two was shown, in the numbering
        // AskAction uses for its mode.
        ui.OnModal("YesForm", [answer](ui::ModalForm& f) {
            return answer(f, static_cast<actions::YesFormModel&>(f).Label1, 1);
        });
        ui.OnModal("YesForm2", [answer](ui::ModalForm& f) {
            return answer(f, static_cast<actions::YesForm2Model&>(f).Label1, 2);
        });
    }
    // The starter and the front callback hold `this`, so they are taken out before the fixture
    // object goes. The progress window is hidden because it too is shared with the next test.
    void TearDown() override {
        qlog::ResetForTests();
        actions::SetProgramStarter(nullptr);
        actions::SetAssociationFinder(nullptr);
        actions::SetBringMainWindowToFront(nullptr);
        actions::CancelForm().Hide();
    }

    // Gives an empty string for a file that cannot be opened, so a comparison with expected
    // content fails instead of crashing.
    std::string Read(const std::string& rel) {
        std::ifstream in(fx.Host(rel), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Log() { return Read("run.log"); }
    // Only the end of the line is anchored: trailing blanks count, but text in front of the match
    // is not noticed. A test that cares about the start of a line puts CRLF before its text and
    // searches Log() itself.
    bool Logged(const std::string& line) { return Log().find(line + CRLF) != std::string::npos; }

    // Sets only these four fields. ActionBatch and the pause flags keep their values, so a test
    // sets them after this call and they last through a later Define of the same index. Window
    // mode 3 is the code the starts then show.
    static void Define(int index, const std::string& definition, int windows = 1, int warn = 0) {
        actions::Action& a = actions::ActionAt(index);
        a.ActionDefinition = definition;
        a.ActionIsWindows = windows;
        a.ActionWarn = warn;
        a.ActionWindowMode = 3;
    }
    // A list of files in C:\DATA (name fields "A       .TXT"...), with the
    // separator and total lines when more than one; `selected` rows chosen.
    static void List(const std::vector<std::string>& names, bool select = true) {
        // Rows are added to those already there, so a second list in one test needs
        // filelist::ClearAll() first. For n names the files are rows 0 to n-1, the separator is
        // row n and the total row n+1; with a single name there is neither.
        for (const std::string& n : names)
            filelist::FileList1().AddItem(
                filelist::ListLine(n, "06-01-2020  10:00:00", 5, "A     ", "C:\\DATA"), select);
        if (names.size() > 1) {
            filelist::FileList1().AddItem(filelist::SeparatorLine());
            filelist::FileList1().AddItem(filelist::TotalLine("15"));
        }
        ui::Form().SinceFound.text = std::to_string(names.size());
    }

    Fixture fx;
    ScriptedUi ui;
    std::vector<Start> starts;
    std::deque<int> results;
    std::deque<int> answers;
    std::vector<std::string> asked;
    std::vector<int> modes;
    int fronts = 0;
};

TEST_F(ActionRun, AnEmptyActionNamesItsButtonAndRunsNothing) {
    ui.Expect("There is no action defined for button 3." + CRLF2 +
              "Use the Edit menu to modify the Action button.");
    // ActionButton counts from 0 while the texts count from 1: index 2 is button 3.
    actions::ActionButton(2);
    EXPECT_TRUE(starts.empty());
    EXPECT_FALSE(ui::Run().actionRunning);
}

TEST_F(ActionRun, AnActionWithoutFileMacrosRunsOnceOrOncePerEntry) {
    // The definition names no file, so an empty selection is no obstacle and the program runs
    // once. With five rows selected, the same command line is started five times.
    Define(0, "notepad.exe");
    actions::ActionButton(0);
    EXPECT_EQ(starts, (std::vector<Start>{{"notepad.exe", 3}}));
    EXPECT_TRUE(Logged("Action to perform:  1 = notepad.exe"));
    EXPECT_TRUE(Logged("Files selected   : 0 "));
    EXPECT_TRUE(Logged(">Running: notepad.exe (Window Type 3)"));

    starts.clear();
    List({"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"});
    // Replaces the action's own window mode: the code 3 seen above becomes 2.
    ui::Run().minMode = true;
    actions::ActionButton(0);
    EXPECT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[0].code, 2);  // every program starts minimised in /min
    EXPECT_TRUE(Logged("Files selected   :  5 "));
    EXPECT_NE(Log().find(CRLF + "C:\\DATA\\E.TXT"), std::string::npos);
    EXPECT_FALSE(ui::Run().actionRunning);
}

TEST_F(ActionRun, FileMacroWithNothingSelectedRunsNothing) {
    Define(0, "notepad.exe %a");
    List({"A.TXT", "B.TXT"}, false);
    ui.Expect("There are no files selected." + CRLF2 +
              "Click on one or more files in the top left list box.");
    actions::ActionButton(0);
    // The message expected above was for the first press alone. In exit mode the second press must
    // end without one.
    ui::Run().exitMode = true;  // unattended: silently nothing
    actions::ActionButton(0);
    EXPECT_TRUE(starts.empty());
}

TEST_F(ActionRun, ASelectedTotalLineIsSkippedAndLogged) {
    Define(0, "notepad.exe %a");
    List({"A.TXT", "B.TXT"});
    // Two files take rows 0 and 1 and the separator row 2, so row 3 is the total line.
    filelist::FileList1().SetSelected(3, true);
    // The two counts differ on purpose: CountSelectedFiles leaves the total line out and gives 2,
    // while the log line below counts selected rows and gives 3.
    EXPECT_EQ(actions::CountSelectedFiles(), 2);
    actions::ActionButton(0);
    EXPECT_EQ(starts, (std::vector<Start>{{"notepad.exe c:\\data\\a.txt", 3},
                                          {"notepad.exe c:\\data\\b.txt", 3}}));
    EXPECT_TRUE(Logged("Ignoring selected Total line"));
    EXPECT_TRUE(Logged("Files selected   :  3 "));
}

TEST_F(ActionRun, ABatchActionWritesOneFileAsksOnceAndStartsIt) {
    // A DOS program (0) that asks first (1). The batch flag then turns three starts into one file
    // with a line for each entry.
    Define(0, "type %a", 0, 1);
    actions::Action& a = actions::ActionAt(0);
    // With both pause flags set a pause follows each of the three entries, the last one included.
    a.ActionBatch = a.ActionPauseBetween = a.ActionPauseAtEnd = 1;
    // A "%" in a file name must not read as a batch variable.
    List({"A.TXT", "50%OFF.TXT", "C.TXT"});
    actions::ActionButton(0);
    // The "%" of 50%off.txt is written twice, since a batch file reads "%%" as one plain percent
    // sign.
    EXPECT_EQ(Read("quarn001.bat"),
              "@echo off\r\ncall quarnrun.bat type c:\\data\\a.txt\r\necho.\r\npause\r\n"
              "call quarnrun.bat type c:\\data\\50%%off.txt\r\necho.\r\npause\r\n"
              "call quarnrun.bat type c:\\data\\c.txt\r\necho.\r\npause\r\n");
    // One file is started, so one question covers all three entries. It comes in the two-button
    // window, as there is no single entry to skip.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(modes[0], 2);
    EXPECT_EQ(
        Visible(asked[0]),
        Visible(CRLF + "Run the following Action Batch File" + CRLF + "on the 3 selected files ?" +
                CRLF2 + "Format:    type %a" + CRLF + "Example: type c:\\data\\a.txt"));
    EXPECT_EQ(starts, (std::vector<Start>{{"quarncls.pif C:\\QUARN001.bat", 3}}));
    EXPECT_TRUE(Logged(">Running Batch: quarncls.pif C:\\QUARN001.bat (Window Type 3)"));

    // Declined: the file is written but not started.
    starts.clear();
    answers = {2};
    actions::ActionButton(0);
    EXPECT_TRUE(starts.empty());
}

// A batch file that someone else put at the name since start-up is neither
// written through nor started.
TEST_F(ActionRun, ABatchFileOfSomeoneElsesMakingIsNeverWrittenOrStarted) {
    // Lies off the drive, so a write that followed the link in the second pass would show up here.
    const std::string victim = fx.File(fx.Outside("victim.bat"), "echo theirs\r\n");
    Define(0, "type %a", 0);
    actions::ActionAt(0).ActionBatch = 1;
    List({"A.TXT"});
    // The first pass plants an ordinary file, the second a link. The unlink clears what the pass
    // before left; in the first pass it has nothing to remove, and its failure does not matter.
    for (const bool asLink : {false, true}) {
        unlink(fx.Host("quarn001.bat").c_str());
        if (asLink)
            fx.Symlink("quarn001.bat", victim);
        else
            fx.File("quarn001.bat", {.mode = 0666, .content = "echo planted\r\n"});
        // The planted file has mode 0666, so its permission bits would allow the write. The
        // refusal must come from the run's own check, and it is reported as error 75.
        ui.Expect("Unable to write the Action batch file C:\\QUARN001.bat" + CRLF2 +
                  "Error is :Permission denied, Error # 75" + CRLF2 +
                  "Ending this action for any remaining files.");
        actions::ActionButton(0);
        EXPECT_TRUE(starts.empty()) << asLink;
        EXPECT_EQ(Read(victim), "echo theirs\r\n");
        // In the link pass this name leads to the victim file, whose content has just been
        // checked.
        if (!asLink) {
            EXPECT_EQ(Read("quarn001.bat"), "echo planted\r\n");
        }
    }
}

TEST_F(ActionRun, TheBatchFileRunsInTheDosBoxWithFileNamesTakenLiterally) {
    std::ifstream support(std::string(QUARN_SOURCE_DIR) + "/platform/support/quarnrun.bat",
                          std::ios::binary);
    std::stringstream bat;
    bat << support.rdbuf();
    fx.File("quarnrun.bat", bat.str());
    fx.File("data/rate%1.txt", "half price");
    fx.File("data/rate.txt", "full price");  // what %1 read as a parameter would name
    ASSERT_EQ(dos::SetCurrentDirectory("C:\\"), 0);
    Define(0, "type %a", 0);
    actions::ActionAt(0).ActionBatch = 1;
    List({"RATE%1.TXT"});
    actions::ActionButton(0);
    // The fixture's starter only records the start, so the test runs the written file itself
    // below.
    ASSERT_EQ(starts.size(), 1u);

    const std::string out = fx.Host("out.txt");
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        // The inner scope destroys the box before its output descriptor is closed and the output
        // is read.
        platform::DosBox box(0, fd, fd);
        box.Run("C:\\QUARN001.BAT");
    }
    ::close(fd);
    // Both candidate texts are ten characters long, so the first ten tell which file was typed;
    // whatever the box prints after them is left out of the comparison.
    EXPECT_EQ(Read("out.txt").substr(0, 10), "half price");
}

TEST_F(ActionRun, OnlyTypedTextNamesACommandWord) {
    // A file name holding a marker's text is just a file name.
    List({"%%_KILL.TXT"});
    Define(0, "notepad.exe %a");
    actions::ActionButton(0);
    EXPECT_EQ(starts, (std::vector<Start>{{"notepad.exe c:\\data\\%%_kill.txt", 3}}));

    starts.clear();
    // Here the marker is typed in the definition, so it is taken as a command word and refused.
    // The message shows the line with %a already filled in.
    Define(0, "%%_zap %a");
    ui.Expect("Unknown command %%_zap in the Action:" + CRLF2 + "%%_zap c:\\data\\%%_kill.txt");
    actions::ActionButton(0);
    EXPECT_TRUE(starts.empty());
}

TEST_F(ActionRun, CopiesEndWithTheMissingSourceSummary) {
    // Only a.txt has a source. The action copies c:\src\a.txt over c:\data\a.txt, then finds no
    // c:\src\b.txt: one missing out of two attempts, as the summary says.
    fx.File("src/a.txt", "a");
    fx.File("data/a.txt", "old");
    // The copies land in the current directory, which is what makes the refreshed file box show
    // one file at the end.
    ui::Form().currentDirectory = "C:\\DATA";
    ui::Form().NoWarnMenu.checked = true;
    Define(0, "%copy c:\\src\\%f %a");
    List({"A.TXT", "B.TXT"});
    ui.ExpectContaining("Ignore further warnings about missing source files ?", ui::AnswerYes);
    const std::string summary =
        "There was 1 file missing a source to copy from" + CRLF + "out of 2 file copies attempted.";
    ui.Expect(summary);
    actions::ActionButton(0);
    EXPECT_EQ(Read("data/a.txt"), "a");
    EXPECT_TRUE(Logged(summary));
    EXPECT_EQ(ui::Form().FilesFound.text, " 1");  // the file box was refreshed
}

TEST_F(ActionRun, DosProgramsWithoutBatchAskPerEntryUntilYesToAll) {
    Define(0, "type %a", 0, 1);
    List({"A.TXT", "B.TXT", "C.TXT"});
    // 0 runs A.TXT and leaves the asking on; 1 runs B.TXT and switches it off. C.TXT starts
    // without a question, giving two questions and three starts.
    answers = {0, 1};
    actions::ActionButton(0);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(modes, (std::vector<int>{1, 1}));
    // Without a batch file a DOS program is still not started directly: quarncls.pif is put in
    // front of the command.
    EXPECT_EQ(Visible(asked[0]), Visible(CRLF2 + "Run the following Action ?" + CRLF2 +
                                         "quarncls.pif type c:\\data\\a.txt"));
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[2].commandLine, "quarncls.pif type c:\\data\\c.txt");
}

TEST_F(ActionRun, NoSkipsAnEntryAndCancelEndsTheAction) {
    Define(0, "notepad.exe %a", 1, 1);
    List({"A.TXT", "B.TXT", "C.TXT"});
    // 2 skips A.TXT and 3 at B.TXT ends the action, so C.TXT is not asked about and nothing has
    // started.
    answers = {2, 3};
    actions::ActionButton(0);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(starts.empty());
    EXPECT_FALSE(ui::Run().actionRunning);
}

TEST_F(ActionRun, StartFailuresGoOnExceptOutOfMemory) {
    Define(0, "notepad.exe %a");
    List({"A.TXT", "B.TXT"});
    // The first start fails with 2 (file not found) and the second succeeds, which shows that the
    // run goes on after such an error.
    results = {2, 33};
    // A program named without its path: where to name the one to run.
    const std::string notFound =
        "Encountered WinExec Error running:  notepad.exe c:\\data\\a.txt" + CRLF2 +
        "File was not found. Executable may not be on path." + CRLF2 +
        "notepad.exe is looked for in the [Programs] section of win.ini, then on PATH." + CRLF +
        "A line in [Programs] names the program to run for it, as" + CRLF +
        "notepad.exe=/usr/bin/gedit" + CRLF + "(win.ini is in " +
        platform::WindowsDirectoryHost() + ")";
    ui.Expect(notFound);
    actions::ActionButton(0);
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_TRUE(Logged(">> Error: " + notFound));

    starts.clear();
    // Code 8 is out of memory, the failure that ends the run: B.TXT is not tried, so there is one
    // start instead of two.
    results = {8};
    ui.Expect("Encountered WinExec Error running:  notepad.exe c:\\data\\a.txt" + CRLF2 +
              "There was insufficient memory to start the application." + CRLF2 +
              "Ending this action for any remaining files.");
    actions::ActionButton(0);
    EXPECT_EQ(starts.size(), 1u);

    // A program named by its path is that file: no hint.
    starts.clear();
    Define(0, "c:\\tools\\edit.exe %a");
    results = {2, 33};
    ui.Expect("Encountered WinExec Error running:  c:\\tools\\edit.exe c:\\data\\a.txt" + CRLF2 +
              "File was not found. Executable may not be on path.");
    actions::ActionButton(0);
    // Puts back the program without a path for the unattended part below.
    Define(0, "notepad.exe %a");

    // Unattended with the log open: only the log hears of it.
    starts.clear();
    results = {2, 2};
    ui::Run().exitMode = true;
    actions::ActionButton(0);
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(ActionRun, StartErrorTexts) {
    EXPECT_EQ(actions::WinExecErrorText(31), "No associated executable for this extension type.");
    EXPECT_EQ(actions::WinExecErrorText(3), "Path was not found.");
    // 7 has no text of its own here and falls to the general one, where the number is padded to
    // two blanks after "error#".
    EXPECT_EQ(actions::WinExecErrorText(7), "Unable to run selected program, error#  7");
}

TEST_F(ActionRun, CombinedActionsAskOnceRunEachMemberAndReportAnEmptyOne) {
    // The %ACTION numbers count from 1, like the buttons: %ACTION2 is index 1, defined below, and
    // %ACTION5 is index 4, which SetUp left empty.
    Define(0, "%ACTION2+%ACTION5", 1, 1);
    Define(1, "notepad.exe", 1, 1);
    ui.Expect("Begin running the combination of 2 Actions ?", ui::AnswerYes,
              "About to start a combined Action");
    ui.Expect("There is no action defined for button 5." + CRLF2 +
              "Use the Edit menu to modify the Action button.");
    actions::ActionButton(0);
    EXPECT_EQ(asked.size(), 1u);  // the member's own question
    EXPECT_EQ(starts, (std::vector<Start>{{"notepad.exe", 3}}));
    EXPECT_FALSE(ui::Run().actionRunning);

    starts.clear();
    // No at the opening question stops the whole combination, before the member's own question and
    // before the empty button is reported.
    ui.Expect("Begin running the combination of 2 Actions ?", ui::AnswerNo);
    actions::ActionButton(0);
    EXPECT_TRUE(starts.empty());

    // The blank before "+" is enough to make the definition invalid. It is refused as a whole, so
    // the valid first member does not run either.
    Define(0, "%ACTION2 +%ACTION5");
    ui.Expect("Selected Action contains an invalid %ACTION command." + CRLF2 +
              "Use the Edit screen to test Action 1 using the OK button.");
    actions::ActionButton(0);
    EXPECT_TRUE(starts.empty());
    EXPECT_FALSE(ui::Run().actionRunning);
}

TEST_F(ActionRun, AMajorCopyErrorEndsTheCombinedAction) {
    fx.File("data/a.txt", "a");
    Define(0, "%ACTION2+%ACTION3");
    // A drive that does not exist counts as a major error. It ends this member's entries and the
    // combination too, so the third action, which would start notepad.exe, is not reached.
    Define(1, "%copy %a q:\\%f");  // no such drive
    Define(2, "notepad.exe");
    List({"A.TXT"});
    ui.ExpectContaining("Action will not be done on any remaining files.");
    ui.Expect("Terminating combined Actions due to major error.");
    actions::ActionButton(0);
    EXPECT_TRUE(starts.empty());
    EXPECT_FALSE(ui::Run().actionRunning);
}

TEST_F(ActionRun, ASecondRequestWhileRunningOnlyBringsTheWindowToTheFront) {
    Define(0, "notepad.exe");
    // Set by hand to look like an action still at work; the request is then dropped, not queued.
    ui::Run().actionRunning = true;
    actions::ActionButton(0);
    EXPECT_EQ(fronts, 1);
    EXPECT_TRUE(starts.empty());
}

TEST_F(ActionRun, ADroppedFileIsTheOnlyEntryAndIsAskedAboutWithTwoButtons) {
    Define(10, "notepad.exe %a", 1, 1);
    List({"A.TXT", "B.TXT"});
    const std::string dropped =
        filelist::ListLine("NEW.TXT", "06-01-2020  10:00:00", 5, "A     ", "C:\\INBOX");
    // The first flag says that the drag came from the file box, the second that the box has a
    // current file; each is switched off in turn below. The two selected rows play no part in the
    // run.
    actions::DropOnActionButton(10, true, true, dropped);
    EXPECT_EQ(modes, (std::vector<int>{2}));
    EXPECT_EQ(starts, (std::vector<Start>{{"notepad.exe c:\\inbox\\new.txt", 3}}));
    // The entry must be forgotten after the run, or the next button press would work on it instead
    // of the list.
    EXPECT_TRUE(actions::DroppedFileEntry().empty());

    // From anywhere else, or with no current file in the file box: nothing.
    starts.clear();
    actions::DropOnActionButton(10, false, true, dropped);
    actions::DropOnActionButton(10, true, false, dropped);
    EXPECT_TRUE(starts.empty());
}

// A confirmation closed with Escape or its close button stores no answer:
// the run takes it as Cancel and deletes nothing.
TEST_F(ActionRun, ClosedConfirmationIsCancel) {
    fx.File("data/a.txt", "a");
    fx.File("data/b.txt", "b");
    Define(0, "%del %a", 1, 1);
    List({"A.TXT", "B.TXT"});
    // Only the first -1 should be used up. The second is there so that a run which wrongly went on
    // would again get a closed window and not the 0 that means yes.
    answers = {-1, -1};
    actions::ActionButton(0);
    EXPECT_EQ(modes, (std::vector<int>{1}));  // Cancel ends the action: one question
    EXPECT_TRUE(std::filesystem::exists(fx.Host("data/a.txt")));
    EXPECT_TRUE(std::filesystem::exists(fx.Host("data/b.txt")));

    // List adds to the rows present, so the old ones go first. One selected entry is asked about
    // in the two-button window, which has to treat a closed window in the same way.
    filelist::ClearAll();
    List({"A.TXT"});
    answers = {-1};
    modes.clear();
    actions::ActionButton(0);
    EXPECT_EQ(modes, (std::vector<int>{2}));
    EXPECT_TRUE(std::filesystem::exists(fx.Host("data/a.txt")));

    // The same for a program the action starts.
    Define(1, "notepad.exe %a", 1, 1);
    answers = {-1};
    actions::ActionButton(1);
    EXPECT_TRUE(starts.empty());
}

TEST_F(ActionRun, QuestionsWithoutADisplayTakeTheSafeAnswer) {
    ui.display = false;
    // These are the numbers a user's refusal gives: 3 is Cancel in the three-way window and 2 is
    // No in the two-button one.
    EXPECT_EQ(actions::AskAction("x", 1), 3);
    EXPECT_EQ(actions::AskAction("x", 2), 2);
}

TEST_F(ActionRun, BuiltInDeleteRemovesTheRowsAndShowsProgressWithoutQuestions) {
    fx.File("data/a.txt", "a");
    fx.File("data/b.txt", "b");
    // The action itself asks for a warning; NoWarnMenu below overrides it, so the run must delete
    // without a confirmation.
    Define(0, "%del %a", 1, 1);
    List({"A.TXT", "B.TXT"});
    ui::Form().NoWarnMenu.checked = true;
    bool progressShown = false;
    // Looks at the progress window each time the run lets events through, since it is hidden again
    // by the time ActionButton returns.
    ui.onDoEvents = [&] { progressShown = progressShown || actions::CancelForm().Visible(); };
    actions::ActionButton(0);
    struct stat st;
    EXPECT_NE(stat(fx.Host("data/a.txt").c_str(), &st), 0);
    EXPECT_NE(stat(fx.Host("data/b.txt").c_str(), &st), 0);
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(actions::CancelForm().Visible());
    // The separator and total rows must go along with the last file rows.
    EXPECT_EQ(filelist::FileList1().Count(), 0);
    EXPECT_EQ(ui::Form().SinceFound.text, "0");
    EXPECT_TRUE(Logged("No warning will be given before Actions, even if defined for Action"));
}

TEST_F(ActionRun, DeleteRunKeepsRowsThatOnlyLookLikeTheMarker) {
    fx.File("data/a.txt", "a");
    // While a delete runs, the rows of deleted files carry a marker that begins with %deleted.
    // This real file's name starts the same way, so clearing the rows by their text alone would
    // lose it.
    fx.File("data/%deleted.tmp", "kept");
    Define(0, "%del %a");
    // Nothing is selected at first, then row 0 alone: the look-alike row is present but not part
    // of the action.
    List({"A.TXT", "%DELETED.TMP"}, false);
    filelist::FileList1().SetSelected(0, true);
    ui::Form().NoWarnMenu.checked = true;
    actions::ActionButton(0);
    struct stat st;
    EXPECT_NE(stat(fx.Host("data/a.txt").c_str(), &st), 0);
    EXPECT_EQ(stat(fx.Host("data/%deleted.tmp").c_str(), &st), 0);
    ASSERT_EQ(filelist::FileList1().Count(), 1);  // one file: no total line
    EXPECT_EQ(filelist::FileList1().Text(0).rfind("%DELETED.TMP", 0), 0u);
}

TEST_F(ActionRun, CancelInTheProgressWindowStopsBeforeTheNextEntry) {
    fx.File("data/a.txt", "a");
    fx.File("data/b.txt", "b");
    Define(0, "%del %a");
    List({"A.TXT", "B.TXT"});
    ui::Form().NoWarnMenu.checked = true;
    // Presses Cancel as soon as the progress window can be seen. The entry in hand is still
    // finished, so a.txt goes and b.txt stays.
    ui.onDoEvents = [] {
        if (actions::CancelForm().Visible()) actions::CancelForm().ClickCancel();
    };
    actions::ActionButton(0);
    struct stat st;
    EXPECT_NE(stat(fx.Host("data/a.txt").c_str(), &st), 0);
    EXPECT_EQ(stat(fx.Host("data/b.txt").c_str(), &st), 0);
    EXPECT_TRUE(Logged("> Pressed Cancel to abort further Actions"));
    // The request must be used up by the run, or it would stop the next action as well.
    EXPECT_EQ(actions::CancelPressed(), 0);
    // The deleted row is gone, the other stays with its recounted total.
    ASSERT_GE(filelist::FileList1().Count(), 1);
    EXPECT_NE(filelist::FileList1().Text(0).find("B.TXT"), std::string::npos);
}

TEST_F(ActionRun, PagedRecordsAreWorkedThroughAndDeletionsRebuildTheFileArray) {
    auto name = [](int i) {
        char n[16];
        std::snprintf(n, sizeof n, "F%05d.TXT", i);
        return std::string(n);
    };
    // Enough records for the list to work in pages, with only part of them in the list box; the
    // ASSERT on Paging() below makes sure of it. The total is 700 times 5, or 3500.
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(filelist::AppendLine(
                      filelist::ListLine(name(i), "06-01-2020  10:00:00", 5, "A     ", "C:\\DATA")),
                  0);
    filelist::AppendTotalLines(3500);
    filelist::BuildBlocks();
    ASSERT_TRUE(filelist::Paging());
    ui::Form().SinceFound.text = "700";
    fx.File("data/f00005.txt", "x");
    fx.File("data/f00650.txt", "x");
    // A shown row is selected through the list box, one out of view directly in its record, where
    // -1 means selected. The run must gather both, in record order.
    filelist::FileList1().SetSelected(5, true);    // a shown record
    filelist::Array().records[650].Selected = -1;  // one out of view

    Define(0, "notepad.exe %a");
    actions::ActionButton(0);
    EXPECT_EQ(starts, (std::vector<Start>{{"notepad.exe c:\\data\\f00005.txt", 3},
                                          {"notepad.exe c:\\data\\f00650.txt", 3}}));

    // Nothing is selected again here: the delete relies on both selections having outlived the
    // notepad.exe run.
    Define(0, "%del %a");
    ui::Form().NoWarnMenu.checked = true;
    actions::ActionButton(0);
    struct stat st;
    EXPECT_NE(stat(fx.Host("data/f00005.txt").c_str(), &st), 0);
    EXPECT_NE(stat(fx.Host("data/f00650.txt").c_str(), &st), 0);
    // 700 records less the two deleted.
    EXPECT_EQ(filelist::EntryCount(), 698);
    // Goes through the rebuilt array to its last index, so neither a deleted file's line nor a
    // leftover marker can hide in records that are out of view.
    for (int i = 0; i <= filelist::Array().LastIndex; ++i) {
        const std::string& line = filelist::Array().records[static_cast<size_t>(i)].Line;
        EXPECT_EQ(line.find("F00005"), std::string::npos);
        EXPECT_EQ(line.find("F00650"), std::string::npos);
        EXPECT_EQ(line.find("%deleted"), std::string::npos);
    }
}

TEST_F(ActionRun, DoubleClickRunsTheAssociatedProgram) {
    std::string lastFile, lastDir;
    int association = 33;
    // Records what it was asked and answers with `association`: 33 means a program was found, 31
    // is an error. It returns GEDIT in capitals, while the started command line is expected in
    // lower case.
    actions::SetAssociationFinder(
        [&](const std::string& file, const std::string& dir, std::string& program) {
            lastFile = file;
            lastDir = dir;
            program = "GEDIT";
            return association;
        });
    List({"README.TXT", "TOOL.EXE"});
    filelist::FileList1().SetCurrentRow(0);
    actions::FileList1_DblClick();
    EXPECT_EQ(starts, (std::vector<Start>{{"gedit c:\\data\\readme.txt", 1}}));
    EXPECT_EQ(lastFile, "readme.txt");
    EXPECT_EQ(lastDir, "c:\\data");
    EXPECT_TRUE(Logged(">Double click: gedit c:\\data\\readme.txt (Window Type 1)"));

    // Run on its own, and the separator row does nothing.
    starts.clear();
    // With this option a program file is started by itself, without the finder's program in front.
    // Row 1 is TOOL.EXE and row 2 the separator, so the two double clicks give one start.
    ui::Form().ExeOnOwn.checked = true;
    filelist::FileList1().SetCurrentRow(1);
    actions::FileList1_DblClick();
    filelist::FileList1().SetCurrentRow(2);
    actions::FileList1_DblClick();
    EXPECT_EQ(starts, (std::vector<Start>{{"c:\\data\\tool.exe", 1}}));

    // The file box's entry; an association error; a start error.
    starts.clear();
    // The file box passes only a name; the directory comes from the form.
    ui::Form().currentDirectory = "C:\\DOCS";
    actions::File1_DblClick("NOTES.TXT");
    EXPECT_EQ(starts, (std::vector<Start>{{"gedit c:\\docs\\notes.txt", 1}}));
    association = 31;
    ui.Expect("Error determining association: " + CRLF2 +
              "No associated executable for this extension type." + CRLF2 +
              "File selected: c:\\docs\\notes.txt");
    actions::File1_DblClick("NOTES.TXT");
    association = 33;
    // The association is found this time and the start itself fails. The double click words code 7
    // as "error 7", unlike the "error#  7" of WinExecErrorText.
    results = {7};
    ui.Expect("Error running associated program: " + CRLF2 +
              "Unable to run selected program, error 7" + CRLF2 +
              "Command attempted: gedit c:\\docs\\notes.txt");
    actions::File1_DblClick("NOTES.TXT");
    // The log does not copy the box exactly: the blank line before "Command attempted" becomes " -
    // ", while the first one stays.
    EXPECT_TRUE(Logged(">> Error: Error running associated program: " + CRLF2 +
                       "Unable to run selected program, error 7 - Command attempted: gedit "
                       "c:\\docs\\notes.txt"));

    // Asked first when warned; No runs nothing.
    starts.clear();
    ui::Form().WarnBefore.checked = true;
    ui.Expect("Run the following command ?" + CRLF2 + "gedit c:\\docs\\notes.txt" + CRLF2 +
                  "(this warning can be turned off in Options)",
              ui::AnswerNo, "About to run double clicked file");
    actions::File1_DblClick("NOTES.TXT");
    EXPECT_TRUE(starts.empty());
}

TEST_F(ActionRun, TheDescriptionRowFollowsThePointer) {
    actions::Perm2_MouseMove(1);
    EXPECT_EQ(ui::Form().PList.text, actions::PermanentDescription(1));
    actions::ClearPermanentDescription();
    EXPECT_EQ(ui::Form().PList.text, "");
}

}  // namespace
