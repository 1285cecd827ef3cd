// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stamps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/dosinternal.h"

namespace platform {

namespace {

// Stamps as nanoseconds, wide enough for any date a file system can hold.
using Wide = __int128;

Wide NanosecondsOf(const timespec& t) {
    return static_cast<Wide>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::atomic<int64_t> clockShift{0};

// The clock the kernel stamps files with moves in ticks; the coarse clock
// is that same clock, so a stamp is never later than it was when set.
int64_t Now() {
    return static_cast<int64_t>(NanosecondsOf(ReadingStarts())) +
           clockShift.load(std::memory_order_relaxed);
}

enum class Kind : uint8_t {
    Fine,     // nanosecond stamps and a change time: 50 ms
    Seconds,  // whole seconds
    Fat,      // two seconds, no change time of its own
    Unsure,   // told by the stamps themselves
};

// FUSE file systems by the name they mount under ("fuse.<name>").
Kind FuseKind(const std::string& type) {
    const size_t dot = type.find('.');
    const std::string name = dot == std::string::npos ? std::string() : type.substr(dot + 1);
    for (const char* fat : {"fusefat", "vfat", "msdos", "fat", "exfat", "exfat-fuse"})
        if (name == fat) return Kind::Fat;
    for (const char* net :
         {"sshfs", "rclone", "s3fs", "davfs", "curlftpfs", "gvfsd-fuse", "smbnetfs"})
        if (name == net) return Kind::Seconds;
    if (name == "ntfs-3g" || name == "ntfs") return Kind::Fine;
    return Kind::Unsure;
}

Kind Probe(const struct stat& st, int fd, const char* path) {
    struct statfs sf;
    if ((fd >= 0 ? fstatfs(fd, &sf) : path ? statfs(path, &sf) : -1) != 0) return Kind::Unsure;
    switch (static_cast<unsigned long>(sf.f_type)) {
        case 0x4d44:      // msdos, vfat
        case 0x2011BAB0:  // exfat
            return Kind::Fat;
        case 0x482b:      // HFS+
        case 0x4244:      // HFS
        case 0x6969:      // NFS
        case 0x517B:      // smbfs
        case 0xFF534D42:  // cifs
        case 0xFE534D42:  // smb3
        case 0x01021997:  // 9p
        case 0x00c36400:  // ceph
        case 0x5346414F:  // afs
        case 0x73757245:  // coda
            return Kind::Seconds;
        case 0xEF53: {
            // ext2, ext3 and ext4 keep nanoseconds only in large inodes, which
            // also hold the birth time: none reported, no fractions either.
            struct statx stx;
            const int at = fd >= 0 ? fd : AT_FDCWD;
            const char* name = fd >= 0 ? "" : path;
            if (statx(at, name, AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BTIME, &stx) != 0)
                return Kind::Unsure;
            return (stx.stx_mask & STATX_BTIME) ? Kind::Fine : Kind::Seconds;
        }
        case 0x65735546:  // FUSE
            return FuseKind(dos::internal::FsTypeOf(st.st_dev));
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0x858458f6:  // ramfs
        case 0xF2F52010:  // f2fs
        case 0x794c7630:  // overlay
        case 0x2fc12fc1:  // zfs
        case 0xca451a4e:  // bcachefs
        case 0x7366746e:  // ntfs3
        case 0x3153464a:  // jfs
            return Kind::Fine;
        default:
            return Kind::Unsure;
    }
}

// Kinds by device. A device number can come back for another file system
// (a loop device mounted again): stamps without fractions on a device
// known as fine make it be asked again.
std::mutex& KindsLock() {
    static std::mutex m;
    return m;
}

std::unordered_map<dev_t, Kind>& Kinds() {
    static auto& kinds = *new std::unordered_map<dev_t, Kind>;
    return kinds;
}

}  // namespace

Granularity GranularityOf(const struct stat& st, int fd, const char* path) {
    const bool noFraction = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    Kind kind = Kind::Unsure;
    bool known = false;
    {
        const std::lock_guard<std::mutex> hold(KindsLock());
        const auto it = Kinds().find(st.st_dev);
        if (it != Kinds().end()) {
            kind = it->second;
            known = !(kind == Kind::Fine && noFraction);
        }
    }
    if (!known && (fd >= 0 || path)) {
        kind = Probe(st, fd, path);
        const std::lock_guard<std::mutex> hold(KindsLock());
        Kinds()[st.st_dev] = kind;
    }
    Granularity g;
    switch (kind) {
        case Kind::Fine:
            break;
        case Kind::Seconds:
            g.ms = 1000;
            break;
        case Kind::Fat:
            g = {2000, false};
            break;
        case Kind::Unsure:
            // Fractions of a second are a sign of fine stamps; without them
            // the coarsest there is.
            if (noFraction) g = {2000, false};
            break;
    }
    // A directory that shows no stamps at all (the root of a FAT volume)
    // tells nothing by them.
    if (st.st_mtim.tv_sec == 0 && st.st_ctim.tv_sec == 0 && noFraction) g.changeTimeKept = false;
    return g;
}

void Reading::Take(const struct stat& st) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    size_ = st.st_size;
    mtime_ = st.st_mtim;
    ctime_ = st.st_ctim;
}

bool Reading::SameStatus(const struct stat& st) const {
    return st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == size_ &&
           SameTime(st.st_mtim, mtime_) && SameTime(st.st_ctim, ctime_);
}

Reading Reading::Begin(const struct stat& st, int fd, const char* path, const Reading* earlier) {
    Reading r;
    r.Take(st);
    const Granularity g = GranularityOf(st, fd, path);
    r.grainMs_ = g.ms;
    const int64_t grain = int64_t{g.ms} * 1000000;
    const int64_t now = Now();
    const Wide last = std::max(NanosecondsOf(st.st_mtim), NanosecondsOf(st.st_ctim));
    if (static_cast<Wide>(now) - last > grain) {
        r.until_ = g.changeTimeKept ? kForever : now + grain;
    } else if (earlier && earlier->own_ && earlier->SameStatus(st)) {
        // Read again in the tick of a change of our own that nothing else
        // has shown since: what is read now is whole, and a change after it
        // that moves no stamp goes unseen for the granularity at most.
        r.until_ = now + grain;
        r.own_ = true;
    }
    return r;
}

bool Reading::Trusted(const struct stat& st) const {
    if (until_ == kNever || !SameStatus(st)) return false;
    return until_ == kForever || Now() <= until_;
}

bool Reading::Fold(const struct stat& before, const struct stat& after) {
    if (!SameStatus(before)) return false;
    // A change of an entry sets both stamps of its directory to one moment;
    // stamps that differ show another change (of its mode, of an attribute).
    if (after.st_dev != dev_ || after.st_ino != ino_ || !SameTime(after.st_mtim, after.st_ctim))
        return false;
    Take(after);
    own_ = true;
    // Held for a while already, it holds no longer than that; else for the
    // granularity from now. A reading not trusted by the clock alone (made
    // in the tick of a change) is taken on too: what it holds, our change
    // added, is whole but for a change in that tick, seen once this ends.
    const int64_t now = Now();
    if (until_ == kForever || until_ == kNever || now > until_)
        until_ = now + int64_t{grainMs_} * 1000000;
    return true;
}

Reading Reading::ForTests(const struct stat& st, bool trusted) {
    Reading r;
    r.Take(st);
    r.grainMs_ = 50;
    r.until_ = trusted ? kForever : kNever;
    return r;
}

void ShiftClockForTests(int64_t nanoseconds) {
    clockShift.store(nanoseconds, std::memory_order_relaxed);
}

}  // namespace platform
