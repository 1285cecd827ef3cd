// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/startup.h"

#include <unistd.h>

#include <vector>

#include "program/filelist/tempfile.h"
#include "program/log/log.h"
#include "program/search/drivebox.h"
#include "program/ui/driveform.h"
#include "tests/settings/fixture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scripted_ui.h"

namespace {

using settings::StartupOutcome;
using testing_support::ScriptedUi;

// Runs the program's start-up and exit against a scripted user interface and checks the messages,
// the outcome and the files left behind. Start stores a command line and calls RunStartup, whose
// result tells whether the window stays open or the program has ended. TestRun builds the messages
// that a /test start shows and Script turns them into expectations, so the section tests share one
// table. The Exit fixture builds on this one: it completes a normal start, then its tests call
// ExitProcedure. The log, the scratch files and the program state outlive a single call, so tests
// that start more than once reset the state in between.
class Startup : public SettingsWorld {
  protected:
    // The log and the scratch files lie on the fixture's drive, so they are closed and deleted
    // before the base class tears down.
    void TearDown() override {
        qlog::Close();
        filelist::DeleteTempFiles();
        SettingsWorld::TearDown();
    }
    StartupOutcome Start(const std::string& commandLine) {
        settings::ProgramCommandLine() = commandLine;
        return settings::RunStartup();
    }
    static std::string Section(const std::string& n) {
        return "Quarnex Load Form Section " + n + " completed";
    }
    static std::string Announce(const std::string& name) {
        return "Quarnex /test is successful: " + name + " procedure has started.";
    }
    // The messages of a /test start, in order, up to and including section `last`.
    static std::vector<std::string> TestRun(bool withLog, bool transfer, const std::string& last) {
        // The section numbers have gaps: no message is expected for 1, 9, 18 or 20 to 23, and 26a
        // and 126 come between 26 and 27.
        std::vector<std::string> m{Announce("Form Load")};
        for (const char* s : {"2", "3", "4", "5", "6"}) m.push_back(Section(s));
        m.push_back(Announce("LoadActions"));
        // "transfer" is not a message text but a mark that Script replaces with the Win.ini
        // question. Once that is accepted, each of the three loads is followed by the matching
        // save, which announces itself before the section completes.
        if (transfer) m.push_back("transfer");
        if (transfer) m.push_back(Announce("SaveActions"));
        m.push_back(Section("7"));
        m.push_back(Announce("LoadButtons"));
        if (transfer) m.push_back(Announce("SaveButtons"));
        m.push_back(Section("8"));
        m.push_back(Announce("LoadOptions"));
        if (transfer) m.push_back(Announce("SaveOptions"));
        m.push_back(Section("10"));
        if (transfer) m.push_back(Section("11"));
        for (const char* s :
             {"12", "13", "14", "15", "16", "17", "19", "24", "25", "26", "26a", "126",
              "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37",  "38"}) {
            const std::string n = s;
            if ((n == "32" || n == "33") && !withLog) continue;
            // DayDiffCalc runs within section 15, so its announcement precedes that section's
            // completion message.
            if (n == "15") m.push_back(Announce("DayDiffCalc"));
            m.push_back(Section(n));
            // The test comes after the push, so the section named by last is included: "37" leaves
            // out only 38.
            if (n == last) break;
        }
        return m;
    }
    // The transfer question is matched by a part of its text and answered with OK, while the other
    // messages must match in full.
    static void Script(ScriptedUi& ui, const std::vector<std::string>& messages) {
        for (const std::string& m : messages) {
            if (m == "transfer") {
                ui.ExpectContaining("Transferring Quarn parameters", ui::AnswerOk);
            } else {
                ui.Expect(m);
            }
        }
    }
};

TEST_F(Startup, TestModeReportsEverySectionInOrder) {
    ScriptedUi ui;
    Script(ui, TestRun(false, false, "38"));
    EXPECT_EQ(Start("/TEST"), StartupOutcome::Interactive);
    // The option was given in capitals, and the stored command line comes back in lower case.
    EXPECT_EQ(settings::CommandLineText(), "/test");
    EXPECT_FALSE(settings::ProgramEnding());
}

TEST_F(Startup, LogOptionAddsItsTwoSections) {
    ScriptedUi ui;
    Script(ui, TestRun(true, false, "38"));
    EXPECT_EQ(Start("/test /log=c:\\run.log"), StartupOutcome::Interactive);
}

// With /exit the start-up ends after section 37, so completion of 38 is never announced.
TEST_F(Startup, BatchModeEndsBeforeTheLastSection) {
    ScriptedUi ui;
    Script(ui, TestRun(false, false, "37"));
    EXPECT_EQ(Start("/test /exit"), StartupOutcome::Ended);
    EXPECT_TRUE(settings::ProgramEnding());
    // Nothing is saved by a batch end, and no scratch file is left.
    EXPECT_FALSE(fs::exists(winDir / "quarn.ini"));
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
}

// Section 11 is reported only when a transfer took place. By the end of the start the old keys are
// gone from Win.ini and the transfer flag is back at 0.
TEST_F(Startup, TransferFromWinIniAddsSectionElevenAndDeletesTheOldKeys) {
    WriteWinIni(
        "[intl]\r\nsShortDate=MM/dd/yyyy\r\n[Quarn]\r\n"
        "Action1=Moved}} 3}}x}}warn}}win}} }} }} }}\r\nOptions=GetAtStart=No}}\r\n");
    ScriptedUi ui;
    Script(ui, TestRun(false, true, "38"));
    EXPECT_EQ(Start("/test"), StartupOutcome::Interactive);
    EXPECT_EQ(WinIni().find("Action1"), std::string::npos);
    EXPECT_EQ(settings::TransferringFromWinIni(), 0);
    EXPECT_EQ(ui::Form().ActionButton[0], "Moved");
}

// A word that holds no option: in the window the person is told and the
// window opens; a batch run, or a run without a display, is refused before
// anything is done.
TEST_F(Startup, WordThatHoldsNoOptionWarnsInTheWindowAndRefusesUnattended) {
    const std::string warning = "Unknown option /ifnwer on the command line: no option is named "
                                "so.\r\n\r\nquarnex --help lists the options.";
    {
        ScriptedUi ui;
        ui.Expect(warning);
        // The known options around the bad word still take effect: the log is opened, and the
        // warning is written to it as well.
        EXPECT_EQ(Start("/ifnwer /nosearch /log=c:\\run.log"), StartupOutcome::Interactive);
        EXPECT_FALSE(settings::ProgramEnding());
    }
    qlog::Close();
    EXPECT_NE(ReadFile(drive / "run.log").find("\r\n>> Unknown option /ifnwer on the command line"),
              std::string::npos);
    // The first pass is a batch run with a display, the second has no display and no /exit. Either
    // condition alone is enough for a refusal with exit code 1.
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display);
        // The second pass follows a start that ended the program, so the ending flag must be
        // cleared first.
        settings::ResetProgramEnding();
        ScriptedUi ui;
        ui.display = display;
        // Two messages in this order: the same warning as in the window, then one that repeats the
        // word in brackets.
        ui.Expect(warning).ExpectContaining("( /ifnwer )");
        EXPECT_EQ(Start(display ? "/ifnwer /exit" : "/ifnwer /timer=0:00:01:00"),
                  StartupOutcome::Ended);
        EXPECT_EQ(settings::ProgramExitCode(), 1);
        EXPECT_TRUE(fs::is_empty(drive / "temp"));
    }
}

TEST_F(Startup, StartWithoutCommandLineShowsTheWaitWindowAndStaysOpen) {
    WriteQuarnIni("[Quarn]\r\nOptions=GetAtStart=Yes}}StartX=100}}StartY=200}}\r\n");
    std::vector<std::pair<bool, std::string>> waitStates;
    // Records visibility and text at each change, since the window is hidden again by the time
    // Start returns and a later look would miss it.
    ui::WaitForm().SetOnChange(
        [&] { waitStates.emplace_back(ui::WaitForm().Visible(), ui::WaitForm().text); });
    ScriptedUi ui;
    EXPECT_EQ(Start(""), StartupOutcome::Interactive);
    // The handler refers to a local vector, so it must be removed before the test returns.
    ui::WaitForm().SetOnChange(nullptr);
    // The first and last entries are compared as different states, shown and hidden, so there must
    // be at least two; the assertion also guards front() and back() on an empty vector.
    ASSERT_GE(waitStates.size(), 2u);
    EXPECT_EQ(waitStates.front(), std::make_pair(true, std::string("Initializing")));
    EXPECT_FALSE(waitStates.back().first);
    // The wait window is placed at a fixed offset from the stored position of the main window: 100
    // + 3468 = 3568 across and 200 + 2340 = 2540 down.
    EXPECT_EQ(ui::WaitForm().leftTwips, 100 + 3468);
    EXPECT_EQ(ui::WaitForm().topTwips, 200 + 2340);
    // The start-up search has run in the current directory.
    EXPECT_EQ(ui::Form().LabelSince.text, "Files changed in this directory since 03-14-2026:");
    EXPECT_EQ(ui::Form().FilesToGet.text, "*.*");
    EXPECT_EQ(ui::Form().Button1[5], "*.com;*.exe");
    EXPECT_EQ(ui::Form().ActionButton[9], "Copy From");
    EXPECT_EQ(actions::ActionAt(19).ActionName, "Del");
    // Without a date option the search counts from midnight of the current day, not from the
    // current time.
    EXPECT_EQ(dates::State().SinceDateText, "03-14-2026 00:00:00");
    // Each hourglass that start-up turned on must have been turned off again.
    EXPECT_EQ(ui.hourglassDepth, 0);
}

TEST_F(Startup, MinimisedStartShowsNoWaitWindow) {
    bool shown = false;
    // Once true, shown stays true, so even a brief appearance of the window is caught.
    ui::WaitForm().SetOnChange([&] { shown = shown || ui::WaitForm().Visible(); });
    ScriptedUi ui;
    EXPECT_EQ(Start("/min"), StartupOutcome::Interactive);
    ui::WaitForm().SetOnChange(nullptr);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(ui::Form().minimized);
    EXPECT_TRUE(ui::Run().minMode);
}

// The order is read from the sequence of day, month and year in the format. "M/yy/d" has all
// three, but in a sequence Windows does not offer, so it gives an empty order just as a format
// with a part missing does. Only MDY leaves the message empty.
TEST_F(Startup, ShortDateOrders) {
    struct Case {
        const char* winIni;  // [intl] section body
        const char* order;
        const char* reason;  // first line of the message
    };
    const Case cases[] = {
        {"sShortDate=M/d/yy\r\n", "MDY", ""},
        {"sShortDate=d/M/yy\r\n", "DMY", "Short Date is not MDY but is DMY."},
        {"sShortDate=yyyy-MM-dd\r\n", "YMD", "Short Date is not MDY but is YMD."},
        {"sShortDate=M/yy/d\r\n", "",
         "Short Date is not one of MDY, DMY or YMD (The Windows allowed formats)"},
        {"sShortDate=M/yy\r\n", "", "Unable to find day in Short Date in Win.ini."},
        {"sShortDate=d/yy\r\n", "", "Unable to find month in Short Date in Win.ini."},
        {"sShortDate=M/d\r\n", "", "Unable to find year in Short Date in Win.ini."},
        // A missing key is made from the host's locale (C: %m/%d/%y), so only a
        // stored "X" reads as the default coming back.
        {"", "MDY", ""},
        {"sShortDate=X\r\n", "",
         "Unable to determine the Control Panel International Short Date from your Win.ini."},
    };
    // Fixes the locale for the row without a key, whose format is made from the host's settings.
    setenv("LC_ALL", "C", 1);
    for (const Case& c : cases) {
        WriteWinIni(std::string("[intl]\r\n") + c.winIni);
        std::string message;
        EXPECT_EQ(settings::ShortDateCheck(message), c.order) << c.winIni;
        if (*c.reason) {
            // Only the text up to the first line break differs from case to case; the advice after
            // it is common to every complaint and is checked separately below.
            EXPECT_EQ(message.substr(0, message.find("\r\n")), c.reason) << c.winIni;
            EXPECT_NE(
                message.find("\r\n\r\nQuarnex uses MM-DD-YYYY (MDY) format.\r\n\r\nFor proper "
                             "operation use Control Panel to set the\r\nInternational Short "
                             "Date format to MDY\r\nor else date comparisons and file "
                             "copying will be incorrect."),
                std::string::npos);
        } else {
            EXPECT_EQ(message, "");
        }
    }
    unsetenv("LC_ALL");
}

// Yes ends the start before anything is saved, No carries on to the open window, and /ignore
// leaves the question out.
TEST_F(Startup, WrongDateOrderAsksWhetherToExit) {
    WriteWinIni("[intl]\r\nsShortDate=d/M/yy\r\n");
    const std::string question =
        "Short Date is not MDY but is DMY.\r\n\r\nQuarnex uses MM-DD-YYYY (MDY) format.\r\n\r\n"
        "For proper operation use Control Panel to set the\r\nInternational Short Date format to "
        "MDY\r\nor else date comparisons and file copying will be incorrect.\r\n\r\nThis error "
        "message can be turned off (you take responsibility)\r\nby starting Quarnex.exe with the  "
        "/IGNORE qualifier.\r\n\r\nExit Quarnex ?";
    {
        ScriptedUi ui;
        ui.Expect(question, ui::AnswerYes, "");
        EXPECT_EQ(Start(""), StartupOutcome::Ended);
        EXPECT_FALSE(fs::exists(winDir / "quarn.ini"));
    }
    // Clears the state of the ended start so that the next one begins afresh.
    ResetProgramState();
    {
        ScriptedUi ui;
        ui.Expect(question, ui::AnswerNo, "");
        EXPECT_EQ(Start(""), StartupOutcome::Interactive);
    }
    ResetProgramState();
    {
        ScriptedUi ui;  // no question at all
        EXPECT_EQ(Start("/ignore"), StartupOutcome::Interactive);
    }
}

TEST_F(Startup, ClockBefore1993IsReportedAndStartUpGoesOn) {
    // The date is built as year, month, day, so this is July 4, shown as 07-04-1992 in the
    // message.
    dates::SetNowForTests(std::chrono::local_days{std::chrono::year{1992} / 7 / 4});
    ScriptedUi ui;
    ui.Expect(
        "Year on PC clock is 1992. Date shows as 07-04-1992\r\n\r\nUse Windows Control "
        "Panel to set the date and time.");
    EXPECT_EQ(Start(""), StartupOutcome::Interactive);
    ASSERT_FALSE(ui.shown.empty());
    // The mask 0x70 keeps only the icon bits of the style, so the choice of buttons does not
    // affect the comparison.
    EXPECT_EQ(ui.shown[0].style & 0x70, ui::IconStop);
    EXPECT_EQ(dates::State().SinceDateText, "07-04-1992 00:00:00");
}

// StartupStep runs one step and turns a RunTimeError into a question that names the step as the
// line, here "26a". Its result tells whether to go on: true after Yes, false after No, which also
// marks the program as ending. Under /ignore the error is passed over without a question and the
// result is true.
TEST_F(Startup, RunTimeErrorAsksWhetherToContinue) {
    const std::string text =
        "Encountered error: 'File not found', error # 53, on line 26a\r\n\r\nContinuing may result "
        "in further problems.\r\n\r\nYou can disable this error check by using the /IGNORE "
        "switch.\r\n\r\nContinue running Quarnex ?";
    auto failing = [] { throw settings::RunTimeError(53, "File not found"); };
    {
        ScriptedUi ui;
        ASSERT_EQ(Start(""), StartupOutcome::Interactive);
        ui.Expect(text, ui::AnswerYes, "Quarnex Error");
        EXPECT_TRUE(settings::StartupStep("26a", failing));
        ui.Expect(text, ui::AnswerNo, "Quarnex Error");
        EXPECT_FALSE(settings::StartupStep("26a", failing));
        EXPECT_TRUE(settings::ProgramEnding());
    }
    ResetProgramState();
    ScriptedUi ui;
    ASSERT_EQ(Start("/ignore"), StartupOutcome::Interactive);
    EXPECT_TRUE(settings::StartupStep("26a", failing));
    bool ran = false;
    // A step that throws nothing is simply run and also gives true.
    EXPECT_TRUE(settings::StartupStep("27", [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// When a pass ends in batch mode and the command file still has lines, start-up runs again with
// the next one. "/exit /nosearch" ends as well and leads on to "/test", which has no /exit, so the
// window stays open with index 2.
TEST_F(Startup, BatchRunRestartsForEachCommandFileLine) {
    settings::ProgramCommandLine() = "/exit";
    settings::CommandFile().name = "c:\\lines.txt";
    settings::CommandFile().lines = {"/exit /nosearch", "/test"};
    ScriptedUi ui;
    ui.AllowUnexpected();
    EXPECT_EQ(settings::StartupFromSection1(), StartupOutcome::Interactive);
    EXPECT_EQ(settings::CommandFile().index, 2);
    EXPECT_EQ(settings::CommandLineText(), "/test");
    EXPECT_TRUE(ui::Run().testMode);
    // The options of an earlier pass must not carry over: exitMode was on before and is off for
    // the last line.
    EXPECT_FALSE(ui::Run().exitMode);
    // Each pass chose a data file; only the current one is left.
    int files = 0;
    // Adds 1 for a regular file and 0 for anything else.
    for (const auto& e : fs::directory_iterator(drive / "temp")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    ResetProgramState();
    settings::ProgramCommandLine() = "/exit";
    // A single line that ends in batch mode leaves nothing to take next, so the run is over with
    // index 1.
    settings::CommandFile().lines = {"/exit"};
    EXPECT_EQ(settings::StartupFromSection1(), StartupOutcome::Ended);
    EXPECT_EQ(settings::CommandFile().index, 1);
}

TEST_F(Startup, BatchEndClosesTheLog) {
    ScriptedUi ui;
    ASSERT_EQ(qlog::Open("C:\\RUN.LOG", false), 0);
    EXPECT_EQ(Start("/exit"), StartupOutcome::Ended);
    EXPECT_FALSE(qlog::IsOpen());
    // The batch run's search is logged first, then the closing block.
    const std::string log = ReadFile(drive / "run.log");
    // Searching backwards from position 0 can match only there, which makes this a test that the
    // log begins with the heading.
    EXPECT_EQ(log.rfind("\r\n** Search details **\r\n", 0), 0u);
    const std::string closing =
        "\r\nClosed log file on 03-14-2026 09:00:00\r\n\r\n" + std::string(60, '*') + "\r\n";
    // The sizes are unsigned: with a shorter log the subtraction below would wrap round and substr
    // would throw.
    ASSERT_GE(log.size(), closing.size());
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
}

// The number is shared by the scratch file and its batch file, so 001 being taken moves both names
// to 002. Choosing a name also creates the file with a space and a line break in it.
TEST_F(Startup, TemporaryFileTakesTheFirstFreeNumber) {
    WriteFile(drive / "temp" / "quarn001.tmp", "taken");
    ScriptedUi ui;
    ASSERT_TRUE(filelist::ChooseTempFile());
    EXPECT_EQ(filelist::TempFileName(), "c:\\temp\\quarn002.tmp");
    EXPECT_EQ(ReadFile(drive / "temp" / "quarn002.tmp"), " \r\n");
    EXPECT_EQ(filelist::BatchFileName(), "c:\\temp\\quarn002.bat");
    EXPECT_EQ(ReadFile(drive / "temp" / "quarn001.tmp"), "taken");

    // The clean-up leaves a started batch file alone: its DOS window may still read it.
    WriteFile(drive / "temp" / "quarn002.bat", "@echo off\r\n");
    filelist::DeleteTempFiles();
    EXPECT_FALSE(std::filesystem::exists(drive / "temp" / "quarn002.tmp"));
    EXPECT_EQ(ReadFile(drive / "temp" / "quarn002.bat"), "@echo off\r\n");
}

// Files and links of someone else's making at the predictable names: the
// number moves on, and nothing is written through them.
TEST_F(Startup, TemporaryNamesTakenBySomeoneElseAreNeverUsed) {
    const fs::path temp = drive / "temp";
    const fs::path victim = root / "victim.txt";  // on no drive
    WriteFile(victim, "secret");
    WriteFile(temp / "quarn001.bat", "echo theirs\r\n");
    fs::permissions(temp / "quarn001.bat", fs::perms::all & ~fs::perms::owner_exec &
                                              ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::create_symlink(victim, temp / "quarn002.tmp");
    // The target does not exist, so a check that follows links would take this name as free, and
    // creating the file would make made.txt through the link.
    fs::create_symlink(root / "made.txt", temp / "quarn003.tmp");  // broken
    fs::create_symlink(victim, temp / "quarn004.srt");
    fs::create_symlink(victim, temp / "quarn005.ind");
    ScriptedUi ui;
    ASSERT_TRUE(filelist::ChooseTempFile());
    // One occupied name of a kind is enough to rule out its number: the .bat blocks 001, the .tmp
    // links 002 and 003, the .srt 004 and the .ind 005, which leaves 006.
    EXPECT_EQ(filelist::TempFileName(), "c:\\temp\\quarn006.tmp");
    EXPECT_EQ(ReadFile(temp / "quarn006.tmp"), " \r\n");
    // Only the owner may read or write the scratch file, whatever access the directory gives to
    // others.
    EXPECT_EQ(fs::status(temp / "quarn006.tmp").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(victim), "secret");
    EXPECT_EQ(ReadFile(temp / "quarn001.bat"), "echo theirs\r\n");
    EXPECT_FALSE(fs::exists(root / "made.txt"));

    // The next command-file line takes the same number again: the batch file
    // there is this run's own.
    {
        // The inner block ends the File object before the next name is chosen.
        dos::File batch;
        ASSERT_EQ(batch.Open(filelist::BatchFileName(), dos::File::ForPrivate), 0);
    }
    ASSERT_TRUE(filelist::ChooseTempFile());
    EXPECT_EQ(filelist::TempFileName(), "c:\\temp\\quarn006.tmp");
    filelist::DeleteTempFiles();
    EXPECT_FALSE(fs::exists(temp / "quarn006.tmp"));
    // is_symlink looks at the link and not at its target, so this shows that the clean-up left the
    // foreign entry in place.
    EXPECT_TRUE(fs::is_symlink(temp / "quarn004.srt"));
}

TEST_F(Startup, AllTemporaryNamesTakenEndsStartUp) {
    // Empty files are enough, as a name counts as taken because it exists. The format pads to
    // three digits, so 7 becomes quarn007.tmp.
    for (int n = 1; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "quarn%03d.tmp", n);
        WriteFile(drive / "temp" / name, "");
    }
    ScriptedUi ui;
    ui.Expect(
        "All temporary files from 001 to 999 in use in\r\nC:\\TEMP\\\r\n\r\nSome of these "
        "files may need to be deleted. Stopping Quarnex.");
    EXPECT_EQ(Start(""), StartupOutcome::Ended);
}

TEST_F(Startup, UnwritableTemporaryDirectoryEndsStartUp) {
    WriteFile(drive / "notadir", "");
    // TEMP names a regular file, so nothing can be created beneath it. It is given as a host path,
    // but the message shows it as a DOS path.
    setenv("TEMP", (drive / "notadir").c_str(), 1);
    ScriptedUi ui;
    // The text is matched only up to "Error is :" because the reason that follows is not part of
    // this check.
    ui.ExpectContaining(
        "Unable to open temporary file:\r\nC:\\NOTADIR\\quarn001.tmp\r\n\r\nError is :");
    EXPECT_EQ(Start(""), StartupOutcome::Ended);
}

// Puts each test at the point where the window is open and a scratch file exists, with a counter
// in place of the real end of the program.
class Exit : public Startup {
  protected:
    void SetUp() override {
        Startup::SetUp();
        ScriptedUi quiet;
        // A fatal failure here keeps GoogleTest from running the test body, which relies on a
        // completed start.
        ASSERT_EQ(Start(""), StartupOutcome::Interactive);
        ASSERT_FALSE(filelist::TempFileName().empty());
        ended = 0;
        settings::SetEndProgramHandler([this](int) { ++ended; });
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture, so it is taken out before the object goes
        // away.
        settings::SetEndProgramHandler(nullptr);
        Startup::TearDown();
    }
    // Expects number 001, the one a start picks when the temporary directory holds no earlier
    // names.
    bool TempFileLeft() const { return fs::exists(drive / "temp" / "quarn001.tmp"); }
    int ended = 0;
};

// The answer decides about the buttons only: No still exits and saves the options. Cancel stops
// the exit, so neither is written and the scratch file remains.
TEST_F(Exit, ChangedButtonsAskBeforeSaving) {
    struct Case {
        int answer;
        bool exits, buttonsSaved, optionsSaved;
    };
    // Cancel has to come first: the other two answers delete the scratch file, which the Cancel
    // row expects to find.
    const Case cases[] = {{ui::AnswerCancel, false, false, false},
                          {ui::AnswerNo, true, false, true},
                          {ui::AnswerYes, true, true, true}};
    for (const Case& c : cases) {
        // Removes what an earlier row saved, so the checks see only this row's output.
        fs::remove(winDir / "quarn.ini");
        settings::ResetProgramEnding();
        ui::Form().Button1[0] = "*.new";
        ScriptedUi ui;
        ui.Expect("         Save Button Types to Quarn.ini ?", c.answer,
                  "Exiting. Button Types have Changed");
        EXPECT_EQ(settings::ExitProcedure(), c.exits) << c.answer;
        EXPECT_EQ(settings::ProgramEnding(), c.exits);
        EXPECT_EQ(QuarnIni().find("Button1_to_3=*.new,") != std::string::npos, c.buttonsSaved);
        EXPECT_EQ(QuarnIni().find("Options=") != std::string::npos, c.optionsSaved);
        EXPECT_EQ(TempFileLeft(), !c.exits);
    }
}

TEST_F(Exit, ChangedActionsAskBeforeSaving) {
    struct Case {
        int answer;
        bool exits, actionsSaved;
    };
    const Case cases[] = {
        {ui::AnswerCancel, false, false}, {ui::AnswerNo, true, false}, {ui::AnswerYes, true, true}};
    for (const Case& c : cases) {
        fs::remove(winDir / "quarn.ini");
        settings::ResetProgramEnding();
        actions::ActionAt(2).ActionName = "Changed";
        // Set anew for each row, because saving the actions clears it.
        actions::ActionsChanged() = 1;
        ScriptedUi ui;
        ui.Expect("         Save Action Buttons to Quarn.ini ?", c.answer,
                  "Exiting. Action Types have Changed");
        EXPECT_EQ(settings::ExitProcedure(), c.exits);
        EXPECT_EQ(QuarnIni().find("Action3=Changed}}") != std::string::npos, c.actionsSaved);
        // The file exists after No as well, since the options are saved on any completed exit.
        EXPECT_EQ(fs::exists(winDir / "quarn.ini"), c.exits);
    }
    // The end handler ran for No and Yes but not for Cancel.
    EXPECT_EQ(ended, 2);
}

TEST_F(Exit, UnchangedExitSavesOptionsClosesTheLogAndRemovesScratchFiles) {
    ASSERT_EQ(qlog::Open("C:\\EXIT.LOG", false), 0);
    {
        // A sort file as the program makes it (one of someone else's is left alone).
        dos::File sort;
        // Carries the number chosen in SetUp, so it belongs to this run and the exit is expected
        // to delete it.
        ASSERT_EQ(sort.Open("C:\\TEMP\\QUARN001.SRT", dos::File::ForPrivate), 0);
        ASSERT_EQ(sort.Write("sort", 4), 0);
    }
    ui::Form().GetStart.checked = false;
    ScriptedUi ui;
    EXPECT_TRUE(settings::ExitProcedure());
    EXPECT_EQ(ended, 1);
    EXPECT_NE(QuarnIni().find("GetAtStart=No"), std::string::npos);
    EXPECT_FALSE(qlog::IsOpen());
    // Only the closing block is there: the log was opened after the start-up search, so no search
    // details were written to it.
    EXPECT_EQ(ReadFile(drive / "exit.log"),
              "\r\nClosed log file on 03-14-2026 09:00:00\r\n\r\n" + std::string(60, '*') + "\r\n");
    EXPECT_FALSE(TempFileLeft());
    EXPECT_FALSE(fs::exists(drive / "temp" / "quarn001.srt"));
}

// A failed save is reported but does not hold up the exit, and the end handler still runs once.
TEST_F(Exit, UnwritableSettingsStillEnd) {
    fs::create_directory(winDir / "quarn.ini");
    ScriptedUi ui;
    ui.Expect("Unable to save Option definition to Quarn.ini.");
    EXPECT_TRUE(settings::ExitProcedure());
    EXPECT_EQ(ended, 1);
}

// In the first row the directory is writable, so replacing the file by a new one would be
// possible, and the save must still not do it. In the second the directory is closed to writing
// too. Each row reports the failure, exits, and leaves the text as it was.
TEST_F(Exit, ReadOnlySettingsFileIsLeftIntact) {
    const std::string text = "[Quarn]\r\nOptions=GetAtStart=No}}\r\nAction1=mine\r\n";
    struct Case {
        fs::perms file, dir;
    };
    const Case cases[] = {
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         fs::perms::owner_all},
        {fs::perms::owner_read, fs::perms::owner_read | fs::perms::owner_exec},
        {fs::perms::none, fs::perms::owner_all},  // unreadable: nothing of it was read
    };
    for (const Case& c : cases) {
        // The fixture needs write access to lay out the file, so the directory is opened first and
        // restricted only after the file is in place.
        fs::permissions(winDir, fs::perms::owner_all);
        WriteQuarnIni(text);
        fs::permissions(winDir / "quarn.ini", c.file);
        fs::permissions(winDir, c.dir);
        // Permission bits do not hold back root, so the exit is run as an ordinary user for them
        // to have an effect.
        testing_support::AsOrdinaryUser(root.string(), [&] {
            ScriptedUi ui;
            ui.Expect("Unable to save Option definition to Quarn.ini.");
            EXPECT_TRUE(settings::ExitProcedure());
        });
        // Access is given back before the comparison, as the last row's file could not be read
        // otherwise.
        fs::permissions(winDir, fs::perms::owner_all);
        fs::permissions(winDir / "quarn.ini", fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(QuarnIni(), text);
    }
}

// A byte order mark before the first section hides nothing: the section is
// read, and the exit writes into it instead of adding a second one.
TEST_F(Startup, ByteOrderMarkBeforeTheSettings) {
    WriteQuarnIni("\xEF\xBB\xBF[Quarn]\r\nOptions=GetAtStart=No}}StartX=120}}\r\n");
    ScriptedUi quiet;
    ASSERT_EQ(Start(""), StartupOutcome::Interactive);
    EXPECT_FALSE(ui::Form().GetStart.checked);
    EXPECT_EQ(ui::Form().StartX, 120);
    settings::SaveOptions();
    const std::string saved = QuarnIni();
    // The mark must still be the first thing in the file after the save, directly followed by the
    // section.
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF[Quarn]\r\n", 0), 0u) << saved;
    // The mark takes three bytes, so the first [Quarn] begins at offset 3. Searching from 4 skips
    // it and finds only a second one.
    EXPECT_EQ(saved.find("[Quarn]", 4), std::string::npos) << saved;
}

TEST_F(Startup, AboutBoxNamesTheVersion) {
    // Shown first so that the check at the end proves that the About box hides it.
    ui::WaitForm().Show();
    ScriptedUi ui;
    ui.Expect(
        "           Quarnex, Version 5.23\r\n\r\n'Quarnex' displays a list of files\r\n"
        "changed since a selected date and\r\nperforms customizable DOS and\r\n"
        "Windows actions on these files,\r\ninteractively or automated in batch.",
        ui::AnswerOk, "About Quarnex");
    settings::AboutQuarn();
    EXPECT_FALSE(ui::WaitForm().Visible());
}

}  // namespace

namespace {

TEST_F(Startup, DriveWindowStartsWithEveryDriveListedAndNoneChecked) {
    fs::create_directories(root / "d");
    WriteFile(winDir / "win.ini", "[Drives]\r\nC=" + drive.string() +
                                      "\r\nD=" + (root / "d").string() +
                                      "\r\n[intl]\r\nsShortDate=M/d/yy\r\n");
    // The drive letters come from the [Drives] section just written, so the table has to be read
    // again before the start.
    dos::ReloadDrives();
    ui::Form().SelectedDrives = "C";  // left over from an earlier pass
    ScriptedUi ui;
    ASSERT_EQ(Start(""), StartupOutcome::Interactive);
    const auto& f = ui::DriveForm();
    // All four kinds of drive are ticked, so no drive is filtered out of the list.
    EXPECT_TRUE(f.HardCheck && f.FloppyCheck && f.RemoteCheck && f.RamCheck);
    EXPECT_EQ(f.listed, (std::vector<char>{'C', 'D'}));
    EXPECT_EQ(f.DriveBoxes[0].label, "c:");
    EXPECT_EQ(f.DriveBoxes[1].label, "d:");
    EXPECT_TRUE(f.DriveBoxes[1].visible && f.DriveBoxes[1].enabled);
    EXPECT_FALSE(f.DriveBoxes[0].checked);
    // Only two drives exist, so the third box stays hidden, disabled and without a label.
    EXPECT_FALSE(f.DriveBoxes[2].visible || f.DriveBoxes[2].enabled);
    EXPECT_EQ(f.DriveBoxes[2].label, "");

    // The search run sees the same boxes.
    ASSERT_EQ(search::DriveBoxes().size(), 2u);
    EXPECT_FALSE(search::DriveBoxes()[0].checked);
}

TEST_F(Startup, DrivesFromTheCommandLineAreCheckedForTheSearch) {
    fs::create_directories(root / "d");
    WriteFile(winDir / "win.ini", "[Drives]\r\nC=" + drive.string() + "\r\nD=" +
                                      (root / "d").string() + "\r\n[intl]\r\nsShortDate=M/d/yy\r\n");
    dos::ReloadDrives();
    ScriptedUi ui;
    // The option gives letters without separators. D exists and is selected, while Z is not among
    // the drives and is dropped, which leaves "D".
    ASSERT_EQ(Start("/drives=dz /nosearch"), StartupOutcome::Interactive);
    EXPECT_EQ(ui::Form().SelectedDrives, "D");
    EXPECT_FALSE(ui::DriveForm().DriveBoxes[0].checked);
    EXPECT_TRUE(ui::DriveForm().DriveBoxes[1].checked);
    // The search has its own list of boxes, which must agree with the drive window: d: checked and
    // c: not.
    ASSERT_EQ(search::DriveBoxes().size(), 2u);
    EXPECT_EQ(search::DriveBoxes()[1].label, "d:");
    EXPECT_TRUE(search::DriveBoxes()[1].checked);
    EXPECT_FALSE(search::DriveBoxes()[0].checked);
}

}  // namespace
