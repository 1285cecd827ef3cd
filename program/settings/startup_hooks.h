// SPDX-License-Identifier: GPL-3.0-or-later
// The places where start-up and exit call the parts beside them: the file
// list, the since-date, drives, the command line, the search run, the
// actions and the timer. One function each keeps the sections readable.
// Start-up calls them by these names; they are defined in one place above
// every part they wire (program/app/startup_hooks.cpp).
#pragma once

#include <string>

namespace settings::hooks {

// Before the first section: the parts that call each other without knowing
// one another (the timer's end of a service, the end of an action run) are
// connected.
void ConnectParts();

// Section 1: timer state and its 60000 ms interval.
void ResetTimerState();
// Section 1: the list of found files emptied.
void ClearFoundFiles();
// Section 1: file-list limits set and checked; false ends the program.
bool SetFileListLimits();
// Section 1: the drive window's defaults and the drive list.
void DriveSelectionDefaults();
// Section 12: the since-date entry and its description emptied, no since-date.
void ClearSinceDate();
// Section 12: the file box's count in FilesFound.
void ShowFileBoxCount();
// Section 14: today's date recorded.
void RecordToday();
// Section 14: since-date = today 00:00:00, saved as the remembered since-date.
void SetSinceDateToday();
// Section 15: the since-date described in words.
void DescribeSinceDate();
// Sections 16 and 17: the drive window's boxes filled from the drive list.
void FillDriveBoxes();
// Section 34: the drive boxes checked for the drives the command line selected.
void CheckSelectedDrives();
// Section 24: the current drive recorded.
void RecordCurrentDrive();
// Sections 25 to 33 ("25", "26", "26a", "126", "27" ... "33"): one command-line
// section; false when an option failed (its messages shown, the program ends).
bool CommandLineSection(const std::string& section);
// Section 35: the start-up search.
void StartupSearch();
// Section 36: the /action= action run on all files found.
void StartupAction();
// Section 37: the "&Get file information when start up" mark back after /nosearch.
void RestoreGetStartAfterNoSearch();
// Section 38: with /timer, sets the timer's action and starts it; true when started.
bool StartCommandLineTimer();

// Exit: the timer.
bool TimerRunning();
bool TimedEventInProgress();
// Switches the timer off; `reason` is noted for the timer's log line.
void StopTimer(const std::string& reason);

}  // namespace settings::hooks
