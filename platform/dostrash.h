// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a file to the desktop's trash where desktops look for it: the
// home trash for files on its device, else the trash at the top of the
// file's own mount ($topdir/.Trash/$uid, or $topdir/.Trash-$uid).
#pragma once

#include <string>

namespace dos {

// Moves the file at a DOS path into the trash with its .trashinfo record.
// Returns 0, or a DOS error code as DeleteFile does (ErrAccess for a
// read-only file or a directory, as DeleteFile refuses them too). A file
// whose device has no usable trash stays where it is.
int TrashFile(const std::string& dosPath);

// The trash directory that TrashFile uses for a host file (empty when none
// can be used).
std::string TrashDirectoryFor(const std::string& hostPath);

}  // namespace dos
