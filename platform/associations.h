// SPDX-License-Identifier: GPL-3.0-or-later
// The program associated with a file, as Windows' FindExecutable answers it:
// a program file is its own program; else win.ini [Extensions]; else the
// desktop's default application for the file's type.
#pragma once

#include <string>

namespace platform {

enum : int {
    AssocFileNotFound = 2,
    AssocNone = 31,
    AssocFound = 42,  // any value above 32 is success
};

// `file` is a DOS name or path, resolved in the DOS directory `directory`
// unless it carries its own drive or root. On success `program` is the
// program to start with the file: the file's own DOS path for .exe, .com,
// .bat and .pif, the first word of the [Extensions] entry, or the desktop id
// of the desktop's default application ("viewer.desktop"). Returns
// AssocFound, AssocFileNotFound or AssocNone.
int FindExecutable(const std::string& file, const std::string& directory, std::string& program);

// The desktop id of the desktop's default application for a MIME type
// ("text/plain"), as xdg-mime tells it; empty when there is none.
std::string DefaultApplication(const std::string& mimeType);

}  // namespace platform
