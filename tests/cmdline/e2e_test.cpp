// SPDX-License-Identifier: GPL-3.0-or-later
// Unattended runs of the real program on a small tree: the log it writes and
// the batch run of a command file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "program/settings/optiontable.h"
#include "tests/log/logtext.h"
#include "tests/support/captured_errors.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"

namespace {

using testing_support::Fixture;
using testing_support::LogLines;
using Lines = std::vector<std::string>;

class UnattendedRun : public ::testing::Test {
  protected:
    void SetUp() override {
        drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
        drive.File("tree/a.txt", "abc");
        drive.File("tree/old.txt", "too old");
        drive.File("tree/c.dat", "other type");
        drive.File("tree/sub/b.txt", "0123456789");
        drive.Dir("tmp");
        drive.SetTime("tree/a.txt", Fixture::Time(2024, 5, 1, 10, 0, 0));
        drive.SetTime("tree/sub/b.txt", Fixture::Time(2023, 1, 2, 8, 30, 0));
        drive.SetTime("tree/old.txt", Fixture::Time(2019, 12, 31, 23, 59, 58));
        drive.SetTime("tree/c.dat", Fixture::Time(2024, 5, 1, 10, 0, 0));
    }

    // Runs quarnex with the arguments (each passed as one word) and returns its
    // exit status; `env` holds further VAR=value words (they win over ours).
    // asUser: as an ordinary user even under root, who then owns the whole fixture.
    int Run(const std::vector<std::string>& args, const std::string& env = "",
            bool asUser = false) {
        std::string prefix, bin = QUARN_BIN_DIR;
        if (asUser && geteuid() == 0) {
            bin = testing_support::ProgramFilesFor(drive.Outside("bin"), bin);
            const std::string base = std::filesystem::path(drive.Root()).parent_path().string();
            if (std::system(("chown -R 65534:65534 '" + base + "'").c_str()) != 0) return -1;
            prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        std::string command = "cd '" + drive.Root() + "' && " + prefix +
                              "env QT_QPA_PLATFORM=offscreen TZ=UTC0" +
                              " QUARNEX_WINDIR='" + drive.WinDir() + "'" + " TEMP='" +
                              drive.Host("tmp") + "' " + env + " timeout 60 '" + bin +
                              "/quarnex'";
        std::string words;
        for (const std::string& a : args) words += " '" + a + "'";
        command += words;
        command += " >'" + drive.Host("stdout.txt") + "' 2>'" + drive.Host("stderr.txt") + "'";
        const int status = std::system(command.c_str());
        captured.Add("quarnex" + words, Read("stderr.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Read(const std::string& rel) const {
        return testing_support::ReadHostFile(drive.Host(rel));
    }

    struct Traced {
        int status;
        std::string errors, log, loaded;
    };
    // Runs quarnex under the dynamic loader's trace: its status, standard
    // error, out.log (moments masked, then removed) and the libraries it
    // loaded after its start.
    Traced RunTraced(const std::vector<std::string>& args);

    Fixture drive;
    // Printed when the test fails.
    testing_support::CapturedErrors captured;
};

// A line holding the moment of the run: checked for its form only.
const std::string kNow = "<now>";
const std::regex kStamp("[01][0-9]-[0-3][0-9]-20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");

UnattendedRun::Traced UnattendedRun::RunTraced(const std::vector<std::string>& args) {
    const std::string trace = drive.Host("tmp/ld");
    Traced o;
    o.status = Run(args, "LD_DEBUG=files LD_DEBUG_OUTPUT='" + trace + "'");
    o.errors = Read("stderr.txt");
    o.log = std::regex_replace(Read("out.log"), kStamp, "<now>");
    std::filesystem::remove(drive.Host("out.log"));
    // One trace per process (env, timeout, quarnex): the libraries loaded later.
    for (const auto& f : std::filesystem::directory_iterator(drive.Host("tmp"))) {
        if (f.path().filename().string().rfind("ld.", 0) != 0) continue;
        const std::string text = testing_support::ReadHostFile(f.path().string());
        for (size_t at = text.find("file="); at != std::string::npos;
             at = text.find("file=", at + 1)) {
            const size_t end = text.find(' ', at);
            if (text.compare(end, 22, " [0];  dynamically loa") == 0)
                o.loaded += text.substr(at + 5, end - at - 5) + "\n";
        }
        std::filesystem::remove(f.path());
    }
    return o;
}

void ExpectLog(const Lines& actual, const Lines& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << "log has " << actual.size() << " lines";
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t at = expected[i].find(kNow);
        if (at == std::string::npos) {
            EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
            continue;
        }
        const std::string head = expected[i].substr(0, at);
        EXPECT_EQ(actual[i].substr(0, head.size()), head) << "line " << i + 1;
        EXPECT_TRUE(
            std::regex_match(actual[i].substr(std::min(head.size(), actual[i].size())), kStamp))
            << "line " << i + 1 << ": " << actual[i];
    }
}

TEST_F(UnattendedRun, HiddenOptionListsDotFilesAndSaysSo) {
    drive.File("tree/.bashrc", "alias ll='ls -l'");
    drive.File("tree/.config/app/settings.txt", "x");
    drive.Fifo("tree/.fifo");
    const auto found = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"/dir=c:\\tree", "/subdir", "/cleardate", "/filetype=*.*",
                                          "/exit", "/log=c:\\out.log"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Run(args), 0);
        return Read("out.log");
    };
    const std::string hidden = found({"/hidden"});
    EXPECT_NE(hidden.find("\r\nWill include hidden files in searches\r\n"), std::string::npos)
        << hidden;
    EXPECT_NE(hidden.find("Number of files found :6\r\n"), std::string::npos) << hidden;
    // The records carry H for the dot files; the FIFO is a system entry, never listed.
    EXPECT_NE(hidden.find("\tA H   \tC:\\TREE\\BAS~"), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("\tC:\\TREE\\CON~"), std::string::npos) << hidden;
    const std::string plain = found({});
    EXPECT_EQ(plain.find("hidden files"), std::string::npos);
    EXPECT_NE(plain.find("Number of files found :4\r\n"), std::string::npos) << plain;
}

TEST_F(UnattendedRun, LogOfOneSearchMatchesLineByLine) {
    ASSERT_EQ(Run({"/dir=c:\\tree", "/subdir", "/since=01-01-2020", "/filetype=*.txt", "/exit",
                   "/log=c:\\out.log"}),
              0);
    const Lines log = LogLines(Read("out.log"));
    // The temporary file is the program's choice of number: only its form is fixed.
    ASSERT_GT(log.size(), 10u);
    EXPECT_TRUE(std::regex_match(
        log[10], std::regex("Temporary file:          [cC]:\\\\TMP\\\\QUARN[0-9]{3}\\.TMP",
                            std::regex::icase)))
        << log[10];
    ExpectLog(log, {"",
                    "Logged results from QUARNEX, as of " + kNow,
                    "",
                    "** Start up details **",
                    "",
                    "Command line is /dir=c:\\tree /subdir /since=01-01-2020 /filetype=*.txt /exit "
                    "/log=c:\\out.log",
                    "",
                    "Name of log file:        c:\\out.log (Opened as New from Command Line)",
                    "Start up directory:      c:\\tree",
                    "Start up file type:      *.txt",
                    log[10],
                    "No action to perform",
                    "Finding files created since 01-01-2020 00:00:00",
                    "Ignoring Archive attribute flag",
                    "Will search for files",
                    "Batch mode; exiting when complete",
                    "Searching down subdirectories",
                    "",
                    "",
                    "** Search details **",
                    "",
                    "Search time :" + kNow,
                    "File type   :*.txt",
                    "Finding files created since 01-01-2020 00:00:00",
                    "Ignoring Archive attribute flag",
                    "Searching down subdirectories from: C:\\TREE",
                    "",
                    "A.TXT       \t05-01-2024  10:00:00\t3\tA     \tC:\\TREE\\A.TXT       ",
                    "B.TXT       \t01-02-2023  08:30:00\t10\tA     \tC:\\TREE\\SUB\\B.TXT       ",
                    "\t\t\t\t\t--------",
                    "Total\t\t\t\t\t13",
                    "",
                    "Number of files found :2",
                    "",
                    "",
                    "Closed log file on " + kNow,
                    "",
                    std::string(60, '*')});
}

TEST_F(UnattendedRun, CommandFileOfThreeExitLinesRunsThreeSearchesAndEnds) {
    const std::string line =
        "/exit /dir=c:\\tree /subdir /filetype=*.txt /log=c:\\batch.log /append\r\n";
    drive.File("cmds.txt", "REM three searches\r\n" + line + line + line);
    ASSERT_EQ(Run({"/listfile=c:\\cmds.txt", "/exit"}), 0);
    const std::string log = Read("batch.log");
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("** Search details **"), 3u);
    EXPECT_EQ(count("Number of files found :"), 3u);
    EXPECT_EQ(count("Closed log file on "), 3u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(count("Using Quarnex command file c:\\cmds.txt with command " +
                        std::to_string(n) + "."),
                  1u);
    EXPECT_EQ(log.find("(Opened as New from Command Line)"), std::string::npos);
}

// Each command-file line is a start of its own: no switch that the options
// of one line set carries into the next. Here the second line's delete
// action keeps its warning, which nobody can answer, so nothing is deleted.
// Each drive's current directory stays as the lines before left it.
TEST_F(UnattendedRun, EachCommandFileLineStartsFresh) {
    drive.File("data/victim.txt", "keep me: zzz");
    drive.File("cmds.txt",
               "/exit /nowarn /nosearch /all /ifdiff /ifnewer /nocopywarn /find /text=zzz} "
               "/log=c:\\one.log\r\n"
               "/exit /dir=c:\\data /action=4 /log=c:\\two.log\r\n"
               "/exit /drives=c /nosearch /log=c:\\three.log\r\n"
               "/exit /log=c:\\four.log\r\n");
    Run({"/listfile=c:\\cmds.txt", "/exit"});
    EXPECT_TRUE(std::filesystem::exists(drive.Host("data/victim.txt")));
    const std::string one = Read("one.log"), two = Read("two.log"), four = Read("four.log");
    for (const char* carried :
         {"No warning will be given before Actions", "Selecting all files found after each search",
          "Will not copy file if target file has same date and size",
          "Will not copy file unless source file is newer",
          "No warning will be given if non-fatal error copying a file"}) {
        EXPECT_NE(one.find(carried), std::string::npos) << carried;
        EXPECT_EQ(two.find(carried), std::string::npos) << carried;
    }
    EXPECT_NE(two.find("Action to perform:       4 = %del %a"), std::string::npos) << two;
    EXPECT_NE(two.find("Number of files found :1"), std::string::npos) << two;
    EXPECT_EQ(two.find("zzz"), std::string::npos) << "no text search carried over";
    EXPECT_NE(Read("three.log").find("Searching drives C"), std::string::npos);
    // The fourth line searches where the second line's /dir= went.
    EXPECT_NE(four.find("Searching current directory: C:\\DATA"), std::string::npos) << four;
}

TEST_F(UnattendedRun, BadOptionEndsTheRunAndSavesNothing) {
    EXPECT_EQ(Run({"/height=50", "/exit"}), 1);
    EXPECT_FALSE(std::filesystem::exists(drive.WinDir() + "/quarn.ini"));
    const std::string err = Read("stderr.txt");
    EXPECT_NE(err.find("Height is not a number from 100 to 20000"), std::string::npos) << err;
    EXPECT_NE(err.find("Restart Quarnex without the option that caused the problem ( /height )"),
              std::string::npos);
}

// How an unattended run ends, one case each: the status, and what its
// standard error and its log say about it.
TEST_F(UnattendedRun, ExitStatusTellsWhatTheRunLeftUndone) {
    const std::vector<std::string> base = {"/dir=c:\\tree", "/filetype=*.txt", "/cleardate",
                                           "/exit"};
    const std::string log = "/log=c:\\out.log";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string env;
        std::function<void(Fixture&)> setUp;
        int status;
        std::string inErrors;  // empty: standard error stays empty
        std::string inLog;
    };
    const std::vector<Case> cases = {
        {"all done", {"/subdir", log}, "", nullptr, 0, "", "Number of files found :3"},
        {"a refused log",
         {"/log=q:\\none.log"},
         "",
         nullptr,
         1,
         "Drive for log file not known",
         ""},
        // Action 1 copies to A:, a drive this machine does not have.
        {"a failed copy",
         {"/nowarn", "/action=1", log},
         "",
         nullptr,
         2,
         "",
         ">> Error Copying (-99 )  Problem copying c:\\tree\\old.txt to a:\\old.txt"},
        // Action 4 deletes and asks first: no one is there to say Yes.
        {"a question no one answers",
         {"/action=4", log},
         "",
         nullptr,
         2,
         "quarnex: No one to answer: Run the following Action ?",
         ">> No one to answer: Run the following Action ? - took Cancel"},
        {"no temporary file",
         {log},
         "TEMP='" + drive.Host("notadir") + "'",
         [](Fixture& d) { d.File("notadir", "a file, not a directory"); },
         3,
         "Unable to open temporary file:",
         ""},
        // The worst line of a command file decides.
        {"a command file with one failed line",
         {"/listfile=c:\\cmds.txt"},
         "",
         [](Fixture& d) {
             d.File("cmds.txt",
                    "/exit /dir=c:\\tree /cleardate /nowarn /action=1\r\n/exit /dir=c:\\tree\r\n");
         },
         2,
         "Problem copying c:\\tree\\old.txt to a:\\old.txt",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(drive.Host("out.log"));
        if (c.setUp) c.setUp(drive);
        std::vector<std::string> args = base;
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Run(args, c.env), c.status);
        const std::string errors = Read("stderr.txt");
        if (c.inErrors.empty()) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_NE(errors.find(c.inErrors), std::string::npos) << errors;
        }
        const std::string text = Read("out.log");
        EXPECT_NE(text.find(c.inLog), std::string::npos) << text;
    }
    // The question's safe answer kept the files.
    EXPECT_TRUE(std::filesystem::exists(drive.Host("tree/a.txt")));
}

TEST_F(UnattendedRun, FilesLeftOutAtTheListsMaximumLeaveTheRunUndone) {
    for (int i = 0; i < 7001; ++i) drive.File("many/f" + std::to_string(i) + ".txt", "");
    EXPECT_EQ(Run({"/dir=c:\\many", "/cleardate", "/exit", "/log=c:\\out.log"}), 2);
    EXPECT_NE(Read("out.log").find(">> Reached size limit of File List :7000. Could not load "),
              std::string::npos);
}

// A timer batch whose settings file holds a broken button key: the exit asks
// to save the changed buttons, takes No and the run ends by itself.
TEST_F(UnattendedRun, TimerBatchWithABrokenButtonKeyEndsByItself) {
    std::filesystem::create_directories(drive.WinDir());
    drive.File(drive.WinDir() + "/quarn.ini",
               "[Quarn]\r\nButton1_to_3=*.a,*.b,*.c,\r\nButton4_to_6=*.d\r\n");
    EXPECT_EQ(
        Run({"/timer=0:00:00:01", "/timercount=1", "/exit", "/dir=c:\\tree", "/log=c:\\out.log"}),
        2);
    const std::string line = ">> No one to answer: Save Button Types to Quarn.ini ? - took No";
    EXPECT_NE(Read("stderr.txt")
                  .find("quarnex: No one to answer: Exiting. Button Types have "
                        "Changed: Save Button Types to Quarn.ini ? - took No\n"),
              std::string::npos)
        << Read("stderr.txt");
    const std::string log = Read("out.log");
    EXPECT_NE(log.find(": Timer turned off by Timer\r\n" + line + "\r\n"), std::string::npos)
        << log;
    // No: the buttons stay as the file has them.
    EXPECT_NE(Read(drive.WinDir() + "/quarn.ini").find("Button4_to_6=*.d\r\n"), std::string::npos);
}

// Without a display there is no one for the window: a run must be a batch or
// a timed service, which its count ends.
TEST_F(UnattendedRun, WithoutADisplayOnlyABatchOrATimerRuns) {
    EXPECT_EQ(Run({"/dir=c:\\tree"}), 1);
    EXPECT_NE(Read("stderr.txt")
                  .find("quarnex: Quarnex needs a display for its window, /exit for a batch "
                        "run or /timer= for a timed service"),
              std::string::npos)
        << Read("stderr.txt");
    EXPECT_EQ(Run({"/timer=0:00:00:01", "/timercount=1", "/dir=c:\\tree", "/log=c:\\out.log"}), 0);
    EXPECT_EQ(Read("stderr.txt"), "");
    EXPECT_NE(Read("out.log").find("Timer turned off by Timer"), std::string::npos);
}

// --help and --version answer before the program looks for a display: here
// there is none that Qt could open.
TEST_F(UnattendedRun, HelpAndVersionAnswerAtOnce) {
    const std::string noDisplay = "QT_QPA_PLATFORM=xcb DISPLAY= WAYLAND_DISPLAY=";
    for (const char* word : {"--help", "-h"}) {
        SCOPED_TRACE(word);
        ASSERT_EQ(Run({word}, noDisplay), 0);
        const std::string usage = Read("stdout.txt");
        EXPECT_EQ(usage.rfind("Usage: quarnex [option]...\n", 0), 0u) << usage;
        for (const settings::OptionSpec& o : settings::kOptionTable)
            EXPECT_NE(usage.find(std::string("  ") + o.name + o.value), std::string::npos)
                << o.name;
        EXPECT_EQ(Read("stderr.txt"), "");
    }
    ASSERT_EQ(Run({"--version"}, noDisplay), 0);
    const std::string version = Read("stdout.txt");
    EXPECT_EQ(version.rfind("Quarnex 5.23\n", 0), 0u) << version;
    EXPECT_NE(version.find("libquarn.so"), std::string::npos) << version;
    // Nothing was set up or searched.
    EXPECT_FALSE(std::filesystem::exists(drive.WinDir() + "/quarn.ini"));
    EXPECT_TRUE(std::filesystem::is_empty(drive.Host("tmp")));
}

// A word that holds an option is that option; a word that holds none refuses
// the run before it does anything, whatever else the line says.
TEST_F(UnattendedRun, MisspeltWordRefusesTheRunBeforeAnythingIsDone) {
    drive.File("save/tree/a.txt", "newer copy");
    drive.SetTime("save/tree/a.txt", Fixture::Time(2025, 1, 1, 0, 0, 0));
    // Action 2 copies c:\tree\a.txt to c:\save\tree\a.txt.
    const std::vector<std::string> copy = {"/dir=c:\\tree",   "/filetype=a.txt", "/cleardate",
                                           "/nowarn",         "/action=2",       "/exit",
                                           "/log=c:\\out.log"};
    for (const std::string word : {"/ifnwer", "--dry-run", "-n", "foo.txt", "--bogus"}) {
        SCOPED_TRACE(word);
        std::vector<std::string> args = copy;
        args.push_back(word);
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(
            Read("stderr.txt").find("quarnex: Unknown option " + word + " on the command line"),
            std::string::npos)
            << Read("stderr.txt");
        EXPECT_NE(Read("stderr.txt").find("( " + word + " )"), std::string::npos);
        EXPECT_EQ(Read("save/tree/a.txt"), "newer copy");
        EXPECT_FALSE(std::filesystem::exists(drive.Host("out.log")));
    }
    // A command-file line is refused the same way, before it runs.
    drive.File("cmds.txt",
               "/exit /dir=c:\\tree /cleardate /log=c:\\one.log\r\n"
               "/exit /dir=c:\\tree /cleardate /nowarn /action=2 /ifnwer\r\n");
    EXPECT_EQ(Run({"/listfile=c:\\cmds.txt", "/exit"}), 1);
    EXPECT_NE(Read("stderr.txt").find("Unknown option /ifnwer"), std::string::npos);
    EXPECT_EQ(Read("save/tree/a.txt"), "newer copy");
    // Misspelt, yet holding the option: /nowarnings is /nowarn, and says nothing.
    std::vector<std::string> args = copy;
    args[3] = "/nowarnings";
    args.push_back("/text=a --b c}");
    args.push_back("/ifnewer");
    EXPECT_EQ(Run(args), 0) << Read("stderr.txt");
    EXPECT_EQ(Read("stderr.txt"), "");
    EXPECT_NE(Read("out.log").find("Not Newer. Not Copying"), std::string::npos) << Read("out.log");
    EXPECT_EQ(Read("save/tree/a.txt"), "newer copy");
}

// /stdout hands the listed files to a pipeline under their real names.
TEST_F(UnattendedRun, StdoutWritesTheHostPathsOfTheListedFiles) {
    drive.File("tree/My Notes/Long Report.txt", "x");
    drive.SetTime("tree/My Notes/Long Report.txt", Fixture::Time(2024, 5, 1, 10, 0, 0));
    const std::vector<std::string> args = {"/dir=c:\\tree",   "/subdir", "/since=01-01-2024",
                                           "/filetype=*.txt", "/exit",   "/stdout"};
    const std::string paths[] = {drive.Host("tree/a.txt"),
                                 drive.Host("tree/My Notes/Long Report.txt")};
    ASSERT_EQ(Run(args), 0);
    std::string out = Read("stdout.txt");
    EXPECT_NE(out.find(paths[0] + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(paths[1] + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.size(), paths[0].size() + paths[1].size() + 2) << out;

    std::vector<std::string> nul = args;
    nul.push_back("/print0");
    ASSERT_EQ(Run(nul), 0);
    out = Read("stdout.txt");
    EXPECT_NE(out.find(paths[0] + '\0'), std::string::npos) << out;
    EXPECT_NE(out.find(paths[1] + '\0'), std::string::npos) << out;
    EXPECT_EQ(out.find('\n'), std::string::npos);
}

// What an action's DOS command prints goes to standard error then: standard
// output carries nothing but the paths.
TEST_F(UnattendedRun, StdoutCarriesOnlyPathsWhileActionsPrint) {
    drive.File(drive.WinDir() + "/quarn.ini",
               "[Quarn]\r\nAction1=Show}} 0}}type %a}} }}dos}} }} }} }}\r\n");
    ASSERT_EQ(Run({"/dir=c:\\tree", "/since=01-01-2024", "/filetype=a.txt", "/nowarn",
                   "/action=1", "/exit", "/stdout"}),
              0)
        << Read("stderr.txt");
    // The DOS box is not waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Read("stderr.txt").find("abc") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(Read("stderr.txt").find("abc"), std::string::npos);
    EXPECT_EQ(Read("stdout.txt"), drive.Host("tree/a.txt") + "\n");
}

// A DOS action's batch file goes when its box is done, so start after start
// takes the same temporary number instead of using one up each time.
TEST_F(UnattendedRun, RunsWithADosActionReuseTheirTemporaryNumber) {
    drive.File(drive.WinDir() + "/quarn.ini",
               "[Quarn]\r\nAction1=Show}} 0}}type %a}} }}dos}}bat}} }}end}}\r\n");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Run({"/dir=c:\\tree", "/since=01-01-2024", "/filetype=a.txt", "/nowarn",
                       "/action=1", "/exit", "/log=c:\\run.log"}),
                  0)
            << Read("stderr.txt");
        EXPECT_NE(Read("run.log").find("Temporary file:          c:\\tmp\\quarn001.tmp"),
                  std::string::npos)
            << run << Read("run.log");
        const std::string bat = drive.Host("tmp/quarn001.bat");
        for (int i = 0; i < 500 && access(bat.c_str(), F_OK) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(access(bat.c_str(), F_OK), 0) << run;
    }
}

// Cron gives a bare environment: no display, no runtime directory, no Qt
// platform named. A run that went well says nothing there.
TEST_F(UnattendedRun, RunAsCronStartsItSaysNothing) {
    const std::string command =
        "cd '" + drive.Root() + "' && env -i PATH=/usr/bin:/bin HOME='" + drive.Root() +
        "' TZ=UTC0 QUARNEX_WINDIR='" + drive.WinDir() + "' TEMP='" + drive.Host("tmp") +
        "' timeout 60 '" QUARN_BIN_DIR
        "/quarnex' '/dir=c:\\tree' /subdir /cleardate /exit '/log=c:\\out.log' "
        ">'" +
        drive.Host("stdout.txt") + "' 2>'" + drive.Host("stderr.txt") + "'";
    const int status = std::system(command.c_str());
    captured.Add("quarnex under env -i", Read("stderr.txt"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read("stderr.txt"), "");
    EXPECT_EQ(Read("stdout.txt"), "");
    EXPECT_NE(Read("out.log").find("Number of files found :4"), std::string::npos);
}

// A batch run without a display starts without Qt's GUI: neither the windowed
// half nor a platform plugin is loaded, and its message boxes, questions and action confirmation come out
// exactly as on the GUI application (which a Qt argument still asks for).
TEST_F(UnattendedRun, BatchRunNeedsNoPlatformAndSaysTheSame) {
    // A date order other than MDY asks whether to exit; /test shows message boxes.
    drive.SetWinIniExtra("[intl]\r\nsShortDate=d/M/yyyy\r\n");
    auto runWith = [this](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"/dir=c:\\tree", "/filetype=*.txt", "/cleardate",
                                         "/exit",         "/test",           "/action=4",
                                         "/log=c:\\out.log"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTraced(args);
    };
    const Traced light = runWith({});
    const Traced gui = runWith({"-reverse"});
    EXPECT_EQ(light.status, 2);
    EXPECT_EQ(light.status, gui.status);
    EXPECT_EQ(light.errors, gui.errors);
    EXPECT_EQ(light.log, gui.log);
    for (const std::string line :
         {"quarnex: Quarnex Load Form Section 35 completed\n",
          "quarnex: No one to answer: Short Date is not MDY but is DMY. Quarnex uses",
          "quarnex: No one to answer: Run the following Action ?"}) {
        EXPECT_NE(light.errors.find(line), std::string::npos) << line << "\n" << light.errors;
    }
    EXPECT_NE(light.log.find("Number of files found :2"), std::string::npos) << light.log;
    // The traces are read: both load the library, only the GUI run the
    // windowed half and a platform.
    EXPECT_NE(light.loaded.find("libquarn.so"), std::string::npos) << light.loaded;
    EXPECT_EQ(light.loaded.find("libquarnexgui.so"), std::string::npos) << light.loaded;
    EXPECT_EQ(light.loaded.find("/platforms/"), std::string::npos) << light.loaded;
    EXPECT_NE(gui.loaded.find("libquarnexgui.so"), std::string::npos) << gui.loaded;
    EXPECT_NE(gui.loaded.find("/platforms/libqoffscreen"), std::string::npos) << gui.loaded;
    EXPECT_TRUE(std::filesystem::exists(drive.Host("tree/a.txt")));
}

// A command-file batch starts without the windowed half too, and loads it
// only for a line that may need the window (here a timer line), which then
// runs as on the GUI application: each line once, the same log and status.
// The command file's own errors read as they do there.
TEST_F(UnattendedRun, CommandFileBatchLoadsTheWindowsOnlyForALineThatMayNeedThem) {
    const std::string search =
        "/exit /dir=c:\\tree /filetype=*.txt /cleardate /log=c:\\out.log /append";
    struct Case {
        const char* what;
        std::string file;  // the command file's lines; none: no command file
        std::string name;
        bool windows;  // the run without a Qt argument loads them
        int status;
        std::string inErrors, inLog;
    };
    const std::vector<Case> cases = {
        // /test shows message boxes; action 4 asks first, and no one answers.
        {"batch lines", search + " /test /action=4\r\n" + search + " /subdir\r\n", "c:\\cmds.txt",
         false, 2, "Quarnex Load Form Section 35 completed",
         "with command 2.\r\nSearching down subdirectories"},
        // The first line's unanswered question still counts after the windows are loaded.
        {"a timer line",
         search + " /action=4\r\n" + search + " /timer=0:00:00:01 /timercount=1\r\n" + search +
             "\r\n",
         "c:\\cmds.txt", true, 2, "quarnex: No one to answer: Run the following Action ?",
         "Timer turned off by Timer"},
        // No one would ever close a window left open without a display.
        {"a line for a person", search + "\r\n/dir=c:\\tree /filetype=*.txt\r\n", "c:\\cmds.txt",
         false, 1,
         "Command file line 2 needs a display for its window, /exit for a batch run or /timer= "
         "for a timed service: /dir=c:\\tree /filetype=*.txt. Exiting program.",
         "with command 1."},
        {"no such command file", "", "c:\\none.txt", false, 1,
         "File of Quarnex command lines does not exist: /LISTFILE=C:\\NONE.TXT. Exiting program.",
         ""},
        {"a name that cannot be looked up", "", "q:\\none.txt", false, 1,
         "Invalid file of Quarnex command lines: /LISTFILE=Q:\\NONE.TXT. Exiting program.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(drive.Host("cmds.txt"));
        if (!c.file.empty()) drive.File("cmds.txt", c.file);
        const std::vector<std::string> args = {"/listfile=" + c.name, "/exit"};
        const Traced light = RunTraced(args);
        const Traced gui = RunTraced({args[0], args[1], "-reverse"});
        EXPECT_EQ(light.status, c.status);
        EXPECT_EQ(light.status, gui.status);
        EXPECT_EQ(light.errors, gui.errors);
        EXPECT_EQ(light.log, gui.log);
        if (c.inErrors.empty()) {
            EXPECT_EQ(light.errors, "");
        } else {
            EXPECT_NE(light.errors.find(c.inErrors), std::string::npos) << light.errors;
        }
        EXPECT_NE(light.log.find(c.inLog), std::string::npos) << light.log;
        EXPECT_EQ(light.loaded.find("libquarnexgui.so") != std::string::npos, c.windows)
            << light.loaded;
        EXPECT_EQ(light.loaded.find("/platforms/") != std::string::npos, c.windows) << light.loaded;
        // No line runs twice.
        for (int n = 1; n <= 3; ++n) {
            const std::string line = "with command " + std::to_string(n) + ".";
            const size_t at = light.log.find(line);
            EXPECT_EQ(light.log.find(line, at == std::string::npos ? at : at + 1),
                      std::string::npos)
                << line;
        }
    }
}

// A directory that the walk cannot read is told in the log, with the count in
// the search details, and on standard error; the rest of the tree is listed.
TEST_F(UnattendedRun, UnreadableDirectoryIsToldInTheLogAndOnStandardError) {
    drive.File("tree/locked/in.txt", "unseen");
    drive.SetTime("tree/locked/in.txt", Fixture::Time(2024, 5, 1, 10, 0, 0));
    drive.SetMode("tree/locked", 0);
    EXPECT_EQ(Run({"/dir=c:\\tree", "/subdir", "/since=01-01-2020", "/filetype=*.txt", "/exit",
                   "/log=c:\\out.log"},
                  "", true),
              2);
    const std::string line = ">> Unable to read directory C:\\TREE\\LOCKED : Permission denied";
    const Lines log = LogLines(Read("out.log"));
    const auto at = std::find(log.begin(), log.end(), "Searching down subdirectories from: C:\\TREE");
    ASSERT_NE(at, log.end());
    EXPECT_EQ(Lines(at + 1, std::min(at + 5, log.end())),
              (Lines{"Unreadable directories :1", line, "",
                     "A.TXT       \t05-01-2024  10:00:00\t3\tA     \tC:\\TREE\\A.TXT       "}));
    EXPECT_NE(std::find(log.begin(), log.end(), "Number of files found :2"), log.end());
    EXPECT_NE(Read("stderr.txt").find("quarnex: " + line.substr(3) + "\n"), std::string::npos)
        << Read("stderr.txt");
}

// A command file's lines act where the lines before them went: each drive's
// current directory and the text to find stay; the switches (/hidden among
// them) start afresh on every line.
TEST_F(UnattendedRun, CommandFileLinesKeepTheDirectoryAndTheTextToFind) {
    drive.File("keep.txt", "needle at the root");
    drive.File("log1.txt", "needle at the root");
    drive.File("data/sub/x.txt", "a needle here");
    drive.File("data/sub/y.txt", "nothing");
    drive.File("data/sub/.dot.txt", "a needle, hidden");
    drive.File("cmds.txt",
               "/dir=c:\\data\\sub /hidden /nosearch /text=needle} /exit\r\n"
               "/filetype=*.txt /cleardate /find /action=4 /nowarn /exit "
               "/log=c:\\two.log\r\n");
    EXPECT_EQ(Run({"/listfile=c:\\cmds.txt", "/exit"}), 0) << Read("stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(drive.Host("data/sub/x.txt"))) << Read("two.log");
    for (const char* kept : {"keep.txt", "log1.txt", "data/sub/y.txt", "data/sub/.dot.txt"})
        EXPECT_TRUE(std::filesystem::exists(drive.Host(kept))) << kept;
    EXPECT_NE(Read("two.log").find("Searching current directory: C:\\DATA\\SUB"), std::string::npos)
        << Read("two.log");
}

// A run that could not do what it was asked is not done: a text search with
// no text to find, an action that cannot be expanded.
TEST_F(UnattendedRun, SearchThatCannotStartOrActionThatCannotExpandLeavesTheRunUndone) {
    EXPECT_EQ(Run({"/dir=c:\\tree", "/cleardate", "/find", "/exit", "/log=c:\\out.log"}), 2);
    EXPECT_NE(Read("stderr.txt").find("quarnex: Unable to search for text."), std::string::npos)
        << Read("stderr.txt");
    EXPECT_NE(Read("out.log").find("\r\n>> Unable to search for text.\r\n"), std::string::npos)
        << Read("out.log");
    drive.File(drive.WinDir() + "/quarn.ini",
               "[Quarn]\r\nAction1=Both}} 0}}%action 2+}} }} }} }} }} }}\r\n");
    EXPECT_EQ(
        Run({"/dir=c:\\tree", "/cleardate", "/nowarn", "/action=1", "/exit", "/log=c:\\out.log"}),
        2);
    EXPECT_NE(
        Read("out.log").find("\r\n>> Selected Action contains an invalid %ACTION command.\r\n"),
        std::string::npos)
        << Read("out.log");
}

// The dated log's name holds no year: next year's run at the same moment,
// or two runs started in the same second, go on in the log that is there
// when it is the user's own plain file, and refuse a link or another's file.
TEST_F(UnattendedRun, DatedLogNameThatIsTakenIsAppendedToWhenItIsTheUsersOwn) {
    drive.Dir("logs");
    drive.File("other.txt", "not a log");
    // Every name of the next half minute is taken.
    const auto names = [] {
        std::vector<std::string> out;
        const std::time_t now = std::time(nullptr);
        for (int s = 0; s < 30; ++s) {
            const std::time_t t = now + s;
            std::tm tm{};
            gmtime_r(&t, &tm);
            char d[64];
            std::snprintf(d, sizeof d, "%02d%02d%02d%02d%02d", tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min, tm.tm_sec);
            out.push_back("logs/w" + std::string(d, 7) + "." + std::string(d + 7, 3));
        }
        return out;
    };
    const std::vector<std::string> args = {"/dir=c:\\tree", "/cleardate", "/exit",
                                           "/log=c:\\logs\\%date"};
    for (const std::string& n : names()) {
        drive.File(n, "last year's run\r\n");
        chmod(drive.Host(n).c_str(), 0600);
    }
    EXPECT_EQ(Run(args), 0) << Read("stderr.txt");
    int appended = 0;
    for (const auto& f : std::filesystem::directory_iterator(drive.Host("logs"))) {
        const std::string text = testing_support::ReadHostFile(f.path().string());
        EXPECT_EQ(text.rfind("last year's run\r\n", 0), 0u) << f.path();
        if (text.find("(Opened as Append from Command Line)") != std::string::npos &&
            text.find("Number of files found :") != std::string::npos)
            ++appended;
    }
    EXPECT_EQ(appended, 1);

    struct Case {
        const char* what;
        std::function<void(const std::string&)> take;
    };
    const std::vector<Case> refused = {
        {"a link", [&](const std::string& n) { drive.Symlink(n, drive.Host("other.txt")); }},
        {"another user's file",
         [&](const std::string& n) {
             drive.File(n, "theirs\r\n");
             chmod(drive.Host(n).c_str(), 0600);
             ASSERT_EQ(chown(drive.Host(n).c_str(), 65534, 65534), 0);
         }},
        {"a file with a second name",
         [&](const std::string& n) {
             drive.File(n, "twice\r\n");
             chmod(drive.Host(n).c_str(), 0600);
             ASSERT_EQ(link(drive.Host(n).c_str(), (drive.Host(n) + "x").c_str()), 0);
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(drive.Host("logs"));
        drive.Dir("logs");
        for (const std::string& n : names()) c.take(n);
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(Read("stderr.txt").find("Unable to create log file."), std::string::npos)
            << Read("stderr.txt");
    }
    EXPECT_EQ(Read("other.txt"), "not a log");
}

// A timer with no time between its searches never runs: nothing would end
// the run. It ends at once, refused, and says so.
TEST_F(UnattendedRun, ZeroTimerIntervalEndsAtOnce) {
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        std::vector<std::string> args = {"/timer=0:00:00:00", "/dir=c:\\tree", "/log=c:\\out.log"};
        if (batch) args.push_back("/exit");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(args), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_NE(Read("stderr.txt").find("quarnex: The timer did not run"), std::string::npos)
            << Read("stderr.txt");
        EXPECT_NE(Read("out.log").find("\r\n>> The timer did not run: /timer=0:00:00:00\r\n"),
                  std::string::npos)
            << Read("out.log");
    }
}

// Cron and systemd pass the host's locale; a day-month-year one changes no
// date of ours and asks nothing.
TEST_F(UnattendedRun, DayMonthYearLocaleChangesNothing) {
    drive.SetWinIniExtra("");
    const std::string locales = drive.Host("tmp/locales");
    drive.Dir("tmp/locales");
    ASSERT_EQ(std::system(("localedef -i en_GB -f UTF-8 '" + locales + "/en_GB.UTF-8'").c_str()),
              0);
    EXPECT_EQ(Run({"/dir=c:\\tree", "/since=01-01-2024", "/exit", "/log=c:\\out.log"},
                  "LOCPATH='" + locales + "' LANG=en_GB.UTF-8 LC_ALL=en_GB.UTF-8"),
              0);
    EXPECT_EQ(Read("stderr.txt"), "");
    EXPECT_NE(Read("out.log").find("Finding files created since 01-01-2024 00:00:00"),
              std::string::npos)
        << Read("out.log");
    EXPECT_NE(Read("out.log").find("Number of files found :2"), std::string::npos);
    std::filesystem::remove_all(locales);
}

// A display that is gone (a stale DISPLAY in a service's environment) never
// aborts a run: a batch runs without windows, a run for a person says so in
// one line.
TEST_F(UnattendedRun, StaleDisplayNeverAbortsABatch) {
    const std::string stale = "QT_QPA_PLATFORM= WAYLAND_DISPLAY= DISPLAY=:7391";
    ASSERT_NE(access("/tmp/.X11-unix/X7391", F_OK), 0);
    const std::vector<std::string> batch = {"/dir=c:\\tree", "/cleardate", "/exit",
                                            "/log=c:\\out.log"};
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{}, {"-reverse"}, {"-platform", "xcb"}}) {
        std::vector<std::string> args = batch;
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(extra.empty() ? "" : extra[0]);
        std::filesystem::remove(drive.Host("out.log"));
        EXPECT_EQ(Run(args, stale), 0) << Read("stderr.txt");
        EXPECT_EQ(Read("stderr.txt"), "");
        EXPECT_NE(Read("out.log").find("Number of files found :3"), std::string::npos);
    }
    EXPECT_EQ(Run({"/dir=c:\\tree"}, stale), 1);
    EXPECT_EQ(Read("stderr.txt"),
              "quarnex: cannot open the display (DISPLAY=:7391): the window needs one\n");
    // A Qt option that takes a value never takes one of ours for it.
    EXPECT_EQ(Run({"-platform", "/exit"}, stale), 1);
    EXPECT_NE(Read("stderr.txt").find("quarnex: Qt's option -platform needs a value"),
              std::string::npos)
        << Read("stderr.txt");
}

// --version tells when the library is missing, naming where it looked;
// --dos-path gives the DOS path to write for a host path.
TEST_F(UnattendedRun, VersionWithoutTheLibraryAndDosPathOfAHostPath) {
    drive.Dir("alone/bin");
    std::filesystem::copy_file(QUARN_BIN_DIR "/quarnex", drive.Host("alone/bin/quarnex"));
    chmod(drive.Host("alone/bin/quarnex").c_str(), 0755);
    const std::string command = "'" + drive.Host("alone/bin/quarnex") + "' --version >'" +
                                drive.Host("stdout.txt") + "' 2>'" + drive.Host("stderr.txt") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const std::string errors = Read("stderr.txt");
    EXPECT_EQ(errors.rfind("quarnex: Unable to load Quarn.DLL: no libquarn.so at " +
                               drive.Host("alone/bin/libquarn.so") + ", ",
                           0),
              0u)
        << errors;
    EXPECT_NE(errors.find("/libexec/quarnex/libquarn.so"), std::string::npos) << errors;

    drive.File("My Documents/Report 2026.txt", "x");
    EXPECT_EQ(Run({"--dos-path", drive.Host("My Documents")}), 0) << Read("stderr.txt");
    const std::string dosPath = Read("stdout.txt");
    ASSERT_EQ(dosPath.rfind("C:\\MYD~", 0), 0u) << dosPath;
    ASSERT_EQ(dosPath.back(), '\n');
    // The path it gives is the one /dir= takes.
    EXPECT_EQ(Run({"/dir=" + dosPath.substr(0, dosPath.size() - 1), "/cleardate", "/exit",
                   "/log=c:\\out.log"}),
              0)
        << Read("stderr.txt");
    EXPECT_NE(Read("out.log").find("Number of files found :1"), std::string::npos);
    EXPECT_EQ(Run({"--dos-path", "/proc/nowhere"}), 1);
    EXPECT_NE(Read("stderr.txt").find("quarnex: /proc/nowhere has no DOS path"), std::string::npos)
        << Read("stderr.txt");
}

// Standard error is one line per problem, for a person: a directory's alias
// has its host path beside it there; the log keeps its own line.
TEST_F(UnattendedRun, StandardErrorNamesTheHostPathBesideAnAlias) {
    drive.File("tree/Private Files/in.txt", "unseen");
    drive.SetMode("tree/Private Files", 0);
    EXPECT_EQ(
        Run({"/dir=c:\\tree", "/subdir", "/cleardate", "/exit", "/log=c:\\out.log"}, "", true), 2);
    const std::string errors = Read("stderr.txt");
    const std::string tail = " : Permission denied";
    EXPECT_EQ(errors.rfind("quarnex: Unable to read directory C:\\TREE\\PRI~", 0), 0u) << errors;
    EXPECT_NE(errors.find(" (" + drive.Host("tree/Private Files") + ")" + tail + "\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    const std::string log = Read("out.log");
    EXPECT_NE(log.find(">> Unable to read directory C:\\TREE\\PRI~"), std::string::npos) << log;
    EXPECT_EQ(log.find(drive.Host("tree")), std::string::npos) << log;

    // A timed service tells it there as well: no one sees its window.
    EXPECT_EQ(
        Run({"/dir=c:\\tree", "/subdir", "/since=01-01-2020", "/timer=0:00:00:01", "/timercount=1"},
            "", true),
        2);
    EXPECT_NE(Read("stderr.txt").find("quarnex: Unable to read directory C:\\TREE\\PRI~"),
              std::string::npos)
        << Read("stderr.txt");

    // An error number comes with its text; the log keeps the number alone.
    drive.File("tree/secret.txt", "x");
    drive.SetMode("tree/secret.txt", 0);
    EXPECT_EQ(Run({"/dir=c:\\tree", "/filetype=secret.txt", "/cleardate", "/find", "/text=x}",
                   "/exit", "/log=c:\\out.log"},
                  "", true),
              2);
    EXPECT_NE(Read("stderr.txt").find("for 'x' Error = 75 (Permission denied)\n"),
              std::string::npos)
        << Read("stderr.txt");
    EXPECT_NE(Read("out.log").find("for 'x'\r\n\r\nError = 75\r\n"), std::string::npos)
        << Read("out.log");
}

}  // namespace
