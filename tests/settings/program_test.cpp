// The real program, started unattended on the offscreen platform.
#include <fcntl.h>
#include <signal.h>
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
    pid_t Start(const std::vector<std::string>& args) {
        const fs::path errFile = root / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
    // Waits for the program's end: its exit status, -1 when it did not end
    // within the time allowed, -2 when a signal ended it.
    int Wait(pid_t pid, std::string& errors) {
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
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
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

TEST_F(Program, TerminatedProgramRemovesItsTemporaryFiles) {
    // A timed service runs until it is stopped.
    const pid_t pid = Start({"/nosearch", "/timer=0:01:00:00"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::is_empty(drive / "temp") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(fs::is_empty(drive / "temp"));
    kill(pid, SIGTERM);
    std::string errors;
    EXPECT_EQ(Wait(pid, errors), 128 + SIGTERM) << errors;
    EXPECT_TRUE(fs::is_empty(drive / "temp"));
}

}  // namespace
