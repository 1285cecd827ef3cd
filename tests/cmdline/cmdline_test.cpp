// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "program/actions/actiondefs.h"
#include "program/dates/sincedate.h"
#include "program/filelist/tempfile.h"
#include "program/log/log.h"
#include "program/search/drivebox.h"
#include "program/search/textsearch.h"
#include "program/settings/commandline.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "tests/log/logtext.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

using testing_support::Fixture;
using testing_support::LogLines;
using testing_support::ScriptedUi;
using Lines = std::vector<std::string>;

// Runs command lines through the start-up sections in process, with a scripted user interface in
// place of message boxes, and checks the form, the pass, the dates and the log they leave behind.
// The program keeps this state in globals, so the fixture resets them and pins the clocks before
// each test. Most tests then hand a line to Apply, which begins a pass and runs the sections until
// one refuses; a few call the value, timer and command-file readers directly. A log has to be
// closed before its text is read back.
const std::string BL = "\r\n\r\n";

// A refused option brings up two messages: its own, then this one, which names the option to leave
// out, such as /height.
std::string AbortText(const std::string& option) {
    return "There was some problem with the command line. Aborting Quarnex.\r\n\r\n"
           "Restart Quarnex without the option that caused the problem ( " +
           option + " )\r\nor modify the startup command line to correct the problem.";
}

class CommandLineTest : public ::testing::Test {
  protected:
    // The order matters: drives exist before the drive boxes are filled, and the clocks are pinned
    // before the dates module records today. Without the resets, a switch set by one test would
    // still be set in the next.
    void SetUp() override {
        drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
        drive.AddDrive('D');
        // 03-14-2026 10:23:45 on every clock the pass reads.
        std::tm tm{};
        // The tm fields count years from 1900 and months from 0, so 126 and 2 mean March 2026.
        tm.tm_year = 126;
        tm.tm_mon = 2;
        tm.tm_mday = 14;
        tm.tm_hour = 10;
        tm.tm_min = 23;
        tm.tm_sec = 45;
        // timegm reads the fields as UTC whatever the host's time zone, so the seconds handed to
        // the dates module as local time still spell 10:23:45.
        const std::time_t t = timegm(&tm);
        qlog::SetNowForTests(t);
        dates::SetNowForTests(std::chrono::local_seconds{std::chrono::seconds{t}});
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        search::TextSearch() = search::TextSearchState{};
        search::FillDriveBoxesAllChecked();
        for (int i = 0; i < actions::kAllActions; ++i)
            actions::ActionAt(i).ActionDefinition.clear();
        // Actions are indexed from 0 but numbered from 1 on the command line, so this is the one
        // /action=3 runs. The others stay empty, which is what makes /action=5 fail below.
        actions::ActionAt(2).ActionDefinition = "%copy c:\\save";
        settings::CommandFile() = settings::CommandFileState{};
        settings::ProgramCommandLine().clear();
        cmdline::SetProgramFileForTests("C:\\BIN\\QUARNEX");
        qlog::ResetForTests();
        // Tolerates messages while the dates are set up. It is a local, so it is gone when SetUp
        // returns and each test brings its own script.
        ScriptedUi quiet;
        quiet.AllowUnexpected();
        dates::StartupClear();
        dates::RecordToday();
        dates::SetTodayMidnightAndSave();
        dates::DayDiffCalc();
    }
    // The clocks are process-wide, so they go back to real time here for whatever test runs next.
    // The log is closed before the fixture's drive, a member, is destroyed.
    void TearDown() override {
        qlog::Close();
        qlog::SetNowForTests(std::nullopt);
        dates::UseSystemClock();
    }
    // Returns false at the first section that refuses, and the later ones do not run: with
    // /height=50 /width=50 only the height is reported. It is static because it touches only the
    // program's globals.
    static bool Apply(const std::string& line) {
        // As start-up runs them.
        cmdline::BeginPass(line);
        const bool log =
            line.find("/log=") != std::string::npos || line.find("/LOG=") != std::string::npos;
        // These are names, not numbers: 26a and 126 have their place between 26 and 27, and the
        // sections run in exactly this order.
        for (const char* s : {"25", "26", "26a", "126", "27", "28", "29", "30", "31", "32", "33"}) {
            // Copied into a std::string so that the comparisons below look at the text; on plain
            // char pointers they would compare addresses.
            const std::string label = s;
            // Both log sections are left out for a line that names no log.
            if ((label == "32" || label == "33") && !log) continue;
            if (!cmdline::Section(label)) return false;
        }
        return true;
    }
    std::string Read(const std::string& rel) const {
        return testing_support::ReadHostFile(drive.Host(rel));
    }
    Fixture drive;
};

// An option that is absent and one with nothing after its equals sign both give an empty value, so
// the caller cannot tell them apart from the result alone.
TEST_F(CommandLineTest, OptionValueEndsAtBlankOrSlash) {
    struct Case {
        std::string text, option, value;
    };
    const Case cases[] = {
        {"/dir=c:\\temp/all", "/dir=", "c:\\temp"},
        {"/filetype=*.txt /exit", "/filetype=", "*.txt"},
        {"/exit /action=4", "/action=", "4"},
        {"/exit", "/action=", ""},
        {"/drives= /exit", "/drives=", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmdline::OptionValue(c.text, c.option), c.value) << c.text;
}

TEST_F(CommandLineTest, FlagsInCapitalsAndLowerCaseValues) {
    // /dir= refuses a directory that does not exist, so this one has to be there before the pass.
    drive.Dir("temp");
    ScriptedUi ui;
    // The text to find runs up to the closing brace, so its blank and its slash belong to it. The
    // directory value ends at the slash instead, which leaves /all as an option of its own.
    ASSERT_TRUE(
        Apply("/NOATTRIBWARN /NOCOPYWARN /IFDIFF /IFNEWER /NOWARN /ARCHIVE /ADD /FIND "
              "/CASE /NOFINDWARN /HIDDEN /TEXT=Two Words/Here} /dir=c:\\TEMP/all"));
    const ui::MainForm& f = ui::Form();
    for (const ui::MenuCheck* m :
         {&f.AttribIgnoreMenu, &f.IgnoreCopyMenu, &f.CopyDiffMenu, &f.CopyNewerMenu, &f.NoWarnMenu,
          &f.AllFilesMenu, &f.FindNextMenu, &f.CaseSensMenu, &f.IgnoreFindWarn,
          &f.IncludeHiddenMenu})
        EXPECT_TRUE(m->checked) << m->caption;
    EXPECT_TRUE(f.WarningLabel.visible);
    EXPECT_TRUE(f.ArchCheck.checked);
    EXPECT_TRUE(f.AddCheck.checked);
    EXPECT_TRUE(f.FindTextCheck.checked);
    EXPECT_EQ(search::TextSearch().text, "two words/here");
    // The pass keeps the directory in lower case, while the form shows the same one in capitals.
    EXPECT_EQ(cmdline::Pass().dir, "c:\\temp");
    EXPECT_EQ(f.currentDirectory, "C:\\TEMP");
    EXPECT_EQ(f.DriveSelect, 0);
}

// SetUp runs once for the whole table, so the cases share the form and the other globals. A new
// case must hold whatever the ones before it left there.
TEST_F(CommandLineTest, EachFailingOptionShowsItsMessageAndAborts) {
    // With this directory present, the %date cases fail on their format and not on a missing path,
    // and /log=c:\logs fails because a directory already has that name.
    drive.Dir("logs");
    const std::string dirHead = "Format for selecting initial directory is" + BL;
    const std::string logHead = "Format for selecting log file is" + BL;
    const std::string datedHead = "Format for selecting dated log file is" + BL;
    const std::string aborting = BL + "Aborting command line mode.";
    const std::string drivesTail = BL + "Command line shows /drives=%" + BL +
                                   "Format is /drives=CDE or other combination of disk drives.";
    // Puts the value where the tail has its percent sign: xz gives "Command line shows
    // /drives=xz".
    const auto drives = [&](const std::string& head, const std::string& value) {
        std::string t = drivesTail;
        t.replace(t.find('%'), 1, value);
        return head + t;
    };
    const std::string countExpect = "Expect /timercount=nnn format, where nnn is a number.";
    // The option is the one the program blames, which need not be the one with the bad value: a
    // wrong /timercount= is reported under /timer, and /subdir together with /drives= under
    // /drives.
    struct Case {
        std::string line, message, option;
    };
    // Some expected texts follow from how a value is cut out. For /timercount=5 the message shows
    // ount=5, which is what remains after as many characters as /timer= has. Sixty minutes are
    // refused in the timer, as are 50 and 20001 for the window, whose limits are 100 and 20000.
    // The missing directory is reported without its trailing backslash.
    const Case cases[] = {
        {"/text=no end",
         "Text to find needs to end with }." + BL + "Command line shows /text=no end" + BL +
             "Format is /text=find these 4 words}",
         "/text"},
        {"/height=50 /width=50",
         "Height is not a number from 100 to 20000 (usually is 7308). Will not set the height." +
             BL + "Command line shows /height=50" + BL + "Format is /height=7308",
         "/height"},
        {"/height=7x",
         "Height is not a number." + BL + "Command line shows /height=7x" + BL +
             "Format is /height=7308",
         "/height"},
        {"/width=20001",
         "Width is not a number from 100 to 20000 (usually is 9612). Will not set the width." + BL +
             "Command line shows /width=20001" + BL + "Format is /width=9612",
         "/width"},
        {"/width= /exit",
         "Width is not a number." + BL + "Command line shows /width=" + BL +
             "Format is /width=9612",
         "/width"},
        {"/drives= /exit", drives("No disk drives selected on command line.", ""), "/drives"},
        {"/drives=xz", drives("No valid disk drives selected on command line.", "xz"), "/drives"},
        {"/subdir /drives=c", "Cannot use both /subdir and /drives= on command line.", "/drives"},
        {"/action=0",
         "Action is not a number from 1 to 20. Will not perform an action." + BL +
             "Command line shows /action=0" + BL + "Format is /action=4",
         "/action"},
        {"/action=21x",
         "Action is not a number from 1 to 20. Will not perform an action." + BL +
             "Command line shows /action=21x" + BL + "Format is /action=4",
         "/action"},
        {"/action=5",
         "There is no action defined for button 5." + BL +
             "Use the Edit menu to modify the Action button before\r\n"
             "using this Action in the /action startup command.",
         "/action"},
        {"/timercount=5",
         "Unable to determine timer increment. Found /timer=ount=5" + BL +
             "Expect /timer=ddd:hh:mm:ss format",
         "/timer"},
        {"/timer=0:00:60:00",
         "Unable to determine timer increment. Found /timer=0:00:60:00" + BL +
             "Expect /timer=ddd:hh:mm:ss format",
         "/timer"},
        {"/timer=1:00:00:00 /timercount=5x",
         "Unable to determine timer count. Found /timercount=5x" + BL + countExpect, "/timer"},
        {"/timer=1:00:00:00 /timercount=",
         "Unable to convert timer count. Found /timercount=" + BL +
             "Expect /timercount=nnn format, , where nnn is a number.",
         "/timer"},
        {"/since=-2 /cleardate", "Cannot use both /since= and /cleardate on command line.",
         "/since"},
        {"/filetype=*.txt,*.bat",
         "Invalid character in /filetype=*.txt,*.bat ','" + BL + "Aborting command line mode.",
         "/filetype"},
        {"/filetype=*.t.x",
         "Invalid pattern in /filetype=*.t.x" + BL + "Check for extra '.' and '*' and ';'" + BL +
             "Format is  *.bat  or  *.bat;*.exe" + aborting,
         "/filetype"},
        {"/dir=c", dirHead + "  /dir=c:\\whatever  with a drive letter specified." + aborting,
         "/dir"},
        {"/dir=c:temp",
         dirHead + "  /dir=c:\\whatever  with a \\ in the third position." + aborting, "/dir"},
        {"/dir=q:\\x",
         "Drive for initial directory not known: " + BL + "q:\\x  Aborting command line mode.",
         "/dir"},
        {"/dir=c:\\nodir\\",
         "Directory for initial directory not known: " + BL + "c:\\nodir" + aborting, "/dir"},
        {"/search /nosearch", "Cannot use both /search and /nosearch on command line.", "/search"},
        {"/log=cx.log",
         logHead + "  /log=c:\\whatever\\filename.log  with a drive letter specified." + aborting,
         "/log"},
        {"/log=c:x.log",
         logHead + "  /log=c:\\whatever.log  with a \\ in the third position." + aborting, "/log"},
        {"/log=q:\\x.log",
         "Drive for log file not known: " + BL + "q:\\x.log  Aborting command line mode.", "/log"},
        {"/log=c:\\logs\\%date.log",
         datedHead + "  /log=c:\\whatever\\%date  with the %date at the end." + aborting, "/log"},
        {"/log=c:\\logs%date",
         datedHead + "  /log=c:\\whatever\\%date  with the %date right after the last \\." +
             aborting,
         "/log"},
        {"/log=c:\\nodir\\x.log",
         "Unable to create log file. Check path name : " + BL + "c:\\nodir\\x.log" + aborting,
         "/log"},
        {"/log=c:\\logs",
         "Unable to create log file. Check path name : " + BL + "c:\\logs" + aborting, "/log"},
    };
    for (const Case& c : cases) {
        {
            ScriptedUi ui;
            // The order is part of the check: first the reason, then the advice on restarting.
            ui.Expect(c.message).Expect(AbortText(c.option));
            EXPECT_FALSE(Apply(c.line)) << c.line;
        }
        EXPECT_TRUE(cmdline::Pass().aborted) << c.line;
        EXPECT_EQ(cmdline::Pass().OffendingOption, c.option) << c.line;
        // A refused line leaves no log open, whether or not the log was the cause.
        EXPECT_FALSE(qlog::IsOpen()) << c.line;
    }
}

// A log named from the date is made anew, or goes on in the user's own plain
// file of that name: a link, another user's file or one that others may
// write is refused with the open-error message and left as it is.
TEST_F(CommandLineTest, ADatedLogNeverOpensALinkOrAnotherUsersFile) {
    drive.Dir("logs");
    // The link's target lies outside the emulated drive, so a write through the link would reach a
    // file the drive does not hold.
    const std::string victim = drive.File(drive.Outside("victim.txt"), "secret");
    // The pinned moment gives the digits 0314102345 for month, day, hour, minute and second. Seven
    // of them follow the w and the last three become the extension.
    const std::string name = "logs/w0314102.345";
    enum Taken { Link, OtherUser, OthersMayWrite };
    // The second case adds /append to show that asking to go on in an existing file does not lift
    // the ownership rule.
    const struct {
        Taken taken;
        const char* line;
    } cases[] = {{Link, "/log=c:\\logs\\%date"},
                 {OtherUser, "/log=c:\\logs\\%date /append"},
                 {OthersMayWrite, "/log=c:\\logs\\%date"}};
    for (const auto& c : cases) {
        // Clears what the case before left under the name; on the first round there is nothing to
        // remove. For a link, unlink takes away the link and not its target, so the next file is
        // not written through it.
        unlink(drive.Host(name).c_str());
        if (c.taken == Link) {
            drive.Symlink(name, victim);
        } else {
            drive.File(name, "someone's log");
            if (c.taken == OtherUser) {
                // Giving a file to another user needs root's rights, so this case can only run
                // with them. Root could open the file regardless, which means the refusal has to
                // come from the program's own check.
                ASSERT_EQ(chown(drive.Host(name).c_str(), 65534, 65534), 0);
            } else {
                // Set explicitly because the mode of a newly created file is cut down by the
                // umask. The owner is still the user; only the write bit for others is at fault.
                chmod(drive.Host(name).c_str(), 0666);
            }
        }
        {
            ScriptedUi ui;
            ui.Expect("Unable to create log file. Check path name : " + BL +
                      "c:\\logs\\w0314102.345" + BL + "Aborting command line mode.")
                .Expect(AbortText("/log"));
            EXPECT_FALSE(Apply(c.line)) << c.line;
        }
        EXPECT_FALSE(qlog::IsOpen());
        EXPECT_EQ(Read(victim), "secret");
        // In the link case the name leads to the victim, whose text has just been compared.
        if (c.taken != Link) {
            EXPECT_EQ(Read(name), "someone's log");
        }
    }
}

TEST_F(CommandLineTest, AcceptedValues) {
    ScriptedUi ui;
    // 100 is the lowest width accepted; the limit itself belongs to the range.
    ASSERT_TRUE(Apply("/height=7308 /width=100"));
    EXPECT_EQ(ui::Form().heightTwips, 7308);
    EXPECT_EQ(ui::Form().widthTwips, 100);

    ASSERT_TRUE(Apply("/drives=dcz /action=3"));
    // Letters come back as capitals in drive order, and z is dropped because no such drive exists.
    // Unknown letters are an error only when no valid one is left, as with xz above.
    EXPECT_EQ(cmdline::Pass().selectedDrives, "CD");
    EXPECT_EQ(cmdline::Pass().actionNumber, 3);
    ASSERT_TRUE(Apply("/drives=dd"));
    // A letter given twice counts once.
    EXPECT_EQ(cmdline::Pass().selectedDrives, "D");
    // Only the named drives are searched.
    for (const search::DriveBox& box : search::DriveBoxes())
        EXPECT_EQ(box.checked, box.label == "d:") << box.label;
    // The selection is an index from 0, so D:, the second drive, is 1.
    EXPECT_EQ(ui::Form().DriveSelect, 1);
    // The pass before this one had action 3; a new pass starts again from 0, meaning no action.
    EXPECT_EQ(cmdline::Pass().actionNumber, 0);

    ASSERT_TRUE(Apply("/filetype=*.bat;*.exe"));
    EXPECT_EQ(ui::Form().FilesToGet.text, "*.bat;*.exe");
    EXPECT_EQ(ui::Form().filePattern, "*.bat;*.exe");

    ASSERT_TRUE(Apply("/cleardate"));
    EXPECT_EQ(dates::State().SinceDateSet, 0);

    // The file box follows /dir=, and its count with it.
    drive.File("sub/a.txt");
    drive.File("sub/b.txt");
    // The files are made before the pass, which counts them as it runs. The count's text has a
    // blank in front of the number.
    ASSERT_TRUE(Apply("/dir=c:\\sub /filetype=*.*"));
    EXPECT_EQ(ui::Form().FilesFound.text, " 2");
    // Long patterns match host names: they are taken, and counted so.
    drive.File("sub/data.json");
    drive.File("sub/data.jsonl");
    ASSERT_TRUE(Apply("/dir=c:\\sub /filetype=*.json"));
    EXPECT_EQ(ui::Form().filePattern, "*.json");
    // Of the four files now in the directory only data.json counts: the pattern must match the
    // whole extension, so data.jsonl stays out.
    EXPECT_EQ(ui::Form().FilesFound.text, " 1");
    ASSERT_TRUE(Apply("/filetype=*.tar.gz;*.docx"));

    // /append on a log that does not exist yet starts it.
    ASSERT_TRUE(Apply("/log=c:\\new.log /append"));
    EXPECT_TRUE(qlog::IsOpen());
    qlog::Close();
    // The log's name stands in the eighth line of a log that starts empty. Using at() makes a
    // shorter log throw instead of reading past the end.
    EXPECT_EQ(LogLines(Read("new.log")).at(7),
              "Name of log file:        c:\\new.log (Opened as Append from Command Line)");
}

TEST_F(CommandLineTest, TimerValues) {
    struct Case {
        std::string line, interval;
        int64_t ms;
        int tick;
        long long count;
    };
    // One day, 2 hours, 3 minutes and 4 seconds are 93784 seconds, hence 93784000 ms. The tick
    // equals the interval up to a minute and stays at 60000 beyond it. An empty day field counts
    // as zero, a missing /timercount= gives 0, and the two options may come in either order.
    const Case cases[] = {
        {"/timer=0:00:00:30", "0:00:00:30", 30000, 30000, 0},
        {"/timer=1:02:03:04 /timercount=12", "1:02:03:04", 93784000, 60000, 12},
        {"/timercount=3 /timer=:00:10:00", ":00:10:00", 600000, 60000, 3},
    };
    for (const Case& c : cases) {
        const cmdline::TimerOption t = cmdline::ParseTimer(c.line);
        // Stops here on a refused timer, since the fields below would then say nothing useful, and
        // prints the parser's own message.
        ASSERT_TRUE(t.ok) << c.line << ": " << t.message;
        EXPECT_EQ(t.intervalText, c.interval);
        EXPECT_EQ(t.intervalMs, c.ms);
        EXPECT_EQ(t.tickMs, c.tick);
        EXPECT_EQ(t.count, c.count);
    }
}

TEST_F(CommandLineTest, NoSearchOverridesTheStartUpCheckForThisPassOnly) {
    // Both starting values are needed: with only one of them, a restore that always set the same
    // value would pass.
    for (bool before : {false, true}) {
        ui::Form().GetStart.checked = before;
        ScriptedUi ui;
        ASSERT_TRUE(Apply("/nosearch"));
        EXPECT_FALSE(ui::Form().GetStart.checked);
        cmdline::RestoreGetStart();
        EXPECT_EQ(ui::Form().GetStart.checked, before);
    }
}

TEST_F(CommandLineTest, StartupReportInTheLog) {
    drive.Dir("work");
    drive.Dir("logs");
    // SetUp has put the run state back to its defaults, so batch mode is switched on by hand
    // before the pass writes its report.
    ui::Run().exitMode = true;
    ScriptedUi ui;
    // Mixed case, a trailing backslash and an unknown drive are there on purpose: the report shows
    // the line in lower case, the directory without the backslash, and both the drives searched
    // and those asked for.
    const std::string line =
        "/exit /DIR=c:\\work\\ /filetype=*.txt /since=-5 /archive /nowarn /all /ifnewer "
        "/log=c:\\logs\\%date /timer=0:01:00:00 /timercount=3 /action=3 /drives=cz";
    ASSERT_TRUE(Apply(line));
    ASSERT_TRUE(qlog::IsOpen());
    EXPECT_EQ(qlog::Name(), "c:\\logs\\w0314102.345");
    qlog::Close();
    // A plain day count goes back from midnight: /since=-5 on the 14th gives the 9th at 00:00:00.
    // The temporary file's name is asked of the program because its number is not fixed.
    EXPECT_EQ(
        LogLines(Read("logs/w0314102.345")),
        (Lines{"",
               "Logged results from QUARNEX, as of 03-14-2026 10:23:45",
               "",
               "** Start up details **",
               "",
               "Command line is " + cmdline::Lower(line),
               "",
               "Name of log file:        c:\\logs\\w0314102.345 (Opened as New from Command Line)",
               "Start up directory:      c:\\work",
               "Start up file type:      *.txt",
               "Temporary file:          " + filelist::TempFileName(),
               "Timer will be run every 0:01:00:00 , 3 times",
               "Action to perform:       3 = %copy c:\\save",
               "Finding files created since 03-09-2026 00:00:00",
               "Finding files with the Archive attribute flag set",
               "Will search for files",
               "Batch mode; exiting when complete",
               "No warning will be given before Actions, even if defined for Action",
               "Will not copy file unless source file is newer",
               "Selecting all files found after each search",
               "Searching drives C. /DRIVES actually had drives CZ",
               ""}));
}

TEST_F(CommandLineTest, StartupReportOfACommandFileLine) {
    // The text already in the file must survive /append, and it moves each report line down by
    // one: the log's name is at index 8 here, not 7.
    drive.File("old.log", "kept\r\n");
    drive.File("cmds.txt", "/exit /nosearch /subdir /since=-0:01:30:00 /log=c:\\old.log /append\n");
    ui::Run().exitMode = true;
    ScriptedUi ui;
    ASSERT_TRUE(Apply("/listfile=c:\\cmds.txt /log=c:\\own.log"));
    // The second pass takes its line from this list, so the test stops if the file was not loaded
    // as one command.
    ASSERT_EQ(settings::CommandFile().lines.size(), 1u);
    qlog::Close();
    const Lines own = LogLines(Read("own.log"));
    ASSERT_EQ(own.size(), 17u);
    EXPECT_EQ(own[13], "Batch mode; exiting when complete");
    EXPECT_EQ(own[14], "Loaded Quarnex command file c:\\cmds.txt. There are 1 commands.");
    // The index counts commands from 1, as the report does, while the vector starts at 0; command
    // 1 is therefore lines[0].
    settings::CommandFile().index = 1;
    ASSERT_TRUE(Apply(settings::CommandFile().lines[0]));
    qlog::Close();
    const Lines lines = LogLines(Read("old.log"));
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(lines[8],
              "Name of log file:        c:\\old.log (Opened as Append from Command Line)");
    EXPECT_EQ(lines[10], "No action to perform");
    // An offset with a time in it counts back from the current moment, not from midnight: 10:23:45
    // less an hour and a half is 08:53:45. The offset as typed follows in brackets.
    EXPECT_EQ(lines[11], "Finding files created since 03-14-2026 08:53:45 (-0:01:30:00)");
    EXPECT_EQ(lines[12], "Ignoring Archive attribute flag");
    EXPECT_EQ(lines[13], "Will not search for files (overriding Search on Startup option)");
    EXPECT_EQ(lines[15], "Using Quarnex command file c:\\cmds.txt with command 1.");
    EXPECT_EQ(lines[16], "Searching down subdirectories");
    EXPECT_EQ(lines[17], "");
}

TEST_F(CommandLineTest, CommandFileLoading) {
    struct Case {
        std::string content;
        Lines lines;
    };
    // REM lines are dropped in either case, tabs are removed without leaving a blank, and a last
    // line without a newline still counts. A file that is empty or begins with an empty line loads
    // well and gives no commands.
    const Case cases[] = {
        // The third line is empty: only the first two run.
        {"/dir=c:\\ /exit\r\n/all /exit\r\n\r\n/never /exit\r\n",
         {"/dir=c:\\ /exit", "/all /exit"}},
        {"REM a remark\nrem another\n/a\t/b\n/last", {"/a/b", "/last"}},
        {"\n/after an empty first line", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        drive.File("cmds.txt", c.content);
        std::vector<std::string> lines;
        std::string message;
        ASSERT_TRUE(cmdline::LoadCommandFile("c:\\cmds.txt", lines, message)) << message;
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(CommandLineTest, BadCommandFilesEndTheProgramWithTheirMessage) {
    drive.Dir("adir");
    // The length is given because the text holds a zero byte, where a plain literal would end:
    // five letters and signs of /exit plus four control bytes make nine.
    drive.File("binary.dat", std::string("/exit\0\1\2\3", 9) + "\n");
    // 2 << 20 is 2097152 characters, all in a single line.
    drive.File("long.txt", std::string(2 << 20, 'x'));
    drive.File("locked.txt", "/exit\n");
    std::filesystem::permissions(drive.Host("locked.txt"), std::filesystem::perms::none);
    struct Case {
        std::string line, fragment;
    };
    std::vector<Case> cases = {
        {"/listfile=c:\\none.txt",
         "File of Quarnex command lines does not exist: /LISTFILE=C:\\NONE.TXT. Exiting program."},
        {"/listfile=c:\\nodir\\x.txt",
         "Invalid file of Quarnex command lines: /LISTFILE=C:\\NODIR\\X.TXT. Exiting program."},
        {"/listfile=c:\\adir", "Error opening Quarnex command file c:\\adir\r\n"},
        {"/listfile=c:\\binary.dat",
         "Error reading Quarnex command file c:\\binary.dat\r\nThe file is not a text file. "
         "Exiting program."},
        {"/listfile=c:\\long.txt",
         "Error reading Quarnex command file c:\\long.txt\r\nThe file is too long"},
    };
    // Root can open a file whatever its permission bits say, so the case would not fail there.
    if (geteuid() != 0)
        cases.push_back(
            {"/listfile=c:\\locked.txt", "Error opening Quarnex command file c:\\locked.txt\r\n"});
    for (const Case& c : cases) {
        ScriptedUi ui;
        ui.ExpectContaining(c.fragment);
        EXPECT_FALSE(Apply(c.line)) << c.line;
        // A file that could not be loaded must not stay behind as the current command file.
        EXPECT_TRUE(settings::CommandFile().name.empty());
        // One message only: unlike a bad option, a bad command file is not followed by the advice
        // on restarting. The check also guards the index below.
        ASSERT_EQ(ui.Messages().size(), 1u) << c.line;
        EXPECT_NE(ui.Messages()[0].find(". Exiting program."), std::string::npos);
    }
    std::filesystem::permissions(drive.Host("locked.txt"), std::filesystem::perms::owner_all);
}

TEST_F(CommandLineTest, CommandLineValues) {
    ScriptedUi ui;
    // Each expectation is set before the call that shows the message. SetUp left the command line
    // empty, which has a wording of its own.
    ui.Expect("No command line qualifiers used to start Quarnex" + BL +
              "Quarnex program being run is  C:\\BIN\\QUARNEX");
    cmdline::ShowCommandLineValues();
    // Shown exactly as typed, capitals included, unlike the lower-case line in the log.
    settings::ProgramCommandLine() = "/Exit /All";
    ui.Expect("The command line used to start Quarnex for this instance is:" + BL + "/Exit /All" +
              BL + "Quarnex program being run is  C:\\BIN\\QUARNEX");
    cmdline::ShowCommandLineValues();
    // On no drive: the host path as it is.
    cmdline::SetProgramFileForTests("/usr/lib/quarnex/Quarnex");
    ui.Expect("The command line used to start Quarnex for this instance is:" + BL + "/Exit /All" +
              BL + "Quarnex program being run is  /usr/lib/quarnex/Quarnex");
    cmdline::ShowCommandLineValues();
}

}  // namespace
