#include "platform/associations.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/starter.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {


// Runs a program found on PATH, never through a shell, and returns its
// standard output; false when it could not be started or did not succeed.
bool RunForOutput(const std::vector<std::string>& args, std::string& out) {
    int fds[2];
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
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ApplicationDirs() {
    std::vector<std::string> dirs;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        dirs.push_back(std::string(dataHome) + "/applications");
    else if (home && *home)
        dirs.push_back(std::string(home) + "/.local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string list = (dataDirs && *dataDirs) ? dataDirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) dirs.push_back(list.substr(start, end - start) + "/applications");
        start = end + 1;
    }
    return dirs;
}

// The first word of a desktop entry's Exec line: the program it starts.
std::string ExecProgram(const std::string& desktopFile) {
    std::ifstream in(desktopFile);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        line = TrimSpace(line);
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec=", 0) != 0) continue;
        // Desktop entries group words with double quotes, as command lines do.
        std::vector<std::string> words = SplitCommandLine(line.substr(5));
        size_t i = 0;
        // "env NAME=value program ..." starts the program after the settings.
        if (i < words.size() && words[i] == "env") {
            ++i;
            while (i < words.size() && words[i].find('=') != std::string::npos) ++i;
        }
        return i < words.size() ? words[i] : std::string();
    }
    return {};
}

std::string DesktopDefault(const std::string& hostPath) {
    std::string mime, desktop;
    if (!RunForOutput({"xdg-mime", "query", "filetype", hostPath}, mime)) return {};
    mime = TrimSpace(mime);
    if (mime.empty()) return {};
    if (!RunForOutput({"xdg-mime", "query", "default", mime}, desktop)) return {};
    desktop = TrimSpace(desktop.substr(0, desktop.find(';')));
    if (desktop.empty() || desktop.find('/') != std::string::npos) return {};
    for (const std::string& dir : ApplicationDirs()) {
        std::string candidates[2] = {dir + "/" + desktop, {}};
        // Desktop ids map "-" to subfolders: kde-foo.desktop may be kde/foo.desktop.
        const size_t dash = desktop.find('-');
        if (dash != std::string::npos)
            candidates[1] = dir + "/" + desktop.substr(0, dash) + "/" + desktop.substr(dash + 1);
        for (const std::string& c : candidates) {
            if (c.empty() || access(c.c_str(), R_OK) != 0) continue;
            std::string program = ExecProgram(c);
            if (program.empty()) continue;
            if (program[0] == '/') {
                std::string dosPath;
                if (dos::ToDos(program, dosPath)) return dosPath;
                program = program.substr(program.rfind('/') + 1);
            }
            return program;
        }
    }
    return {};
}

}  // namespace

int FindExecutable(const std::string& file, const std::string& directory, std::string& program) {
    if (file.empty()) return AssocFileNotFound;
    std::string path = file;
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
    const std::string ext = dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
    if (ext == "exe" || ext == "com" || ext == "bat" || ext == "pif") {
        program = path;
        return AssocFound;
    }
    if (!ext.empty()) {
        const std::string entry = TrimSpace(GetProfileString("Extensions", ext, "", 256));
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
