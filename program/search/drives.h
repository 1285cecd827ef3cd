// SPDX-License-Identifier: GPL-3.0-or-later
// The search scope options and the "Select Drives" window: which drives the
// "Drives" scope searches. The window's boxes and filters live in
// ui::DriveForm(); the selected drives in ui::Form().SelectedDrives. Nothing
// else keeps a copy of either.
#pragma once

#include <string>

namespace search {

enum ScopeOption { ScopeOptionDirectory = 0, ScopeOptionDrives = 1, ScopeOptionSubdirectories = 2 };

// A click on scope option `index`. A click on "Drives" while it is already
// the scope does nothing (an option button only reports a change).
void DriveSelect_Click(int index);
// A double click: on "Drives" while it is the scope it opens the window again.
void DriveSelect_DblClick(int index);
// The scope restored at start-up counts as the option chosen before any
// window was opened.
void RecordRestoredScope();
int PreviousScope();

// Handlers of the drive window while it is shown.
// A type filter of the model was changed: the list and the boxes follow.
void DriveFilterChanged();
void AllDrivesButton();
void NoDrivesButton();
// Closing the window ("OK" or "Cancel"); the window's result tells which.
void DriveOKButton();
void DriveCancelButton();

// The upper-case letters of the checked drive boxes, in box order.
std::string CheckedDriveLetters();

// Back to the start-up state (tests and a new start-up pass).
void ResetDriveSelection();

}  // namespace search
