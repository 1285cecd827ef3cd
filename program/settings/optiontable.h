// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up options in one table: the usage text, the check for words
// that are no option and the manual page are all made from it.
#pragma once

#include <string>
#include <vector>

namespace settings {

struct OptionSpec {
    const char* name;     // as typed, with its "=" when it takes a value
    const char* value;    // the value's form; empty for a switch
    const char* meaning;  // one line
};

// In the order the options are examined.
inline constexpr OptionSpec kOptionTable[] = {
    {"/test", "", "test mode: procedures and start-up sections announce"},
    {"/min", "", "start with the main window minimised; no wait window"},
    {"/exit", "", "batch run: end when done (a command file: its next line)"},
    {"/ignore", "", "do not ask the date-order and start-up error questions"},
    {"/listfile=", "c:\\path\\file", "run the command lines of this command file one by one"},
    {"/noattribwarn", "", "ignore attribute setting errors"},
    {"/nocopywarn", "", "ignore non-fatal file copying errors"},
    {"/ifdiff", "", "copy only if the target differs in date or size"},
    {"/ifnewer", "", "copy only if the source file is newer"},
    {"/hidden", "", "also list hidden files (dot files, stored hidden)"},
    {"/nowarn", "", "no warning before an action"},
    {"/all", "", "select all files after each search"},
    {"/archive", "", "list only files whose archive attribute is set"},
    {"/add", "", "add the files found to the list instead of replacing it"},
    {"/find", "", "find the text to search for in the files found"},
    {"/case", "", "case-sensitive text search"},
    {"/nofindwarn", "", "no warning for files that cannot be searched"},
    {"/text=", "text}", "the text to search for: everything up to the first }"},
    {"/subdir", "", "search the current directory and its subdirectories"},
    {"/height=", "100-20000", "window height in twips"},
    {"/width=", "100-20000", "window width in twips"},
    {"/drives=", "cde", "search these drives"},
    {"/action=", "1-20", "run action 1-10 or permanent action 11-20 on the files"},
    {"/timer=", "ddd:hh:mm:ss", "start the timer with this interval"},
    {"/timercount=", "n", "number of timer runs; 0 or none runs until stopped"},
    {"/since=", "-ddd:hh:mm:ss|-n|mm-dd-yyyy[:hh:mm:ss]", "list files changed since then"},
    {"/filetype=", "*.bat;*.exe", "file-name patterns of the search"},
    {"/dir=", "c:\\path", "current drive and directory at start"},
    {"/search", "", "search at start-up"},
    {"/nosearch", "", "no search at start-up"},
    {"/cleardate", "", "no since-date: files of any date"},
    {"/log=", "c:\\path\\name|c:\\path\\%date", "write a log (%date: named by date and time)"},
    {"/append", "", "with /log=: append to the log, do not start it anew"},
    {"/stdout", "", "write each listed file's host path to standard output"},
    {"/print0", "", "with /stdout: end each path with NUL, not line feed"},
    {"/nolimit", "", "batch run: list and act on every file found, past 7000"},
};

// The conventions of the command line beside the options.
inline constexpr OptionSpec kConventionTable[] = {
    {"--help, -h", "", "print this text and end"},
    {"--version", "", "print the version and the search library's name and end"},
    {"--dos-path ", "PATH", "print the DOS path of a host path, for /dir= and /log=, and end"},
};

// "Usage: quarnex [option]..." and every option with its value and meaning.
std::string UsageText();
// "Quarnex 5.23" and the line naming the search library.
std::string VersionText(const std::string& libraryName);

// The blank-separated words of a command line (lower-cased) that hold no
// option's text: /ifnwer, --dry-run, a bare foo.txt. The text to find after
// "/text=" is not looked at.
std::vector<std::string> UnknownOptions(const std::string& commandLine);
// The warning line for one of them (the log's, in the window).
std::string UnknownOptionLine(const std::string& word);
// The message that refuses an unattended run for one of them.
std::string UnknownOptionMessage(const std::string& word);

// /nolimit where the window shows the list: warned about, and the maximum holds.
std::string NoLimitInWindow();
// The start-up details' line for /nolimit: in force, or ignored in the window.
std::string NoLimitLine(bool inForce);

// Without a display only a batch run (/exit) or a timed service (/timer) can
// run: the text that says so, empty when the command line is one of them.
std::string NoDisplayRefusal(const std::string& commandLine);
// /exit without /timer: a pass that ends by itself once its start-up is done,
// or goes on with the next command-file line, and needs no window.
bool BatchLine(const std::string& commandLine);
// A batch line that loads no command file: the whole run needs no window.
bool BatchOnly(const std::string& commandLine);

}  // namespace settings
