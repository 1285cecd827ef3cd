// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started unattended on the offscreen platform.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/settings/fixture.h"

namespace {

class Program : public SettingsWorld {
  protected:
    // Runs quarnex with `args`; its standard error goes to `errors`. -1 when it
    // did not end by itself within the time allowed.
    int Run(const std::vector<std::string>& args, std::string& errors) {
        return Wait(Start(args), errors);
    }
    // `slowDrive`: directories named slow* take a second each to open.
    // `ignoreHangUp`: started as nohup starts it, SIGHUP ignored.
    // `preload`: a library preloaded into it, with the environment in `env`.
    pid_t Start(const std::vector<std::string>& args, bool slowDrive = false,
                bool ignoreHangUp = false, const std::string& preload = {},
                const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const fs::path errFile = root / "stderr.txt";
        // The walk reads directories on several threads: a slow open of the
        // last run may have marked after that run was told to end.
        if (slowDrive) fs::remove(root / "walking");
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (ignoreHangUp) signal(SIGHUP, SIG_IGN);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            if (slowDrive || !preload.empty()) {
                setenv("LD_PRELOAD",
                       preload.empty() ? QUARN_BIN_DIR "/libquarnslowdrive.so" : preload.c_str(),
                       1);
                setenv("QUARN_SLOWDRIVE_MARK", (root / "walking").c_str(), 1);
                // A sanitizer's run-time library then no longer comes first.
                const char* asan = getenv("ASAN_OPTIONS");
                setenv("ASAN_OPTIONS",
                       (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            }
            std::vector<std::string> all{std::string(QUARN_BIN_DIR) + "/quarnex"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    // Once the program is at work on the slow drive, sends it `sig`: it dies
    // of that signal within a second, as a shell loop around it expects.
    void EndsAtOnce(pid_t pid, int sig) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(root / "walking") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(root / "walking")) << sig;
        fs::remove(root / "walking");
        kill(pid, sig);
        const auto sent = std::chrono::steady_clock::now();
        std::string errors;
        EXPECT_EQ(Wait(pid, errors), -2) << errors;
        EXPECT_EQ(endedBy, sig) << errors;
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1)) << sig;
        // A reading-ahead worker may have marked another slow directory
        // before the end: the next program must not be taken for at work.
        fs::remove(root / "walking");
    }
    // Waits for the program's end: its exit status, -1 when it did not end
    // within the time allowed, -2 when a signal ended it (endedBy tells which).
    int Wait(pid_t pid, std::string& errors) {
        endedBy = 0;
        const fs::path errFile = root / "stderr.txt";
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                errors = ReadFile(errFile);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        errors = ReadFile(errFile);
        if (WIFSIGNALED(status)) endedBy = WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    int endedBy = 0;
};

TEST_F(Program, BatchModeRunsStartUpAndEndsByItself) {
    std::string errors;
    ASSERT_EQ(Run({"/TEST", "/EXIT"}, errors), 0) << errors;
    EXPECT_NE(errors.find("Quarnex /test is successful: Form Load procedure has started."),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Quarnex Load Form Section 37 completed"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Section 38"), std::string::npos) << errors;
    // A batch end saves nothing and leaves no scratch file.
    EXPECT_FALSE(fs::exists(winDir / "quarn.ini"));
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
}

TEST_F(Program, FailingOptionEndsWithAnError) {
    std::string errors;
    EXPECT_EQ(Run({"/height=50", "/exit"}, errors), 1) << errors;
    EXPECT_NE(errors.find("from 100 to 20000"), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
}

// A timed service is stopped by SIGTERM as its normal end: the exit
// procedure writes the timer's lines, closes the log and removes the
// temporary files, and the run ends with its own status.
TEST_F(Program, TimedServiceStoppedBySigtermEndsByItsExitProcedure) {
    const pid_t pid = Start({"/nosearch", "/timer=0:01:00:00", "/log=c:\\service.log"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(drive / "service.log").find("Timer turned on") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(fs::is_empty(drive / "temp"));
    kill(pid, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    std::string errors;
    EXPECT_EQ(Wait(pid, errors), 0) << errors;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
    const std::string log = ReadFile(drive / "service.log");
    EXPECT_NE(log.find(": Timer turned off when exiting\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nClosed log file on "), std::string::npos) << log;
}

// The same service in the middle of a search cannot run its exit procedure:
// the signal still ends it within a second, its temporary files removed.
TEST_F(Program, TimedServiceBusyWhenStoppedEndsWithinASecond) {
    for (int i = 0; i < 10; ++i) fs::create_directories(drive / "tree" / ("slow" + std::to_string(i)));
    EndsAtOnce(Start({"/nosearch", "/subdir", "/dir=c:\\tree", "/timer=0:00:00:01", "/timercount=2"},
                     true),
               SIGTERM);
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
}

// A terminating signal ends the program at once wherever it is, a walk in
// the library included, and takes its temporary files with it; the log keeps
// what was written.
TEST_F(Program, TerminatingSignalsEndALongWalkAtOnce) {
    for (int i = 0; i < 10; ++i) fs::create_directories(drive / "tree" / ("slow" + std::to_string(i)));
    WriteFile(drive / "tree" / "slow0" / "a.txt", "a");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        EndsAtOnce(Start({"/exit", "/subdir", "/dir=c:\\tree", "/log=c:\\run.log"}, true), sig);
        EXPECT_TRUE(fs::is_empty(drive / "temp")) << sig;
        EXPECT_NE(ReadFile(drive / "run.log").find("\r\n** Start up details **\r\n"),
                  std::string::npos);
    }
}

// A signal ignored at the start stays ignored: nohup keeps the run going.
TEST_F(Program, HangUpIgnoredAtTheStartStaysIgnored) {
    for (int i = 0; i < 2; ++i)
        fs::create_directories(drive / "tree" / ("slow" + std::to_string(i)));
    const pid_t pid = Start({"/exit", "/subdir", "/dir=c:\\tree"}, true, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(root / "walking") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGHUP);
    std::string errors;
    EXPECT_EQ(Wait(pid, errors), 0) << errors;
    EXPECT_EQ(endedBy, 0);
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
    fs::remove(root / "walking");
}

// So does a copy under way, and it leaves no part of itself behind.
TEST_F(Program, TerminatingSignalEndsACopyAndLeavesNoPartOfIt) {
    fs::create_directories(drive / "tree");
    fs::create_directories(drive / "save");
    WriteFile(drive / "tree" / "slow.dat", std::string(4096, 'x'));
    WriteQuarnIni("[Quarn]\r\nAction1=Save}} 1}}%copy %a c:\\save\\%f}} }}win}} }} }} }}\r\n");
    EndsAtOnce(Start({"/exit", "/nowarn", "/dir=c:\\tree", "/action=1"}, true), SIGTERM);
    EXPECT_TRUE(fs::is_empty(drive / "save"));
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
}

// The clean-up at a signal removes only what the run made, where it made it:
// a target directory moved away during the copy, with a link to another
// user's directory holding a file of the same name put in its place, loses
// nothing there.
TEST_F(Program, ASignalDuringACopyRemovesOnlyTheRunsOwnFiles) {
    fs::create_directories(drive / "tree");
    fs::create_directories(drive / "save");
    fs::create_directories(drive / "theirs");
    WriteFile(drive / "tree" / "slow.dat", std::string(4096, 'x'));
    WriteFile(drive / "theirs" / "slow.dat", "their own");
    WriteQuarnIni("[Quarn]\r\nAction1=Save}} 1}}%copy %a c:\\save\\%f}} }}win}} }} }} }}\r\n");
    const pid_t pid = Start({"/exit", "/nowarn", "/dir=c:\\tree", "/action=1"}, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(root / "walking") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(root / "walking"));
    fs::rename(drive / "save", drive / "moved");
    fs::create_directory_symlink(drive / "theirs", drive / "save");
    kill(pid, SIGTERM);
    std::string errors;
    EXPECT_EQ(Wait(pid, errors), -2) << errors;
    fs::remove(root / "walking");
    EXPECT_EQ(ReadFile(drive / "theirs" / "slow.dat"), "their own");
    EXPECT_TRUE(fs::is_empty(drive / "moved"));
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
}

// A copy killed with SIGKILL at any point (the OOM killer, a timeout, a power
// cut) leaves the target absent or as it was, never part of the copy under
// its name; the next /ifnewer run makes it whole and takes away what the
// killed one left hidden.
TEST_F(Program, AKilledCopyLeavesTheTargetAbsentOrWholeAndTheNextRunMakesItWhole) {
    fs::create_directories(drive / "tree");
    const std::string data(3 << 20, 'd');
    WriteFile(drive / "tree" / "big.dat", data);
    WriteQuarnIni("[Quarn]\r\nAction1=Save}} 1}}%copy %a c:\\save\\%f}} }}win}} }} }} }}\r\n");
    const fs::path target = drive / "save" / "big.dat";
    for (const char* point : {"copy_file_range", "fchmod", "futimens", "linkat", "renameat"}) {
        for (const bool existing : {false, true}) {
            const std::string what = std::string(point) + (existing ? ", replacing" : ", new");
            fs::remove_all(drive / "save");
            fs::create_directories(drive / "save");
            if (existing) {
                WriteFile(target, "the old copy");
                const timespec old[2] = {{946684800, 0}, {946684800, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
            }
            std::string errors;
            const int status = Wait(
                Start({"/exit", "/nowarn", "/dir=c:\\tree", "/action=1"}, false, false,
                      QUARN_BIN_DIR "/libquarnkillpoint.so",
                      {{"QUARN_KILL_AT", point}, {"QUARN_KILL_IN", (drive / "save").string()}}),
                errors);
            EXPECT_TRUE(status == -2 || status == 0) << what << ": " << status << errors;
            if (fs::exists(target)) {
                const std::string now = ReadFile(target);
                EXPECT_TRUE(now == data || (existing && now == "the old copy"))
                    << what << ": " << now.size() << " bytes under the name";
            } else {
                EXPECT_FALSE(existing) << what << ": the old copy is gone";
            }
            ASSERT_EQ(Run({"/exit", "/nowarn", "/ifnewer", "/dir=c:\\tree", "/action=1"}, errors),
                      0)
                << what << errors;
            EXPECT_TRUE(ReadFile(target) == data) << what;
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(drive / "save"))
                names.push_back(e.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"big.dat"}) << what;
        }
    }
}

// Runs killed with SIGKILL leave their temporary files; their numbers are
// taken up again once no live run holds them, so killed runs never use the
// numbers up. A live run's number, or another user's file, is never taken.
TEST_F(Program, KilledRunsNeverUseTheTemporaryNumbersUp) {
    for (int i = 0; i < 10; ++i)
        fs::create_directories(drive / "tree" / ("slow" + std::to_string(i)));
    const auto atWork = [&](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(root / "walking") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(fs::exists(root / "walking")) << pid;
        fs::remove(root / "walking");
    };
    for (int run = 0; run < 3; ++run) {
        const pid_t pid = Start({"/exit", "/subdir", "/dir=c:\\tree"}, true);
        atWork(pid);
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }
    fs::remove(root / "walking");
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(fs::exists(drive / "temp" / ("quarn00" + std::to_string(n) + ".tmp"))) << n;
    // As if every other number had been left by a killed run too.
    for (int n = 4; n <= 999; ++n) {
        char name[16];
        snprintf(name, sizeof name, "quarn%03d.tmp", n);
        WriteFile(drive / "temp" / name, " \r\n");
    }
    const bool root_ = geteuid() == 0;
    if (root_) {
        ASSERT_EQ(chown((drive / "temp" / "quarn002.tmp").c_str(), 65534, 65534), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // nothing made a moment ago
    // A live run takes up the first number and holds it.
    const pid_t live = Start({"/exit", "/subdir", "/dir=c:\\tree"}, true);
    atWork(live);
    std::string errors;
    ASSERT_EQ(Run({"/exit", "/nosearch", "/log=c:\\run.log"}, errors), 0) << errors;
    const std::string log = ReadFile(drive / "run.log");
    const std::string expected = root_ ? "quarn003.tmp" : "quarn002.tmp";
    EXPECT_NE(log.find("Temporary file:          c:\\temp\\" + expected), std::string::npos) << log;
    kill(live, SIGTERM);
    EXPECT_EQ(Wait(live, errors), -2);  // ended by the signal
    fs::remove(root / "walking");
    // Plain runs leave no number behind.
    for (int run = 0; run < 3; ++run) ASSERT_EQ(Run({"/exit", "/nosearch"}, errors), 0) << errors;
    EXPECT_FALSE(fs::exists(drive / "temp" / "quarn001.tmp"));
    EXPECT_TRUE(fs::exists(drive / "temp" / "quarn004.tmp"));
}

// No search lists a temporary file of the program, of this run or of another;
// a user's own file of such a name elsewhere is found.
TEST_F(Program, NoSearchListsATemporaryFileOfTheProgram) {
    WriteFile(drive / "temp" / "quarn007.tmp", " \r\n");
    WriteFile(drive / "temp" / "quarn042.srt", "sorted");
    WriteFile(drive / "temp" / "notes.txt", "mine");
    fs::create_directories(drive / "other");
    WriteFile(drive / "other" / "quarn001.tmp", "mine too");
    std::string errors;
    ASSERT_EQ(Run({"/exit", "/subdir", "/dir=c:\\", "/filetype=*.*", "/log=c:\\run.log"}, errors),
              0)
        << errors;
    const std::string log = ReadFile(drive / "run.log");
    EXPECT_NE(log.find("C:\\TEMP\\NOTES.TXT"), std::string::npos) << log;
    EXPECT_NE(log.find("C:\\OTHER\\QUARN001.TMP"), std::string::npos) << log;
    for (const char* own :
         {"C:\\TEMP\\QUARN001.TMP", "C:\\TEMP\\QUARN007.TMP", "C:\\TEMP\\QUARN042.SRT"})
        EXPECT_EQ(log.find(own), std::string::npos) << own << log;
}

// A FIFO as the settings file cannot hang start-up.
TEST_F(Program, SettingsFileThatIsAFifoDoesNotHangStartUp) {
    ASSERT_EQ(mkfifo((winDir / "quarn.ini").c_str(), 0600), 0);
    std::string errors;
    EXPECT_GE(Run({"/exit", "/nosearch"}, errors), 0) << errors;
    EXPECT_TRUE(fs::is_fifo(winDir / "quarn.ini"));
}

}  // namespace
