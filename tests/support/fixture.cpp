// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/dosview.h"

namespace testing_support {

namespace {

// Reads errno for its message, so it has to come straight after the system call it judges.
void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture: " + what + ": " + strerror(errno));
}

void MakeParents(const std::string& path) {
    // Starts at 1 to skip the leading slash and makes only what stands before a slash: for
    // /t/c/a/b.txt that is /t, /t/c and /t/c/a, never b.txt itself.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0) Check(errno == EEXIST, "mkdir " + part);
    }
}

void WriteAll(int fd, const char* data, size_t n, const std::string& what) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t w = write(fd, data, n);
        Check(w > 0, what);
        data += w;
        n -= static_cast<size_t>(w);
    }
}

int Unwritable(const char* path, const struct stat* st, int type, struct FTW*) {
    // Directories made read-only or unreadable by a test must still be emptied.
    if (type == FTW_D || type == FTW_DNR) chmod(path, (st->st_mode & 07777) | S_IRWXU);
    // Any other value would end the nftw walk early.
    return 0;
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
    // FTW_DP is a directory whose contents have been visited already. Results are ignored, so an
    // entry that can't be removed doesn't stop the rest.
    if (type == FTW_DP) {
        rmdir(path);
    } else {
        unlink(path);
    }
    return 0;
}

void RemoveTree(const std::string& dir) {
    // Two walks: the first opens up the directories' modes, the second deletes from the bottom up.
    // FTW_PHYS keeps both from following symlinks, so what a link points to outside the tree is
    // left alone.
    nftw(dir.c_str(), Unwritable, 32, FTW_PHYS);
    nftw(dir.c_str(), RemoveOne, 32, FTW_PHYS | FTW_DEPTH);
}

std::optional<std::string> Env(const char* name) {
    const char* v = getenv(name);
    // Keeps an unset variable apart from an empty one, so that Restore can bring back either.
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

Fixture::Fixture(const std::string& tz) {
    oldWinDir_ = Env("QUARNEX_WINDIR");
    oldTz_ = Env("TZ");
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarnex-test-XXXXXX";
    // mkdtemp writes the final name over the X's in place, hence the mutable data().
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    // Resolves symlinks in the temporary path, so that paths built on it match the working
    // directory a program reports.
    char* real = realpath(templ.c_str(), nullptr);
    base_ = real ? real : templ;
    free(real);
    root_ = base_ + "/c";
    winDir_ = base_ + "/windows";
    Check(mkdir(root_.c_str(), 0755) == 0, "mkdir root");
    Check(mkdir(winDir_.c_str(), 0755) == 0, "mkdir windows");
    setenv("TZ", tz.c_str(), 1);
    setenv("QUARNEX_WINDIR", winDir_.c_str(), 1);
    drives_.push_back({'C', root_});
    // Comes last: it needs the windows folder, the C entry and TZ, which WriteWinIni applies with
    // tzset.
    WriteDrives();
}

Fixture::~Fixture() {
    RemoveTree(base_);
    Restore("QUARNEX_WINDIR", oldWinDir_);
    Restore("TZ", oldTz_);
    // Reloads only once the environment is restored, so the drives no longer come from the deleted
    // folder's settings.
    dos::ReloadDrives();
}

std::string Fixture::Host(const std::string& rel) const {
    // An absolute path passes through unchanged, so a result of Outside() can be given to File,
    // Dir and the others.
    if (!rel.empty() && rel[0] == '/') return rel;
    return rel.empty() ? root_ : root_ + "/" + rel;
}

std::string Fixture::File(const std::string& rel, const FileSpec& shape) {
    const std::string path = Host(rel);
    MakeParents(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "create " + path);
    // Content wins over size when both are given.
    if (shape.content) {
        WriteAll(fd, shape.content->data(), shape.content->size(), "write " + path);
    } else if (shape.size > 0) {
        // Big files are sparse: a real head, a hole, and the last byte.
        const uint64_t head = shape.size > (1 << 16) ? (1 << 16) : shape.size;
        std::string data(head, '\0');
        for (size_t i = 0; i < head; ++i) data[i] = static_cast<char>('a' + i % 26);
        WriteAll(fd, data.data(), data.size(), "write " + path);
        if (shape.size > head) {
            // For a size of 100000 the head is 65536 bytes, the file is stretched to 99999, and
            // the "z" at the end makes it 100000.
            Check(ftruncate(fd, static_cast<off_t>(shape.size - 1)) == 0, "truncate " + path);
            Check(lseek(fd, 0, SEEK_END) >= 0, "seek " + path);
            WriteAll(fd, "z", 1, "write " + path);
        }
    }
    Check(close(fd) == 0, "close " + path);
    // The time is set after the last write, which would move it; the chmod that follows leaves it
    // as it is.
    if (shape.mtime) SetTime(rel, *shape.mtime, shape.mtimeNsec);
    if (shape.mode) SetMode(rel, *shape.mode);
    return path;
}

std::string Fixture::File(const std::string& rel, const std::string& content) {
    FileSpec shape;
    shape.content = content;
    return File(rel, shape);
}

std::string Fixture::Dir(const std::string& rel, std::optional<mode_t> mode) {
    const std::string path = Host(rel);
    // The added slash makes MakeParents create the last part too; a directory already there is
    // accepted.
    MakeParents(path + "/");
    if (mode) SetMode(rel, *mode);
    return path;
}

std::string Fixture::Fifo(const std::string& rel) {
    const std::string path = Host(rel);
    MakeParents(path);
    Check(mkfifo(path.c_str(), 0644) == 0, "mkfifo " + path);
    return path;
}

std::string Fixture::Symlink(const std::string& rel, const std::string& target) {
    const std::string path = Host(rel);
    MakeParents(path);
    // The target is stored as given and need not exist; a relative one is resolved from the link's
    // own folder.
    Check(symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
    return path;
}

void Fixture::SetTime(const std::string& rel, time_t mtime, long nsec) {
    // Sets access and modification time alike, and on a symlink stamps the link, not its target.
    const timespec times[2] = {{mtime, nsec}, {mtime, nsec}};
    Check(utimensat(AT_FDCWD, Host(rel).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0,
          "utimensat " + rel);
}

void Fixture::SetMode(const std::string& rel, mode_t mode) {
    Check(chmod(Host(rel).c_str(), mode) == 0, "chmod " + rel);
}

time_t Fixture::Time(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out daylight saving for the date, in the zone the constructor set.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

char Fixture::AddDrive(char letter, const std::string& hostRoot) {
    std::string root = hostRoot;
    if (root.empty()) {
        root = base_ + "/drive-" + std::string(1, static_cast<char>(tolower(letter)));
        // A folder made here lies under the base and goes with it; a root passed in by the caller
        // is neither made nor removed.
        Check(mkdir(root.c_str(), 0755) == 0 || errno == EEXIST, "mkdir " + root);
    }
    drives_.push_back({static_cast<char>(toupper(letter)), root});
    WriteDrives();
    return static_cast<char>(toupper(letter));
}

std::string Fixture::DriveRoot(char letter) const {
    // The first match wins if a letter was added twice; an unknown letter gives an empty string.
    for (const auto& [l, root] : drives_) {
        if (l == toupper(letter)) return root;
    }
    return {};
}

std::string Fixture::Outside(const std::string& rel) const {
    // Beside the root of C, so not on that drive, yet still removed with the fixture. Nothing is
    // created here.
    return rel.empty() ? base_ + "/outside" : base_ + "/outside/" + rel;
}

void Fixture::SetWinIniExtra(const std::string& text) {
    // Replaces the earlier extra text. It lands right after the drive lines, so it needs a section
    // header of its own.
    extra_ = text;
    WriteDrives();
}

void Fixture::WriteDrives() {
    std::string text = "[Drives]\r\n";
    for (const auto& [letter, root] : drives_) text += std::string(1, letter) + "=" + root + "\r\n";
    if (!extra_.empty()) text += extra_;
    // Rewrites the whole file, so text a test gave to WriteWinIni directly is lost at the next
    // AddDrive or SetWinIniExtra.
    WriteWinIni(text);
}

void Fixture::WriteWinIni(const std::string& text) {
    const std::string path = winDir_ + "/win.ini";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "create win.ini");
    WriteAll(fd, text.data(), text.size(), "write win.ini");
    Check(close(fd) == 0, "close win.ini");
    tzset();
    // Only after the close, when the new file is complete.
    dos::ReloadDrives();
}

}  // namespace testing_support
