// SPDX-License-Identifier: GPL-3.0-or-later
// Directories of the DOS view opened as handles, with no link followed below
// a drive's root.
#include "platform/dosdirfd.h"

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dosinternal.h"
#include "platform/dosview.h"

namespace dos::internal {

DirFd::~DirFd() {
    Reset();
}

DirFd& DirFd::operator=(DirFd&& other) noexcept {
    if (this != &other) {
        Reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void DirFd::Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

namespace {

// 1 where openat2 works, 0 where it does not (an old kernel, a filter that
// refuses it), -1 not tried yet. Probed once, from any thread.
std::atomic<int> haveOpenat2{-1};
std::function<void(const char*)> changeHook;

// The DOS code for a step that failed with e: a link where none may be
// followed is no access; a missing or wrong component is a missing path.
int StepError(int e) {
    if (e == ELOOP || e == EXDEV) return ErrAccess;
    if (e == ENOENT || e == ENOTDIR) return ErrPathNotFound;
    return FromErrno(e);
}

void PushComponents(const std::string& path, std::deque<std::string>& todo) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

// One O_NOFOLLOW step per component. With O_PATH a link is opened as itself
// rather than refused, so O_DIRECTORY is what refuses it: ENOTDIR, which the
// entry's own status then tells from a file on the way. A trusted link is
// followed, step by step as well, and what it leads to must lie on a drive.
int WalkComponents(int rootFd, const std::string& rel, int flags, DirFd& out, std::string& where) {
    DirFd at(dup(rootFd));
    if (!at.Valid()) return FromErrno(errno);
    std::deque<std::string> todo;
    PushComponents(rel, todo);
    int links = 0;
    bool opened = false;  // `at` was opened with the caller's flags
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.pop_front();
        if (part == ".") continue;  // only link targets hold these
        const bool last = todo.empty();
        const int fd = openat(at.Get(), part.c_str(),
                              (last ? flags : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            at.Reset(fd);
            opened = last;
            continue;
        }
        const int e = errno;
        struct stat st;
        if ((e != ENOTDIR && e != ELOOP) ||
            fstatat(at.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return StepError(e);
        if (!TrustedLink(at.Get(), st) || ++links > 40) return ErrAccess;
        char target[PATH_MAX];
        const ssize_t n = readlinkat(at.Get(), part.c_str(), target, sizeof target);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return ErrAccess;
        if (target[0] == '/') {
            const int top = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (top < 0) return FromErrno(errno);
            at.Reset(top);
        }
        PushComponents(std::string(target, static_cast<size_t>(n)), todo);
        opened = false;
    }
    if (!opened && (flags & O_PATH) == 0) {
        const int fd = openat(at.Get(), ".", flags | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return FromErrno(errno);
        at.Reset(fd);
    }
    if (links > 0) {
        // Where the links led: the kernel's own name for the directory.
        char link[40], path[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", at.Get());
        const ssize_t n = readlink(link, path, sizeof path);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof path) || path[0] != '/') return ErrAccess;
        where.assign(path, static_cast<size_t>(n));
        if (!InsideDrives(where)) return ErrAccess;
    }
    out = std::move(at);
    return 0;
}

// A drive root's path with every link resolved (empty when it cannot be
// resolved). Where it is the root's own path, a path below it that holds no
// link either is opened from "/" in one call. Asked once per root; a root
// made a link since is refused by that call (a link on the way), never
// followed.
std::string RealRoot(const std::string& root) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> known;
    const std::lock_guard<std::mutex> hold(lock);
    const auto it = known.find(root);
    if (it != known.end()) return it->second;
    char real[PATH_MAX];
    const std::string resolved = realpath(root.c_str(), real) ? real : "";
    known.emplace(root, resolved);
    return resolved;
}

long Openat2(int dirFd, const std::string& path, int flags, uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_DIRECTORY | O_CLOEXEC);
    how.resolve = resolve;
    long fd = -1;
    // A rename elsewhere in the moment of the walk: the kernel asks again.
    for (int tries = 0; tries < 3; ++tries) {
        fd = syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) break;
    }
    return fd;
}

// Whether openat2 failed for want of it, rather than for what it met.
bool Unsupported(int e) {
    return e == ENOSYS || e == EPERM || e == E2BIG || e == EINVAL || e == EAGAIN;
}

}  // namespace

// Whether a link met on the way may be followed: one that only root or the
// running user can have put there (its owner one of them, in a directory of
// one of them that nobody else may change, or a sticky one), as a system's
// own /home -> var/home. Such a link is as much the configuration's as the
// drive table; a link that another user made or could move never is.
bool TrustedLink(int dirFd, const struct stat& link) {
    const uid_t me = geteuid();
    const auto ours = [me](uid_t u) { return u == 0 || u == me; };
    struct stat dir;
    return ours(link.st_uid) && fstat(dirFd, &dir) == 0 && ours(dir.st_uid) &&
           ((dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (dir.st_mode & S_ISVTX) != 0);
}

int OpenBeneathDrive(char letter, const std::string& hostDir, DirFd& out, int flags,
                     std::string* where) {
    const std::string root = DriveRoot(letter);
    if (root.empty()) return ErrPathNotFound;
    std::string rel;
    if (hostDir != root) {
        const size_t skip = root == "/" ? 1 : root.size() + 1;
        if (hostDir.size() < skip || hostDir.compare(0, root.size(), root) != 0 ||
            (root != "/" && hostDir[root.size()] != '/'))
            return ErrAccess;  // not below this drive's root
        rel = hostDir.substr(skip);
    }
    const std::string realRoot = RealRoot(root);
    // Where the directory is once opened with no link followed.
    std::string plain = realRoot.empty() || rel.empty() ? realRoot : Join(realRoot, rel);
    const auto opened = [&](int fd) {
        out.Reset(fd);
        if (where) *where = plain;
        return 0;
    };
    const bool tryOpenat2 = haveOpenat2.load(std::memory_order_relaxed) != 0;
    if (tryOpenat2 && realRoot == root) {
        const long fd =
            Openat2(AT_FDCWD, hostDir, flags, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
        if (fd >= 0) {
            haveOpenat2.store(1, std::memory_order_relaxed);
            return opened(static_cast<int>(fd));
        }
        // A link on the way is looked at step by step: it may be trusted.
        if (!Unsupported(errno) && errno != ELOOP) return StepError(errno);
    }
    // The root is the configuration's: its own path may go through links.
    const int rootFd = open(root.c_str(), (rel.empty() ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return StepError(errno);
    if (rel.empty()) return opened(rootFd);
    DirFd rootHeld(rootFd);
    if (tryOpenat2) {
        const long fd = Openat2(rootFd, rel, flags,
                                RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH);
        if (fd >= 0) {
            haveOpenat2.store(1, std::memory_order_relaxed);
            return opened(static_cast<int>(fd));
        }
        const int e = errno;
        if (!Unsupported(e)) {
            haveOpenat2.store(1, std::memory_order_relaxed);
            if (e != ELOOP) return StepError(e);
        } else if (e != EAGAIN) {
            haveOpenat2.store(0);
        }
    }
    if (const int rc = WalkComponents(rootFd, rel, flags, out, plain); rc != 0) return rc;
    if (where) *where = plain;
    return 0;
}

int OpenEntry(const std::string& dosPath, HostEntry& out) {
    out = HostEntry{};
    std::string full;
    if (const int rc = FullPath(dosPath, full); rc != 0) return rc;
    if (full.size() <= 3) return ErrAccess;  // a drive's root
    const size_t cut = full.rfind('\\');
    std::string last = full.substr(cut + 1);
    // A final dot is the empty extension, as ToHost takes it.
    if (last.size() > 1 && last.back() == '.') last.pop_back();
    if (!IsValid83(last)) return ErrPathNotFound;
    std::string dirHost;
    if (const int rc = ToHost(full.substr(0, cut == 2 ? 3 : cut), dirHost); rc != 0)
        return rc == ErrFileNotFound ? ErrPathNotFound : rc;
    // The directory is read through the handle that the change will use:
    // the name is looked up in the very directory that is changed.
    if (const int rc = OpenBeneathDrive(full[0], dirHost, out.dir, O_RDONLY, &out.where); rc != 0)
        return rc;
    if (fstat(out.dir.Get(), &out.dirStat) != 0) return FromErrno(errno);
    int err = 0;
    const auto listing = GetListing(dirHost, out.dir.Get(), &out.dirStat, err);
    if (!listing) return err;
    const Listing::Entry* e = listing->FindDos(Upper(last));
    out.name = e ? e->host : Lower(last);
    out.found = e ? 0 : ErrFileNotFound;
    out.host = Join(dirHost, out.name);
    return 0;
}

bool HostEntry::Lands(const std::string& hostName) const {
    return !where.empty() && InsideDrives(Join(where, hostName));
}

void SetChangeHookForTests(std::function<void(const char*)> hook) {
    changeHook = std::move(hook);
}

void UseOpenat2ForTests(bool use) {
    haveOpenat2.store(use ? -1 : 0);
}

void BeforeChange(const char* what) {
    if (changeHook) changeHook(what);
}

}  // namespace dos::internal
