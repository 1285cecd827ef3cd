// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programfiles.h"

#include <sys/stat.h>

#include "platform/exename.h"

// The install layout, relative to the prefix (or absolute when configured
// so); the build system defines it for this file.
#ifndef QUARN_INSTALL_BINDIR
#define QUARN_INSTALL_BINDIR "bin"
#endif
#ifndef QUARN_INSTALL_PKGLIBDIR
#define QUARN_INSTALL_PKGLIBDIR "libexec/quarnex"
#endif
#ifndef QUARN_INSTALL_PKGDATADIR
#define QUARN_INSTALL_PKGDATADIR "share/quarnex"
#endif

namespace platform {
namespace {

bool Absolute(const std::string& dir) {
    return !dir.empty() && dir[0] == '/';
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The installed place of one directory of the layout. The executable is
// either the program in the binary directory or a helper in the private
// one; which of the two it is tells where the prefix is. Empty when the
// executable lies in neither (the build tree).
std::string InstalledDirectory(const std::string& exeDir, const std::string& dir) {
    if (Absolute(dir)) return dir;
    for (const std::string home : {QUARN_INSTALL_BINDIR, QUARN_INSTALL_PKGLIBDIR}) {
        const std::string tail = "/" + home;
        if (!Absolute(home) && EndsWith(exeDir, tail))
            return exeDir.substr(0, exeDir.size() - tail.size()) + "/" + dir;
    }
    return {};
}

std::vector<std::string> Directories(const std::string& installed) {
    std::vector<std::string> dirs;
    const std::string exeDir = ProgramDirectory();
    if (exeDir.empty()) return dirs;
    dirs.push_back(exeDir);
    const std::string other = InstalledDirectory(exeDir, installed);
    if (!other.empty() && other != exeDir) dirs.push_back(other);
    return dirs;
}

std::string FindIn(const std::vector<std::string>& dirs, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const std::string& dir : dirs) {
        const std::string candidate = (dir == "/" ? "" : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    return {};
}

}  // namespace

std::string ProgramDirectory() {
    const std::string self = ExeHostPath();
    const size_t slash = self.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : self.substr(0, slash);
}

std::vector<std::string> PrivateDirectories() {
    return Directories(QUARN_INSTALL_PKGLIBDIR);
}

std::vector<std::string> DataDirectories() {
    return Directories(QUARN_INSTALL_PKGDATADIR);
}

std::string FindPrivateFile(const std::string& name) {
    return FindIn(PrivateDirectories(), name);
}

std::string FindDataFile(const std::string& name) {
    return FindIn(DataDirectories(), name);
}

}  // namespace platform
