// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/starter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/associations.h"
#include "platform/desktopentry.h"
#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/programfiles.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {


std::string Extension(const std::string& word) {
    const size_t cut = word.find_last_of("\\/:");
    const std::string last = cut == std::string::npos ? word : word.substr(cut + 1);
    const size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(last.substr(dot + 1));
}

bool IsDosPathWord(const std::string& word) {
    return word.find_first_of("\\/:") != std::string::npos;
}

bool HasDrive(const std::string& word) {
    return word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]));
}

bool IsRegularFile(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// PATH as given, then in lower case (DOS command lines are often lower-cased
// or upper-cased by the time they get here).
std::string SearchPathAnyCase(const std::string& name, bool& refused) {
    std::string found = SearchPath(name, refused);
    if (found.empty() && Lower(name) != name) found = SearchPath(Lower(name), refused);
    return found;
}

// Editors and word processors that stand in for notepad.exe and write.exe,
// most common desktop first.
const char* const kTextEditors[] = {
    "gedit", "gnome-text-editor", "kate",    "kwrite", "mousepad", "pluma",
    "xed",   "featherpad",        "leafpad", "geany",  "xedit"};
const char* const kWordProcessors[] = {"lowriter", "abiword", "calligrawords"};

int CodeForErrno(int e) {
    switch (e) {
        case ENOENT:
            return ExecFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ExecPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EROFS:
            return ExecAccessDenied;
        case ENOMEM:
        case EAGAIN:
        case E2BIG:
        case EMFILE:
        case ENFILE:
            return ExecOutOfMemory;
        case ENOEXEC:
        case ELIBBAD:
        case EINVAL:
            return ExecBadFormat;
        default:
            return ExecSystemError;
    }
}

int CodeForDosError(int rc) {
    switch (rc) {
        case dos::ErrFileNotFound:
            return ExecFileNotFound;
        case dos::ErrPathNotFound:
            return ExecPathNotFound;
        case dos::ErrAccess:
        case dos::ErrBusy:
        case dos::ErrLock:
            return ExecAccessDenied;
        case dos::ErrTooManyFiles:
            return ExecOutOfMemory;
        default:
            return ExecFileNotFound;
    }
}

// A bare .pif or .bat among this program's own files (beside it, or where
// they were installed), so that the support files the program names cannot
// be shadowed by a file of the same name anywhere else.
bool FindSupportFile(const std::string& word, ProgramFile& out) {
    for (const std::string& dir : DataDirectories()) {
        for (const std::string& name : {word, Lower(word)}) {
            if (IsRegularFile(dir + "/" + name)) {
                out.host = dir + "/" + name;
                dos::ToDos(out.host, out.dosPath);
                return true;
            }
        }
    }
    return false;
}

// Qt's offscreen and minimal platforms count as no display, as they do for
// the program's own windows.
bool HaveDisplay() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && (std::string(qpa) == "offscreen" || std::string(qpa) == "minimal")) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The terminal for the DOS window: $TERMINAL, x-terminal-emulator, xterm.
bool FindTerminal(std::vector<std::string>& words, std::string& host) {
    bool refused = false;
    const char* env = std::getenv("TERMINAL");
    if (env && *env) {
        words = SplitCommandLine(env);
        if (!words.empty()) {
            host =
                words[0].find('/') != std::string::npos ? words[0] : SearchPath(words[0], refused);
            if (!host.empty() && access(host.c_str(), X_OK) == 0) return true;
        }
    }
    for (const char* name : {"x-terminal-emulator", "xterm"}) {
        host = SearchPath(name, refused);
        if (!host.empty()) {
            words = {name};
            return true;
        }
    }
    return false;
}

// Only the xterm family has a portable option to start iconified.
bool IsXterm(const std::string& host) {
    char real[PATH_MAX];
    std::string name = realpath(host.c_str(), real) ? real : host;
    name = name.substr(name.rfind('/') + 1);
    return name == "xterm" || name == "uxterm" || name == "lxterm";
}

// The command that runs `command` in the DOS window's terminal: none for
// show code 0, without a display or without a terminal.
bool InTerminal(int showCode, const std::vector<std::string>& command, std::string& term,
                std::vector<std::string>& argv) {
    std::vector<std::string> termWords;
    if (showCode == 0 || !HaveDisplay() || !FindTerminal(termWords, term)) return false;
    argv = termWords;
    if (ShowMinimised(showCode) && IsXterm(term)) argv.push_back("-iconic");
    argv.push_back("-e");
    argv.insert(argv.end(), command.begin(), command.end());
    return true;
}

// The built-in defaults of notepad.exe and write.exe. notepad.exe: the
// desktop's default application for plain text, then $VISUAL in the DOS
// window's terminal, then the first text editor found on PATH; write.exe:
// the first word processor, then the first text editor.
bool DefaultProgram(const std::string& name, ProgramFile& out) {
    bool refused = false;
    const std::string n = Lower(name);
    const bool notepad = n == "notepad.exe" || n == "notepad";
    const bool write = n == "write.exe" || n == "write";
    if (!notepad && !write) return false;
    if (notepad) {
        const std::string entry = FindDesktopEntry(DefaultApplication("text/plain"));
        std::vector<std::string> argv;
        if (!entry.empty() && DesktopCommand(entry, {}, argv)) {
            out.host = entry;
            out.kind = ProgramFile::Desktop;
            out.terminal = DesktopEntryInTerminal(entry);
            return true;
        }
        const char* visual = std::getenv("VISUAL");
        const std::vector<std::string> words = SplitCommandLine(visual ? visual : "");
        std::vector<std::string> termWords;
        std::string term;
        if (!words.empty() && HaveDisplay() && FindTerminal(termWords, term)) {
            const std::string host =
                words[0].find('/') != std::string::npos ? words[0] : SearchPath(words[0], refused);
            if (!host.empty() && IsRegularFile(host) && access(host.c_str(), X_OK) == 0) {
                out.host = host;
                out.leadArgs.assign(words.begin() + 1, words.end());
                out.terminal = true;
                return true;
            }
        }
    }
    if (write) {
        for (const char* p : kWordProcessors) {
            out.host = SearchPath(p, refused);
            if (!out.host.empty()) return true;
        }
    }
    for (const char* p : kTextEditors) {
        out.host = SearchPath(p, refused);
        if (!out.host.empty()) return true;
    }
    return false;
}

// The settings of one of our program information files: which DOS box to run
// and whether its window closes when the command ends. Text lines
// "Key=Value"; anything else (a binary PIF of another system) is ignored, so
// such a file runs our DOS box with a closing window.
struct PifSettings {
    std::string program = "quarndos";
    bool closeOnExit = true;
};

PifSettings ReadPif(const ProgramFile& pif) {
    std::string text;
    if (!pif.dosPath.empty()) {
        dos::File f;
        if (f.Open(pif.dosPath, dos::File::ForRead) == 0) {
            char buffer[4096];
            size_t got = 0;
            while (text.size() < 65536 && f.Read(buffer, sizeof buffer, got) == 0 && got > 0)
                text.append(buffer, got);
        }
    } else {
        // Installed beside the program on no mapped drive: an installation
        // file, read where it lies.
        std::ifstream in(pif.host, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str().substr(0, 65536);
    }
    PifSettings s;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Lower(TrimSpace(line.substr(0, eq)));
        const std::string value = TrimSpace(line.substr(eq + 1));
        if (key == "program" && !value.empty()) s.program = value;
        if (key == "closeonexit") s.closeOnExit = Lower(value) != "no" && value != "0";
    }
    return s;
}

// The DOS box executable named by a PIF: beside the PIF, among this
// program's helper programs, PATH.
std::string FindDosBox(const std::string& name, const std::string& pifHost) {
    if (name.find('/') != std::string::npos) return IsRegularFile(name) ? name : std::string();
    std::vector<std::string> dirs;
    if (!pifHost.empty()) dirs.push_back(pifHost.substr(0, pifHost.rfind('/')));
    for (const std::string& dir : PrivateDirectories()) dirs.push_back(dir);
    for (const std::string& dir : dirs) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && IsRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    bool refused = false;
    return SearchPath(name, refused);
}

// A shared lock on the batch file that a box command begins with, when it
// is this process's own action batch file: the box may remove only that
// one, known by its device and inode, never a batch file of the user's.
struct BatchLock {
    int fd = -1;
    struct stat st {};
    explicit BatchLock(const std::string& boxCommand) {
        const std::vector<std::string> words = SplitCommandLine(boxCommand);
        if (words.empty() || Lower(words[0]).size() < 4 ||
            !Lower(words[0]).ends_with(".bat"))
            return;
        const std::string host = HostArgument(words[0]);
        fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                        !dos::IsOwnTemporaryFile(fd) || flock(fd, LOCK_SH | LOCK_NB) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    // What the box is told: the descriptor and the file's identity.
    std::string Variable() const {
        return std::string(kBatchLockVariable) + "=" + std::to_string(fd) + ":" +
               std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
               std::to_string(static_cast<unsigned long long>(st.st_ino));
    }
    ~BatchLock() {
        if (fd >= 0) close(fd);
    }
    BatchLock(const BatchLock&) = delete;
    BatchLock& operator=(const BatchLock&) = delete;
};

int StartDosBox(const ProgramFile& program, const std::string& commandLine, int showCode) {
    PifSettings settings;
    std::string boxCommand = commandLine;
    std::string pifHost;
    if (program.kind == ProgramFile::Pif) {
        settings = ReadPif(program);
        pifHost = program.host;
        boxCommand = CommandTail(commandLine);
    }
    const std::string box = FindDosBox(settings.program, pifHost);
    if (box.empty()) return ExecFileNotFound;

    std::vector<std::string> boxArgs = {box, settings.closeOnExit ? "/c" : "/k"};
    if (!boxCommand.empty()) boxArgs.push_back(boxCommand);
    SpawnOptions options;
    options.cwd = CurrentHostDirectory();
    // Taken before the box starts, so that its maker never sees the batch
    // file unused while the box is yet to read it.
    const BatchLock lock(boxCommand);
    if (lock.fd >= 0) {
        options.keep = lock.fd;
        options.env.push_back(lock.Variable());
    }

    std::string term;
    std::vector<std::string> inTerminal;
    if (InTerminal(showCode, boxArgs, term, inTerminal)) return Spawn(term, inTerminal, options);
    // No window: nobody can answer a pause, so the box reads no keyboard.
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    options.in = devNull;
    const int rc = Spawn(box, boxArgs, options);
    if (devNull >= 0) close(devNull);
    return rc;
}

bool outputToErrors = false;


void DupTo(int from, int to) {
    if (from < 0) return;
    if (from == to) {
        // Keep it across exec: the descriptor may carry close-on-exec.
        const int flags = fcntl(from, F_GETFD);
        if (flags >= 0) fcntl(from, F_SETFD, flags & ~FD_CLOEXEC);
    } else {
        dup2(from, to);
    }
}

}  // namespace

// The host program for a bare name on PATH. `refused` is set when a file of
// that name exists but may not be executed.
std::string SearchPath(const std::string& name, bool& refused) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        // Only absolute entries: "." or an empty entry would be the current
        // directory, where anyone who can write there plants a program.
        if (end > start && path[start] == '/') {
            const std::string candidate = path.substr(start, end - start) + "/" + name;
            if (IsRegularFile(candidate)) {
                if (access(candidate.c_str(), X_OK) == 0) return candidate;
                refused = true;
            }
        }
        start = end + 1;
    }
    return {};
}

bool ShowMinimised(int showCode) {
    return showCode == 2 || showCode == 6 || showCode == 7;
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

std::string CommandTail(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

std::string HostArgument(const std::string& word) {
    if (!HasDrive(word) || !dos::DriveExists(word[0])) return word;
    std::string full, host;
    if (dos::FullPath(word, full) != 0) return word;
    // Directories that do not exist yet are named as they would be created:
    // in lower case, below the deepest one that exists. Handing the DOS text
    // over instead would make a file of that odd name in the working directory.
    std::string missing;
    for (;;) {
        const int rc = dos::ToHost(full, host);
        if (rc == 0 || rc == dos::ErrFileNotFound) return host + missing;
        const size_t cut = full.find_last_of('\\');
        if (rc != dos::ErrPathNotFound || cut == std::string::npos || cut <= 2) return word;
        missing = "/" + Lower(full.substr(cut + 1)) + missing;
        full.erase(cut);
    }
}

int TakeBatchLock(const char* variable) {
    if (!variable) return -1;
    unsigned long long dev = 0, ino = 0;
    int fd = -1;
    if (std::sscanf(variable, "%d:%llu:%llu", &fd, &dev, &ino) != 3 || fd < 3) return -1;
    struct stat st;
    // Only the very file the starter named: a descriptor of that number that
    // leads elsewhere is not ours to judge.
    if (fstat(fd, &st) != 0 || st.st_dev != static_cast<dev_t>(dev) ||
        st.st_ino != static_cast<ino_t>(ino) || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return -1;
    return fd;
}

void DoneWithBatchFile(int lockFd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", lockFd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    struct stat locked;
    const bool known = n > 0 && target[0] == '/' && fstat(lockFd, &locked) == 0;
    if (!known) {
        close(lockFd);
        return;
    }
    target[n] = '\0';
    const std::string path = target;
    const size_t slash = path.rfind('/');
    const std::string dirPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // Checked and removed through one opened directory, by the identity the
    // starter handed over.
    const int dir = open(dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    // Only the very file, still ours, and given up by its maker; the lock
    // asked for on the descriptor held since the start.
    if (dir >= 0 && fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == locked.st_dev && st.st_ino == locked.st_ino && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid() && st.st_nlink == 1 && (st.st_mode & 07777) == 0400 &&
        flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
        unlinkat(dir, name.c_str(), 0);
    }
    if (dir >= 0) close(dir);
    close(lockFd);
}

void StartedProgramsWriteToStandardError(bool on) {
    outputToErrors = on;
}

std::string CurrentHostDirectory() {
    std::string host;
    const char drive = dos::CurrentDrive();
    if (drive == 0 || dos::ToHost(dos::CurrentDirectory(drive), host) != 0) return {};
    return host;
}

int FindProgram(const std::string& word, ProgramFile& out) {
    out = ProgramFile{};
    if (word.empty()) return ExecFileNotFound;
    const std::string ext = Extension(word);
    const ProgramFile::Kind kind = ext == "pif"   ? ProgramFile::Pif
                                   : ext == "bat" ? ProgramFile::Batch
                                                  : ProgramFile::Native;
    if (IsDosPathWord(word)) {
        std::string full, host;
        if (const int rc = dos::FullPath(word, full); rc != 0) return CodeForDosError(rc);
        if (const int rc = dos::ToHost(full, host); rc != 0) return CodeForDosError(rc);
        if (dos::IsDirectory(full)) return ExecAccessDenied;
        out.host = host;
        out.dosPath = full;
        out.kind = kind;
        return 0;
    }
    // Never the current directory or a searched one: a bare name is only
    // what the program installed, [Programs] or PATH give.
    if (kind != ProgramFile::Native && FindSupportFile(word, out)) {
        out.kind = kind;
        return 0;
    }
    if (IsDesktopId(word)) {
        out.host = FindDesktopEntry(word);
        out.kind = ProgramFile::Desktop;
        if (out.host.empty()) return ExecFileNotFound;
        out.terminal = DesktopEntryInTerminal(out.host);
        return 0;
    }

    bool refused = false;
    std::string entry = TrimSpace(GetProfileString("Programs", word, "", 512));
    if (entry.empty() && ext.empty())
        entry = TrimSpace(GetProfileString("Programs", word + ".exe", "", 512));
    if (!entry.empty()) {
        std::vector<std::string> words = SplitCommandLine(entry);
        const std::string& name = words[0];
        out.host = name.find('/') != std::string::npos ? name : SearchPath(name, refused);
        if (out.host.empty() || !IsRegularFile(out.host))
            return refused ? ExecAccessDenied : ExecFileNotFound;
        out.leadArgs.assign(words.begin() + 1, words.end());
        return 0;
    }
    if (kind != ProgramFile::Native) {
        out.kind = kind;
        out.host = SearchPathAnyCase(word, refused);
        if (out.host.empty()) return refused ? ExecAccessDenied : ExecFileNotFound;
        dos::ToDos(out.host, out.dosPath);
        return 0;
    }
    out.host = SearchPathAnyCase(word, refused);
    if (out.host.empty() && (ext == "exe" || ext == "com"))
        out.host = SearchPathAnyCase(word.substr(0, word.size() - 4), refused);
    if (!out.host.empty() || DefaultProgram(word, out)) return 0;
    return refused ? ExecAccessDenied : ExecFileNotFound;
}

int DesktopProgram(const ProgramFile& entry, const std::vector<std::string>& files,
                   std::string& host, std::vector<std::string>& argv) {
    if (!DesktopCommand(entry.host, files, argv)) return ExecBadFormat;
    bool refused = false;
    host = argv[0].find('/') != std::string::npos ? argv[0] : SearchPath(argv[0], refused);
    if (host.empty()) return refused ? ExecAccessDenied : ExecFileNotFound;
    return 0;
}

int Spawn(const std::string& hostProgram, const std::vector<std::string>& argv,
          const SpawnOptions& options, int* exitStatus) {
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a child of a threaded process.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* path = hostProgram.c_str();
    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
    std::vector<char*> envp;
    if (!options.env.empty()) {
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        for (const std::string& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    char** const childEnv = envp.empty() ? environ : envp.data();

    // The exec's errno comes back through a pipe that closes on a good exec.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return CodeForErrno(errno);
    const pid_t pid = fork();
    if (pid < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return CodeForErrno(e);
    }
    if (pid == 0) {
        if (options.detach) {
            // A session of its own, and a grandchild that init reaps: the
            // caller never waits for the program.
            setsid();
            const pid_t grandchild = fork();
            if (grandchild < 0) {
                const int e = errno;
                (void)!write(report[1], &e, sizeof e);
                _exit(127);
            }
            if (grandchild > 0) _exit(0);
        }
        DupTo(options.in, STDIN_FILENO);
        DupTo(options.out >= 0 ? options.out : outputToErrors ? STDERR_FILENO : -1,
              STDOUT_FILENO);
        DupTo(options.err, STDERR_FILENO);
        DupTo(options.keep, options.keep);
        if (cwd) (void)!chdir(cwd);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        sigaction(SIGCHLD, &dfl, nullptr);
        if (options.defaultInterrupts) {
            sigaction(SIGINT, &dfl, nullptr);
            sigaction(SIGQUIT, &dfl, nullptr);
        }
        execve(path, args.data(), childEnv);
        const int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    int childErrno = 0;
    ssize_t n;
    while ((n = read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof childErrno)) return CodeForErrno(childErrno);
    if (exitStatus) {
        *exitStatus = WIFEXITED(status)     ? WEXITSTATUS(status)
                      : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                            : 0;
    }
    return ExecStarted;
}

int WinExec(const std::string& commandLine, int showCode) {
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) return ExecFileNotFound;
    ProgramFile program;
    if (const int rc = FindProgram(words[0], program); rc != 0) return rc;
    if (program.kind == ProgramFile::Pif || program.kind == ProgramFile::Batch)
        return StartDosBox(program, commandLine, showCode);

    std::vector<std::string> args;
    for (size_t i = 1; i < words.size(); ++i) args.push_back(HostArgument(words[i]));
    std::vector<std::string> argv = {program.host};
    argv.insert(argv.end(), program.leadArgs.begin(), program.leadArgs.end());
    argv.insert(argv.end(), args.begin(), args.end());
    if (program.kind == ProgramFile::Desktop) {
        if (const int rc = DesktopProgram(program, args, program.host, argv); rc != 0) return rc;
    }
    SpawnOptions options;
    options.cwd = CurrentHostDirectory();
    // A terminal program (Terminal=true, $VISUAL) gets the DOS window's
    // terminal; without one it starts as any other.
    if (program.terminal) {
        // The terminal gets the very program found, not its name to look up again.
        std::vector<std::string> command = argv, inTerminal;
        command[0] = program.host;
        std::string term;
        if (InTerminal(showCode, command, term, inTerminal)) return Spawn(term, inTerminal, options);
    }
    // A Windows program has no keyboard input stream; in its own session a
    // read of our terminal would only fail.
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    options.in = devNull;
    const int rc = Spawn(program.host, argv, options);
    if (devNull >= 0) close(devNull);
    return rc;
}

}  // namespace platform
