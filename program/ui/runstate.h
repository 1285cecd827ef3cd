// SPDX-License-Identifier: GPL-3.0-or-later
// Run-wide modes set by the command line and read everywhere.
#pragma once

#include <string>

namespace ui {

struct RunState {
    bool testMode = false;  // /test: procedures announce themselves
    bool minMode = false;   // /min: started minimised, no wait window, no confirmations
    bool exitMode = false;  // /exit: unattended batch run
    // A batch run with no window built (yet): what only the window shows,
    // such as the file box's count, is not worked out.
    bool windowless = false;
    bool ignoreMode = false;  // /ignore
    bool pathsToStdout = false;  // /stdout: each listed file's host path to standard output
    bool print0 = false;         // /print0: those paths end with NUL
    // /nolimit in a run without the window: every file found is listed and
    // acted on, past the File Array's maximum.
    bool noLimit = false;
    // An action of this run (/action=, also each timed run's) reads the
    // found files back: without one, and without /add, the lines past the
    // maximum are counted, not written.
    bool actionReadsList = false;
    bool actionRunning = false;      // an action run is going on
    bool searchInProgress = false;   // a search is going on
};

RunState& Run();

// In test mode: "Quarnex /test is successful: <name> procedure has started."
void TestAnnounce(const std::string& procedure);

}  // namespace ui
