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

// One O_NOFOLLOW step per component. With O_PATH a link is opened as itself
// rather than refused, so O_DIRECTORY is what refuses it: ENOTDIR, which the
// entry's own status then tells from a file on the way.
int WalkComponents(int rootFd, const std::string& rel, int flags, DirFd& out) {
    DirFd at(dup(rootFd));
    if (!at.Valid()) return FromErrno(errno);
    size_t pos = 0;
    while (pos < rel.size()) {
        size_t end = rel.find('/', pos);
        if (end == std::string::npos) end = rel.size();
        const std::string part = rel.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == "." || part == "..") return ErrAccess;
        const bool last = pos > rel.size();
        const int fd = openat(at.Get(), part.c_str(),
                              (last ? flags : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            struct stat st;
            if ((e == ENOTDIR || e == ELOOP) &&
                fstatat(at.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return ErrAccess;
            return StepError(e);
        }
        at.Reset(fd);
    }
    out = std::move(at);
    return 0;
}

}  // namespace

int OpenBeneathDrive(char letter, const std::string& hostDir, DirFd& out, int flags) {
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
    // The root is the configuration's: its own path may go through links.
    const int rootFd = open(root.c_str(), (rel.empty() ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return StepError(errno);
    if (rel.empty()) {
        out.Reset(rootFd);
        return 0;
    }
    DirFd rootHeld(rootFd);
    if (haveOpenat2.load(std::memory_order_relaxed) != 0) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_DIRECTORY | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        for (int tries = 0; tries < 3; ++tries) {
            const long fd = syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
            if (fd >= 0) {
                haveOpenat2.store(1, std::memory_order_relaxed);
                out.Reset(static_cast<int>(fd));
                return 0;
            }
            // A rename elsewhere in the moment of the walk: the kernel asks again.
            if (errno == EAGAIN) continue;
            if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL) {
                if (haveOpenat2.load() == -1) haveOpenat2.store(0);
                break;
            }
            haveOpenat2.store(1, std::memory_order_relaxed);
            return StepError(errno);
        }
    }
    return WalkComponents(rootFd, rel, flags, out);
}

int OpenEntry(const std::string& dosPath, HostEntry& out) {
    out = HostEntry{};
    const int rc = ToHost(dosPath, out.host);
    if (rc != 0 && rc != ErrFileNotFound) return rc;
    out.found = rc;
    const char letter = dosPath.size() >= 2 && dosPath[1] == ':'
                            ? static_cast<char>(toupper(static_cast<unsigned char>(dosPath[0])))
                            : CurrentDrive();
    const std::string dir = ParentOf(out.host);
    if (out.host == DriveRoot(letter)) return ErrAccess;
    out.name = BaseOf(out.host);
    return OpenBeneathDrive(letter, dir, out.dir);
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
