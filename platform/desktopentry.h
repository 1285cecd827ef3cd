// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entries (the freedesktop.org .desktop files): the desktop's own
// associations. An entry is found by its id and started as its whole Exec
// line says, with the files in place of its field codes, so a file reaches
// only the program, and the place, that the entry names for it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The application directories, most personal first: $XDG_DATA_HOME (else
// ~/.local/share), then each of $XDG_DATA_DIRS (else /usr/local/share and
// /usr/share), each with /applications.
std::vector<std::string> ApplicationDirs();

// Whether a program word names a desktop entry by its id ("viewer.desktop").
bool IsDesktopId(const std::string& word);

// The host file of a desktop id, compared without regard to case (command
// lines are lower-cased on their way); "-" may stand for a sub-folder
// (kde-foo.desktop is kde/foo.desktop). Empty when there is none. As desktops
// do, the first entry of that id with
// Hidden=true counts as deleted (no later directory is searched), and one
// whose TryExec program is not installed is passed over.
std::string FindDesktopEntry(const std::string& id);

// Whether the entry asks to run in a terminal (Terminal=true).
bool DesktopEntryInTerminal(const std::string& entryFile);

// The words of the entry's Exec line with its field codes replaced: %f and %u
// by the first file, %F and %U by all of them, %c by the entry's name, %k by
// its file, %i by "--icon" and its icon, %% by "%"; the deprecated codes go.
// False when the entry has no Exec line or one that cannot be read.
bool DesktopCommand(const std::string& entryFile, const std::vector<std::string>& files,
                    std::vector<std::string>& argv);

}  // namespace platform
