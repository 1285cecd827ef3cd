// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/associations.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/desktopentry.h"
#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/starter.h"
#include "platform/text.h"

// Finds the program for a file by trying sources in a fixed order and stopping at the first
// answer: the file's own extension, the [Extensions] section, then the desktop's default. The last
// step asks xdg-mime twice through RunForOutput, for the file's MIME type and then for that type's
// desktop id, and accepts the id only when its entry yields a command line. The desktop helpers
// return an empty string for no answer, which FindExecutable turns into AssocNone.
extern char** environ;

namespace platform {
namespace {


// Runs a program found on PATH, never through a shell, and returns its
// standard output; false when it could not be started or did not succeed.
bool RunForOutput(const std::vector<std::string>& args, std::string& out) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 makes as
    // its standard output does not carry the flag, so that one stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while it is open, read would wait
    // forever instead of reporting end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    out.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    // The wait comes after the output has been read to its end, since a child that fills the pipe
    // would block and never exit. A signal may interrupt the wait, so it is repeated on EINTR.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string DesktopDefault(const std::string& hostPath) {
    std::string mime;
    if (!RunForOutput({"xdg-mime", "query", "filetype", hostPath}, mime)) return {};
    mime = TrimSpace(mime);
    if (mime.empty()) return {};
    const std::string desktop = DefaultApplication(mime);
    if (desktop.empty()) return {};
    // The entry itself is the program: the starter runs its whole Exec line,
    // so the file goes only where the entry puts it.
    const std::string entry = FindDesktopEntry(desktop);
    std::vector<std::string> argv;
    if (entry.empty() || !DesktopCommand(entry, {hostPath}, argv)) return {};
    return desktop;
}

}  // namespace

std::string DefaultApplication(const std::string& mimeType) {
    std::string desktop;
    if (!RunForOutput({"xdg-mime", "query", "default", mimeType}, desktop)) return {};
    // Without a ";" find gives npos and substr keeps the whole text; the line end goes with
    // TrimSpace.
    desktop = TrimSpace(desktop.substr(0, desktop.find(';')));
    // An id is one word of a command line: no blank, no quote, no folder.
    if (!IsDesktopId(desktop) || desktop.find_first_of(" \t\"") != std::string::npos) return {};
    return desktop;
}

int FindExecutable(const std::string& file, const std::string& directory, std::string& program) {
    if (file.empty()) return AssocFileNotFound;
    std::string path = file;
    // "C:A.TXT" and "\DOCS\A.TXT" both count as rooted and ignore the directory; "A.TXT" in
    // "C:\DOCS" becomes "C:\DOCS\A.TXT".
    const bool rooted = (file.size() >= 2 && file[1] == ':') || file[0] == '\\';
    if (!rooted && !directory.empty()) {
        path = directory;
        if (path.back() != '\\') path += '\\';
        path += file;
    }
    std::string full;
    if (dos::FullPath(path, full) == 0) path = full;
    if (!dos::Exists(path) || dos::IsDirectory(path)) return AssocFileNotFound;

    std::string dir, name;
    dos::SplitPath(path, dir, name);
    const size_t dot = name.rfind('.');
    // Only the text after the last dot counts: "REPORT.OLD.TXT" gives "txt". A name without a dot,
    // or ending in one, gives an empty extension, skips [Extensions] and goes on to the desktop.
    const std::string ext = dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
    if (ext == "exe" || ext == "com" || ext == "bat" || ext == "pif") {
        program = path;
        return AssocFound;
    }
    if (!ext.empty()) {
        const std::string entry = TrimSpace(GetProfileString("Extensions", ext, "", 256));
        // An entry such as "viewer.exe ^.txt" gives "viewer.exe"; the rest of the entry is
        // dropped.
        const std::string first = entry.substr(0, entry.find_first_of(" \t"));
        if (!first.empty()) {
            program = first;
            return AssocFound;
        }
    }
    std::string host;
    if (dos::ToHost(path, host) != 0) return AssocFileNotFound;
    std::string desktop = DesktopDefault(host);
    if (desktop.empty()) return AssocNone;
    program = desktop;
    return AssocFound;
}

}  // namespace platform
