// SPDX-License-Identifier: GPL-3.0-or-later
// The exit status of an unattended run: the worst thing that happened in it.
// 0 everything asked was done, 1 refused at start (an option, the command
// file or the log), 2 something left undone, 3 the job could not be done.
#pragma once

namespace ui {

inline constexpr int kStatusDone = 0;
inline constexpr int kStatusRefused = 1;
inline constexpr int kStatusUndone = 2;
inline constexpr int kStatusFailed = 3;

// Raises the run's status to at least `status`; it never goes down.
void NoteRunStatus(int status);
// The highest status noted since the last reset.
int RunStatus();
// A fresh run (and tests) starts from 0. The lines of a command file keep
// adding to one status: the batch ends with the worst of them.
void ResetRunStatus();

// The status the program ends with: for an unattended run (batch mode, or no
// display to sit at) the worst of `code` and what was noted; else `code`.
int ExitStatus(int code);

}  // namespace ui
