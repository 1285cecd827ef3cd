// SPDX-License-Identifier: GPL-3.0-or-later
// Attributes, file operations and handle-based file access of the DOS view.
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dosdirfd.h"
#include "platform/dosinternal.h"
#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/stamps.h"
#include "platform/winattrib.h"

namespace dos {

using namespace internal;

namespace {

constexpr char kStoreName[] = "user.quarnex.attrib";
// getxattrat(2), the same number on every architecture since Linux 6.13.
constexpr long kGetXattrAt = 464;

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

// The files for the signal handler to remove, written before any signal can
// need them: each by the directory it was made in, its name there and its
// identity, so the handler removes it only while that name still leads to it
// (the directory may have been moved, a link put in its place).
struct SignalName {
    volatile sig_atomic_t ready = 0;
    volatile sig_atomic_t known = 0;  // dev and ino are the file's
    int dirFd = -1;
    bool ownsDir = false;  // dirFd was opened for this slot
    dev_t dev = 0;
    ino_t ino = 0;
    char name[NAME_MAX + 1];
    char path[PATH_MAX];  // the host path, for finding the slot again
};
constexpr int kSignalNames = 8;
SignalName signalNames[kSignalNames];

SignalName* FreeSignalSlot() {
    for (SignalName& n : signalNames)
        if (!n.ready) return &n;
    return nullptr;
}

// Prepares a file made in dirFd (kept open by the caller until it releases
// the slot) for the handler; null when every slot is in use.
SignalName* PrepareSignalName(int dirFd, const std::string& name, const struct stat& made) {
    SignalName* slot = FreeSignalSlot();
    if (!slot || name.size() > NAME_MAX) return nullptr;
    slot->dirFd = dirFd;
    slot->ownsDir = false;
    slot->dev = made.st_dev;
    slot->ino = made.st_ino;
    slot->known = 1;
    memcpy(slot->name, name.c_str(), name.size() + 1);
    slot->path[0] = '\0';
    slot->ready = 1;
    return slot;
}

void ReleaseSignalName(SignalName* slot) {
    slot->ready = 0;
    slot->known = 0;
    if (slot->ownsDir && slot->dirFd >= 0) close(slot->dirFd);
    slot->dirFd = -1;
    slot->ownsDir = false;
}

// A name prepared by RemoveOnSignal learns the identity of the file this
// process has just made there.
void NoteCreatedForSignal(const std::string& host, const struct stat& st) {
    for (SignalName& n : signalNames) {
        if (!n.ready || host != n.path) continue;
        n.known = 0;
        n.dev = st.st_dev;
        n.ino = st.st_ino;
        n.known = 1;
    }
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

// The kernel's name for an open file or directory; empty where /proc cannot tell.
std::string KernelPath(int fd) {
    char link[40];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX];
    const ssize_t n = readlink(link, buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf) || buf[0] != '/') return {};
    return std::string(buf, static_cast<size_t>(n));
}

// Opens a host directory for the *at calls of one change, once it is known
// to lie on a drive with every link on the way followed (75 when not), and
// reached through no other user's link (75): the kernel's name for the opened
// directory tells, so a directory swapped for a link after the check is never
// written through. `where` receives that name.
// openat2(2) with RESOLVE_NO_SYMLINKS: -1 with ELOOP at a link on the way,
// ENOSYS where the kernel lacks it.
int OpenNoLinks(int at, const char* path) {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, at, path, &how, sizeof how));
}

// Opens a host directory, following on the way only the links that the
// handle rule trusts (TrustedLink): another user's link, or one in a
// directory another user may change, could lead the change anywhere that
// user chooses (75). Fills errno on other failures.
// `direct`: no link was met, so the path is the directory's own name.
int OpenDirectoryThroughOwnLinks(const std::string& hostDir, int& rc, bool& direct) {
    rc = 0;
    int fd = OpenNoLinks(AT_FDCWD, hostDir.c_str());
    direct = fd >= 0;
    if (fd >= 0 || (errno != ELOOP && errno != ENOSYS && errno != EPERM && errno != EINVAL))
        return fd;
    if (errno != ELOOP) return open(hostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A link on the way: each one is looked at.
    fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t pos = 0;
    while (fd >= 0 && pos < hostDir.size()) {
        size_t end = hostDir.find('/', pos);
        if (end == std::string::npos) end = hostDir.size();
        const std::string part = hostDir.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        int next = OpenNoLinks(fd, part.c_str());
        if (next < 0 && errno == ELOOP) {
            struct stat link, again;
            if (fstatat(fd, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
                !TrustedLink(fd, link)) {
                close(fd);
                rc = ErrAccess;
                return -1;
            }
            next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            // Still the link that was looked at.
            if (next >= 0 && (fstatat(fd, part.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                              again.st_ino != link.st_ino || again.st_uid != link.st_uid)) {
                close(next);
                close(fd);
                rc = ErrAccess;
                return -1;
            }
        }
        const int e = errno;
        close(fd);
        fd = next;
        errno = e;
    }
    return fd;
}

int OpenCheckedDirectory(const std::string& hostDir, int& dirFd, std::string& where) {
    int refused = 0;
    bool direct = false;
    dirFd = OpenDirectoryThroughOwnLinks(hostDir, refused, direct);
    if (refused) return refused;
    if (dirFd < 0) return errno == ENOENT ? ErrPathNotFound : FromErrno(errno);
    // A host path of the view is absolute and has no "." or "..": opened
    // through no link, it is the directory's own name.
    const bool plain = direct && !hostDir.empty() && hostDir[0] == '/' &&
                       hostDir.find("/.") == std::string::npos &&
                       hostDir.find("//") == std::string::npos;
    where = plain ? hostDir : KernelPath(dirFd);
    int rc = 0;
    if (!where.empty()) {
        rc = InsideDrives(where) ? 0 : ErrAccess;
    } else {
        where = hostDir;
        rc = WriteStaysInside(hostDir);
    }
    if (rc != 0) {
        close(dirFd);
        dirFd = -1;
    }
    return rc;
}

// The entry `name` of the checked directory dirFd as a change sees it: a
// link of the running user is followed to the file it names, whose own
// directory is then opened and checked the same way and replaces dirFd and
// name (its kernel name in where); another user's link gives 75. `st` is the
// status of what is there (through the link), `lst` of the entry itself;
// ENOENT from the entry's status gives 53, a broken link of ours leaves st's
// mode 0 (nothing there to change through it).
int ResolveEntry(int& dirFd, std::string& where, std::string& name, struct stat& st,
                 struct stat& lst) {
    if (fstatat(dirFd, name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ErrFileNotFound : FromErrno(errno);
    st = lst;
    if (!S_ISLNK(lst.st_mode)) return 0;
    if (lst.st_uid != geteuid()) return ErrAccess;
    const int fd = openat(dirFd, name.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return FromErrno(errno);
        st.st_mode = 0;
        return 0;
    }
    const std::string real = KernelPath(fd);
    struct stat through;
    int rc = real.empty() || fstat(fd, &through) != 0 ? ErrAccess : 0;
    close(fd);
    if (rc != 0) return rc;
    int realDir = -1;
    std::string realWhere;
    if ((rc = OpenCheckedDirectory(ParentOf(real), realDir, realWhere)) != 0) return rc;
    // The directory opened must still hold what the link led to.
    struct stat there;
    if (fstatat(realDir, BaseOf(real).c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        there.st_dev != through.st_dev || there.st_ino != through.st_ino) {
        close(realDir);
        return ErrAccess;
    }
    close(dirFd);
    dirFd = realDir;
    where = realWhere;
    name = BaseOf(real);
    st = through;
    return 0;
}

constexpr char kCopyPrefix[] = ".quarnex-copy-";

// A fresh hidden name for a copy in the making.
std::string HiddenCopyName() {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t x = static_cast<uint64_t>(platform::Nanoseconds(platform::ReadingStarts())) ^
                 (static_cast<uint64_t>(getpid()) << 32);
    static std::atomic<uint64_t> counter{0};
    x ^= counter.fetch_add(0x9e3779b97f4a7c15ULL);
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 29;
    std::string name = kCopyPrefix;
    for (int i = 0; i < 8; ++i) {
        name += digits[x % 36];
        x /= 36;
    }
    return name;
}

// Hidden partial copies that runs of this user left behind in the directory
// dirFd of status dst (killed while filling: no live copy holds their lock)
// go. True when one went.
bool RemoveStaleCopies(int dirFd, const std::string& where, const struct stat& dst) {
    // Once a minute for each directory is enough: a bulk copy into one
    // directory does not look again for every file. A directory is known by
    // its path too, as its inode number may be another's by now.
    struct Looked {
        dev_t dev;
        ino_t ino;
        std::string path;
        int64_t at;
    };
    static std::vector<Looked> done;
    const int64_t now = platform::Nanoseconds(platform::ReadingStarts());
    bool seen = false;
    for (Looked& d : done) {
        if (d.dev != dst.st_dev || d.ino != dst.st_ino || d.path != where) continue;
        if (now - d.at < 60'000'000'000LL) return false;
        d.at = now;
        seen = true;
        break;
    }
    if (!seen) done.push_back({dst.st_dev, dst.st_ino, where, now});
    int err = 0;
    const auto listing = GetListing(where, -1, nullptr, err);
    if (!listing) return false;
    bool removed = false;
    for (const auto& e : listing->entries) {
        if (e.host.compare(0, sizeof kCopyPrefix - 1, kCopyPrefix) != 0) continue;
        const int fd = openat(dirFd, e.host.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, there;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, e.host.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_dev == st.st_dev && there.st_ino == st.st_ino &&
            unlinkat(dirFd, e.host.c_str(), 0) == 0)
            removed = true;
        close(fd);
    }
    if (removed) Invalidate(where);
    return removed;
}

// Gives the open file fd without a name the name `name` in dirFd: by the
// descriptor itself where the kernel lets this process (no path walk), else
// through /proc.
int LinkOpened(int fd, int dirFd, const char* name) {
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
        byDescriptor = false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), dirFd, name, AT_SYMLINK_FOLLOW);
}

// Test seam: runs between the check of a change's target and the change.
std::function<void()>& CheckedHook() {
    static std::function<void()> hook;
    return hook;
}
void AfterCheck() {
    if (CheckedHook()) CheckedHook()();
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
    if (uint8_t bits; follow && winattrib::ReadBitsOfPath(hostPath, st, bits))
        return winattrib::Merge(AttributesFrom({}, hostName, st), bits, S_ISDIR(st.st_mode));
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
    // Marked already, it is left as it is: setting the mark again would move
    // its change time, and every kept reading of it would be read again.
    char c;
    if (getxattr(hostDir.c_str(), kMarkerName, &c, 1) >= 0 || errno == ERANGE) return true;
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

bool IsProgramTempName(const std::string& hostName) {
    if (hostName.size() != 12 || strncasecmp(hostName.c_str(), "quarn", 5) != 0 ||
        hostName[8] != '.')
        return false;
    for (int i = 5; i < 8; ++i)
        if (hostName[i] < '0' || hostName[i] > '9') return false;
    const char* ext = hostName.c_str() + 9;
    for (const char* e : {"tmp", "srt", "ind", "ovf", "bat"})
        if (strcasecmp(ext, e) == 0) return true;
    return false;
}

bool IsProgramTempFile(int dirFd, const std::string& hostName) {
    if (!IsProgramTempName(hostName)) return false;
    // The temporary directory by its identity, looked up again when TEMP changes.
    static std::mutex lock;
    static std::string known;
    static struct stat tempSt {};
    static bool there = false;
    struct stat dirSt;
    if (fstat(dirFd, &dirSt) != 0) return false;
    const std::lock_guard<std::mutex> hold(lock);
    const std::string now = platform::TempDirectoryHost();
    if (now != known) {
        known = now;
        there = stat(now.c_str(), &tempSt) == 0;
    }
    return there && tempSt.st_dev == dirSt.st_dev && tempSt.st_ino == dirSt.st_ino;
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

namespace {

// The attribute change itself, on the file opened as `self` (its /proc name),
// which the view knows as host path `host` and which lies in `where`.
int ChangeAttributes(const std::string& self, const std::string& host, const std::string& where,
                     const struct stat& st, uint8_t attrib) {
    const std::string hostName = BaseOf(host);
    const bool dotName = hostName[0] == '.';
    const bool special = IsSpecial(st);
    const bool wantHidden = attrib & AttrHidden, wantSystem = attrib & AttrSystem;
    // What the host name or the kind of file says cannot be undone here.
    if ((dotName && !wantHidden) || (special && !wantSystem)) return ErrAccess;
    // Where Windows keeps the bits (NTFS, Samba's record) they are written there.
    if (const int rc = winattrib::WriteAttributes(self, host, st, attrib);
        rc != winattrib::kNotWindows)
        return rc;
    const Stored current = special ? Stored{} : ReadStored(self, true);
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
        if (ReadOnly(st) && chmod(self.c_str(), mode | S_IWUSR) != 0) return FromErrno(errno);
        if (!wanted.Empty()) {
            // The flags live on the file a link names: both directories learn of them.
            if (!MarkDirectory(ParentOf(host)) ||
                (where != ParentOf(host) && !MarkDirectory(where))) {
                return errno == ENOTSUP ? ErrAccess : FromErrno(errno);
            }
        }
        int err = 0;
        const bool ok = WriteStore(self, wanted, err);
        if (ReadOnly(st)) chmod(self.c_str(), mode);
        if (!ok) return err == ENOTSUP ? ErrAccess : FromErrno(err);
    }
    if (wantReadOnly && !ReadOnly(st)) {
        mode &= ~static_cast<mode_t>(0222);
    } else if (!wantReadOnly && ReadOnly(st)) {
        mode |= S_IWUSR;
    } else {
        return 0;
    }
    if (chmod(self.c_str(), mode) != 0) return FromErrno(errno);
    return 0;
}

}  // namespace

int SetAttributes(const std::string& dosPath, uint8_t attrib) {
    winattrib::SetReason({});
    std::string host;
    struct stat st;
    if (const int rc = Existing(dosPath, host, st); rc != 0) return rc;
    // Checked and changed through one opening of the file's directory and
    // one of the file itself: what a name leads to later changes nothing.
    int dirFd = -1;
    std::string where;
    if (const int rc = OpenCheckedDirectory(ParentOf(host), dirFd, where); rc != 0) return rc;
    std::string name = BaseOf(host);
    struct stat lst;
    int rc = ResolveEntry(dirFd, where, name, st, lst);
    if (rc == 0 && st.st_mode == 0) rc = ErrFileNotFound;
    // No action reaches a temporary file of the program.
    if (rc == 0 && IsProgramTempFile(dirFd, name)) rc = ErrAccess;
    AfterCheck();
    int fd = -1;
    if (rc == 0) {
        fd = openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened;
        if (fd < 0) {
            rc = FromErrno(errno);
        } else if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev ||
                   opened.st_ino != st.st_ino) {
            rc = ErrAccess;  // swapped since it was checked
        } else {
            st = opened;
        }
    }
    close(dirFd);
    if (rc == 0)
        rc = ChangeAttributes("/proc/self/fd/" + std::to_string(fd), host, where, st, attrib);
    if (fd >= 0) close(fd);
    return rc;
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

}  // namespace

void internal::SetCheckedHookForTests(std::function<void()> hook) {
    CheckedHook() = std::move(hook);
}

namespace {

// Where a copy from `from` (host src) to `to` goes: the directory's host
// path and the name in it. A target named by its source's DOS name is the
// source's host name, byte for byte, whatever the target directory shows;
// else the entry that the target's DOS name resolves to, or a new one under
// the lower-case DOS name. 0, or the code resolving gives.
int CopyTargetOf(const std::string& src, const std::string& to, std::string& dst,
                 bool* absent = nullptr) {
    const int rc = ToHost(to, dst);
    if (rc != 0 && rc != ErrFileNotFound) return rc;
    std::string name = to.substr(to.find_last_of(":\\/") + 1);
    if (!name.empty() && name.back() == '.') name.pop_back();
    const std::string srcName = BaseOf(src);
    // (Where the target's host name is the source's already, nothing to ask.)
    if (!name.empty() && BaseOf(dst) != srcName && Upper(name) == DosName(ParentOf(src), srcName))
        dst = Join(ParentOf(dst), srcName);
    // A plain 8.3 host name shows as itself unless an older entry shows that
    // name: when no entry shows the name asked for, none has it as host name.
    if (absent)
        *absent =
            rc == ErrFileNotFound && IsValid83(BaseOf(dst)) && Upper(BaseOf(dst)) == Upper(name);
    return 0;
}

}  // namespace

int CopyFile(const std::string& from, const std::string& to) {
    std::string src;
    struct stat sst;
    if (const int rc = Existing(from, src, sst); rc != 0) return rc;
    if (!S_ISREG(sst.st_mode)) return ErrAccess;
    std::string dst;
    bool absent = false;
    if (const int rc = CopyTargetOf(src, to, dst, &absent); rc != 0) return rc;
    // The check and the change go through one opening of the target's
    // directory: a swap of anything on the way after the check changes nothing.
    int dirFd = -1;
    std::string where;
    if (const int rc = OpenCheckedDirectory(ParentOf(dst), dirFd, where); rc != 0) return rc;
    std::string name = BaseOf(dst);
    struct stat st {};
    struct stat lst {};
    // Nothing there, as the listing just read says: the copy only ever takes
    // a free name (a name taken since makes it look again).
    int rc = absent ? ErrFileNotFound : ResolveEntry(dirFd, where, name, st, lst);
    // No action reaches a temporary file of the program.
    if ((rc == 0 || rc == ErrFileNotFound) && IsProgramTempFile(dirFd, name)) rc = ErrAccess;
    const bool targetExists = rc == 0 && st.st_mode != 0;
    // A broken link as the target: the copy replaces the link.
    const bool replacing = rc == 0;
    if (rc == ErrFileNotFound) rc = 0;
    if (rc == 0 && targetExists) {
        if (st.st_dev == sst.st_dev && st.st_ino == sst.st_ino)
            rc = ErrSelfCopy;
        else if (S_ISDIR(st.st_mode) || IsSpecial(st) || ReadOnly(st))
            rc = ErrAccess;
    }
    // What was opened decides: a FIFO put in the file's place since is refused.
    int in = -1;
    if (rc == 0) rc = OpenPlainForReading(AT_FDCWD, src.c_str(), in, sst);
    if (rc != 0) {
        close(dirFd);
        return rc;
    }
    dst = Join(where, name);
    // The directory as it was before this copy touched it (taken again just
    // before the copy is named): its cached listing then only needs to learn
    // of the new name.
    struct stat dirBefore {};
    bool dirKnown = fstat(dirFd, &dirBefore) == 0;
    if (dirKnown && RemoveStaleCopies(dirFd, where, dirBefore))
        dirKnown = fstat(dirFd, &dirBefore) == 0;
    // The copy fills a file without a name, or where the file system cannot
    // make one (FAT, FUSE) a hidden one held under a lock, so no name ever
    // leads to a part of it.
    std::string hidden;
    const auto create = [&]() {
        hidden.clear();
        int fd = openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
        for (int tries = 0; tries < 100; ++tries) {
            hidden = HiddenCopyName();
            fd = openat(dirFd, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
            if (fd >= 0 || errno != EEXIST) break;
        }
        if (fd < 0) hidden.clear();
        return fd;
    };
    // The lock says "a live copy fills this" to others who find it under a
    // hidden name: a new file without a name never has one.
    const auto lockIfNamed = [&](int fd) {
        if (fd >= 0 && (replacing || !hidden.empty())) (void)flock(fd, LOCK_EX | LOCK_NB);
    };
    int out = create();
    lockIfNamed(out);
    // A new case twin must be born after the one there, or a later reading
    // could not tell which came first (the file system's clock moves in
    // ticks) and the shared name could move to the copy.
    if (!replacing) {
        const int64_t twin = TwinBirthTime(where, name);
        for (int tries = 0;
             out >= 0 && twin != INT64_MAX && tries < 100 && BornAt(out, "", AT_EMPTY_PATH) <= twin;
             ++tries) {
            close(out);
            if (!hidden.empty()) unlinkat(dirFd, hidden.c_str(), 0);
            usleep(1000);
            out = create();
            lockIfNamed(out);
        }
    }
    if (out < 0) {
        const int e = errno;
        close(in);
        close(dirFd);
        return e == ENOENT ? ErrPathNotFound : FromErrno(e);
    }
    struct stat made {};
    int err = fstat(out, &made) == 0 ? 0 : errno;
    // A copy ended by a signal leaves no part of itself behind.
    SignalName* pending = hidden.empty() ? nullptr : PrepareSignalName(dirFd, hidden, made);
    if (err == 0) err = CopyData(in, out, sst.st_size);
    close(in);
    const timespec times[2] = {sst.st_atim, sst.st_mtim};
    // The copier owns the copy: no set-user-ID, set-group-ID or sticky bit comes
    // along, and a DOS copy is never read-only; a file system without modes
    // (FAT through FUSE) keeps what it has. Mode and times are set before the
    // copy has a name.
    if (err == 0 && fchmod(out, (sst.st_mode & 0777) | S_IWUSR) != 0 && errno != ENOSYS &&
        errno != EOPNOTSUPP)
        err = errno;
    if (err == 0 && futimens(out, times) != 0) err = errno;
    // Only a replaced file has something to lose: its data must be on disk
    // before the rename puts the copy in its place. A new file is as safe
    // unsynced as the host's own cp makes it.
    if (err == 0 && targetExists && fsync(out) != 0) err = errno;
    AfterCheck();
    // The directory's status again, just before the naming: a file that
    // another process put there while the data was copied is not folded
    // into the kept listing as if this copy were the only change.
    if (dirKnown) dirKnown = fstat(dirFd, &dirBefore) == 0;
    // A file without a name that replaces one is named hidden first: a name
    // cannot be linked over another.
    if (err == 0 && hidden.empty() && replacing) {
        for (int tries = 0; tries < 100; ++tries) {
            hidden = HiddenCopyName();
            if (LinkOpened(out, dirFd, hidden.c_str()) == 0) break;
            const int e = errno;
            hidden.clear();
            if (e != EEXIST) {
                err = e;
                break;
            }
        }
        if (err == 0 && hidden.empty()) err = EEXIST;
        if (err == 0) pending = PrepareSignalName(dirFd, hidden, made);
    }
    bool appeared = false;
    if (err == 0) {
        if (replacing) {
            if (renameat(dirFd, hidden.c_str(), dirFd, name.c_str()) != 0) err = errno;
        } else if (hidden.empty()) {
            // The copy gets its name whole, and never one that has appeared since.
            if (LinkOpened(out, dirFd, name.c_str()) != 0) {
                if (errno == EEXIST)
                    appeared = true;
                else
                    err = errno;
            }
        } else if (renameat2(dirFd, hidden.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) {
                appeared = true;
            } else if (errno != EINVAL && errno != ENOSYS) {
                err = errno;
            } else {
                // No exclusive rename here: nothing is there a moment before.
                struct stat there;
                if (fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
                    appeared = true;
                else if (renameat(dirFd, hidden.c_str(), dirFd, name.c_str()) != 0)
                    err = errno;
            }
        }
    }
    if ((err != 0 || appeared) && !hidden.empty()) {
        // Only the file this copy made goes: the name may hold another's by now.
        struct stat there;
        if (fstatat(dirFd, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_dev == made.st_dev && there.st_ino == made.st_ino)
            unlinkat(dirFd, hidden.c_str(), 0);
    }
    if (pending) ReleaseSignalName(pending);
    if (close(out) != 0 && err == 0 && !appeared) err = errno;
    struct stat dirNow {};
    const bool dirSeen = err == 0 && dirKnown && hidden.empty() && fstat(dirFd, &dirNow) == 0;
    close(dirFd);
    if (err != 0) {
        InvalidateParentOf(dst);
        return FromErrno(err);
    }
    if (appeared) {
        // Something took the name since it was looked up: it is not
        // overwritten blindly; the copy is made once more, as a replacement
        // of what is there now.
        InvalidateParentOf(dst);
        static int retrying = 0;
        if (retrying > 0) return ErrAccess;
        ++retrying;
        const int again = CopyFile(from, to);
        --retrying;
        return again;
    }
    if (dirSeen) {
        NoteAdded(dst, dirBefore, DT_REG, &dirNow);
    } else if (dirKnown) {
        NoteAdded(dst, dirBefore);
    } else {
        InvalidateParentOf(dst);
    }
    return 0;
}

int CopyTargetHostPath(const std::string& from, const std::string& to, std::string& host) {
    std::string src;
    struct stat st;
    if (const int rc = Existing(from, src, st); rc != 0) {
        // Without a source, the target's own resolution.
        const int trc = ToHost(to, host);
        return trc == ErrFileNotFound ? 0 : trc;
    }
    return CopyTargetOf(src, to, host);
}

int CopyTargetDetails(const std::string& from, const std::string& to, FileDetails& out) {
    std::string host;
    if (const int rc = CopyTargetHostPath(from, to, host); rc != 0) return rc;
    struct stat st;
    if (const int rc = StatSeen(host, st); rc != 0) return rc;
    const std::string hostName = BaseOf(host);
    out.name = DosName(ParentOf(host), hostName);
    out.attrib = AttributesOf(host, hostName, st, true);
    out.stamp = ToDosDateTime(st.st_mtim.tv_sec);
    out.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

int DeleteFile(const std::string& dosPath) {
    // Checked and removed in one opened directory: a directory on the way
    // swapped for a link gives 75, and one moved away keeps what is deleted
    // inside it.
    HostEntry e;
    if (const int rc = OpenEntry(dosPath, e); rc != 0 || e.found != 0) return rc ? rc : e.found;
    if (!e.Lands(e.name)) return ErrAccess;
    struct stat st;
    if (fstatat(e.dir.Get(), e.name.c_str(), &st, 0) != 0)
        return errno == ENOENT ? ErrFileNotFound : FromErrno(errno);
    if (S_ISDIR(st.st_mode) || ReadOnly(st)) return ErrAccess;
    BeforeChange("delete");
    if (unlinkat(e.dir.Get(), e.name.c_str(), 0) != 0) return FromErrno(errno);
    ForgetCreated(st);
    // The directory as it was when opened: its cached listing then only
    // needs to lose the name, and deleting a directory's files one by one
    // does not read it again for each.
    NoteRemoved(e.host, e.dirStat);
    return 0;
}

int MakeDirectory(const std::string& dosPath) {
    return MakeDirectory(dosPath, std::string());
}

int MakeDirectory(const std::string& dosPath, const std::string& copySource) {
    HostEntry e;
    if (const int rc = OpenEntry(dosPath, e); rc != 0) return rc;
    if (e.found == 0 || !e.Lands(e.name)) return ErrAccess;  // already there, or off the drives
    const std::string& host = e.host;
    const std::string kept =
        copySource.empty() ? std::string() : SourceDirectoryName(dosPath, copySource);
    // The parent's cached listing learns of the new directory rather than
    // being read again (a directory changed this moment is not trusted, and
    // every path through it would read it again for a while).
    const auto made = [&](const std::string& path) {
        NoteAdded(path, e.dirStat, DT_DIR);
        return 0;
    };
    BeforeChange("mkdir");
    if (!kept.empty() && e.Lands(kept) && WouldShowAs(ParentOf(host), kept, Upper(BaseOf(host)))) {
        if (mkdirat(e.dir.Get(), kept.c_str(), 0777) == 0) return made(Join(ParentOf(host), kept));
    }
    if (mkdirat(e.dir.Get(), e.name.c_str(), 0777) != 0)
        return errno == ENOENT ? ErrPathNotFound : errno == EEXIST ? ErrAccess : FromErrno(errno);
    return made(host);
}

int RemoveDirectory(const std::string& dosPath) {
    HostEntry e;
    const int rc = OpenEntry(dosPath, e);
    if (rc != 0) return rc;
    if (e.found != 0) return ErrPathNotFound;
    if (!e.Lands(e.name)) return ErrAccess;
    struct stat st;
    if (fstatat(e.dir.Get(), e.name.c_str(), &st, 0) != 0)
        return errno == ENOENT ? ErrPathNotFound : FromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return ErrPathNotFound;
    struct stat lst;
    // A link to a directory is removed as a link would be: not by rmdir.
    if (fstatat(e.dir.Get(), e.name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(lst.st_mode))
        return ErrAccess;
    BeforeChange("rmdir");
    if (unlinkat(e.dir.Get(), e.name.c_str(), AT_REMOVEDIR) != 0)
        return errno == ENOTDIR ? ErrPathNotFound : FromErrno(errno);
    Invalidate(e.host);
    InvalidateParentOf(e.host);
    return 0;
}

int RenameFile(const std::string& from, const std::string& to) {
    HostEntry src;
    if (const int rc = OpenEntry(from, src); rc != 0 || src.found != 0) return rc ? rc : src.found;
    if (!src.Lands(src.name)) return ErrAccess;
    struct stat sst;
    // A broken link can still be renamed away.
    if (fstatat(src.dir.Get(), src.name.c_str(), &sst, 0) != 0 &&
        (errno != ENOENT ||
         fstatat(src.dir.Get(), src.name.c_str(), &sst, AT_SYMLINK_NOFOLLOW) != 0))
        return errno == ENOENT ? ErrFileNotFound : FromErrno(errno);
    HostEntry dst;
    if (const int rc = OpenEntry(to, dst); rc != 0) return rc;
    if (!dst.Lands(dst.name)) return ErrAccess;
    if (dst.found == 0) {
        struct stat dstSt;
        if (fstatat(dst.dir.Get(), dst.name.c_str(), &dstSt, 0) == 0 &&
            dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino && src.host == dst.host) {
            return 0;  // the same name
        }
        return ErrAccess;  // never replaces an existing file
    }
    // Stored flags travel with the file; the new directory must know it has
    // some (marked through its handle: the one the file goes into).
    if (!ReadStored(src.host, false).Empty() && ParentOf(src.host) != ParentOf(dst.host)) {
        ForgetLookedStores();
        if (fsetxattr(dst.dir.Get(), kMarkerName, "1", 1, 0) != 0) return FromErrno(errno);
    }
    BeforeChange("rename");
    if (renameat2(src.dir.Get(), src.name.c_str(), dst.dir.Get(), dst.name.c_str(),
                  RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e == EEXIST) return ErrAccess;
        if (e != EINVAL && e != ENOSYS) return FromErrno(e);
        // Without RENAME_NOREPLACE (some network file systems): the name was
        // free a moment ago.
        struct stat there;
        if (fstatat(dst.dir.Get(), dst.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            return ErrAccess;
        if (renameat(src.dir.Get(), src.name.c_str(), dst.dir.Get(), dst.name.c_str()) != 0)
            return FromErrno(errno);
    }
    InvalidateParentOf(src.host);
    InvalidateParentOf(dst.host);
    if (S_ISDIR(sst.st_mode)) Invalidate(src.host);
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

bool ReclaimTempNames(const std::vector<std::string>& dosPaths) {
    struct Found {
        int dirFd;
        std::string name, host;
        int fd;
        struct stat st;
    };
    std::vector<Found> found;
    bool ok = true;
    const auto release = [&]() {
        for (Found& f : found) {
            if (f.fd >= 0) close(f.fd);
            close(f.dirFd);
        }
    };
    const timespec now = platform::ReadingStarts();
    for (const std::string& dosPath : dosPaths) {
        std::string host;
        const int rc = ToHost(dosPath, host);
        if (rc != 0 && rc != ErrFileNotFound) {
            ok = false;
            break;
        }
        Found f{open(ParentOf(host).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC),
                BaseOf(host),
                host,
                -1,
                {}};
        if (f.dirFd < 0) {
            ok = false;
            break;
        }
        struct stat lst;
        if (fstatat(f.dirFd, f.name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) {
            close(f.dirFd);
            if (errno == ENOENT) continue;
            ok = false;
            break;
        }
        found.push_back(f);
        Found& g = found.back();
        // Only this user's plain files with one name, that no live run holds
        // (a run holds its List File, a DOS box its batch file, under a lock)
        // and that nothing changed a moment ago (a run that has just made them).
        g.fd = openat(g.dirFd, g.name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (g.fd < 0 || fstat(g.fd, &g.st) != 0 || !S_ISREG(g.st.st_mode) ||
            g.st.st_uid != geteuid() || g.st.st_nlink != 1 || g.st.st_dev != lst.st_dev ||
            g.st.st_ino != lst.st_ino ||
            platform::Nanoseconds(now) - platform::Nanoseconds(g.st.st_ctim) < 2'000'000'000LL ||
            flock(g.fd, LOCK_EX | LOCK_NB) != 0) {
            ok = false;
            break;
        }
    }
    if (ok) {
        for (Found& f : found) {
            struct stat there;
            if (fstatat(f.dirFd, f.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                there.st_dev != f.st.st_dev || there.st_ino != f.st.st_ino ||
                unlinkat(f.dirFd, f.name.c_str(), 0) != 0) {
                ok = false;
                break;
            }
            InvalidateParentOf(f.host);
        }
    }
    release();
    return ok;
}

void ReleaseBatchFile(const std::string& dosPath) {
    // Opened, checked and removed through one opened directory.
    HostEntry e;
    if (OpenEntry(dosPath, e) != 0 || e.found != 0) return;
    const int fd =
        openat(e.dir.Get(), e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        IsCreatedHere(st, BornAt(fd, "", AT_EMPTY_PATH))) {
        bool unused = flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Marked first, then asked again: a box that ends in between would
        // not have seen the mark.
        if (!unused && fchmod(fd, 0400) == 0) unused = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (unused) {
            BeforeChange("release");
            // Only while the name still leads to the very file.
            struct stat there;
            if (fstatat(e.dir.Get(), e.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                there.st_dev == st.st_dev && there.st_ino == st.st_ino)
                unlinkat(e.dir.Get(), e.name.c_str(), 0);
            InvalidateParentOf(e.host);
        }
        // Either way it is no longer ours: its number may be used again.
        ForgetCreated(st);
    }
    close(fd);
}

bool IsOwnTemporaryFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
           IsCreatedHere(st, BornAt(fd, "", AT_EMPTY_PATH));
}

// ---- clean-up at a terminating signal -----------------------------------------

void RemoveOnSignal(const std::string& dosPath) {
    std::string host;
    const int rc = ToHost(dosPath, host);
    if ((rc != 0 && rc != ErrFileNotFound) || host.size() >= PATH_MAX) return;
    const std::string name = BaseOf(host);
    if (name.size() > NAME_MAX) return;
    for (SignalName& n : signalNames)
        if (n.ready && host == n.path) return;
    SignalName* slot = FreeSignalSlot();
    if (!slot) return;
    // The directory the file is made in, held open: a name in it is what the
    // handler removes, wherever the directory has gone by then.
    const int dirFd = open(ParentOf(host).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    slot->dirFd = dirFd;
    slot->ownsDir = true;
    slot->known = 0;
    memcpy(slot->name, name.c_str(), name.size() + 1);
    memcpy(slot->path, host.c_str(), host.size() + 1);
    // Already made here (the List File is chosen before it is prepared).
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        IsCreatedHere(st, BornAt(dirFd, name.c_str(), 0))) {
        slot->dev = st.st_dev;
        slot->ino = st.st_ino;
        slot->known = 1;
    }
    slot->ready = 1;
}

void KeepOnSignal(const std::string& dosPath) {
    std::string host;
    const int rc = ToHost(dosPath, host);
    if (rc != 0 && rc != ErrFileNotFound) return;
    for (SignalName& n : signalNames)
        if (n.ready && host == n.path) ReleaseSignalName(&n);
}

void RemoveSignalFiles() {
    for (SignalName& n : signalNames) {
        if (!n.ready || !n.known) continue;
        // Only what this run made: the name may have been taken since.
        struct stat st;
        if (fstatat(n.dirFd, n.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == n.dev && st.st_ino == n.ino)
            unlinkat(n.dirFd, n.name, 0);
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

namespace {

// Opens for writing the file that the link `name` of dirFd names, when the
// link belongs to the running user: the user's own link to a file is that
// file, another user's could lead the write anywhere (EACCES). The link is
// held while its owner is checked and its target read, so a link swapped in
// meanwhile is never followed.
int OpenThroughOwnLink(int dirFd, const char* name, int flags) {
    const int link = openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return -1;
    struct stat st;
    char target[PATH_MAX];
    ssize_t n = -1;
    if (fstat(link, &st) != 0 || !S_ISLNK(st.st_mode)) {
        close(link);
        // No longer a link: what is there now.
        return openat(dirFd, name, flags | O_NOFOLLOW);
    }
    if (st.st_uid == geteuid()) n = readlinkat(link, "", target, sizeof target);
    close(link);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) {
        errno = EACCES;
        return -1;
    }
    target[n] = '\0';
    return openat(dirFd, target, flags);
}

}  // namespace

int File::Open(const std::string& dosPath, Mode mode) {
    Close();
    winattrib::SetReason({});
    const bool writing = mode != ForRead;
    std::string host;
    // A write goes through the opened directory it was checked in, reached
    // with no link followed on the way.
    HostEntry e;
    const int rc = writing ? OpenEntry(dosPath, e) : ToHost(dosPath, host);
    if (writing) host = e.host;
    if (rc != 0 && (!writing || rc != ErrFileNotFound)) return rc;
    if (mode == ForNew && e.found == 0) return ErrNameTaken;
    if (writing && !e.Lands(e.name)) return ErrAccess;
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
        if (e == ELOOP && writing) {  // a link at the name
            if (own) winattrib::SetReason("a link stands at the file's name");
            return static_cast<int>(ErrAccess);
        }
        if (e == ENOENT && writing) return static_cast<int>(ErrPathNotFound);
        return FromErrno(e);
    };
    const int dirFd = writing ? e.dir.Get() : AT_FDCWD;
    const char* const name = writing ? e.name.c_str() : host.c_str();
    if (writing) BeforeChange("open");
    int fd = -1;
    bool created = false;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (mode != ForNew) {
            fd = openat(dirFd, name, flags | (writing ? O_NOFOLLOW : 0));
            if (fd < 0 && errno == ELOOP && writing && !own)
                fd = OpenThroughOwnLink(dirFd, name, flags);
            if (fd >= 0) break;
            if (errno != ENOENT || !writing || attempt == 2) return failure(errno);
        }
        // A new file, made here and never through a link: a broken one would
        // create its target wherever it points.
        fd = openat(dirFd, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW, own ? 0600 : 0666);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST) return failure(errno);
        if (mode == ForNew) return ErrNameTaken;
        struct stat lst;
        if (fstatat(dirFd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode))
            return ErrAccess;
        // Made by someone else in between: open what is there now.
    }
    struct stat st;
    int refused = fstat(fd, &st) == 0 ? 0 : FromErrno(errno);
    // Devices and FIFOs would block or never end; DOS files are plain files.
    if (!refused && !S_ISREG(st.st_mode)) refused = ErrAccess;
    if (!refused && writing && !created) {
        if (ReadOnly(st) || (own && winattrib::CheckPrivate(fd, st) != 0)) {
            refused = ErrAccess;
        } else {
            refused = OpenedInside(fd, host);
        }
        if (!refused && (mode == ForWrite || mode == ForPrivate) && ftruncate(fd, 0) != 0)
            refused = FromErrno(errno);
    }
    if (!refused && mode == ForRead) refused = CheckNotLocked(fd);
    // Made with the owner's mode only, which a mount without permissions may not keep.
    if (!refused && created && own && (refused = winattrib::CheckPrivate(fd, st, true)) != 0)
        unlinkat(dirFd, name, 0);
    if (refused) {
        close(fd);
        return refused;
    }
    if (created) {
        if (own) CreatedHere().push_back({st.st_dev, st.st_ino, BornAt(fd, "", AT_EMPTY_PATH)});
        NoteCreatedForSignal(host, st);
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

int File::HoldLock() {
    if (fd_ < 0) return ErrHostBase + EBADF;
    if (flock(fd_, LOCK_SH | LOCK_NB) != 0) return FromErrno(errno);
    return 0;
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
