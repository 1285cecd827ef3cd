// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up in numbered sections, the batch restart for each further
// command-file line, the exit procedure and the end of the program.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace settings {

// The command file of a batch run; it survives the restart for the next line.
struct CommandFileState {
    std::string name;
    std::vector<std::string> lines;
    int index = 0;  // 0 while the program's own command line runs, then 1, 2, ...
};
CommandFileState& CommandFile();

// The program's own command line, as given (set by main before start-up).
std::string& ProgramCommandLine();
// The command line of this start-up pass, lower-cased.
const std::string& CommandLineText();
// Whether an option's text occurs anywhere in this pass's command line.
bool HasOption(const std::string& option);

// WindowNeeded: start-up stopped before a command-file line that may need
// the window (see StopBeforeWindowedLines); that line has not run yet.
enum class StartupOutcome { Interactive, Ended, WindowNeeded };
// Runs start-up from the very beginning.
StartupOutcome RunStartup();
// Runs start-up again from section 1 with the current command line.
StartupOutcome StartupFromSection1();
// A run without windows: start-up stops before any command-file line that is
// not a batch line (no /exit, or a /timer), so that the windowed half can go
// on with it by StartupFromSection1. Off by default.
void StopBeforeWindowedLines(bool stop);

// The short-date order of win.ini [intl] sShortDate: "MDY", "DMY", "YMD" or
// empty; `message` explains any order other than "MDY".
std::string ShortDateCheck(std::string& message);

// Runs one group of start-up statements under start-up's error handler: a
// run-time error asks whether to go on (not with /ignore). False once the
// program is ending.
bool StartupStep(const std::string& section, const std::function<void()>& statements);

// A run-time error raised inside start-up, shown by its error handler.
struct RunTimeError : std::runtime_error {
    RunTimeError(int number, const std::string& description)
        : std::runtime_error(description), number(number) {}
    int number;
};

// Ends the program: the handler that main installs leaves the event loop.
void SetEndProgramHandler(std::function<void(int)> handler);
// The program's arguments as one command line, joined by blanks.
std::string JoinArguments(int argc, char** argv);
// Before start-up: takes the program's own command line and installs its
// ends: `end` leaves the event loop, a broken File Array ends it at once.
void StartProgram(int argc, char** argv, std::function<void(int)> end);
void EndProgram(int exitCode = 0);
bool ProgramEnding();
int ProgramExitCode();
// For a new run inside one process (tests).
void ResetProgramEnding();

// Stops the timer, offers to save changed buttons and actions, saves the
// options, closes the log and removes the temporary files, then ends the
// program. Returns false, with the program still running, when the exit was
// abandoned.
bool ExitProcedure();

// The About box.
void AboutQuarn();

// Today as "mm-dd-yyyy" by the since-date's clock.
std::string TodayText();

}  // namespace settings
