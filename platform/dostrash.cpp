// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dostrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/dosdirfd.h"
#include "platform/dosinternal.h"
#include "platform/dosview.h"

namespace dos {

namespace {

using internal::BaseOf;
using internal::FromErrno;
using internal::Join;
using internal::ParentOf;

// A directory of our own: made 0700 when missing, never through a link.
bool OwnDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Makes every missing directory down to `path` (0700).
bool MakePath(const std::string& path) {
    if (path.empty() || path == "/") return true;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return MakePath(ParentOf(path)) && (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

std::string HomeTrash() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return Join(data, "Trash");
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? Join(Join(Join(home, ".local"), "share"), "Trash")
                                  : std::string();
}

// The device of a path, or of its nearest existing parent.
bool DeviceOf(std::string path, dev_t& dev) {
    struct stat st;
    while (!path.empty()) {
        if (stat(path.c_str(), &st) == 0) {
            dev = st.st_dev;
            return true;
        }
        if (path == "/") break;
        path = ParentOf(path);
    }
    return false;
}

// The top directory of the mount that holds `dir`: the last parent on its device.
std::string TopOf(std::string dir, dev_t dev) {
    struct stat st;
    while (dir != "/") {
        const std::string up = ParentOf(dir);
        if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        dir = up;
    }
    return dir;
}

// Path= of a .trashinfo: percent-encoded bytes, "/" kept.
std::string Encoded(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string TrashDirectoryFor(const std::string& hostPath) {
    struct stat file;
    if (lstat(hostPath.c_str(), &file) != 0) return {};
    const std::string home = HomeTrash();
    dev_t homeDev = 0;
    if (!home.empty() && DeviceOf(home, homeDev) && homeDev == file.st_dev)
        return MakePath(home) ? home : std::string();
    // On another device: the trash at the top of its mount, never the home
    // trash (a move there would be a copy).
    const std::string top = TopOf(ParentOf(hostPath), file.st_dev);
    const std::string uid = std::to_string(geteuid());
    const std::string shared = Join(top, ".Trash");
    struct stat st;
    // The administrator's shared trash counts only as a sticky directory, not a link.
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = Join(shared, uid);
        if (OwnDirectory(mine)) return mine;
    }
    const std::string own = Join(top, ".Trash-" + uid);
    return OwnDirectory(own) ? own : std::string();
}

int TrashFile(const std::string& dosPath) {
    // Checked and moved out through one opened directory, as a deletion is:
    // a directory on the way swapped for a link gives 75.
    internal::HostEntry e;
    if (const int rc = internal::OpenEntry(dosPath, e); rc != 0 || e.found != 0)
        return rc ? rc : e.found;
    if (!e.Lands(e.name)) return ErrAccess;
    const std::string& host = e.host;
    struct stat st;
    if (fstatat(e.dir.Get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FromErrno(errno);
    uint8_t attrib = 0;
    if (S_ISDIR(st.st_mode) || (GetAttributes(dosPath, attrib) == 0 && (attrib & AttrReadOnly)))
        return ErrAccess;
    // The program's own temporary files are no one's to throw away.
    if (internal::IsProgramTempFile(e.dir.Get(), e.name)) return ErrAccess;
    const std::string trash = TrashDirectoryFor(host);
    if (trash.empty()) return ErrAccess;
    const std::string files = Join(trash, "files"), info = Join(trash, "info");
    if (!OwnDirectory(files) || !OwnDirectory(info)) return ErrAccess;
    // The record names the file as it was: absolutely in the home trash,
    // from the mount's top in a mount's own.
    std::string named = host;
    if (trash != HomeTrash()) {
        const std::string mount = TopOf(ParentOf(host), st.st_dev);
        if (host.compare(0, mount.size() + 1, mount + "/") == 0)
            named = host.substr(mount == "/" ? 1 : mount.size() + 1);
    }
    char when[32];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record =
        "[Trash Info]\nPath=" + Encoded(named) + "\nDeletionDate=" + when + "\n";
    // A name that no trashed file has yet: the record is claimed first, with
    // O_EXCL, so two programs never take the same one.
    const std::string base = BaseOf(host);
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoPath = Join(info, name + ".trashinfo");
        const int fd =
            open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return FromErrno(errno);
        }
        const bool written = WriteAll(fd, record);
        const bool closed = close(fd) == 0;
        struct stat taken;
        const std::string target = Join(files, name);
        if (!written || !closed || lstat(target.c_str(), &taken) == 0) {
            unlink(infoPath.c_str());
            if (written && closed) continue;  // a file of that name without its record
            return ErrAccess;
        }
        internal::BeforeChange("trash");
        // Never over a file that has taken the name since (RENAME_NOREPLACE,
        // where the file system has it: the name was free a moment ago).
        if (renameat2(e.dir.Get(), e.name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
                0 &&
            ((errno != EINVAL && errno != ENOSYS) ||
             renameat(e.dir.Get(), e.name.c_str(), AT_FDCWD, target.c_str()) != 0)) {
            const int err = errno;
            unlink(infoPath.c_str());
            if (err == EEXIST) continue;  // taken since it was looked at
            return FromErrno(err);
        }
        internal::NoteRemoved(host, e.dirStat);
        return 0;
    }
    return ErrAccess;
}

}  // namespace dos
