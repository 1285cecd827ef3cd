// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's own files lie. In the build tree every one of them is
// beside the executable. An installed program finds them from where its
// executable lies, through the relative layout it was installed with
// (bin/quarnex, libexec/quarnex/ for the library and the helper programs,
// share/quarnex/ for the support files and the help), so a prefix that is
// moved as a whole keeps working.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The host directory of the running executable; empty when the system does not say.
std::string ProgramDirectory();

// The directories that may hold the program's libraries and helper programs,
// and those that may hold its data files, in the order they are searched:
// the executable's own directory first.
std::vector<std::string> PrivateDirectories();
std::vector<std::string> DataDirectories();

// The host path of the first regular file of that name in those directories;
// empty when there is none.
std::string FindPrivateFile(const std::string& name);
std::string FindDataFile(const std::string& name);

}  // namespace platform
