// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dosview.h"
#include "platform/inifile.h"
#include "platform/stamps.h"

namespace platform {

namespace ini {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The section name when the line is a section header.
std::optional<std::string> SectionName(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != '[') return std::nullopt;
    const size_t close = line.find(']', i + 1);
    return Trim(line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
}

// Key and value when the line is a key line (comments are not).
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] == ';' || line[i] == '[') return false;
    const size_t eq = line.find('=', i);
    if (eq == std::string::npos) return false;
    key = Trim(line.substr(i, eq - i));
    value = Trim(line.substr(eq + 1));
    // A value is a C string to the callers of the profile functions.
    const size_t nul = value.find('\0');
    if (nul != std::string::npos) value = Trim(value.substr(0, nul));
    return !key.empty();
}

// The line range [begin, end) of the first section with this name, the
// header excluded; nullopt when there is none.
std::optional<std::pair<size_t, size_t>> FindSection(const Lines& file, const std::string& section,
                                                     size_t from = 0) {
    const auto& lines = file.lines;
    for (size_t i = from; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !SameText(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

// A file read whole, with the reading of its status.
struct Kept {
    platform::Reading reading;
    std::shared_ptr<const Lines> lines;
};

// Start-up reads the same few profiles many times over: their parsed
// contents are kept, and trusted again only while the status is unchanged.
std::mutex& KeptLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, Kept>& KeptFiles() {
    static std::map<std::string, Kept> kept;
    return kept;
}

// Reads the file from disk; `st` gets its status and `reading` what may be
// kept of it.
Lines ReadFromDisk(const std::string& hostPath, struct stat& st, platform::Reading& reading) {
    Lines out;
    // Non-blocking: a FIFO in the file's place is no profile, and must not hang.
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        out.readable = errno == ENOENT || errno == ENOTDIR;
        return out;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        out.readable = false;
        return out;
    }
    const platform::Reading begun = platform::Reading::Begin(st, fd, nullptr);
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) out.readable = false;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (!out.readable) return out;
    reading = begun;
    // Editors may put a byte order mark before the first section.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out.bom = true;
        data.erase(0, 3);
    }
    const size_t firstEnd = data.find('\n');
    out.crlf = firstEnd == std::string::npos || (firstEnd > 0 && data[firstEnd - 1] == '\r');
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos) end = data.size();
        size_t len = end - pos;
        if (len > 0 && data[pos + len - 1] == '\r') --len;
        out.lines.emplace_back(data, pos, len);
        pos = end + 1;
    }
    return out;
}

// The file's lines, from memory while its status is the one they were read with.
std::shared_ptr<const Lines> ReadKept(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) {
        // As open would find: a missing file is an empty profile.
        if (errno == ENOENT || errno == ENOTDIR) {
            const std::lock_guard<std::mutex> hold(KeptLock());
            KeptFiles().erase(hostPath);
            return std::make_shared<const Lines>();
        }
    } else if (S_ISREG(st.st_mode)) {
        const std::lock_guard<std::mutex> hold(KeptLock());
        const auto it = KeptFiles().find(hostPath);
        if (it != KeptFiles().end()) {
            if (it->second.reading.Trusted(st)) return it->second.lines;
            KeptFiles().erase(it);
        }
    }
    platform::Reading reading;
    auto lines = std::make_shared<const Lines>(ReadFromDisk(hostPath, st, reading));
    if (reading.Trusted(st)) {
        const std::lock_guard<std::mutex> hold(KeptLock());
        auto& kept = KeptFiles();
        // Only a handful of profiles are ever read; a caller reading many gets no pile-up.
        if (kept.size() >= 16) kept.clear();
        kept[hostPath] = Kept{reading, lines};
    }
    return lines;
}

void Forget(const std::string& hostPath) {
    const std::lock_guard<std::mutex> hold(KeptLock());
    KeptFiles().erase(hostPath);
}

}  // namespace

Lines Read(const std::string& hostPath) {
    return *ReadKept(hostPath);
}

std::optional<std::string> Lookup(const Lines& file, const std::string& section,
                                  const std::string& key) {
    const auto range = FindSection(file, section);
    if (!range) return std::nullopt;
    std::string k, v;
    for (size_t i = range->first; i < range->second; ++i) {
        if (KeyLine(file.lines[i], k, v) && SameText(k, key)) return v;
    }
    return std::nullopt;
}

std::optional<std::vector<std::pair<std::string, std::string>>> Section(
    const Lines& file, const std::string& section) {
    const auto range = FindSection(file, section);
    if (!range) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    std::string k, v;
    for (size_t i = range->first; i < range->second; ++i) {
        if (KeyLine(file.lines[i], k, v)) out.emplace_back(k, v);
    }
    return out;
}

void Apply(Lines& file, const std::string& section, const std::optional<std::string>& key,
           const std::optional<std::string>& value) {
    auto& lines = file.lines;
    if (!key) {
        // Every section of this name goes, with all its lines.
        for (auto range = FindSection(file, section); range; range = FindSection(file, section)) {
            lines.erase(lines.begin() + static_cast<long>(range->first - 1),
                        lines.begin() + static_cast<long>(range->second));
        }
        return;
    }
    auto range = FindSection(file, section);
    std::string k, v;
    if (!value) {
        if (!range) return;
        for (size_t i = range->second; i-- > range->first;) {
            if (KeyLine(lines[i], k, v) && SameText(k, *key)) {
                lines.erase(lines.begin() + static_cast<long>(i));
            }
        }
        return;
    }
    if (!range) {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(*key + "=" + *value);
        return;
    }
    for (size_t i = range->first; i < range->second; ++i) {
        if (KeyLine(lines[i], k, v) && SameText(k, *key)) {
            // The key keeps the spelling it had in the file.
            lines[i] = k + "=" + *value;
            return;
        }
    }
    // A new key goes after the section's last non-blank line, before the
    // blank lines that separate it from the next section.
    size_t at = range->second;
    while (at > range->first && Trim(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<long>(at), *key + "=" + *value);
}

namespace {

// A stand-in name for a new profile beside the old one: name.XXXXXX.
bool IsStandInName(const std::string& name, const std::string& base) {
    if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < name.size(); ++i)
        if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::string StandInName(const std::string& base) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t x = static_cast<uint64_t>(Nanoseconds(ReadingStarts())) ^
                        (static_cast<uint64_t>(getpid()) << 20);
    std::string name = base + ".";
    for (int i = 0; i < 6; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        name += digits[(x >> 33) % 62];
    }
    return name;
}

// Stand-ins that interrupted saves of this user left beside the profile (no
// live save holds their lock, and none was made a moment ago) go, once a
// process for each profile.
void RemoveStaleStandIns(int dirFd, const std::string& dir, const std::string& base) {
    static std::mutex lock;
    static std::vector<std::string> done;
    const std::string key = dir + "/" + base;
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const std::string& d : done)
            if (d == key) return;
        done.push_back(key);
    }
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) close(listFd);
        return;
    }
    const timespec now = ReadingStarts();
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (!IsStandInName(name, base)) continue;
        const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, there;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_nlink == 1 && Nanoseconds(now) - Nanoseconds(st.st_ctim) >= 2'000'000'000LL &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_dev == st.st_dev && there.st_ino == st.st_ino)
            unlinkat(dirFd, name.c_str(), 0);
        close(fd);
    }
    closedir(d);
}

}  // namespace

bool Replace(const std::string& hostPath, const Lines& file) {
    // Write through a link to the file it names, so the link stays.
    std::string target = hostPath;
    if (char* real = realpath(hostPath.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    std::string data = file.bom ? "\xEF\xBB\xBF" : "";
    const char* eol = file.crlf ? "\r\n" : "\n";
    for (const auto& line : file.lines) {
        data += line;
        data += eol;
    }
    const size_t slash = target.rfind('/');
    const std::string dir = slash == 0                   ? "/"
                            : slash == std::string::npos ? "."
                                                         : target.substr(0, slash);
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    const int dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    RemoveStaleStandIns(dirFd, dir, base);
    // The new file is filled without a name where the file system can make
    // one, else under a stand-in name held under a lock; either way it is
    // whole before any name leads to it, and an interrupted save leaves
    // nothing that the next one would not take away.
    std::string temp;
    int fd = openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        for (int tries = 0; tries < 100 && fd < 0; ++tries) {
            temp = StandInName(base);
            fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            close(dirFd);
            return false;
        }
    }
    (void)flock(fd, LOCK_EX | LOCK_NB);
    struct stat st;
    mode_t mode;
    if (fstatat(dirFd, base.c_str(), &st, 0) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (ok && temp.empty()) {
        // A name cannot be linked over another: the whole file gets a
        // stand-in name a moment before it takes the profile's.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = false;
        for (int tries = 0; tries < 100; ++tries) {
            temp = StandInName(base);
            if (linkat(AT_FDCWD, self.c_str(), dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                ok = true;
                break;
            }
            if (errno != EEXIST) break;
        }
        if (!ok) temp.clear();
    }
    if (ok && renameat(dirFd, temp.c_str(), dirFd, base.c_str()) != 0) ok = false;
    if (!ok && !temp.empty()) unlinkat(dirFd, temp.c_str(), 0);
    if (close(fd) != 0) ok = false;
    close(dirFd);
    return ok;
}

}  // namespace ini

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string StripSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Directories made for the settings are the user's own (0700), as desktops
// expect of the directories they name.
void MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
        }
    }
}

// An XDG variable counts only as an absolute path; a relative one is ignored.
std::string XdgDir(const char* name, const std::string& fallback) {
    const char* v = getenv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

// The Windows directory with its status (st_ino 0 when it could not be had).
std::string WindowsDirectory(struct stat& st) {
    std::string dir;
    if (const char* w = getenv("QUARNEX_WINDIR"); w && *w) {
        dir = w;
    } else {
        dir = XdgDir("XDG_CONFIG_HOME", StripSlashes(platform::HomeDirectory()) + "/.config") +
              "/quarnex";
    }
    dir = StripSlashes(dir);
    if (stat(dir.c_str(), &st) != 0) {
        MakeDirs(dir);
        st = {};
    }
    return dir;
}

// The Windows directory's names in directory order, listed again only when
// its status differs from the one the kept list was read with.
std::shared_ptr<const std::vector<std::string>> WindowsDirectoryNames(const std::string& dir,
                                                                      const struct stat& st) {
    struct KeptNames {
        std::string dir;
        platform::Reading reading;
        std::shared_ptr<const std::vector<std::string>> names;
    };
    static KeptNames kept;
    const bool known = st.st_ino != 0 && S_ISDIR(st.st_mode);
    {
        const std::lock_guard<std::mutex> hold(ini::KeptLock());
        if (known && kept.names && kept.dir == dir && kept.reading.Trusted(st)) return kept.names;
    }
    auto names = std::make_shared<std::vector<std::string>>();
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    const platform::Reading reading = platform::Reading::Begin(st, dirfd(d), nullptr);
    errno = 0;
    while (const dirent* e = readdir(d)) names->emplace_back(e->d_name);
    const bool complete = errno == 0;
    closedir(d);
    const std::lock_guard<std::mutex> hold(ini::KeptLock());
    if (known && complete && reading.Trusted(st)) {
        kept = {dir, reading, names};
    } else {
        kept.names.reset();
    }
    return names;
}

// The host file behind a profile file name: a bare name is found in the
// Windows directory without regard to case; anything else is a DOS path.
std::optional<std::string> ProfileHostPath(const std::string& file) {
    if (file.empty()) return std::nullopt;
    if (file.find_first_of("\\:/") != std::string::npos) {
        std::string host;
        const int rc = dos::ToHost(file, host);
        if (rc != 0 && rc != dos::ErrFileNotFound) return std::nullopt;
        return host;
    }
    struct stat st;
    const std::string dir = WindowsDirectory(st);
    const auto names = WindowsDirectoryNames(dir, st);
    for (const auto& name : *names) {
        if (strcasecmp(name.c_str(), file.c_str()) == 0) return dir + "/" + name;
    }
    std::string lower = file;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return dir + "/" + lower;
}

std::string BaseOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Cut(std::string value, int bufferSize) {
    if (bufferSize <= 0) return {};
    if (value.size() > static_cast<size_t>(bufferSize - 1)) value.resize(bufferSize - 1);
    return value;
}

}  // namespace

std::string WindowsDirectoryHost() {
    struct stat st;
    return WindowsDirectory(st);
}

std::string GetWindowsDirectory() {
    std::string dosPath;
    return dos::ToDos(WindowsDirectoryHost(), dosPath) ? dosPath : std::string();
}

std::string HomeDirectory() {
    // A service started without HOME (or with an empty one) still has a home.
    if (const char* h = getenv("HOME"); h && *h == '/') return h;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/')
        return found->pw_dir;
    return "/";
}

std::string TempDirectoryHost() {
    return StripSlashes(EnvOr("TEMP", EnvOr("TMPDIR", "/tmp")));
}

std::string GetTempDirectory() {
    std::string dosPath;
    return dos::ToDos(TempDirectoryHost(), dosPath) ? dosPath : std::string();
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, int bufferSize,
                                    const std::string& file) {
    const auto host = ProfileHostPath(file);
    if (!host) return Cut(def, bufferSize);
    auto value = ini::Lookup(*ini::ReadKept(*host), section, key);
    if (!value && strcasecmp(section.c_str(), "intl") == 0 &&
        strcasecmp(key.c_str(), "sShortDate") == 0 &&
        *host == WindowsDirectoryHost() + "/" + BaseOfPath(*host) &&
        strcasecmp(BaseOfPath(*host).c_str(), "win.ini") == 0) {
        // Every date this program reads or writes is MM-DD-YYYY whatever the
        // host's locale: only a setting made here on purpose says otherwise.
        value = "M/d/yyyy";
    }
    return Cut(value ? *value : def, bufferSize);
}

bool WritePrivateProfileString(const std::string& section, const std::optional<std::string>& key,
                               const std::optional<std::string>& value, const std::string& file) {
    const auto host = ProfileHostPath(file);
    if (!host || section.empty() || (key && key->empty())) return false;
    struct stat st;
    const bool exists = stat(host->c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return false;
    // A read-only file stays as it is, for root too; one that we may not
    // write is not replaced by renaming over it.
    if (exists &&
        (!(st.st_mode & S_IWUSR) || faccessat(AT_FDCWD, host->c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    ini::Lines lines = ini::Read(*host);
    // What could not be read is never written back without it.
    if (!lines.readable) return false;
    const ini::Lines before = lines;
    ini::Apply(lines, section, key, value);
    // A deletion that finds nothing to delete leaves the file untouched.
    if (lines.lines == before.lines && (exists || !value)) return true;
    const bool written = ini::Replace(*host, lines);
    ini::Forget(*host);
    return written;
}

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& def, int bufferSize) {
    return GetPrivateProfileString(section, key, def, bufferSize, "win.ini");
}

bool WriteProfileString(const std::string& section, const std::optional<std::string>& key,
                        const std::optional<std::string>& value) {
    return WritePrivateProfileString(section, key, value, "win.ini");
}

}  // namespace platform
