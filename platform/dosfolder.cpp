// SPDX-License-Identifier: GPL-3.0-or-later
// Directories resolved once, with their files opened relative to them: a run
// that opens many files of one directory pays for its path only once, and a
// directory below one already open costs no walk from the root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    int OpenFile(const std::string& dosName, File& file, uint64_t* length) {
        file.Close();
        std::string fileName = dosName;
        // A final dot is the empty extension: README. is README.
        if (fileName.size() > 1 && fileName.back() == '.') fileName.pop_back();
        // A bad name fails before any directory is looked at, as in a path.
        if (!IsValid83(fileName)) return ErrPathNotFound;
        const Listing* entries = nullptr;
        if (const int rc = Entries(entries); rc != 0) return rc;
        const Listing::Entry* e = entries->FindDos(Upper(fileName));
        if (!e) return ErrFileNotFound;
        const char* host = e->host.c_str();
        struct stat fst;
        // Only a plain file is opened: what the listing saw as something else
        // (a link, a FIFO, a device) is looked at before any open.
        if (e->type != DT_REG) {
            if (fstatat(fd, host, &fst, 0) != 0) return FromErrno(errno);
            if (!S_ISREG(fst.st_mode)) return ErrAccess;
        }
        // A FIFO put in the file's place since is refused, not waited on.
        int fileFd = -1;
        if (const int rc = OpenPlainForReading(fd, host, fileFd, fst); rc != 0) return rc;
        if (length) *length = static_cast<uint64_t>(fst.st_size);
        file.fd_ = fileFd;
        return 0;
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

int Folder::OpenFile(const std::string& dosName, File& file, uint64_t* length) {
    return state_->OpenFile(dosName, file, length);
}

void Folder::Prepare() {
    const Listing* entries = nullptr;
    state_->Entries(entries);
}

}  // namespace dos
