// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of the DOS view shared by its units: the directory cache, the
// attribute store and the errno mapping. Not for use outside platform/.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dosview.h"
#include "platform/stamps.h"

namespace dos::internal {

// Runs work(0) .. work(count - 1), each once, on the calling thread and on
// whatever threads the caller lends it, and returns when all have run: how
// a walk spreads the work on one wide directory over its workers.
using Spread = std::function<void(size_t count, const std::function<void(size_t)>& work)>;
// Through spread, or all here when it is null.
void SpreadOver(const Spread* spread, size_t count, const std::function<void(size_t)>& work);

// One host directory as read once: host names in host order, with the DOS
// name each one shows.
struct Listing {
    struct Entry {
        std::string host;
        std::string dos;
        unsigned char type;  // d_type
    };
    platform::Reading reading;  // the directory's status when read, and the trust in it
    bool contested = false;  // two entries asked for one DOS name
    std::vector<Entry> entries;
    std::vector<uint32_t> byDos;  // entries in order of their (unique) DOS names
    // Entries in byte order of host names; made on the first FindHost.
    mutable std::vector<uint32_t> sorted;
    mutable bool sortedReady = false;

    const Entry* FindDos(const std::string& upperName) const;
    const Entry* FindHost(const std::string& hostName) const;
};

// A listing packed for keeping: the same entries with their names
// front-coded in one block, some eight bytes an entry where a Listing takes
// over seventy, so that the listings of a large tree stay in the cache.
// Immutable once made: a walk's threads share it, each unpacking its own.
// One name is looked up in it where it lies, in a logarithm of its size:
// every kRestart-th entry is coded whole, and a table of where those lie
// follows the entries.
class PackedListing {
  public:
    // Null for a listing whose names do not fit a byte's count, or that
    // would take more than `most` bytes.
    static std::shared_ptr<const PackedListing> Pack(const Listing& l, size_t most = SIZE_MAX);
    // As ListingStillValid for the listing it packs.
    bool StillValid(const struct stat& st) const { return reading_.Trusted(st); }
    const platform::Reading& Stamps() const { return reading_; }
    std::shared_ptr<Listing> Unpack() const;
    // The entry of a DOS name (upper case) or of a host name, without
    // unpacking the others; false when there is none.
    bool FindDos(const std::string& upperName, Listing::Entry& out) const;
    bool FindHost(const std::string& hostName, Listing::Entry& out) const;
    bool Contested() const { return contested_; }
    // What it takes in memory.
    size_t Bytes() const { return sizeof(PackedListing) + size_; }

    struct Made {};  // only Pack makes one
    explicit PackedListing(Made);

  private:
    static constexpr uint32_t kRestart = 16;
    struct Cursor;
    const unsigned char* EntryAt(uint32_t restart) const;

    platform::Reading reading_;
    bool contested_ = false;
    uint32_t count_ = 0;
    size_t size_ = 0;
    size_t restarts_ = 0;  // where the table of restart offsets begins
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<unsigned char[], Free>;
    Block data_;
    // Entries (by place in DOS order) in byte order of host names, made on
    // the first FindHost.
    mutable std::once_flag hostOrderMade_;
    mutable std::vector<uint32_t> hostOrder_;
};

// The listing of a host directory, from the cache when the directory has not
// changed since. dirFd may be -1 (then the path is opened); an empty hostDir
// (a directory too deep to name) is read with no cache. Fills errorCode
// (DOS code) and returns null on failure.
// A fresh read spreads its work through `spread` where it is given.
std::shared_ptr<const Listing> GetListing(const std::string& hostDir, int dirFd,
                                          const struct stat* dirStat, int& errorCode,
                                          const Spread* spread = nullptr);
// Whether a listing read earlier still holds for a directory of status st.
bool ListingStillValid(const Listing& l, const struct stat& st);
// One entry of a host directory by its DOS name (upper case) or, byHost, by
// its host name: from the kept listing where it lies (packed ones are not
// unpacked), else from the directory read now. 0 with the entry,
// ErrFileNotFound when there is none, else why the directory cannot be read.
// dirFd and dirStat as for GetListing.
int FindEntry(const std::string& hostDir, const std::string& name, bool byHost, Listing::Entry& out,
              int dirFd = -1, const struct stat* dirStat = nullptr);
// The cached listing of a host directory, unchecked, and keeping one read
// elsewhere (by a walk's read-ahead); both safe on any thread.
std::shared_ptr<const PackedListing> CachedListing(const std::string& hostDir);
void KeepListing(const std::string& hostDir, std::shared_ptr<const PackedListing> listing);
// The most bytes the cache keeps: a listing packed larger is not kept.
size_t CacheBudget();
// Tests stand in smaller budgets (bytes in all, and for listings held
// whole), and a clock moved on by hand; SetCacheForTests() puts back the
// real ones.
void SetCacheForTests(size_t budget = 0, size_t wholeBudget = 0, bool handClock = false);
void AdvanceCacheClockForTests(int seconds);
// Reads the listing of the open directory dirFd (or of hostDir when dirFd
// is -1), whose status is st, with no cache: safe on any thread. Fills
// errorCode and returns null on failure, a read error part way included.
// readBefore false says dirFd was opened afresh and never read: it is not
// rewound first. `earlier` is the reading of the listing this one replaces.
// A wide directory's names are made through `spread` where it is given.
// Without dosOrder the listing's byDos is left empty, for the caller to
// make (OrderByDos) before the listing is used by name or packed.
std::shared_ptr<Listing> ReadListing(int dirFd, const std::string& hostDir, const struct stat& st,
                                     int& errorCode, bool readBefore = true,
                                     const platform::Reading* earlier = nullptr,
                                     const Spread* spread = nullptr, bool dosOrder = true);
// Makes a listing's byDos.
void OrderByDos(Listing& l);
// Gives each entry its DOS name: a plain 8.3 name itself, else an alias; of
// entries that would show the same name the older keeps it (earlier birth
// time, else byte order of host names) and the other takes its next alias.
// Entries from newFrom on are not created yet: younger than any other.
// A real short name (NTFS) is its entry's before any other claim; shortNames
// holds them by entry (null: read them here).
void AssignNames(int dirFd, std::vector<Listing::Entry>& entries, size_t newFrom,
                 const std::vector<std::string>* shortNames = nullptr);
// Whether a new entry hostName in hostDir would show as dosName, every other
// entry keeping its name (false when the name is there already).
bool WouldShowAs(const std::string& hostDir, const std::string& hostName,
                 const std::string& dosName);
// The age that settles a shared name: the birth time in nanoseconds that the
// file system records (statx), INT64_MAX where it records none. No age is
// stored anywhere.
int64_t BirthTimeOf(const std::string& hostPath);
// The age of the entry of hostDir that holds the first DOS name a new entry
// `name` would ask for (its case twin), INT64_MAX when there is none or its
// age is not recorded.
int64_t TwinBirthTime(const std::string& hostDir, const std::string& name);
// Tests stand in for a file system that records no birth times.
void UseBirthTimesForTests(bool use);
// Forgets the cached listing of a directory after this process changed it.
void Invalidate(const std::string& hostDir);
void InvalidateParentOf(const std::string& hostPath);
// After this process put a file at hostPath (created, or renamed there): the
// cached listing of its directory learns of it rather than being read again,
// when it was up to date with the directory's status dirBefore, taken just
// before the change; else it is forgotten. type is the new entry's d_type;
// dirNow, when given, the directory's status after the change.
void NoteAdded(const std::string& hostPath, const struct stat& dirBefore,
               unsigned char type = DT_REG, const struct stat* dirNow = nullptr);
// The same after this process removed the entry at hostPath.
void NoteRemoved(const std::string& hostPath, const struct stat& dirBefore);

// Tests run a hook between the check of a change's target and the change
// (a copy's naming, an attribute change), where a hostile swap would strike.
void SetCheckedHookForTests(std::function<void()> hook);

// Host path helpers.
std::string Join(const std::string& dir, const std::string& name);
std::string ParentOf(const std::string& hostPath);
std::string BaseOf(const std::string& hostPath);

// Whether a host path with every link resolved lies on a drive (below the
// resolved root of one).
bool InsideDrives(const std::string& realPath);

// Whether a device holds one of the kernel's pseudo file systems.
bool IsPseudoDevice(dev_t dev);
// The file system type name of a device from the mount table ("ext4",
// "fuse.sshfs"); empty when it does not know it. Safe on any thread.
std::string FsTypeOf(dev_t dev);

// The DOS code for an errno value (ENOENT reads as a missing file).
int FromErrno(int e);

// The stored flags of user.quarnex.attrib.
struct Stored {
    bool hidden = false;
    bool system = false;
    bool clean = false;  // archive cleared at modification time cleanMtime
    timespec cleanMtime{};
    bool Empty() const { return !hidden && !system && !clean; }
};
Stored ParseStored(const char* data, size_t len);
std::string FormatStored(const Stored& s);
// Reads the store of a host path (follow: through a final link).
Stored ReadStored(const std::string& hostPath, bool follow);

// The attribute byte of an entry from its status and host name.
uint8_t AttributesOf(const std::string& hostPath, const std::string& hostName,
                     const struct stat& st, bool follow);
// The same for an entry of an open directory, following a final link;
// readStore false when the directory has never held stored flags.
uint8_t AttributesAt(int dirFd, const std::string& hostDir, const std::string& hostName,
                     const struct stat& st, bool readStore);
// Set on a directory once any of its entries has stored flags: a listing of
// a directory without it needs no look at its entries' stores.
inline constexpr char kMarkerName[] = "user.quarnex.stored";
// Whether any entry of the directory may have stored flags, and marking it so.
bool DirectoryHasStores(int dirFd);
bool MarkDirectory(const std::string& hostDir);
// After a directory was marked: what a ResolveOnce knew of stored flags no
// longer holds (the mark may have gone through a link, to another name).
void ForgetLookedStores();
DosDateTime ToDosDateTime(time_t t);
// After a change of the time zone.
void ForgetLocalTimes();

// 8.3 names.
bool IsValid83(const std::string& name);
std::string Upper(std::string s);
std::string Lower(std::string s);

// Whether a host name is one the program gives its temporary files
// (quarnNNN.tmp and its companions .srt, .ind, .ovf, .bat), and whether such a
// file of the open directory dirFd lies in the temporary directory: no
// search lists one, of this or of any other run.
bool IsProgramTempName(const std::string& hostName);
bool IsProgramTempFile(int dirFd, const std::string& hostName);

// Takes an exclusive lock test on an open file: 0, or ErrLock when another
// process holds an exclusive flock or fcntl lock on it. Leaves a shared flock held.
int CheckNotLocked(int fd);
// Opens a file for reading the way every read does: non-blocking, only a
// plain file (a FIFO or device put in its place is refused, 75, never waited
// on), not held under another's exclusive lock (85). Fills fd and st.
int OpenPlainForReading(int dirFd, const char* path, int& fd, struct stat& st);

}  // namespace dos::internal
