// SPDX-License-Identifier: GPL-3.0-or-later
// Directories resolved once, with their files opened relative to them: a run
// that opens many files of one directory pays for its path only once, and a
// directory below one already open costs no walk from the root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/dosinternal.h"
#include "platform/dosview.h"

namespace dos {

using namespace internal;

struct Folder::State {
    // Set before first use, then read only.
    std::shared_ptr<Folder> parent;  // until resolved through it
    std::string name;                // the DOS name inside the parent

    std::once_flag resolved;
    int fd = -1;
    int error = 0;  // why the directory cannot be used
    // Where it was found, for stamps: shared by its files' stamps.
    std::shared_ptr<const std::string> host;
    struct stat st {};

    std::once_flag listed;
    std::shared_ptr<const Listing> listing;
    int listError = 0;

    ~State() {
        if (fd >= 0) close(fd);
    }

    // A directory opened as a component of a path: the codes of ToHost.
    int Take(int dirFd) {
        if (dirFd < 0)
            return errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : FromErrno(errno);
        fd = dirFd;
        if (fstat(fd, &st) != 0) return FromErrno(errno);
        if (!S_ISDIR(st.st_mode)) return ErrPathNotFound;
        return 0;
    }

    void Resolve() {
        const std::shared_ptr<Folder> up = std::move(parent);
        const Listing* entries = nullptr;
        error = up->state_->Entries(entries);
        if (error != 0) return;
        const Listing::Entry* e = entries->FindDos(name);
        if (!e) {
            error = ErrPathNotFound;
            return;
        }
        error = Take(openat(up->state_->fd, e->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        host = std::make_shared<const std::string>(up->state_->HostOf(*e));
        // The kernel's pseudo file systems are no directories of this view.
        if (error == 0 && st.st_dev != up->state_->st.st_dev && IsPseudoDevice(st.st_dev))
            error = ErrPathNotFound;
    }

    // 0 with the listing, or why the directory cannot be read.
    int Entries(const Listing*& out) {
        std::call_once(resolved, [this] {
            if (parent) Resolve();
        });
        if (error != 0) return error;
        std::call_once(listed, [this] { listing = ReadListing(fd, std::string(), st, listError, false); });
        out = listing.get();
        return listing ? 0 : listError;
    }

    // The listing's entry of a DOS file name, or the code for its absence.
    int Find(const std::string& dosName, const Listing::Entry*& out) {
        std::string fileName = dosName;
        // A final dot is the empty extension: README. is README.
        if (fileName.size() > 1 && fileName.back() == '.') fileName.pop_back();
        // A bad name fails before any directory is looked at, as in a path.
        if (!IsValid83(fileName)) return ErrPathNotFound;
        const Listing* entries = nullptr;
        if (const int rc = Entries(entries); rc != 0) return rc;
        out = entries->FindDos(Upper(fileName));
        return out ? 0 : ErrFileNotFound;
    }

    // Whether the entry is to be followed where it is a link: only where the
    // listing saw one.
    static bool Follows(const Listing::Entry& e) { return e.type == DT_LNK || e.type == DT_UNKNOWN; }

    int OpenFile(const std::string& dosName, File& file, uint64_t* length, Stamp* stamp) {
        file.Close();
        const Listing::Entry* e = nullptr;
        if (const int rc = Find(dosName, e); rc != 0) return rc;
        const char* name = e->host.c_str();
        // Looked at before any open: a FIFO or device put in the file's place
        // since the listing is never opened (opening some devices does
        // something), nor is a link put in a plain file's place.
        struct stat before;
        if (fstatat(fd, name, &before, Follows(*e) ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return FromErrno(errno);
        if (!S_ISREG(before.st_mode)) return ErrAccess;
        const int fileFd = openat(fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                                (Follows(*e) ? 0 : O_NOFOLLOW));
        if (fileFd < 0) return errno == ELOOP ? ErrAccess : FromErrno(errno);
        // Whatever took the name between the look and the open is refused
        // before anything is read.
        struct stat fst;
        const int rc = fstat(fileFd, &fst) != 0 || !S_ISREG(fst.st_mode) ||
                               fst.st_dev != before.st_dev || fst.st_ino != before.st_ino
                           ? ErrAccess
                           : CheckNotLocked(fileFd);
        if (rc != 0) {
            close(fileFd);
            return rc;
        }
        if (length) *length = static_cast<uint64_t>(fst.st_size);
        if (stamp) {
            *stamp = StampFrom(fst);
            stamp->dir = host;
            stamp->name = e->host;
            stamp->follow = Follows(*e);
        }
        file.fd_ = fileFd;
        return 0;
    }

    std::string HostOf(const Listing::Entry& e) const {
        if (!host) return "/" + e.host;
        return *host + (!host->empty() && host->back() == '/' ? "" : "/") + e.host;
    }

    static Stamp StampFrom(const struct stat& st) {
        Stamp s;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = static_cast<uint64_t>(st.st_size);
        s.mtimeSec = st.st_mtim.tv_sec;
        s.mtimeNsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
        s.sparse = st.st_size > 0 && static_cast<uint64_t>(st.st_blocks) * 512 <
                                         static_cast<uint64_t>(st.st_size);
        return s;
    }
};

Folder::Folder() : state_(std::make_unique<State>()) {}
Folder::~Folder() = default;

std::shared_ptr<Folder> Folder::Open(const std::string& dosDir, int* errorOut) {
    std::shared_ptr<Folder> f(new Folder);
    f->dosPath_ = dosDir;
    State& s = *f->state_;
    std::call_once(s.resolved, [&] {
        std::string host;
        // A missing directory is a missing component of every path below it.
        if (const int rc = ToHost(dosDir, host); rc != 0) {
            s.error = rc == ErrFileNotFound ? ErrPathNotFound : rc;
            return;
        }
        s.error = s.Take(open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        s.host = std::make_shared<const std::string>(host);
        if (s.error == 0 && IsPseudoDevice(s.st.st_dev)) s.error = ErrPathNotFound;
    });
    if (errorOut) *errorOut = s.error;
    return f;
}

std::shared_ptr<Folder> Folder::Below(std::shared_ptr<Folder> parent, const std::string& dosName) {
    std::shared_ptr<Folder> f(new Folder);
    const std::string& up = parent->dosPath_;
    f->dosPath_ = up + (!up.empty() && up.back() == '\\' ? "" : "\\") + dosName;
    f->state_->name = Upper(dosName);
    // A bad name fails as it does inside a path; nothing is looked up for it.
    if (!IsValid83(dosName)) {
        std::call_once(f->state_->resolved, [&] { f->state_->error = ErrPathNotFound; });
    } else {
        f->state_->parent = std::move(parent);
    }
    return f;
}

int Folder::OpenFile(const std::string& dosName, File& file, uint64_t* length, Stamp* stamp) {
    return state_->OpenFile(dosName, file, length, stamp);
}

bool Folder::Unchanged(const Stamp& seen) {
    struct stat st;
    if (!seen.dir || seen.name.empty()) return false;
    const std::string& dir = *seen.dir;
    const std::string where = dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + seen.name;
    if (fstatat(AT_FDCWD, where.c_str(), &st, seen.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    return State::StampFrom(st).Same(seen);
}

Folder::Looker::~Looker() {
    if (fd_ >= 0) close(fd_);
}

bool Folder::Looker::Unchanged(const Stamp& seen) {
    if (!seen.dir || seen.name.empty()) return false;
    if (seen.dir != dir_) {
        if (fd_ >= 0) close(fd_);
        // Opened as the whole path would be walked: through its links, as
        // the directory was found.
        fd_ = open(seen.dir->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        dir_ = seen.dir;
    }
    struct stat st;
    if (fd_ < 0 ||
        fstatat(fd_, seen.name.c_str(), &st, seen.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    return State::StampFrom(st).Same(seen);
}

bool File::DataAfter(uint64_t from, uint64_t length, uint64_t& begin, uint64_t& end) const {
    if (from >= length) return false;
    // Without SEEK_DATA (or on a file system that does not know it), all is data.
    const off_t data = lseek(fd_, static_cast<off_t>(from), SEEK_DATA);
    if (data < 0) {
        if (errno == ENXIO) return false;
        begin = from;
        end = length;
        return true;
    }
    const off_t hole = lseek(fd_, data, SEEK_HOLE);
    begin = static_cast<uint64_t>(data);
    end = hole < 0 ? length : std::min(length, static_cast<uint64_t>(hole));
    return begin < end;
}

void Folder::Prepare() {
    const Listing* entries = nullptr;
    state_->Entries(entries);
}

}  // namespace dos
