// SPDX-License-Identifier: GPL-3.0-or-later
// The program starter, as Windows' WinExec: a command line and a show-window
// code in, a number out (33 and above: started; below 33: why not).
//
// The first word is the program, the rest its arguments, split at blanks with
// double quotes grouping a word. An argument that is a DOS path on a mapped
// drive reaches the program as its host path. Programs are started directly,
// never through a shell, in a session of their own, and not waited for.
// A .pif or .bat program runs in the DOS box, in a DOS window (a terminal)
// unless the show code is 0 or there is no display.
#pragma once

#include <string>
#include <vector>

#include "platform/programfiles.h"

namespace platform {

enum : int {
    ExecSystemError = 0,  // out of memory, corrupt file
    ExecFileNotFound = 2,
    ExecPathNotFound = 3,
    ExecAccessDenied = 5,
    ExecOutOfMemory = 8,
    ExecBadFormat = 11,
    ExecStarted = 33,  // the lowest success value
};

// Show-window codes that start a DOS window minimised.
bool ShowMinimised(int showCode);

int WinExec(const std::string& commandLine, int showCode);

// ---- pieces shared with the DOS box -------------------------------------

// Splits at blanks and tabs; double quotes group and are removed.
std::vector<std::string> SplitCommandLine(const std::string& line);
// The text after the first word and the blanks that follow it.
std::string CommandTail(const std::string& line);

// The host program for a bare name, from PATH's absolute entries only (never
// the current directory); empty when none. `refused` is set when a file of
// that name exists there but may not be executed.
std::string SearchPath(const std::string& name, bool& refused);

// A DOS path on a mapped drive ("C:\DOCS\A.TXT", "c:/x") becomes its host
// path, also when its last component does not exist yet; any other word is
// returned as it is.
std::string HostArgument(const std::string& word);

// How a program word resolves.
struct ProgramFile {
    std::string host;                   // the file to execute
    std::vector<std::string> leadArgs;  // arguments from a [Programs] entry
    enum Kind { Native, Pif, Batch, Desktop } kind = Native;  // Desktop: host is the entry
    std::string dosPath;  // its DOS path when it has one
    bool terminal = false;  // runs in the DOS window's terminal (Terminal=true, $VISUAL)
};
// A DOS path is that file; a desktop id ("viewer.desktop") is that desktop
// entry; a bare name goes through win.ini [Programs], PATH
// as given, PATH without a final .exe or .com, and the built-in defaults of
// notepad.exe (the desktop's default application for text/plain, then
// $VISUAL in the DOS window's terminal, then the first of a list of text
// editors on PATH) and write.exe (a word processor, then a text editor). A bare .pif or .bat name is looked for in the
// current DOS directory, beside this program, then on PATH. Returns 0 or an
// Exec* error code.
int FindProgram(const std::string& word, ProgramFile& out);

// What a desktop entry starts for these host files: the host program and its
// arguments, from the entry's whole Exec line. 0 or an Exec* error code.
int DesktopProgram(const ProgramFile& entry, const std::vector<std::string>& files,
                   std::string& host, std::vector<std::string>& argv);

// Starts a host program. `in`, `out`, `err` are descriptors for the child's
// standard streams (-1: inherited). `detach`: own session, not waited for;
// otherwise the call waits and stores the exit status (128 + signal when
// killed). `cwd` is the host working directory (empty: inherited).
// Returns ExecStarted or an error code.
struct SpawnOptions {
    int in = -1, out = -1, err = -1;
    bool detach = true;
    std::string cwd;
    // The child gets the default Ctrl-C and Ctrl-\ handling back, for a
    // caller that ignores them while it waits (as a command interpreter does).
    bool defaultInterrupts = false;
    // A descriptor the program keeps across its start (-1: none), and
    // NAME=value words added to its environment.
    int keep = -1;
    std::vector<std::string> env;
};
int Spawn(const std::string& hostProgram, const std::vector<std::string>& argv,
          const SpawnOptions& options, int* exitStatus = nullptr);

// While our standard output carries results for a pipeline, a started
// program that is given no output of its own writes to our standard error.
void StartedProgramsWriteToStandardError(bool on);

// The DOS box started on the action batch file of its maker gets, under this
// environment name, the descriptor of its shared lock on that file and the
// file's device and inode ("fd:dev:ino"); DoneWithBatchFile ends it.
inline constexpr char kBatchLockVariable[] = "QUARNDOS_BATCH_LOCK";
// The box's side when it starts: the descriptor the variable names, when it
// is open on the file it names (-1 otherwise), kept from the programs the
// box starts.
int TakeBatchLock(const char* variable);
// The box's side when it ends: it gives up its lock, and removes the batch
// file when its maker has left it read-only for the last box to remove and
// no other box still runs it.
void DoneWithBatchFile(int lockFd);

// The host directory of the current DOS directory, for a started program's
// working directory; empty when it cannot be resolved.
std::string CurrentHostDirectory();

}  // namespace platform
