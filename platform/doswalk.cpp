#include "platform/doswalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosinternal.h"

namespace dos {

namespace {

constexpr char kStoreName[] = "user.quarnex.attrib";

// Whether an entry carries the stored attribute flags. The lookup goes by
// the directory's handle where the kernel offers that (getxattrat): a lookup
// by full path walks the whole path again for every file of a walk.
// Returns 1 (stored), 0 (nothing stored) or -1 (ask by path).
int HasStore(int dirFd, const char* name) {
#if defined(__x86_64__)
    static bool unavailable = false;
    if (!unavailable) {
        struct {
            uint64_t value;
            uint32_t size;
            uint32_t flags;
        } args{0, 0, 0};
        constexpr long kGetXattrAt = 464;
        const long n = syscall(kGetXattrAt, dirFd, name, 0, kStoreName, &args, sizeof args);
        if (n >= 0) return n > 0 ? 1 : 0;
        if (errno == ENODATA || errno == ENOTSUP) return 0;
        if (errno == ENOSYS || errno == EINVAL || errno == E2BIG) unavailable = true;
    }
#else
    (void)dirFd;
    (void)name;
#endif
    return -1;
}

}  // namespace

struct WalkSearch::State {
    int dirFd = -1;
    std::string hostDir;
    dev_t dirDev = 0;
    bool stores = false;  // entries may have stored flags
    std::shared_ptr<const internal::Listing> listing;
    size_t next = 0;  // the entry after the current one
    bool descendable = false;
    ~State() {
        if (dirFd >= 0) close(dirFd);
    }
};

WalkSearch::WalkSearch() = default;
WalkSearch::~WalkSearch() = default;

int WalkSearch::Open(const std::string& dosDir) {
    state_.reset();
    std::string host;
    if (ToHost(dosDir, host) != 0) return ErrPathNotFound;
    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return Attach(fd, std::move(host));
}

int WalkSearch::OpenChild(const WalkSearch& parent) {
    state_.reset();
    if (!parent.state_ || parent.state_->next == 0) return ErrPathNotFound;
    const State& p = *parent.state_;
    const auto& e = p.listing->entries[p.next - 1];
    // O_NOFOLLOW: a walk never descends through a link, even one swapped in
    // since the parent was read.
    return Attach(openat(p.dirFd, e.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                  internal::Join(p.hostDir, e.host));
}

int WalkSearch::Attach(int dirFd, std::string host) {
    if (dirFd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : internal::FromErrno(errno);
    auto s = std::make_unique<State>();
    s->dirFd = dirFd;
    struct stat st;
    if (fstat(s->dirFd, &st) != 0) return internal::FromErrno(errno);
    int err = 0;
    s->listing = internal::GetListing(host, s->dirFd, &st, err);
    if (!s->listing) return err;
    s->hostDir = std::move(host);
    s->dirDev = st.st_dev;
    s->stores = internal::DirectoryHasStores(s->dirFd);
    state_ = std::move(s);
    return 0;
}

bool WalkSearch::Next() {
    if (!state_) return false;
    State& s = *state_;
    s.descendable = false;
    const auto& entries = s.listing->entries;
    while (s.next < entries.size()) {
        const auto& e = entries[s.next++];
        // Dot names are hidden; devices, FIFOs and sockets are system entries,
        // never seen.
        if (e.host[0] == '.' && !includeHidden_) continue;
        if (e.type == DT_FIFO || e.type == DT_SOCK || e.type == DT_CHR || e.type == DT_BLK)
            continue;
        return true;
    }
    return false;
}

void WalkSearch::Rewind() {
    if (!state_) return;
    state_->next = 0;
    state_->descendable = false;
}

const std::string& WalkSearch::Name() const {
    return state_->listing->entries[state_->next - 1].dos;
}

const std::string& WalkSearch::HostName() const {
    return state_->listing->entries[state_->next - 1].host;
}

WalkSearch::Kind WalkSearch::KindHint() const {
    switch (state_->listing->entries[state_->next - 1].type) {
        case DT_REG:
            return KindFile;
        case DT_DIR:
            return KindDirectory;
        default:
            return KindUnknown;
    }
}

bool WalkSearch::Details(DirEntry& out) {
    State& s = *state_;
    const auto& e = s.listing->entries[s.next - 1];
    struct stat st;
    bool link = e.type == DT_LNK;
    if (fstatat(s.dirFd, e.host.c_str(), &st, link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        link = true;
        if (fstatat(s.dirFd, e.host.c_str(), &st, 0) != 0) return false;  // broken link
    }
    const bool dir = S_ISDIR(st.st_mode);
    if (!dir && !S_ISREG(st.st_mode)) return false;  // system entry
    uint8_t attrib;
    // A directory that never held stored flags needs no lookup per file.
    if (!s.stores || HasStore(s.dirFd, e.host.c_str()) == 0) {
        // Nothing stored: the attributes follow from the status alone.
        attrib = dir ? AttrDirectory : AttrArchive;
        if (e.host[0] == '.') attrib |= AttrHidden;
        if (!(st.st_mode & S_IWUSR)) attrib |= AttrReadOnly;
    } else {
        attrib = internal::AttributesOf(internal::Join(s.hostDir, e.host), e.host, st, true);
    }
    if ((attrib & AttrSystem) || ((attrib & AttrHidden) && !includeHidden_)) return false;
    out.name = e.dos;
    out.attrib = attrib;
    out.stamp = internal::ToDosDateTime(st.st_mtim.tv_sec);
    out.size = dir ? 0 : static_cast<uint64_t>(st.st_size);
    s.descendable = dir && !link && (st.st_dev == s.dirDev || !internal::IsPseudoDevice(st.st_dev));
    return true;
}

bool WalkSearch::Descendable() const {
    return state_ && state_->descendable;
}

}  // namespace dos
