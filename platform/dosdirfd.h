// SPDX-License-Identifier: GPL-3.0-or-later
// Directories of the DOS view opened as handles, for the operations that
// must change the very place they checked. Every directory below a drive's
// root is opened without following a link, as a walk never follows one: a
// directory that another user swaps for a link gives 75, never a change
// outside.
// Not for use outside platform/.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace dos::internal {

// An owned descriptor, closed with its owner.
class DirFd {
  public:
    DirFd() = default;
    explicit DirFd(int fd) : fd_(fd) {}
    ~DirFd();
    DirFd(DirFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DirFd& operator=(DirFd&& other) noexcept;
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Opens the host directory hostDir, which is the root of drive `letter` or
// lies below it (as ToHost gives it), from the root (opened by its
// configured path) with no link followed below it: openat2 with
// RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH where the kernel has it, else one
// O_NOFOLLOW step per component. The one link that is followed is one that
// only root or the running user can have put there (theirs, in a directory
// of theirs that nobody else may change, or a sticky one: a system's own
// /home -> var/home), and only where it leads to a directory on a drive.
// 0; 75 for any other link on the way; 76 for a component that is missing
// or no directory; else the DOS code of the failure. `flags` are the open
// flags besides O_DIRECTORY | O_CLOEXEC (O_PATH for a handle that only
// names, O_RDONLY for one to be read). `where`, when given, receives the
// opened directory's path with every link resolved.
int OpenBeneathDrive(char letter, const std::string& hostDir, DirFd& out, int flags = O_PATH,
                     std::string* where = nullptr);

// Whether a link met on the way may be followed: its owner and the owner of
// the directory that holds it are root or the running user, and nobody else
// may change that directory (or it is sticky). dirFd is that directory.
bool TrustedLink(int dirFd, const struct stat& link);

// The entry that a DOS path names, reached through its directory's handle.
struct HostEntry {
    DirFd dir;               // the directory that holds it, opened as above
    struct stat dirStat {};  // that directory's status when it was opened
    std::string host;        // its host path
    std::string name;        // its host name in dir (the lower-case DOS name when missing)
    int found = 0;           // 0, or 53 when no entry has that name yet
    std::string where;       // dir's path with every link resolved
    // Whether a change to the entry hostName of dir stays on the drives (the
    // drive table decides what lies on one).
    bool Lands(const std::string& hostName) const;
};
// Resolves the DOS path's directory (ToHost), opens it for reading as above
// and looks the last name up in the listing read through that handle. The
// code of resolving the directory (76 where it is missing), the code of
// opening it (75 for a link on the way), and 75 for a drive's root, which no
// directory holds.
int OpenEntry(const std::string& dosPath, HostEntry& out);

// Tests: a hook run between an operation's check and its change (with the
// operation's name: "delete", "rename", "mkdir", "rmdir", "open", "trash",
// "release"), and the component walk that stands in where the kernel has no
// openat2.
void SetChangeHookForTests(std::function<void(const char*)> hook);
void UseOpenat2ForTests(bool use);
// Runs the hook, when a test has set one.
void BeforeChange(const char* what);

}  // namespace dos::internal
