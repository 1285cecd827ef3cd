// SPDX-License-Identifier: GPL-3.0-or-later
// Attributes, file operations and handle-based file access of the DOS view.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dosinternal.h"
#include "platform/dosview.h"
#include "platform/stamps.h"

namespace dos {

using namespace internal;

namespace {

constexpr char kStoreName[] = "user.quarnex.attrib";
// getxattrat(2), the same number on every architecture since Linux 6.13.
constexpr long kGetXattrAt = 464;
// Set on a directory once any of its entries has stored flags: a listing of
// a directory without it needs no look at its entries' stores.
constexpr char kMarkerName[] = "user.quarnex.stored";

bool IsSpecial(const struct stat& st) {
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool ReadOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// Status of a resolved path as the view sees it: through a final link; a
// broken link is not there.
int StatSeen(const std::string& host, struct stat& st) {
    if (stat(host.c_str(), &st) == 0) return 0;
    return errno == ENOENT ? ErrFileNotFound : FromErrno(errno);
}

// Resolves a path that must name an existing entry.
int Existing(const std::string& dosPath, std::string& host, struct stat& st) {
    if (const int rc = ToHost(dosPath, host); rc != 0) return rc;
    return StatSeen(host, st);
}

// Where a write to a host path lands once every link on the way is followed
// must lie on a drive: no link carries a write outside every drive root (75).
// A path not there yet is judged by its directory.
// The path of a host path with every link followed: the kernel's own name
// for it once opened, one walk where realpath takes a call per component;
// realpath's where /proc cannot tell. False (errno set) when it is not there.
bool RealPathOf(const std::string& host, std::string& real) {
    const int fd = open(host.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    char link[40];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX];
    const ssize_t n = readlink(link, buf, sizeof buf);
    close(fd);
    if (n > 0 && n < static_cast<ssize_t>(sizeof buf) && buf[0] == '/') {
        real.assign(buf, static_cast<size_t>(n));
        return true;
    }
    char* r = realpath(host.c_str(), nullptr);
    if (!r) return false;
    real = r;
    free(r);
    return true;
}

int WriteStaysInside(const std::string& host) {
    std::string where;
    if (!RealPathOf(host, where)) {
        if (errno != ENOENT) return FromErrno(errno);
        std::string dir;
        if (!RealPathOf(ParentOf(host), dir))
            return errno == ENOENT ? ErrPathNotFound : FromErrno(errno);
        where = Join(dir, BaseOf(host));
    }
    return InsideDrives(where) ? 0 : ErrAccess;
}

// The same for a file already open, by the kernel's name for what was opened.
int OpenedInside(int fd, const std::string& host) {
    char link[40];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX];
    const ssize_t n = readlink(link, buf, sizeof buf);
    if (n <= 0 || n == sizeof buf || buf[0] != '/') return WriteStaysInside(host);
    return InsideDrives(std::string(buf, static_cast<size_t>(n))) ? 0 : ErrAccess;
}

// The files this process created at names that others can predict: a name
// that holds one of them again is not taken. An inode number alone could be
// one reused for a file made since by someone else, so the birth time (where
// the file system keeps one) must match too.
struct Identity {
    dev_t dev;
    ino_t ino;
    int64_t born;  // nanoseconds, or -1 where unknown
};
// The birth time of what `path` names in dirFd (AT_EMPTY_PATH with "": of
// dirFd itself), not following a link; -1 where unknown.
int64_t BornAt(int dirFd, const char* path, int flags) {
    struct statx stx;
    if (statx(dirFd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0 ||
        !(stx.stx_mask & STATX_BTIME))
        return -1;
    return static_cast<int64_t>(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}
std::vector<Identity>& CreatedHere() {
    static std::vector<Identity> files;
    return files;
}
bool IsCreatedHere(const struct stat& st, int64_t born) {
    for (const Identity& i : CreatedHere())
        if (i.dev == st.st_dev && i.ino == st.st_ino &&
            (i.born == born || i.born < 0 || born < 0))
            return true;
    return false;
}
void ForgetCreated(const struct stat& st) {
    auto& files = CreatedHere();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const Identity& i) {
                                   return i.dev == st.st_dev && i.ino == st.st_ino;
                               }),
                files.end());
}

// Host names for the signal handler, written before any signal can need them.
struct SignalName {
    volatile sig_atomic_t ready = 0;
    char path[PATH_MAX];
};
constexpr int kSignalNames = 8;
SignalName signalNames[kSignalNames];

// Prepares a host name for the handler; null when every slot is in use.
SignalName* PrepareSignalName(const std::string& host) {
    if (host.size() >= PATH_MAX) return nullptr;
    SignalName* slot = nullptr;
    for (SignalName& n : signalNames) {
        if (n.ready && host == n.path) return &n;
        if (!n.ready && !slot) slot = &n;
    }
    if (!slot) return nullptr;
    memcpy(slot->path, host.c_str(), host.size() + 1);
    slot->ready = 1;
    return slot;
}

bool WriteStore(const std::string& host, const Stored& s, int& err) {
    const int rc = s.Empty() ? removexattr(host.c_str(), kStoreName)
                             : setxattr(host.c_str(), kStoreName, FormatStored(s).data(),
                                        FormatStored(s).size(), 0);
    if (rc == 0 || (s.Empty() && errno == ENODATA)) return true;
    err = errno;
    return false;
}

// Splits a full DOS path into its components after the drive.
std::vector<std::string> DosComponents(const std::string& full) {
    std::vector<std::string> out;
    size_t pos = 3;
    while (pos < full.size()) {
        size_t end = full.find('\\', pos);
        if (end == std::string::npos) end = full.size();
        out.push_back(full.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// The host name of the directory on the path of copySource (a file) that a
// directory made for its copy at newDir takes: the one with newDir's DOS
// name whose path ends most like newDir's (the shallowest of equals); empty
// when none has that name.
std::string SourceDirectoryName(const std::string& newDir, const std::string& copySource) {
    std::string fullNew, fullSrc, srcHost;
    if (FullPath(newDir, fullNew) != 0 || FullPath(copySource, fullSrc) != 0 ||
        ToHost(fullSrc, srcHost) != 0)
        return {};
    const std::vector<std::string> made = DosComponents(fullNew);
    const std::vector<std::string> dirs = DosComponents(fullSrc);
    if (made.empty() || dirs.size() < 2) return {};
    // The host components below the drive's root, one for each DOS component.
    std::vector<std::string> hosts(dirs.size());
    std::string at = srcHost;
    for (size_t i = dirs.size(); i-- > 0;) {
        hosts[i] = BaseOf(at);
        at = ParentOf(at);
    }
    size_t best = 0, bestLength = 0;
    for (size_t i = 0; i + 1 < dirs.size(); ++i) {
        if (dirs[i] != made.back()) continue;
        size_t length = 1;
        while (length <= i && length < made.size() &&
               dirs[i - length] == made[made.size() - 1 - length])
            ++length;
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    return bestLength ? hosts[best] : std::string();
}

// A copy under its source's DOS name is made under the source's host name,
// where the target directory then shows it under that DOS name too; else
// under the default, the lower-case DOS name.
std::string CopyTargetHost(const std::string& srcHost, const std::string& defaultHost) {
    const std::string name = BaseOf(srcHost);
    const std::string dosName = Upper(BaseOf(defaultHost));
    if (name == BaseOf(defaultHost) || DosName(ParentOf(srcHost), name) != dosName ||
        !WouldShowAs(ParentOf(defaultHost), name, dosName))
        return defaultHost;
    return Join(ParentOf(defaultHost), name);
}

}  // namespace

namespace internal {

Stored ParseStored(const char* data, size_t len) {
    Stored s;
    const std::string text(data, len);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string token = text.substr(pos, end - pos);
        if (token == "H") {
            s.hidden = true;
        } else if (token == "S") {
            s.system = true;
        } else if (token.size() > 1 && token[0] == 'C') {
            long long sec = 0;
            long nsec = 0;
            if (sscanf(token.c_str() + 1, "%lld.%ld", &sec, &nsec) == 2 && nsec >= 0 &&
                nsec < 1000000000) {
                s.clean = true;
                s.cleanMtime.tv_sec = static_cast<time_t>(sec);
                s.cleanMtime.tv_nsec = nsec;
            }
        }
        pos = end + 1;
    }
    return s;
}

std::string FormatStored(const Stored& s) {
    std::string out;
    if (s.hidden) out += "H ";
    if (s.system) out += "S ";
    if (s.clean) {
        char buf[48];
        snprintf(buf, sizeof buf, "C%lld.%09ld ", static_cast<long long>(s.cleanMtime.tv_sec),
                 static_cast<long>(s.cleanMtime.tv_nsec));
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

Stored ReadStoredAt(int dirFd, const char* name, bool follow, const std::string& hostDir,
                    const std::string& hostName) {
    // The directory-relative form saves the kernel walking the whole path
    // again for every entry of a listing; older kernels lack it.
    // Probed once, from whichever thread of a walk gets there first.
    static std::atomic<int> haveAt{-1};
    if (haveAt.load(std::memory_order_relaxed) != 0) {
        struct {
            uint64_t value;
            uint32_t size;
            uint32_t flags;
        } args{};
        char buf[128];
        args.value = reinterpret_cast<uintptr_t>(buf);
        args.size = sizeof buf;
        const long n = syscall(kGetXattrAt, dirFd, name, follow ? 0 : AT_SYMLINK_NOFOLLOW,
                               kStoreName, &args, sizeof args);
        if (n > 0) {
            haveAt = 1;
            return ParseStored(buf, static_cast<size_t>(n));
        }
        if (errno == ENODATA || errno == ENOTSUP || errno == ENOENT || errno == EACCES) {
            haveAt = 1;
            return {};
        }
        if (haveAt.load() == -1 && (errno == ENOSYS || errno == EPERM || errno == EINVAL)) {
            haveAt = 0;
        } else {
            return {};
        }
    }
    return ReadStored(Join(hostDir, hostName), follow);
}

Stored ReadStored(const std::string& hostPath, bool follow) {
    char buf[128];
    const ssize_t n = follow ? getxattr(hostPath.c_str(), kStoreName, buf, sizeof buf)
                             : lgetxattr(hostPath.c_str(), kStoreName, buf, sizeof buf);
    if (n <= 0) return {};
    return ParseStored(buf, static_cast<size_t>(n));
}

namespace {

uint8_t AttributesFrom(const Stored& s, const std::string& hostName, const struct stat& st) {
    uint8_t a = 0;
    const bool dir = S_ISDIR(st.st_mode);
    if (dir) a |= AttrDirectory;
    if (IsSpecial(st)) a |= AttrSystem;
    if (ReadOnly(st)) a |= AttrReadOnly;
    if (!hostName.empty() && hostName[0] == '.') a |= AttrHidden;
    if (s.hidden) a |= AttrHidden;
    if (s.system) a |= AttrSystem;
    if (!dir && !(s.clean && platform::SameTime(s.cleanMtime, st.st_mtim))) a |= AttrArchive;
    return a;
}

}  // namespace

uint8_t AttributesOf(const std::string& hostPath, const std::string& hostName,
                     const struct stat& st, bool follow) {
    // Nothing can be stored on devices, FIFOs and sockets.
    const Stored s = IsSpecial(st) ? Stored{} : ReadStored(hostPath, follow);
    return AttributesFrom(s, hostName, st);
}

uint8_t AttributesAt(int dirFd, const std::string& hostDir, const std::string& hostName,
                     const struct stat& st, bool readStore) {
    const Stored s = (!readStore || IsSpecial(st))
                         ? Stored{}
                         : ReadStoredAt(dirFd, hostName.c_str(), true, hostDir, hostName);
    return AttributesFrom(s, hostName, st);
}

bool DirectoryHasStores(int dirFd) {
    char c;
    return fgetxattr(dirFd, kMarkerName, &c, 1) >= 0 || errno == ERANGE;
}

bool MarkDirectory(const std::string& hostDir) {
    ForgetLookedStores();
    if (setxattr(hostDir.c_str(), kMarkerName, "1", 1, 0) == 0) return true;
    // Without write permission on the directory, as for any change of its entries.
    struct stat st;
    if (errno == EACCES || errno == EPERM) {
        if (stat(hostDir.c_str(), &st) == 0 && chmod(hostDir.c_str(), st.st_mode | S_IWUSR) == 0) {
            const bool ok = setxattr(hostDir.c_str(), kMarkerName, "1", 1, 0) == 0;
            chmod(hostDir.c_str(), st.st_mode & 07777);
            return ok;
        }
    }
    return false;
}

int CheckNotLocked(int fd) {
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return ErrLock;
        // File systems without flock (some network ones) fall through to fcntl.
    }
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type == F_WRLCK) return ErrLock;
    return 0;
}

int OpenPlainForReading(int dirFd, const char* path, int& fd, struct stat& st) {
    fd = openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return FromErrno(errno);
    const int rc = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ? ErrAccess : CheckNotLocked(fd);
    if (rc != 0) {
        close(fd);
        fd = -1;
    }
    return rc;
}

}  // namespace internal

// ---- details and attributes ---------------------------------------------------

int GetDetails(const std::string& dosPath, FileDetails& out) {
    std::string host;
    struct stat st;
    if (const int rc = Existing(dosPath, host, st); rc != 0) return rc;
    std::string full;
    const std::string hostName = BaseOf(host);
    const bool root = FullPath(dosPath, full) == 0 && full.size() == 3;
    out.name = root ? std::string() : DosName(ParentOf(host), hostName);
    out.attrib = AttributesOf(host, hostName, st, true);
    out.stamp = ToDosDateTime(st.st_mtim.tv_sec);
    out.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

bool Exists(const std::string& dosPath) {
    std::string host;
    struct stat st;
    return Existing(dosPath, host, st) == 0;
}

bool IsDirectory(const std::string& dosPath) {
    std::string host;
    struct stat st;
    return Existing(dosPath, host, st) == 0 && S_ISDIR(st.st_mode);
}

int GetAttributes(const std::string& dosPath, uint8_t& attrib) {
    std::string host;
    struct stat st;
    if (const int rc = Existing(dosPath, host, st); rc != 0) return rc;
    attrib = AttributesOf(host, BaseOf(host), st, true);
    return 0;
}

int SetAttributes(const std::string& dosPath, uint8_t attrib) {
    std::string host;
    struct stat st;
    if (const int rc = Existing(dosPath, host, st); rc != 0) return rc;
    if (const int rc = WriteStaysInside(host); rc != 0) return rc;
    const std::string hostName = BaseOf(host);
    const bool dotName = hostName[0] == '.';
    const bool special = IsSpecial(st);
    const bool wantHidden = attrib & AttrHidden, wantSystem = attrib & AttrSystem;
    // What the host name or the kind of file says cannot be undone here.
    if ((dotName && !wantHidden) || (special && !wantSystem)) return ErrAccess;
    const Stored current = special ? Stored{} : ReadStored(host, true);
    Stored wanted;
    wanted.hidden = wantHidden && !dotName;
    wanted.system = wantSystem && !special;
    if (!S_ISDIR(st.st_mode) && !(attrib & AttrArchive)) {
        wanted.clean = true;
        wanted.cleanMtime = st.st_mtim;
    }
    const bool storeChanges = FormatStored(wanted) != FormatStored(current);
    if (storeChanges && special) return ErrAccess;
    const bool wantReadOnly = attrib & AttrReadOnly;
    mode_t mode = st.st_mode & 07777;
    if (storeChanges) {
        // User attributes need write permission on the file itself.
        if (ReadOnly(st) && chmod(host.c_str(), mode | S_IWUSR) != 0) return FromErrno(errno);
        if (!wanted.Empty()) {
            // The flags live on the file a link names: both directories learn of them.
            std::string real = host;
            if (char* r = realpath(host.c_str(), nullptr)) {
                real = r;
                free(r);
            }
            if (!MarkDirectory(ParentOf(host)) ||
                (real != host && !MarkDirectory(ParentOf(real)))) {
                return errno == ENOTSUP ? ErrAccess : FromErrno(errno);
            }
        }
        int err = 0;
        const bool ok = WriteStore(host, wanted, err);
        if (ReadOnly(st)) chmod(host.c_str(), mode);
        if (!ok) return err == ENOTSUP ? ErrAccess : FromErrno(err);
    }
    if (wantReadOnly && !ReadOnly(st)) {
        mode &= ~static_cast<mode_t>(0222);
    } else if (!wantReadOnly && ReadOnly(st)) {
        mode |= S_IWUSR;
    } else {
        return 0;
    }
    if (chmod(host.c_str(), mode) != 0) return FromErrno(errno);
    return 0;
}

// ---- file operations ----------------------------------------------------------

namespace {

// Copies the first `size` bytes of `in` into the new file `out`, region by
// region: the holes of a sparse file stay holes. A source that has become
// shorter is copied as far as it goes.
int CopyData(int in, int out, off_t size) {
    bool useRange = true;
    off_t end = 0;  // the copy's length so far: the end of the last bytes written
    // Copies [from, to) to the same place in the copy.
    const auto region = [&](off_t from, off_t to) {
        while (from < to) {
            const size_t want = static_cast<size_t>(std::min<off_t>(to - from, 1 << 30));
            if (useRange) {
                off_t inAt = from, outAt = from;
                const ssize_t n = copy_file_range(in, &inAt, out, &outAt, want, 0);
                if (n > 0) {
                    from += n;
                    end = from;
                    continue;
                }
                if (n == 0) {  // the source became shorter
                    size = from;
                    return 0;
                }
                if (errno == EINTR) continue;
                if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                    errno != EBADF) {
                    return errno;
                }
                useRange = false;
            }
            char buf[1 << 16];
            const ssize_t n = pread(in, buf, std::min(want, sizeof buf), from);
            if (n == 0) {
                size = from;
                return 0;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w =
                    pwrite(out, buf + done, static_cast<size_t>(n - done), from + done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                done += w;
            }
            from += n;
            end = from;
        }
        return 0;
    };
    off_t at = 0;
    while (at < size) {
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // a hole to the end
            // A file system that cannot tell holes: the whole rest is data.
            data = at;
        }
        if (data >= size) break;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        if (const int e = region(data, hole); e != 0) return e;
        at = hole;
    }
    // A hole at the end is the file's length; the copy, made empty, is as long
    // as its last bytes otherwise.
    if (end == size) return 0;
    return ftruncate(out, size) == 0 ? 0 : errno;
}

// Opens the directory that a new file at host path dst goes into, once it
// is known to lie on a drive with every link on the way followed (75 when
// not): the kernel's name for the opened directory tells, so a directory
// swapped for a link after the check is never written through.
int OpenTargetDirectory(const std::string& dst, int& dirFd) {
    dirFd = open(ParentOf(dst).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errno == ENOENT ? ErrPathNotFound : FromErrno(errno);
    char link[40];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    char buf[PATH_MAX];
    const ssize_t n = readlink(link, buf, sizeof buf);
    int rc = 0;
    if (n > 0 && n < static_cast<ssize_t>(sizeof buf) && buf[0] == '/') {
        rc = InsideDrives(Join(std::string(buf, static_cast<size_t>(n)), BaseOf(dst))) ? 0
                                                                                      : ErrAccess;
    } else {
        rc = WriteStaysInside(dst);
    }
    if (rc != 0) {
        close(dirFd);
        dirFd = -1;
    }
    return rc;
}

// Copies the open source `in` (status sst) into a new file at host path dst
// in the open directory dirFd, made at its own name from the start and never
// through a link: nobody had anything there to lose, so no stand-in name and
// no sync are needed. It is held under an exclusive lock while it fills (a
// reader's sharing check sees it open) and removed again when the copy fails
// or a signal ends it, so no part of it stays. `appeared`: something has taken
// the name since it was looked up; it is left as it is. Closes in and dirFd.
int CopyToNewFile(int in, const struct stat& sst, int dirFd, const std::string& dst,
                  bool& appeared) {
    const std::string name = BaseOf(dst);
    // The directory as it was before this copy touched it: its cached
    // listing then only needs to learn of the new name.
    struct stat dirBefore {};
    const bool dirKnown = fstat(dirFd, &dirBefore) == 0;
    // A new case twin must be born after the one there, or a later reading
    // could not tell which came first (the file system's clock moves in
    // ticks) and the shared name could move to the copy.
    const int64_t twin = TwinBirthTime(ParentOf(dst), name);
    const auto create = [&]() {
        return openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    };
    int out = create();
    for (int tries = 0; out >= 0 && twin != INT64_MAX && tries < 100 && BirthTimeOf(dst) <= twin;
         ++tries) {
        close(out);
        unlinkat(dirFd, name.c_str(), 0);
        usleep(1000);
        out = create();
    }
    if (out < 0) {
        const int e = errno;
        close(in);
        close(dirFd);
        if (e == EEXIST) {
            appeared = true;
            return 0;
        }
        return e == ENOENT ? ErrPathNotFound : FromErrno(e);
    }
    SignalName* const pending = PrepareSignalName(dst);
    // Its identity, so that a failure removes this file and never another's.
    struct stat made {};
    int err = fstat(out, &made) == 0 ? 0 : errno;
    // Where the file system has no flock the copy goes on without it.
    if (err == 0) (void)flock(out, LOCK_EX | LOCK_NB);
    if (err == 0) err = CopyData(in, out, sst.st_size);
    const timespec times[2] = {sst.st_atim, sst.st_mtim};
    // The copier owns the copy: no set-user-ID, set-group-ID or sticky bit comes
    // along, and a DOS copy is never read-only.
    if (err == 0 && fchmod(out, (sst.st_mode & 0777) | S_IWUSR) != 0) err = errno;
    if (err == 0 && futimens(out, times) != 0) err = errno;
    if (close(out) != 0 && err == 0) err = errno;
    if (err != 0) {
        // Only the file this copy made goes: the name may hold another's by now
        // (one whose identity could not be read was made a moment ago).
        struct stat there;
        if (made.st_ino == 0 ||
            (fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
             there.st_dev == made.st_dev && there.st_ino == made.st_ino))
            unlinkat(dirFd, name.c_str(), 0);
    }
    struct stat dirNow {};
    const bool dirSeen = err == 0 && dirKnown && fstat(dirFd, &dirNow) == 0;
    close(in);
    close(dirFd);
    if (pending) pending->ready = 0;
    if (err != 0) {
        InvalidateParentOf(dst);
        return FromErrno(err);
    }
    if (dirSeen) {
        NoteAdded(dst, dirBefore, DT_REG, &dirNow);
    } else {
        InvalidateParentOf(dst);
    }
    return 0;
}

}  // namespace

int CopyFile(const std::string& from, const std::string& to) {
    std::string src;
    struct stat sst;
    if (const int rc = Existing(from, src, sst); rc != 0) return rc;
    if (!S_ISREG(sst.st_mode)) return ErrAccess;
    std::string dst;
    const int trc = ToHost(to, dst);
    if (trc != 0 && trc != ErrFileNotFound) return trc;
    if (trc == ErrFileNotFound) dst = CopyTargetHost(src, dst);
    struct stat dstSt;
    bool targetExists = false;
    if (trc == 0) {
        if (stat(dst.c_str(), &dstSt) == 0) {
            targetExists = true;
        } else if (lstat(dst.c_str(), &dstSt) == 0) {
            // A broken link as the target: the copy replaces the link.
        } else {
            return FromErrno(errno);
        }
    }
    if (targetExists) {
        if (dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino) return ErrSelfCopy;
        if (S_ISDIR(dstSt.st_mode) || IsSpecial(dstSt) || ReadOnly(dstSt)) return ErrAccess;
    }
    const std::string viewTarget = dst;
    // A new file goes into a directory opened once: the check that the write
    // stays on the drives and the creation both go through that one opening.
    int dirFd = -1;
    if (trc == ErrFileNotFound) {
        if (const int rc = OpenTargetDirectory(dst, dirFd); rc != 0) return rc;
    } else if (const int rc = WriteStaysInside(dst); rc != 0) {
        return rc;
    }
    // Copy onto the file a link names, not onto the link.
    if (targetExists) {
        if (char* real = realpath(dst.c_str(), nullptr)) {
            dst = real;
            free(real);
        }
    }
    // What was opened decides: a FIFO put in the file's place since is refused.
    int in = -1;
    if (const int rc = OpenPlainForReading(AT_FDCWD, src.c_str(), in, sst); rc != 0) {
        if (dirFd >= 0) close(dirFd);
        return rc;
    }
    // Something that took the name since it was looked up is not overwritten
    // blindly: the copy is made once more, as a replacement of what is there now.
    const auto copyAgain = [&]() {
        InvalidateParentOf(dst);
        static int retrying = 0;
        if (retrying > 0) return static_cast<int>(ErrAccess);
        ++retrying;
        const int rc = CopyFile(from, to);
        --retrying;
        return rc;
    };
    if (dirFd >= 0) {
        bool appeared = false;
        const int rc = CopyToNewFile(in, sst, dirFd, dst, appeared);
        return appeared ? copyAgain() : rc;
    }
    // The directory as it was before this copy touched it: its cached
    // listing then only needs to learn of the new name.
    struct stat dirBefore {};
    const bool dirKnown = stat(ParentOf(dst).c_str(), &dirBefore) == 0;
    std::string temp = Join(ParentOf(dst), ".quarnex-copy-XXXXXX");
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int e = errno;
        close(in);
        return e == ENOENT ? ErrPathNotFound : FromErrno(e);
    }
    // A new case twin must be born after the one there, or a later reading
    // could not tell which came first (the file system's clock moves in
    // ticks) and the shared name could move to the copy.
    if (!targetExists) {
        const int64_t twin = TwinBirthTime(ParentOf(dst), BaseOf(dst));
        for (int tries = 0; twin != INT64_MAX && tries < 100 && BirthTimeOf(temp) <= twin; ++tries) {
            close(out);
            unlink(temp.c_str());
            usleep(1000);
            temp = Join(ParentOf(dst), ".quarnex-copy-XXXXXX");
            out = mkostemp(temp.data(), O_CLOEXEC);
            if (out < 0) {
                const int e = errno;
                close(in);
                return FromErrno(e);
            }
        }
    }
    // A copy ended by a signal leaves no part of itself behind.
    SignalName* const pending = PrepareSignalName(temp);
    int err = CopyData(in, out, sst.st_size);
    // A file that replaces one of two entries that want one DOS name keeps the
    // replaced one's age, so the name stays with it.
    if (err == 0 && targetExists) {
        int lerr = 0;
        const auto listing = GetListing(ParentOf(viewTarget), -1, nullptr, lerr);
        const int64_t born = listing && listing->contested ? BirthTimeOf(dst) : INT64_MAX;
        if (born != INT64_MAX) {
            const std::string value = std::to_string(born);
            if (fsetxattr(out, kBornName, value.data(), value.size(), 0) == 0)
                MarkDirectory(ParentOf(dst));
        }
    }
    const timespec times[2] = {sst.st_atim, sst.st_mtim};
    // The copier owns the copy: no set-user-ID, set-group-ID or sticky bit comes
    // along, and a DOS copy is never read-only.
    if (err == 0 && fchmod(out, (sst.st_mode & 0777) | S_IWUSR) != 0) err = errno;
    if (err == 0 && futimens(out, times) != 0) err = errno;
    // Only a replaced file has something to lose: its data must be on disk
    // before the rename puts the copy in its place. A new file is as safe
    // unsynced as the host's own cp makes it.
    if (err == 0 && targetExists && fsync(out) != 0) err = errno;
    if (close(out) != 0 && err == 0) err = errno;
    close(in);
    // A new file never replaces one that has appeared at its name since it was looked up.
    bool appeared = false;
    if (err == 0) {
        // Something the view knows of there (a file, a broken link) is replaced.
        if (trc == 0) {
            if (rename(temp.c_str(), dst.c_str()) != 0) err = errno;
        } else if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) {
                appeared = true;
            } else if (errno != EINVAL && errno != ENOSYS) {
                err = errno;
            } else if (rename(temp.c_str(), dst.c_str()) != 0) {
                err = errno;
            }
        }
    }
    if (err != 0 || appeared) unlink(temp.c_str());
    if (pending) pending->ready = 0;
    if (err != 0) return FromErrno(err);
    if (appeared) return copyAgain();
    if (dirKnown) {
        NoteAdded(dst, dirBefore);
    } else {
        InvalidateParentOf(dst);
    }
    if (ParentOf(viewTarget) != ParentOf(dst)) InvalidateParentOf(viewTarget);
    return 0;
}

int CopyTargetHostPath(const std::string& from, const std::string& to, std::string& host) {
    const int rc = ToHost(to, host);
    if (rc != ErrFileNotFound) return rc;
    std::string src;
    struct stat st;
    if (Existing(from, src, st) == 0) host = CopyTargetHost(src, host);
    return 0;
}

int DeleteFile(const std::string& dosPath) {
    std::string host;
    struct stat st;
    if (const int rc = Existing(dosPath, host, st); rc != 0) return rc;
    if (S_ISDIR(st.st_mode) || ReadOnly(st)) return ErrAccess;
    // The directory as it was before: its cached listing then only needs to
    // lose the name, and deleting a directory's files one by one does not
    // read it again for each.
    struct stat dirBefore {};
    const bool dirKnown = stat(ParentOf(host).c_str(), &dirBefore) == 0;
    if (unlink(host.c_str()) != 0) return FromErrno(errno);
    ForgetCreated(st);
    if (dirKnown) {
        NoteRemoved(host, dirBefore);
    } else {
        InvalidateParentOf(host);
    }
    return 0;
}

int MakeDirectory(const std::string& dosPath) {
    return MakeDirectory(dosPath, std::string());
}

int MakeDirectory(const std::string& dosPath, const std::string& copySource) {
    std::string host;
    const int rc = ToHost(dosPath, host);
    if (rc == 0) return ErrAccess;  // already there
    if (rc != ErrFileNotFound) return rc;
    if (const int inside = WriteStaysInside(host); inside != 0) return inside;
    const std::string kept =
        copySource.empty() ? std::string() : SourceDirectoryName(dosPath, copySource);
    // The parent's cached listing learns of the new directory rather than
    // being read again (a directory changed this moment is not trusted, and
    // every path through it would read it again for a while).
    struct stat dirBefore {};
    const bool dirKnown = stat(ParentOf(host).c_str(), &dirBefore) == 0;
    const auto made = [&](const std::string& path) {
        if (dirKnown)
            NoteAdded(path, dirBefore, DT_DIR);
        else
            InvalidateParentOf(path);
        return 0;
    };
    if (!kept.empty() && WouldShowAs(ParentOf(host), kept, Upper(BaseOf(host)))) {
        const std::string path = Join(ParentOf(host), kept);
        if (mkdir(path.c_str(), 0777) == 0) return made(path);
    }
    if (mkdir(host.c_str(), 0777) != 0) return errno == ENOENT ? ErrPathNotFound : FromErrno(errno);
    return made(host);
}

int RemoveDirectory(const std::string& dosPath) {
    std::string host;
    struct stat st;
    const int rc = Existing(dosPath, host, st);
    if (rc == ErrFileNotFound) return ErrPathNotFound;
    if (rc != 0) return rc;
    if (!S_ISDIR(st.st_mode)) return ErrPathNotFound;
    std::string full;
    if (FullPath(dosPath, full) == 0 && full.size() == 3) return ErrAccess;  // a drive root
    struct stat lst;
    // A link to a directory is removed as a link would be: not by rmdir.
    if (lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return ErrAccess;
    if (rmdir(host.c_str()) != 0) return FromErrno(errno);
    Invalidate(host);
    InvalidateParentOf(host);
    return 0;
}

int RenameFile(const std::string& from, const std::string& to) {
    std::string src;
    struct stat sst;
    if (const int rc = Existing(from, src, sst); rc != 0) {
        // A broken link can still be renamed away.
        if (rc != ErrFileNotFound || lstat(src.c_str(), &sst) != 0) return rc;
    }
    std::string dst;
    const int trc = ToHost(to, dst);
    if (trc == 0) {
        struct stat dstSt;
        if (stat(dst.c_str(), &dstSt) == 0 && dstSt.st_dev == sst.st_dev &&
            dstSt.st_ino == sst.st_ino && src == dst) {
            return 0;  // the same name
        }
        return ErrAccess;  // never replaces an existing file
    }
    if (trc != ErrFileNotFound) return trc;
    // Stored flags travel with the file; the new directory must know it has some.
    if (!ReadStored(src, false).Empty() && ParentOf(src) != ParentOf(dst) &&
        !MarkDirectory(ParentOf(dst))) {
        return FromErrno(errno);
    }
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e == EEXIST) return ErrAccess;
        if (e == EINVAL || e == ENOSYS) {
            if (rename(src.c_str(), dst.c_str()) != 0) return FromErrno(errno);
        } else {
            return FromErrno(e);
        }
    }
    InvalidateParentOf(src);
    InvalidateParentOf(dst);
    if (S_ISDIR(sst.st_mode)) Invalidate(src);
    return 0;
}

bool NameTaken(const std::string& dosPath) {
    std::string host;
    const int rc = ToHost(dosPath, host);
    // Nothing can be there; creating it will tell why.
    if (rc != 0 && rc != ErrFileNotFound) return false;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return errno != ENOENT;
    // A read-only one was given up to the DOS box still running it.
    return !S_ISREG(st.st_mode) || !IsCreatedHere(st, BornAt(AT_FDCWD, host.c_str(), 0)) ||
           (st.st_mode & S_IWUSR) == 0;
}

void ReleaseBatchFile(const std::string& dosPath) {
    std::string host;
    if (ToHost(dosPath, host) != 0) return;
    const int fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        IsCreatedHere(st, BornAt(fd, "", AT_EMPTY_PATH))) {
        bool unused = flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Marked first, then asked again: a box that ends in between would
        // not have seen the mark.
        if (!unused && fchmod(fd, 0400) == 0) unused = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (unused) {
            unlink(host.c_str());
            InvalidateParentOf(host);
        }
        // Either way it is no longer ours: its number may be used again.
        ForgetCreated(st);
    }
    close(fd);
}

// ---- clean-up at a terminating signal -----------------------------------------

void RemoveOnSignal(const std::string& dosPath) {
    std::string host;
    const int rc = ToHost(dosPath, host);
    if (rc == 0 || rc == ErrFileNotFound) PrepareSignalName(host);
}

void KeepOnSignal(const std::string& dosPath) {
    std::string host;
    const int rc = ToHost(dosPath, host);
    if (rc != 0 && rc != ErrFileNotFound) return;
    for (SignalName& n : signalNames)
        if (n.ready && host == n.path) n.ready = 0;
}

void RemoveSignalFiles() {
    const uid_t me = geteuid();
    for (SignalName& n : signalNames) {
        if (!n.ready) continue;
        // Only what is ours: the name may have been taken since it was freed.
        struct stat st;
        if (lstat(n.path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me) unlink(n.path);
    }
}

// ---- File -------------------------------------------------------------------

File::~File() {
    Close();
}

File::File(File&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int File::Open(const std::string& dosPath, Mode mode) {
    Close();
    std::string host;
    const int rc = ToHost(dosPath, host);
    const bool writing = mode != ForRead;
    if (rc != 0 && (!writing || rc != ErrFileNotFound)) return rc;
    if (mode == ForNew && rc == 0) return ErrNameTaken;
    const bool own = mode == ForNew || mode == ForPrivate || mode == ForPrivateAppend;
    int access = O_WRONLY;
    if (mode == ForRead) access = O_RDONLY;
    if (mode == ForReadWrite || mode == ForNew) access = O_RDWR;
    if (mode == ForAppend || mode == ForPrivateAppend) access |= O_APPEND;
    // Non-blocking: a FIFO or device in a file's place must never hang an
    // open; what was opened is checked below.
    const int flags = access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const auto failure = [&](int e) {
        if (e == ENXIO) return static_cast<int>(ErrAccess);  // a FIFO with no reader, a device
        if (e == ELOOP && own) return static_cast<int>(ErrAccess);  // a link at the name
        if (e == ENOENT && writing) return static_cast<int>(ErrPathNotFound);
        return FromErrno(e);
    };
    int fd = -1;
    bool created = false;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (mode != ForNew) {
            fd = open(host.c_str(), flags | (own ? O_NOFOLLOW : 0));
            if (fd >= 0) break;
            if (errno != ENOENT || !writing || attempt == 2) return failure(errno);
        }
        // A new file, made here and never through a link: a broken one would
        // create its target wherever it points.
        if (const int inside = WriteStaysInside(host); inside != 0) return inside;
        fd = open(host.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, own ? 0600 : 0666);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST) return failure(errno);
        if (mode == ForNew) return ErrNameTaken;
        struct stat lst;
        if (lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return ErrAccess;
        // Made by someone else in between: open what is there now.
    }
    struct stat st;
    int refused = fstat(fd, &st) == 0 ? 0 : FromErrno(errno);
    // Devices and FIFOs would block or never end; DOS files are plain files.
    if (!refused && !S_ISREG(st.st_mode)) refused = ErrAccess;
    if (!refused && writing && !created) {
        if (ReadOnly(st) ||
            (own && (st.st_uid != geteuid() || st.st_nlink != 1 || (st.st_mode & 022) != 0))) {
            refused = ErrAccess;
        } else {
            refused = OpenedInside(fd, host);
        }
        if (!refused && (mode == ForWrite || mode == ForPrivate) && ftruncate(fd, 0) != 0)
            refused = FromErrno(errno);
    }
    if (!refused && mode == ForRead) refused = CheckNotLocked(fd);
    if (refused) {
        close(fd);
        return refused;
    }
    if (created) {
        if (own) CreatedHere().push_back({st.st_dev, st.st_ino, BornAt(fd, "", AT_EMPTY_PATH)});
        InvalidateParentOf(host);
    }
    fd_ = fd;
    return 0;
}

namespace {

// Reads until `n` bytes or the end; `readSome` is one read or pread call.
template <typename ReadSome>
int ReadFully(int fd, void* buffer, size_t n, size_t& got, ReadSome readSome) {
    got = 0;
    if (fd < 0) return ErrHostBase + EBADF;
    char* p = static_cast<char*>(buffer);
    while (got < n) {
        const ssize_t r = readSome(p + got, n - got, got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno);
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return 0;
}

}  // namespace

int File::Read(void* buffer, size_t n, size_t& got) {
    return ReadFully(fd_, buffer, n, got,
                     [this](char* p, size_t len, size_t) { return read(fd_, p, len); });
}

int File::Write(const void* buffer, size_t n) {
    if (fd_ < 0) return ErrHostBase + EBADF;
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write(fd_, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno);
        }
        if (w == 0) return ErrDiskFull;
        done += static_cast<size_t>(w);
    }
    return 0;
}

int File::ReadAt(uint64_t offset, void* buffer, size_t n, size_t& got) {
    return ReadFully(fd_, buffer, n, got, [this, offset](char* p, size_t len, size_t done) {
        return pread(fd_, p, len, static_cast<off_t>(offset + done));
    });
}

int File::Seek(uint64_t offset) {
    if (fd_ < 0) return ErrHostBase + EBADF;
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return FromErrno(errno);
    return 0;
}

int File::Length(uint64_t& length) const {
    if (fd_ < 0) return ErrHostBase + EBADF;
    struct stat st;
    if (fstat(fd_, &st) != 0) return FromErrno(errno);
    length = static_cast<uint64_t>(st.st_size);
    return 0;
}

int File::Flush() {
    if (fd_ < 0) return ErrHostBase + EBADF;
    // Writes go straight to the system; Flush makes them durable.
    if (fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) return FromErrno(errno);
    return 0;
}

int File::Close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) return FromErrno(errno);
    return 0;
}

}  // namespace dos
