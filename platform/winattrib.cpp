// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' own attributes and short names: NTFS volumes and Samba shares.
#include "platform/winattrib.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace dos::winattrib {

using namespace internal;

namespace {

constexpr char kNtfsAttrib[] = "system.ntfs_attrib_be";  // ntfs-3g, ntfs3: 32 bits, big-endian
constexpr char kNtfs3Attrib[] = "system.dos_attrib";     // ntfs3: the low 8 bits
constexpr char kNtfsShortName[] = "system.ntfs_dos_name";
constexpr char kSamba[] = "user.DOSATTRIB";

constexpr uint32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kArchive = 0x20,
                   kNormal = 0x80;
constexpr uint32_t kOurBits = kReadOnly | kHidden | kSystem | kArchive;

constexpr long kFuseMagic = 0x65735546;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kNtfsMagic = 0x5346544e;  // the old read-only driver
#ifndef EXFAT_SUPER_MAGIC
#define EXFAT_SUPER_MAGIC 0x2011BAB0
#endif

thread_local std::string reason;

// A whole extended attribute of a path or an entry, however long; false when
// there is none or it cannot be read (errno set).
template <typename Get>
bool ReadWhole(Get get, std::string& value) {
    char small[256];
    ssize_t n = get(small, sizeof small);
    if (n >= 0) {
        value.assign(small, static_cast<size_t>(n));
        return true;
    }
    if (errno != ERANGE) return false;
    for (int tries = 0; tries < 4; ++tries) {
        n = get(nullptr, 0);
        if (n < 0) return false;
        value.resize(static_cast<size_t>(n) + 1);
        n = get(value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

uint32_t FromBigEndian(const unsigned char* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// NTFS's attribute from what the driver gave: 4 bytes of ntfs_attrib_be, or 1 of dos_attrib.
bool NtfsValue(const unsigned char* b, ssize_t n, uint32_t& value) {
    if (n == 4) {
        value = FromBigEndian(b);
        return true;
    }
    if (n == 1) {
        value = b[0];
        return true;
    }
    return false;
}

// Whether the file system may be NTFS (or is), and whether it can hold user
// attributes at all.
enum class Kind { MaybeNtfs, Ntfs, Plain, NoAttributes };
Kind KindOf(long type) {
    switch (type) {
        case kFuseMagic:
        case kNtfs3Magic:
            return Kind::MaybeNtfs;
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case ISOFS_SUPER_MAGIC:
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
            return Kind::NoAttributes;
        default:
            return Kind::Plain;
    }
}

// What is known of each device: whether it holds NTFS, else whether it can
// hold user attributes at all. A device number may come back for another
// file system once its own is unmounted: forgotten at each walk's start.
struct Device {
    Kind kind;
    bool ntfs3;  // the kernel driver, which may offer only system.dos_attrib
};
std::mutex devicesLock;
std::unordered_map<dev_t, Device> devices;
std::atomic<unsigned> generation{1};

bool DirectoryIsNtfs(int dirFd, dev_t dev, Kind& kind) {
    thread_local unsigned lastGeneration = 0;
    thread_local dev_t lastDev = 0;
    thread_local Device last{};
    const unsigned now = generation.load(std::memory_order_acquire);
    if (lastGeneration != now || lastDev != dev) {
        const std::lock_guard<std::mutex> hold(devicesLock);
        auto it = devices.find(dev);
        if (it == devices.end()) {
            struct statfs sf;
            Device d{Kind::NoAttributes, false};
            if (fstatfs(dirFd, &sf) == 0) {
                d.kind = KindOf(static_cast<long>(sf.f_type));
                d.ntfs3 = sf.f_type == kNtfs3Magic;
            }
            if (d.kind == Kind::MaybeNtfs) {
                // One directory tells for the whole volume.
                unsigned char b[4];
                uint32_t v;
                const bool ntfs =
                    NtfsValue(b, fgetxattr(dirFd, kNtfsAttrib, b, sizeof b), v) ||
                    (d.ntfs3 && NtfsValue(b, fgetxattr(dirFd, kNtfs3Attrib, b, 1), v));
                d.kind = ntfs ? Kind::Ntfs : Kind::Plain;
            }
            it = devices.emplace(dev, d).first;
        }
        last = it->second;
        lastDev = dev;
        lastGeneration = now;
    }
    kind = last.kind;
    return kind == Kind::Ntfs;
}

uint8_t BitsOf(uint32_t attrib) {
    return static_cast<uint8_t>(attrib & kOurBits);
}

// Samba's bits, with archive set by a modification later than the record's change time.
uint8_t SambaBits(const DosAttrib& d, const struct stat& st) {
    uint8_t bits = BitsOf(d.attrib);
    if (d.hasChange && NtTime(st.st_mtim) > d.changeTime) bits |= AttrArchive;
    return bits;
}

bool SambaRead(const std::string& value, const struct stat& st, uint8_t& bits) {
    const DosAttrib d = ParseDosAttrib(value);
    // A record of another version or cut short: its text still tells.
    if (!d.readable) return false;
    bits = SambaBits(d, st);
    return true;
}

// The new attribute word: our four bits as wanted, every other kept;
// a directory keeps its archive bit, which the view never shows.
uint32_t Wanted(uint32_t old, uint8_t attrib, bool directory) {
    uint32_t bits = attrib & (kReadOnly | kHidden | kSystem | kArchive);
    if (directory) bits = (bits & ~kArchive) | (old & kArchive);
    uint32_t out = (old & ~(kOurBits | kNormal)) | bits;
    if (out == 0 && (old & kNormal)) out = kNormal;
    return out;
}

// The root of a mounted volume: Windows keeps it hidden and system (an NTFS
// root is), which no drive or directory of this view is for that.
bool IsMountRoot(const std::string& hostPath, const struct stat& st) {
    struct stat parent;
    const std::string up = ParentOf(hostPath);
    return up == hostPath || stat(up.c_str(), &parent) != 0 || parent.st_dev != st.st_dev;
}

int Refuse(int code, std::string why) {
    SetReason(std::move(why));
    return code;
}

int Failed(const char* what, int e) {
    return Refuse(FromErrno(e), std::string(what) + ": " + strerror(e));
}

// The file a change goes to: the handle opened for it, else (a file this
// user may not read) its path.
struct Target {
    int fd;
    const std::string& path;
    ssize_t Get(const char* name, void* buf, size_t n) const {
        return fd >= 0 ? fgetxattr(fd, name, buf, n) : getxattr(path.c_str(), name, buf, n);
    }
    int Set(const char* name, const void* data, size_t n, int flags) const {
        return fd >= 0 ? fsetxattr(fd, name, data, n, flags)
                       : setxattr(path.c_str(), name, data, n, flags);
    }
    int Chmod(mode_t mode) const { return fd >= 0 ? fchmod(fd, mode) : chmod(path.c_str(), mode); }
};

// Read-only as the mode shows it too, where modes mean something.
int SetModeReadOnly(const Target& t, const struct stat& st, bool readOnly) {
    mode_t mode = st.st_mode & 07777;
    if (readOnly && (mode & 0222)) {
        mode &= ~static_cast<mode_t>(0222);
    } else if (!readOnly && !(mode & S_IWUSR)) {
        mode |= S_IWUSR;
    } else {
        return 0;
    }
    if (t.Chmod(mode) != 0) return Failed("the mode cannot be changed", errno);
    return 0;
}

int WriteNtfs(const Target& t, const struct stat& st, uint8_t attrib) {
    unsigned char b[4];
    const ssize_t n = t.Get(kNtfsAttrib, b, sizeof b);
    const bool oneByte = n != 4;
    uint32_t old = 0;
    if (!NtfsValue(b, oneByte ? t.Get(kNtfs3Attrib, b, 1) : n, old))
        return Failed("the NTFS volume does not give the file's attributes", errno);
    const bool dir = S_ISDIR(st.st_mode);
    const uint32_t wanted = Wanted(old, attrib, dir);
    // A mode without the owner's write bit is read-only too (ntfs-3g's
    // permissions); a mode that shows writing is fixed by the mount.
    if (!(attrib & AttrReadOnly))
        if (const int rc = SetModeReadOnly(t, st, false); rc != 0) return rc;
    if (wanted == old) return 0;
    const unsigned char out[4] = {
        static_cast<unsigned char>(wanted >> 24), static_cast<unsigned char>(wanted >> 16),
        static_cast<unsigned char>(wanted >> 8), static_cast<unsigned char>(wanted)};
    const int rc = oneByte ? t.Set(kNtfs3Attrib, out + 3, 1, 0) : t.Set(kNtfsAttrib, out, 4, 0);
    if (rc != 0) return Failed("the NTFS volume refused the attributes", errno);
    return 0;
}

int WriteSamba(const Target& t, const struct stat& st, const std::string& value, uint8_t attrib) {
    const DosAttrib d = ParseDosAttrib(value);
    if (d.form == DosAttrib::Unknown || d.form == DosAttrib::Malformed)
        return Refuse(ErrAccess, std::string(kSamba) + " is not rewritten: " + d.why);
    const bool dir = S_ISDIR(st.st_mode);
    const uint32_t wanted = Wanted(d.attrib, attrib, dir);
    // A clear archive bit must stay clear: a change time older than the
    // modification would read as a change made since.
    uint64_t change = 0;
    if (!dir && !(attrib & AttrArchive) && d.hasChange && NtTime(st.st_mtim) > d.changeTime)
        change = NtTime(st.st_mtim);
    const bool readOnly = attrib & AttrReadOnly;
    if (wanted == d.attrib && change == 0) return SetModeReadOnly(t, st, readOnly);
    std::string why;
    const std::string out = RewriteDosAttrib(value, wanted, change, why);
    if (out.empty()) return Refuse(ErrAccess, std::string(kSamba) + " is not rewritten: " + why);
    // User attributes need write permission on the file itself.
    const mode_t mode = st.st_mode & 07777;
    const bool lent = !(mode & S_IWUSR);
    if (lent && t.Chmod(mode | S_IWUSR) != 0) return Failed("the mode cannot be changed", errno);
    // One call replaces the whole value: never half a record.
    const int rc = t.Set(kSamba, out.data(), out.size(), XATTR_REPLACE);
    const int e = errno;
    if (lent) t.Chmod(mode);
    if (rc != 0) return Failed("the Samba record cannot be written", e);
    return SetModeReadOnly(t, st, readOnly);
}

uint16_t Le16(const std::string& v, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(v[at]) |
                                 static_cast<unsigned char>(v[at + 1]) << 8);
}
uint32_t Le32(const std::string& v, size_t at) {
    return uint32_t{static_cast<unsigned char>(v[at])} |
           uint32_t{static_cast<unsigned char>(v[at + 1])} << 8 |
           uint32_t{static_cast<unsigned char>(v[at + 2])} << 16 |
           uint32_t{static_cast<unsigned char>(v[at + 3])} << 24;
}
uint64_t Le64(const std::string& v, size_t at) {
    return uint64_t{Le32(v, at)} | uint64_t{Le32(v, at + 4)} << 32;
}
void PutLe(std::string& v, size_t at, uint64_t x, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v[at + static_cast<size_t>(i)] = static_cast<char>(x >> (8 * i));
}

// Where the parts of a record lie, by version: the fixed part's length, the
// attribute's offset in it, the change time's (0: none).
struct Layout {
    size_t length;
    size_t attrib;
    size_t change;
};
bool LayoutOf(uint16_t version, Layout& l) {
    static const Layout kLayouts[] = {
        {0, 0, 0},    // none
        {40, 0, 32},  // 1: attrib ea_size size alloc_size create_time change_time
        {52, 4, 36},  // 2: flags attrib ea_size size alloc create change write_time name
        {44, 4, 36},  // 3: valid_flags attrib ea_size size alloc create change
        {24, 4, 0},   // 4: valid_flags attrib itime create_time
        {16, 4, 0},   // 5: valid_flags attrib create_time
    };
    if (version < 1 || version > 5) return false;
    l = kLayouts[version];
    return true;
}
constexpr uint32_t kValidChangeTime = 0x20;

size_t Align(size_t at, size_t to) {
    return (at + to - 1) / to * to;
}

// The hexadecimal text: "0x20", with or without "0x", at most 8 digits.
bool ParseHex(const std::string& text, uint32_t& out) {
    size_t i = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    if (i == text.size() || text.size() - i > 8) return false;
    out = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return false;
        out = out << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

std::string HexText(uint32_t attrib) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%x", attrib);
    return buf;
}

// Whether the kernel checks the modes of a FUSE mount (default_permissions):
// without it ntfs-3g, fusefat and exfat-fuse show modes that mean nothing.
bool KernelChecksModes(dev_t dev) {
    FILE* f = fopen("/proc/self/mountinfo", "re");
    if (!f) return true;
    char* line = nullptr;
    size_t cap = 0;
    bool checks = true;
    while (getline(&line, &cap, f) > 0) {
        unsigned maj = 0, min = 0;
        if (sscanf(line, "%*u %*u %u:%u", &maj, &min) != 2 || makedev(maj, min) != dev) continue;
        // ... - fstype source superoptions
        const char* sep = strstr(line, " - ");
        checks = sep && strstr(sep, "default_permissions") != nullptr;
        break;
    }
    free(line);
    fclose(f);
    return checks;
}

}  // namespace

// getxattrat(2) where the kernel has it (6.13 on): by the directory's handle,
// without walking the whole path again; else by the handle's /proc name.
ssize_t GetAt(int dirFd, const char* name, const char* attr, void* buf, size_t size) {
    static std::atomic<bool> unavailable{false};
    if (!unavailable.load(std::memory_order_relaxed)) {
        struct {
            uint64_t value;
            uint32_t size;
            uint32_t flags;
        } args{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
        constexpr long kGetXattrAt = 464;
        const long n = syscall(kGetXattrAt, dirFd, name, 0, attr, &args, sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EINVAL && errno != E2BIG && errno != EPERM))
            return n;
        if (errno == ENOSYS) unavailable.store(true);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    return getxattr(path.c_str(), attr, buf, size);
}

std::string TakeReason() {
    return std::exchange(reason, {});
}

void SetReason(std::string why) {
    reason = std::move(why);
}

uint64_t NtTime(const timespec& t) {
    constexpr int64_t kFrom1601 = 11644473600;
    const int64_t sec = static_cast<int64_t>(t.tv_sec) + kFrom1601;
    if (sec < 0) return 0;
    return static_cast<uint64_t>(sec) * 10000000 + static_cast<uint64_t>(t.tv_nsec) / 100;
}

DosAttrib ParseDosAttrib(const std::string& value) {
    DosAttrib d;
    const size_t nul = value.find('\0');
    const std::string text = value.substr(0, nul);
    uint32_t hex = 0;
    const bool hexOk = ParseHex(text, hex);
    d.attrib = hex;
    d.readable = hexOk;
    if (nul == std::string::npos || nul + 1 == value.size()) {
        d.form = hexOk ? DosAttrib::TextOnly : DosAttrib::Malformed;
        if (!hexOk) d.why = "\"" + text + "\" is no attribute value";
        return d;
    }
    const auto broken = [&](std::string why) {
        d.form = DosAttrib::Malformed;
        d.why = std::move(why);
        return d;
    };
    const size_t versionAt = Align(nul + 1, 2);
    if (versionAt + 4 > value.size()) return broken("the record is cut short");
    d.version = Le16(value, versionAt);
    const uint16_t level = Le16(value, versionAt + 2);
    Layout l{};
    if (!LayoutOf(d.version, l)) {
        d.form = DosAttrib::Unknown;
        d.why = "version " + std::to_string(d.version) + " is not known";
        return d;
    }
    if (level != d.version) return broken("the record's versions differ");
    const size_t at = Align(versionAt + 4, 4);
    if (at + l.length > value.size()) return broken("the record is cut short");
    d.form = DosAttrib::Record;
    d.readable = true;
    d.attrib = Le32(value, at + l.attrib);
    if (l.change && (d.version != 3 || (Le32(value, at) & kValidChangeTime))) {
        d.changeTime = Le64(value, at + l.change);
        d.hasChange = d.changeTime != 0;
    }
    return d;
}

std::string RewriteDosAttrib(const std::string& value, uint32_t attrib, uint64_t changeTime,
                             std::string& why) {
    const DosAttrib d = ParseDosAttrib(value);
    if (d.form == DosAttrib::Unknown || d.form == DosAttrib::Malformed) {
        why = d.why;
        return {};
    }
    const size_t nul = value.find('\0');
    // Samba of late writes no text before its record: none is added.
    std::string out = nul == 0 ? std::string() : HexText(attrib);
    if (d.form == DosAttrib::TextOnly) {
        if (nul != std::string::npos) out += '\0';
        return out;
    }
    out += '\0';
    // The record follows the text at its alignment: a text of another length
    // moves it, its bytes unchanged.
    const size_t oldVersionAt = Align(nul + 1, 2);
    const size_t oldAt = Align(oldVersionAt + 4, 4);
    out.resize(Align(out.size(), 2), '\0');
    out.append(value, oldVersionAt, 4);
    out.resize(Align(out.size(), 4), '\0');
    const size_t at = out.size();
    out.append(value, oldAt, std::string::npos);
    Layout l{};
    LayoutOf(d.version, l);
    PutLe(out, at + l.attrib, attrib, 4);
    if (changeTime && d.hasChange) PutLe(out, at + l.change, changeTime, 8);
    return out;
}

int CheckPrivate(int fd, const struct stat& st, bool created) {
    struct statfs sf;
    const bool noPermissions = fstatfs(fd, &sf) == 0 &&
                               (sf.f_type == MSDOS_SUPER_MAGIC || sf.f_type == EXFAT_SUPER_MAGIC ||
                                sf.f_type == kNtfs3Magic || sf.f_type == kNtfsMagic ||
                                (sf.f_type == kFuseMagic && !KernelChecksModes(st.st_dev)));
    // Made here with the owner's mode: private wherever modes hold (a
    // root-squashed NFS export gives it to nobody, as it always did).
    if (created && !noPermissions) return 0;
    const auto user = [](uid_t u) { return "user " + std::to_string(u); };
    if (st.st_uid != geteuid()) {
        if (noPermissions)
            return Refuse(ErrAccess,
                          "the directory lies on a file system without permissions: its files "
                          "belong to " +
                              user(st.st_uid) + ", not to " + user(geteuid()));
        return Refuse(ErrAccess, "the file belongs to " + user(st.st_uid));
    }
    if (st.st_nlink != 1)
        return Refuse(ErrAccess, "the file has " + std::to_string(st.st_nlink) + " names");
    if ((st.st_mode & 022) == 0 || noPermissions) return 0;
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return Refuse(ErrAccess, std::string("others may write to the file (mode ") + mode + ")");
}

void ForgetDevices() {
    {
        const std::lock_guard<std::mutex> hold(devicesLock);
        devices.clear();
    }
    generation.fetch_add(1, std::memory_order_acq_rel);
}

Store StoreOf(int dirFd, dev_t dev, const std::vector<Listing::Entry>* entries, bool* ownStores) {
    Kind kind;
    const bool ntfs = DirectoryIsNtfs(dirFd, dev, kind);
    if (kind == Kind::NoAttributes) {
        if (ownStores) *ownStores = false;
        return Store::None;
    }
    bool samba = false;
    // One look at the directory's names answers both where the list is short.
    char names[512];
    const ssize_t n = ownStores ? flistxattr(dirFd, names, sizeof names) : -1;
    if (n >= 0) {
        *ownStores = false;
        for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
            *ownStores = *ownStores || strcmp(names + at, kMarkerName) == 0;
            samba = samba || strcmp(names + at, kSamba) == 0;
        }
    } else {
        if (ownStores) *ownStores = DirectoryHasStores(dirFd);
        samba = !ntfs && fgetxattr(dirFd, kSamba, nullptr, 0) >= 0;
        if (!samba && errno == ENOTSUP) return Store::None;
    }
    if (ntfs) return Store::Ntfs;
    if (samba) return Store::Samba;
    if (!entries) return Store::None;
    // A share's own root was made beside Samba: what was made through it tells.
    constexpr size_t kLooked = 2;
    for (size_t i = 0; i < entries->size() && i < kLooked; ++i)
        if (GetAt(dirFd, (*entries)[i].host.c_str(), kSamba, nullptr, 0) >= 0) return Store::Samba;
    return Store::None;
}

bool ReadBits(Store store, int dirFd, const char* name, const struct stat& st, uint8_t& bits) {
    if (store == Store::None || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) return false;
    if (store == Store::Ntfs) {
        unsigned char b[4];
        uint32_t v;
        if (!NtfsValue(b, GetAt(dirFd, name, kNtfsAttrib, b, sizeof b), v) &&
            !NtfsValue(b, GetAt(dirFd, name, kNtfs3Attrib, b, 1), v))
            return false;
        bits = BitsOf(v);
        return true;
    }
    std::string value;
    if (!ReadWhole([&](void* buf, size_t n) { return GetAt(dirFd, name, kSamba, buf, n); }, value))
        return false;
    return SambaRead(value, st, bits);
}

bool ReadBitsOfPath(const std::string& hostPath, const struct stat& st, uint8_t& bits) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    if (S_ISDIR(st.st_mode) && IsMountRoot(hostPath, st)) return false;
    struct statfs sf;
    if (statfs(hostPath.c_str(), &sf) != 0) return false;
    const Kind kind = KindOf(static_cast<long>(sf.f_type));
    if (kind == Kind::NoAttributes) return false;
    if (kind == Kind::MaybeNtfs) {
        unsigned char b[4];
        uint32_t v;
        if (NtfsValue(b, getxattr(hostPath.c_str(), kNtfsAttrib, b, sizeof b), v) ||
            (sf.f_type == kNtfs3Magic &&
             NtfsValue(b, getxattr(hostPath.c_str(), kNtfs3Attrib, b, 1), v))) {
            bits = BitsOf(v);
            return true;
        }
    }
    std::string value;
    if (!ReadWhole([&](void* buf, size_t n) { return getxattr(hostPath.c_str(), kSamba, buf, n); },
                   value))
        return false;
    return SambaRead(value, st, bits);
}

uint8_t Merge(uint8_t own, uint8_t bits, bool directory) {
    uint8_t a = own & (AttrDirectory | AttrReadOnly | AttrHidden | AttrSystem);
    a |= bits & (AttrReadOnly | AttrHidden | AttrSystem);
    if (!directory && (bits & AttrArchive)) a |= AttrArchive;
    return a;
}

int WriteAttributes(const std::string& self, const std::string& hostPath, const struct stat& st,
                    uint8_t attrib) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kNotWindows;
    if (S_ISDIR(st.st_mode) && IsMountRoot(hostPath, st)) return kNotWindows;
    // Read and written through one handle: the file looked at is the one changed.
    const int fd = open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat now;
    if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
        close(fd);
        return Refuse(ErrAccess, "the file was replaced while its attributes were changed");
    }
    const Target t{fd, self};
    const auto done = [fd](int rc) {
        if (fd >= 0) close(fd);
        return rc;
    };
    struct statfs sf;
    if ((fd >= 0 ? fstatfs(fd, &sf) : statfs(self.c_str(), &sf)) != 0) return done(kNotWindows);
    const Kind kind = KindOf(static_cast<long>(sf.f_type));
    if (kind == Kind::NoAttributes) return done(kNotWindows);
    if (kind == Kind::MaybeNtfs) {
        unsigned char b[4];
        if (t.Get(kNtfsAttrib, b, sizeof b) == 4 ||
            (sf.f_type == kNtfs3Magic && t.Get(kNtfs3Attrib, b, 1) == 1))
            return done(WriteNtfs(t, st, attrib));
    }
    std::string value;
    if (!ReadWhole([&](void* buf, size_t n) { return t.Get(kSamba, buf, n); }, value))
        return done(kNotWindows);
    return done(WriteSamba(t, st, value, attrib));
}

std::vector<std::string> ShortNames(int dirFd, dev_t dev,
                                    const std::vector<Listing::Entry>& entries) {
    Kind kind;
    std::vector<std::string> names;
    if (!DirectoryIsNtfs(dirFd, dev, kind)) return names;
    bool any = false;
    names.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (IsValid83(entries[i].host)) continue;
        // A file's short name is a name of its own, counted among its links:
        // a file of one link has none, and its status, which the walk asks
        // anyway, is cheaper than the driver's answer.
        struct stat st;
        if (entries[i].type != DT_DIR &&
            fstatat(dirFd, entries[i].host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_nlink < 2)
            continue;
        char buf[64];
        const ssize_t n = GetAt(dirFd, entries[i].host.c_str(), kNtfsShortName, buf, sizeof buf);
        if (n <= 0) continue;
        std::string name(buf, static_cast<size_t>(n));
        while (!name.empty() && name.back() == '\0') name.pop_back();
        // One this view could not name (a blank, "$", "(") is left to an alias.
        if (!IsValid83(name)) continue;
        names[i] = Upper(name);
        any = true;
    }
    if (!any) names.clear();
    return names;
}

}  // namespace dos::winattrib

std::string dos::TakeRefusalReason() {
    return winattrib::TakeReason();
}
