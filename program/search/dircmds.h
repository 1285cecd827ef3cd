// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's directory commands: create and remove a directory,
// remember a directory and return to it, change drive or directory, and the
// inspection behind "Directory total:".
#pragma once

#include <string>

namespace search {

void CreateDirMenu_Click();
void RemoveDirMenu_Click();

// SavePlace and GoBack.
struct Places {
    std::string saved;        // the saved place; empty: none
    std::string previous;     // the place GoBack alternates with
    bool savedShown = false;  // SavePlace shows its "saved" state
    bool goBackEnabled = false;
};
Places& RememberedPlaces();
void SavePlace_Click();
void GoBack_Click();

// Drive1 changed to `letter`; false when the drive could not be selected
// (the previous drive is selected again).
bool Drive1_Change(char letter);
// Dir1 changed to `dosPath`.
void Dir1_Change(const std::string& dosPath);
// A click on "Directory total:".
void Label3_Click();

// The drive the drive box shows.
char CurrentBoxDrive();
// Start-up: the drive box takes the DOS current drive.
void RecordCurrentDrive();

// Start-up state (tests).
void ResetDirectoryCommands();

}  // namespace search
