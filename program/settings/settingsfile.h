// SPDX-License-Identifier: GPL-3.0-or-later
// quarn.ini, section [Quarn]: options, file-type buttons and the ten user
// actions, with the one-time transfer of the old settings from win.ini.
#pragma once

#include <array>
#include <string>

namespace settings {

inline const std::string kSettingsFile = "quarn.ini";
inline const std::string kSection = "Quarn";
// The project version, defined by the build.
inline const std::string kVersion = QUARNEX_VERSION;

// Start-up value of the twelve file-type buttons.
const std::array<std::string, 12>& DefaultButtonNames();
// The names the buttons fall back on when loading fails (the built-in names,
// then the names of the last successful load).
std::array<std::string, 12>& BuiltInButtonNames();
// The twelve names as last loaded; exit offers to save when the buttons differ.
std::array<std::string, 12>& LoadedButtonNames();
// 1 during a start-up that moves the settings from win.ini to quarn.ini.
int& TransferringFromWinIni();

// Every character allowed in a file-type pattern; else false with the first bad one.
bool ValidName(const std::string& text, char& bad);

void LoadOptions();
void SaveOptions();
void ReadStartPosition(int& x, int& y);
void LoadButtons();
void SaveButtons();
// False when the person refused the transfer from win.ini: the program ends.
bool LoadActions();
void SaveActions();
// Start-up, after a transfer: removes the moved keys from win.ini.
void DeleteTransferredKeys();

}  // namespace settings
