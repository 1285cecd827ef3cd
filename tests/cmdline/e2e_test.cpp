// Unattended runs of the real program on a small tree: the log it writes and
// the batch run of a command file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "tests/log/logtext.h"
#include "tests/support/fixture.h"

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

    // Runs quarnex with the arguments (each passed as one word) and returns its exit status.
    // asUser: as an ordinary user even under root, who then owns the whole fixture.
    int Run(const std::vector<std::string>& args, bool asUser = false) {
        std::string prefix;
        if (asUser && geteuid() == 0) {
            const std::string base = std::filesystem::path(drive.Root()).parent_path().string();
            if (std::system(("chown -R 65534:65534 '" + base + "'").c_str()) != 0) return -1;
            prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        std::string command = "cd '" + drive.Root() + "' && " + prefix +
                              "env QT_QPA_PLATFORM=offscreen TZ=UTC0" +
                              " QUARNEX_WINDIR='" + drive.WinDir() + "'" + " TEMP='" +
                              drive.Host("tmp") + "' timeout 60 '" + QUARN_BIN_DIR "/quarnex'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " >'" + drive.Host("stdout.txt") + "' 2>'" + drive.Host("stderr.txt") + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Read(const std::string& rel) const {
        return testing_support::ReadHostFile(drive.Host(rel));
    }
    Fixture drive;
};

// A line holding the moment of the run: checked for its form only.
const std::string kNow = "<now>";
const std::regex kStamp("[01][0-9]-[0-3][0-9]-20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");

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

TEST_F(UnattendedRun, BadOptionEndsTheRunAndSavesNothing) {
    EXPECT_EQ(Run({"/height=50", "/exit"}), 1);
    EXPECT_FALSE(std::filesystem::exists(drive.WinDir() + "/quarn.ini"));
    const std::string err = Read("stderr.txt");
    EXPECT_NE(err.find("Height is not a number from 100 to 20000"), std::string::npos) << err;
    EXPECT_NE(err.find("Restart Quarnex without the option that caused the problem ( /height )"),
              std::string::npos);
}

// A directory that the walk cannot read is told in the log, with the count in
// the search details, and on standard error; the rest of the tree is listed.
TEST_F(UnattendedRun, UnreadableDirectoryIsToldInTheLogAndOnStandardError) {
    drive.File("tree/locked/in.txt", "unseen");
    drive.SetTime("tree/locked/in.txt", Fixture::Time(2024, 5, 1, 10, 0, 0));
    drive.SetMode("tree/locked", 0);
    Run({"/dir=c:\\tree", "/subdir", "/since=01-01-2020", "/filetype=*.txt", "/exit",
         "/log=c:\\out.log"},
        true);
    const std::string line = ">> Unable to read directory C:\\TREE\\LOCKED : Permission denied";
    const Lines log = LogLines(Read("out.log"));
    const auto at = std::find(log.begin(), log.end(), "Searching down subdirectories from: C:\\TREE");
    ASSERT_NE(at, log.end());
    EXPECT_EQ(Lines(at + 1, std::min(at + 5, log.end())),
              (Lines{"Unreadable directories :1", line, "",
                     "A.TXT       \t05-01-2024  10:00:00\t3\tA     \tC:\\TREE\\A.TXT       "}));
    EXPECT_NE(std::find(log.begin(), log.end(), "Number of files found :2"), log.end());
    EXPECT_NE(Read("stderr.txt").find(line + "\n"), std::string::npos) << Read("stderr.txt");
}

}  // namespace
