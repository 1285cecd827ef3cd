// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture drive with a bin folder of small scripts, PATH pointing only
// there (and at nothing of the machine), and no display.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/dosview.h"
#include "tests/support/fixture.h"

namespace starter_testing {

inline std::string Slurp(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits up to five seconds for a started program to leave its file.
inline bool WaitForFile(const std::string& host) {
    for (int i = 0; i < 500; ++i) {
        if (access(host.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SavedEnv {
  public:
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) value_ = v;
    }
    ~SavedEnv() {
        if (value_)
            setenv(name_, value_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

class StarterFixture {
  public:
    StarterFixture() {
        bin_ = fx.Dir("bin");
        setenv("PATH", bin_.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("TERMINAL");
        unsetenv("QT_QPA_PLATFORM");
        dos::ReloadDrives();
    }
    // An executable shell script in C:\BIN; the shell's builtins only.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = fx.File("bin/" + name, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
    // A script that writes each argument and its working directory, one a
    // line, to C:\<name>.tmp, then leaves C:\<name>.done.
    std::string Recorder(const std::string& name) {
        return Script(
            name,
            "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf 'cwd=%s\\n' \"$PWD\"; } > " +
                fx.Host(name + ".tmp") + "\nprintf x > " + fx.Host(name + ".done") + "\n");
    }
    std::string Recorded(const std::string& name) {
        if (!WaitForFile(fx.Host(name + ".done"))) return "(program did not run)";
        return Slurp(fx.Host(name + ".tmp"));
    }
    const std::string& Bin() const { return bin_; }

    testing_support::Fixture fx;

  private:
    SavedEnv path_{"PATH"}, display_{"DISPLAY"}, wayland_{"WAYLAND_DISPLAY"}, terminal_{"TERMINAL"};
    std::string bin_;
};

}  // namespace starter_testing
