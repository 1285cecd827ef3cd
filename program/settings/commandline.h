// SPDX-License-Identifier: GPL-3.0-or-later
// The command line and the command file: the options that preset one
// start-up pass, their checks and messages, and the lines of a command file
// that batch mode runs one after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cmdline {

// ---- scanning -------------------------------------------------------------

// Whether an option's text occurs anywhere in the (lower-cased) text.
bool HasOption(const std::string& text, const std::string& option);
// The value of "name=value": the text after the option up to the first blank
// or "/", or to the end. Empty when the option is absent.
std::string OptionValue(const std::string& text, const std::string& option);
std::string Lower(std::string s);
std::string Upper(std::string s);

// ---- the command file -------------------------------------------------------

// Reads the lines of a command file into `lines` (the file's state lives in
// settings::CommandFile()). False with `message` set ("... Exiting program.")
// on failure.
bool LoadCommandFile(const std::string& name, std::vector<std::string>& lines,
                     std::string& message);

// "&Command Line Values": the program's own command line and file name.
void ShowCommandLineValues();
// The program's full file name shown there (the running executable by default).
void SetProgramFileForTests(const std::string& programFile);

// ---- one start-up pass ------------------------------------------------------

struct TimerOption {
    bool ok = false;
    std::string intervalText;
    int64_t intervalMs = 0;
    int tickMs = 0;
    long long count = 0;
    std::string message;
};
// Parses /timer= and /timercount= of a command-line text.
TimerOption ParseTimer(const std::string& text);

// What the options of this pass set, for the report and the later sections.
struct PassState {
    std::string text;  // lower-cased command-line text
    bool subdir = false;
    std::string drivesValue;     // as given with /drives=
    std::string selectedDrives;  // checked by /drives=: upper case, in drive order
    int actionNumber = 0;
    bool timer = false;
    TimerOption timerOption;
    std::string fileType;
    std::string dir;
    bool search = false;
    bool nosearch = false;
    bool getStartBefore = false;  // the check mark that /nosearch overrides
    bool logOpened = false;
    std::string logName;
    bool datedLog = false;  // named from the date: created, or appended to when this user's
    bool append = false;
    bool aborted = false;
    std::string OffendingOption;
};
PassState& Pass();
// Starts a pass on a text (lower-cased here).
void BeginPass(const std::string& text);

// One section of the command line: "25" (command file, warnings, copy
// options, selections, text search), "26" (subdirectories, height), "26a"
// (width), "126" (drives), "27" (action and timer), "28" (since-date), "29"
// (file type), "30" (directory, search switches), "31" (clear date), "32"
// (log file name) and "33" (log opened, start-up details written; 32 and 33
// only with /log=). False when the pass is aborted: its messages are shown
// and the program must end, saving nothing.
bool Section(const std::string& label);

// Shows the message of a failing option and the abort message.
void Abort(const std::string& message, const std::string& offendingOption,
           const std::string& title = "Quarnex");

// Section 37's part: after /nosearch the check mark returns.
void RestoreGetStart();

// The start-up report, written right after /log= opened the log.
void WriteStartupReport();

}  // namespace cmdline
