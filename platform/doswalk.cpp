// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/doswalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dosinternal.h"
#include "platform/winattrib.h"

namespace dos {

namespace {

constexpr char kStoreName[] = "user.quarnex.attrib";

// Whether an entry carries the stored attribute flags, asked by the
// directory's handle: a lookup by full path walks the whole path again for
// every file of a walk. Returns 1 (stored), 0 (nothing stored) or -1 (ask by
// path).
int HasStore(int dirFd, const char* name) {
    const ssize_t n = winattrib::GetAt(dirFd, name, kStoreName, nullptr, 0);
    if (n >= 0) return n > 0 ? 1 : 0;
    return errno == ENODATA || errno == ENOTSUP ? 0 : -1;
}

}  // namespace

// A directory deeper than this is read with no host path: a deep tree would
// otherwise keep a path per level, and memory would grow with the square of
// its depth.
constexpr size_t kMaxNamedHost = 1024;

struct WalkSearch::State {
    int dirFd = -1;
    std::string hostDir;  // empty for a directory too deep to name
    std::string name;     // its host name in the parent; empty for a start directory
    dev_t dirDev = 0;
    ino_t dirIno = 0;
    bool stores = false;  // entries may have stored flags
    winattrib::Store win = winattrib::Store::None;  // Windows' own, where kept
    std::shared_ptr<const internal::Listing> listing;
    size_t next = 0;  // the entry after the current one
    bool descendable = false;
    bool fresh = false;  // the listing was read now, not taken from the cache
    // A fresh listing packed for the cache, on the thread that read it.
    std::shared_ptr<const internal::PackedListing> packed;
    // Details read ahead, by entry: 0 not read, 1 seen, 2 not seen.
    struct Ahead {
        uint8_t state = 0;
        int8_t picked = -1;  // what `wanted` said of a plain file's names
        bool descendable = false;
        uint8_t attrib = 0;  // the entry's details, but its name
        DosDateTime stamp;
        uint64_t size = 0;
    };
    std::vector<Ahead> ahead;
    ~State() {
        if (dirFd >= 0) close(dirFd);
    }
    // A host path naming the open directory, for the calls that need one.
    std::string PathOfHandle() const {
        return hostDir.empty() ? "/proc/self/fd/" + std::to_string(dirFd) : hostDir;
    }
};

WalkSearch::WalkSearch() = default;
WalkSearch::~WalkSearch() = default;

namespace {
int OpenBelow(int dirFd, const std::string& name) {
    // O_NOFOLLOW: a walk never descends through a link, even one swapped in
    // since the parent was read.
    return openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenError(int e) {
    return e == ENOENT || e == ENOTDIR ? ErrPathNotFound : internal::FromErrno(e);
}
}  // namespace

int WalkSearch::Open(const std::string& dosDir, const Spread* spread) {
    state_.reset();
    winattrib::ForgetDevices();
    std::string host;
    if (ToHost(dosDir, host) != 0) return ErrPathNotFound;
    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return Attach(fd, std::move(host), {}, spread);
}

int WalkSearch::Attach(int dirFd, std::string host, std::string name, const Spread* spread) {
    if (dirFd < 0) return OpenError(errno);
    auto s = std::make_unique<State>();
    s->dirFd = dirFd;
    struct stat st;
    if (fstat(s->dirFd, &st) != 0) return internal::FromErrno(errno);
    int err = 0;
    s->listing = internal::GetListing(host, s->dirFd, &st, err, spread);
    if (!s->listing) return err;
    s->hostDir = std::move(host);
    s->name = std::move(name);
    s->dirDev = st.st_dev;
    s->dirIno = st.st_ino;
    s->win = winattrib::StoreOf(s->dirFd, st.st_dev, &s->listing->entries, &s->stores);
    state_ = std::move(s);
    return 0;
}

bool WalkSearch::HandleOpen() const {
    return state_ && state_->dirFd >= 0;
}

void WalkSearch::CloseHandle() {
    if (!HandleOpen()) return;
    close(state_->dirFd);
    state_->dirFd = -1;
}

int WalkSearch::Reopen(const WalkSearch* const* chain, size_t n) {
    if (!state_) return ErrPathNotFound;
    if (state_->dirFd >= 0) return 0;
    if (n == 0 || !chain[0]->HandleOpen()) return ErrPathNotFound;
    int fd = chain[0]->state_->dirFd;
    bool own = false;
    for (size_t i = 1; i <= n; ++i) {
        const std::string& name = i < n ? chain[i]->state_->name : state_->name;
        const int below = OpenBelow(fd, name);
        const int e = errno;
        if (own) close(fd);
        if (below < 0) return OpenError(e);
        fd = below;
        own = true;
    }
    struct stat st;
    // Another directory under the same name (the old one moved or replaced)
    // is not the one whose listing this is.
    if (fstat(fd, &st) != 0 || st.st_dev != state_->dirDev || st.st_ino != state_->dirIno) {
        close(fd);
        return ErrPathNotFound;
    }
    state_->dirFd = fd;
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

namespace {
std::function<bool(const DosDateTime&)>& DroppedByDate() {
    static std::function<bool(const DosDateTime&)> dropped;
    return dropped;
}
}  // namespace

void WalkSearch::SetDroppedByDate(std::function<bool(const DosDateTime&)> dropped) {
    DroppedByDate() = std::move(dropped);
}

namespace {
// The details of entry `e` of the open directory, as Details gives them.
bool ReadDetails(int dirFd, const std::string& dirPath, dev_t dirDev, bool stores,
                 winattrib::Store win, bool includeHidden, const internal::Listing::Entry& e,
                 DirEntry& out, bool& descendable) {
    descendable = false;
    struct stat st;
    bool link = e.type == DT_LNK;
    if (fstatat(dirFd, e.host.c_str(), &st, link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        link = true;
        if (fstatat(dirFd, e.host.c_str(), &st, 0) != 0) return false;  // broken link
    }
    const bool dir = S_ISDIR(st.st_mode);
    if (!dir && !S_ISREG(st.st_mode)) return false;  // system entry
    // The program's own temporary files, of any run, are never found.
    if (!dir && internal::IsProgramTempFile(dirFd, e.host)) return false;
    uint8_t attrib, bits;
    const DosDateTime stamp = internal::ToDosDateTime(st.st_mtim.tv_sec);
    // The root of a volume mounted here is none of the directory's entries.
    if (win != winattrib::Store::None && st.st_dev == dirDev &&
        (dir || !DroppedByDate() || !DroppedByDate()(stamp)) &&
        winattrib::ReadBits(win, dirFd, e.host.c_str(), st, bits)) {
        attrib = dir ? AttrDirectory : 0;
        if (e.host[0] == '.') attrib |= AttrHidden;
        if (!(st.st_mode & S_IWUSR)) attrib |= AttrReadOnly;
        attrib = winattrib::Merge(attrib, bits, dir);
    } else if (!stores || HasStore(dirFd, e.host.c_str()) == 0) {
        // A directory that never held stored flags needs no lookup per file.
        // Nothing stored: the attributes follow from the status alone.
        attrib = dir ? AttrDirectory : AttrArchive;
        if (e.host[0] == '.') attrib |= AttrHidden;
        if (!(st.st_mode & S_IWUSR)) attrib |= AttrReadOnly;
    } else {
        attrib = internal::AttributesAt(dirFd, dirPath, e.host, st, true);
    }
    if ((attrib & AttrSystem) || ((attrib & AttrHidden) && !includeHidden)) return false;
    out.name = e.dos;
    out.attrib = attrib;
    out.stamp = stamp;
    out.size = dir ? 0 : static_cast<uint64_t>(st.st_size);
    descendable = dir && !link && (st.st_dev == dirDev || !internal::IsPseudoDevice(st.st_dev));
    return true;
}
}  // namespace

bool WalkSearch::EntryDetails(int dirFd, const std::string& dirPath, dev_t dirDev, bool stores,
                              uint8_t windows, bool includeHidden, const std::string& hostName,
                              const std::string& dosName, DirEntry& out, bool& descendable) {
    const internal::Listing::Entry e{hostName, dosName, DT_DIR};
    return ReadDetails(dirFd, dirPath, dirDev, stores, static_cast<winattrib::Store>(windows),
                       includeHidden, e, out, descendable);
}

bool WalkSearch::Details(DirEntry& out) {
    if (!state_ || state_->next == 0) return false;
    State& s = *state_;
    const size_t i = s.next - 1;
    if (i < s.ahead.size() && s.ahead[i].state != 0) {
        const State::Ahead& a = s.ahead[i];
        s.descendable = a.descendable;
        if (a.state != 1) return false;
        out.name = s.listing->entries[i].dos;
        out.attrib = a.attrib;
        out.stamp = a.stamp;
        out.size = a.size;
        return true;
    }
    if (!HandleOpen()) return false;
    return ReadDetails(s.dirFd, s.PathOfHandle(), s.dirDev, s.stores, s.win, includeHidden_,
                       s.listing->entries[i], out, s.descendable);
}

int WalkSearch::ReadAhead(int dirFd, dev_t parentDev, const std::string& parentHost,
                          const std::string& hostName, bool includeHidden,
                          const std::function<bool(const std::string&, const std::string&)>& wanted,
                          std::shared_ptr<const internal::PackedListing> cached,
                          const Spread* spread) {
    state_.reset();
    includeHidden_ = includeHidden;
    const int fd = OpenBelow(dirFd, hostName);
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) return NotADirectory;
    if (fd < 0) return OpenError(errno);
    auto s = std::make_unique<State>();
    s->dirFd = fd;
    struct stat st;
    if (fstat(fd, &st) != 0) return internal::FromErrno(errno);
    int err = 0;
    // A fresh listing's DOS order is made beside the status calls, which
    // need only its names.
    std::shared_ptr<internal::Listing> unordered;
    if (cached && cached->StillValid(st)) {
        s->listing = cached->Unpack();
    } else if (st.st_dev != parentDev && internal::IsPseudoDevice(st.st_dev)) {
        return ErrPathNotFound;
    } else {
        unordered = internal::ReadListing(fd, {}, st, err, false,
                                          cached ? &cached->Stamps() : nullptr, spread, false);
        if (!unordered) return err;
        s->listing = unordered;
        s->fresh = true;
    }
    const bool named = !parentHost.empty() && parentHost.size() + hostName.size() < kMaxNamedHost;
    if (named) s->hostDir = internal::Join(parentHost, hostName);
    s->name = hostName;
    s->dirDev = st.st_dev;
    s->dirIno = st.st_ino;
    s->win = winattrib::StoreOf(fd, st.st_dev, &s->listing->entries, &s->stores);
    state_ = std::move(s);
    // A fresh listing is ordered, and packed for the cache, beside the
    // status calls; one larger than the cache is given up part way.
    State& kept = *state_;
    const std::function<void()> order = [&kept, &unordered, named] {
        internal::OrderByDos(*unordered);
        if (named) kept.packed = internal::PackedListing::Pack(*unordered, internal::CacheBudget());
    };
    Fill(wanted, spread, unordered ? &order : nullptr);
    return 0;
}

void WalkSearch::FillAhead(
    const std::function<bool(const std::string&, const std::string&)>& wanted,
    const Spread* spread) {
    Fill(wanted, spread, nullptr);
}

void WalkSearch::Fill(const std::function<bool(const std::string&, const std::string&)>& wanted,
                      const Spread* spread, const std::function<void()>* beside) {
    if (!HandleOpen()) {
        if (beside) (*beside)();
        return;
    }
    State& s = *state_;
    // What the walk will ask of this directory: the entries its names pick,
    // and every entry that may be a directory to enter, but a plain
    // directory entry: the read-ahead of that directory reads its details
    // itself (EntryDetails), so that a directory of directories is not one
    // status call after another on a cold disk. A wide directory's entries
    // go in pieces, side by side; each piece fills only its own places.
    const auto& entries = s.listing->entries;
    s.ahead.assign(entries.size(), {});
    const std::string path = s.PathOfHandle();
    const auto fill = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const auto& e = entries[i];
            if (e.host[0] == '.' && !includeHidden_) continue;
            if (e.type == DT_FIFO || e.type == DT_SOCK || e.type == DT_CHR || e.type == DT_BLK)
                continue;
            if (e.type == DT_DIR) continue;
            auto& a = s.ahead[i];
            if (e.type == DT_REG) {
                a.picked = wanted(e.dos, e.host) ? 1 : 0;
                if (!a.picked) continue;
            }
            DirEntry details;
            a.state = ReadDetails(s.dirFd, path, s.dirDev, s.stores, s.win, includeHidden_, e,
                                  details, a.descendable)
                          ? 1
                          : 2;
            a.attrib = details.attrib;
            a.stamp = details.stamp;
            a.size = details.size;
        }
    };
    constexpr size_t kPiece = 512;
    const size_t pieces = (entries.size() + kPiece - 1) / kPiece;
    const size_t extra = beside ? 1 : 0;
    internal::SpreadOver(pieces > 1 ? spread : nullptr, pieces + extra, [&](size_t k) {
        if (k < extra) {
            (*beside)();
            return;
        }
        k -= extra;
        fill(k * kPiece, std::min(entries.size(), (k + 1) * kPiece));
    });
}

std::shared_ptr<const internal::PackedListing> WalkSearch::CachedChild(
    const std::string& name) const {
    if (!state_ || state_->hostDir.empty()) return nullptr;
    return internal::CachedListing(internal::Join(state_->hostDir, name));
}

void WalkSearch::KeepInCache() const {
    if (state_ && state_->packed) internal::KeepListing(state_->hostDir, state_->packed);
}

dev_t WalkSearch::Device() const {
    return state_ ? state_->dirDev : 0;
}

int WalkSearch::Handle() const {
    return state_ ? state_->dirFd : -1;
}

const std::string& WalkSearch::HostDir() const {
    static const std::string none;
    return state_ ? state_->hostDir : none;
}

size_t WalkSearch::Count() const {
    return state_ ? state_->listing->entries.size() : 0;
}

size_t WalkSearch::Index() const {
    return state_ && state_->next ? state_->next - 1 : 0;
}

bool WalkSearch::MayEnterAt(size_t index) const {
    if (!state_ || index >= state_->ahead.size()) return false;
    const auto& e = state_->listing->entries[index];
    if (state_->ahead[index].state == 0)
        return e.type == DT_DIR && (e.host[0] != '.' || includeHidden_);
    return EntersAt(index);
}

bool WalkSearch::Stores() const {
    return state_ && state_->stores;
}

uint8_t WalkSearch::WindowsStore() const {
    return state_ ? static_cast<uint8_t>(state_->win) : 0;
}

const std::string& WalkSearch::NameAt(size_t index) const {
    return state_->listing->entries[index].dos;
}

bool WalkSearch::EntersAt(size_t index) const {
    return state_ && index < state_->ahead.size() && state_->ahead[index].state == 1 &&
           state_->ahead[index].descendable && (state_->ahead[index].attrib & AttrDirectory);
}

const std::string& WalkSearch::HostNameAt(size_t index) const {
    return state_->listing->entries[index].host;
}

int WalkSearch::PickedAhead() const {
    if (!state_ || state_->next == 0) return -1;
    const size_t i = state_->next - 1;
    return i < state_->ahead.size() ? state_->ahead[i].picked : -1;
}

bool WalkSearch::Descendable() const {
    return state_ && state_->descendable;
}

}  // namespace dos
