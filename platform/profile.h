// SPDX-License-Identifier: GPL-3.0-or-later
// Profile files (quarn.ini, win.ini) with the semantics of the Windows
// profile functions, and the Windows and temporary directories.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The user's home: $HOME when it is an absolute path, else the password
// database's entry for the user, else "/".
std::string HomeDirectory();
// The Windows directory as a host path: $QUARNEX_WINDIR, else
// $XDG_CONFIG_HOME/quarnex (only when absolute), else ~/.config/quarnex.
// Created on first use, with each directory made 0700.
std::string WindowsDirectoryHost();
// The same as a DOS path ("C:\HOME\ME\CONFIG~1\QUARNEX"); empty when it lies on no drive.
std::string GetWindowsDirectory();
// The TEMP directory the program reads: $TEMP, else $TMPDIR, else /tmp, as a DOS path.
std::string GetTempDirectory();
// The same as a host path.
std::string TempDirectoryHost();

// A profile file name without a directory lives in the Windows directory;
// a name with a directory is a DOS path.
//
// Reads `key` of `section` (both compared without regard to case). The result
// is the text after "=" with the surrounding blanks removed, or `def` when the
// file, section or key is missing; cut to bufferSize - 1 characters.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, int bufferSize,
                                    const std::string& file);
// Adds or replaces one key and keeps every other line of the file. A null
// value deletes the key; a null key deletes the whole section. The new file is
// written beside the old one and renamed over it. Returns false on failure.
bool WritePrivateProfileString(const std::string& section, const std::optional<std::string>& key,
                               const std::optional<std::string>& value, const std::string& file);

// The same on the system profile win.ini.
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& def, int bufferSize);
bool WriteProfileString(const std::string& section, const std::optional<std::string>& key,
                        const std::optional<std::string>& value);

}  // namespace platform
