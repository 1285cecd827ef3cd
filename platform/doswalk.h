// SPDX-License-Identifier: GPL-3.0-or-later
// A directory search for walks over the DOS view: it gives each entry's DOS
// name first and reads the entry's status and attributes only when asked.
// A walk that drops most entries by their name alone (a name pattern) then
// pays for the host's status calls only on the entries it keeps.
//
// The entries and their details are those of DirSearch with the pattern
// "*.*" and the mask read-only | archive | directory: hidden and system
// entries are never seen, "." and ".." are left out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dosview.h"

namespace dos {

namespace internal {
struct Listing;
class PackedListing;
}

class WalkSearch {
  public:
    // What the directory entry alone tells about an entry.
    enum Kind { KindFile, KindDirectory, KindUnknown /* a link, or the host does not say */ };

    WalkSearch();
    ~WalkSearch();
    WalkSearch(const WalkSearch&) = delete;
    WalkSearch& operator=(const WalkSearch&) = delete;

    // ReadAhead's result for an entry that is no directory to enter any more
    // (replaced by a file or a link since it was listed).
    static constexpr int NotADirectory = -1;

    // Also sees entries hidden by a dot name or a stored flag (never system
    // entries); set before Open (ReadAhead is told its own).
    void IncludeHidden(bool include) { includeHidden_ = include; }
    // How a wide directory's work (its names, its entries' status calls) is
    // spread over a walk's workers: runs work(0) .. work(count - 1), each
    // once, here and on whatever threads it lends, and returns when all have
    // run. Null or empty: all on the calling thread.
    using Spread = std::function<void(size_t count, const std::function<void(size_t)>& work)>;

    // Opens the DOS directory; 0 or an error code (76 when it is missing).
    int Open(const std::string& dosDir, const Spread* spread = nullptr);

    // A walk keeps few handles open however deep it goes: a level's handle
    // may be closed while its listing stays (Next, Name and KindHint still
    // work; Details needs it unless read ahead) and opened again later.
    bool HandleOpen() const;
    void CloseHandle();
    // Opens this directory again below `chain[0]`, an ancestor whose handle
    // is open, through the levels chain[1..n-1] (each the child of the one
    // before, the last this directory's parent), without following links.
    // Fails with 76 when the directory is no longer the one that was read.
    int Reopen(const WalkSearch* const* chain, size_t n);
    // Steps to the next entry; false at the end.
    bool Next();
    // Starts over at the first entry of the listing read by Open.
    void Rewind();
    const std::string& Name() const;
    // The current entry's host name, for patterns that match host names.
    const std::string& HostName() const;
    Kind KindHint() const;
    // Reads the current entry's details. False when the entry is not seen
    // after all (hidden or system, gone, a broken link).
    bool Details(DirEntry& out);
    // After Details: a directory that a walk may enter (not a link, not a
    // pseudo file system).
    bool Descendable() const;

    // ---- reading ahead of a walk, on any thread --------------------------

    // Opens hostName below the open directory dirFd (whose host path is
    // parentHost, or empty when too deep to name) without following a link
    // and without resolving from the root (0, NotADirectory, or an error
    // code: 76 when it has vanished), and reads what the walk will ask of
    // it: its listing (`cached` when the directory has not changed since it
    // was read) and the details of every entry that `wanted` picks by its
    // DOS and host names or that may be a directory. Safe on any thread: it
    // uses no cache.
    // parentDev is the device of dirFd: a directory on the same one needs no
    // check for a pseudo file system (a walk never lists one).
    int ReadAhead(int dirFd, dev_t parentDev, const std::string& parentHost,
                  const std::string& hostName, bool includeHidden,
                  const std::function<bool(const std::string&, const std::string&)>& wanted,
                  std::shared_ptr<const internal::PackedListing> cached,
                  const Spread* spread = nullptr);
    // The details that Details gives for a plain directory entry (one that
    // FillAhead leaves to the read-ahead of that directory), read below the
    // open directory dirFd (host path dirPath, device dirDev, `stores` as
    // Stores says, `windows` as WindowsStore). Safe on any thread.
    static bool EntryDetails(int dirFd, const std::string& dirPath, dev_t dirDev, bool stores,
                             uint8_t windows, bool includeHidden, const std::string& hostName,
                             const std::string& dosName, DirEntry& out, bool& descendable);
    // The same details for a directory opened with Open.
    void FillAhead(const std::function<bool(const std::string&, const std::string&)>& wanted,
                   const Spread* spread = nullptr);
    // The cached listing of an entry, unchecked, for ReadAhead; and keeping
    // a fresh listing in the cache (packed by ReadAhead, on its thread).
    std::shared_ptr<const internal::PackedListing> CachedChild(const std::string& hostName) const;
    void KeepInCache() const;
    int Handle() const;
    dev_t Device() const;
    const std::string& HostDir() const;
    // Entries by their place in the listing: how many, the current one's,
    // its host name, and whether ReadAhead found it a directory to enter.
    size_t Count() const;
    size_t Index() const;
    const std::string& HostNameAt(size_t index) const;
    bool EntersAt(size_t index) const;
    // After FillAhead: whether the entry may be a directory to enter, by
    // its details or, for a plain directory entry, by its type alone.
    bool MayEnterAt(size_t index) const;
    // Whether entries of this directory may have stored flags; an entry's
    // DOS name by its place.
    bool Stores() const;
    // Whether the walk's date filter drops a file of this stamp whatever its
    // attributes say: such a file's Windows bits (a round trip to the driver
    // on NTFS) are not read, and it is seen with the view's own. Set before a
    // walk starts and reset after it (empty: every file's are read).
    static void SetDroppedByDate(std::function<bool(const DosDateTime&)> dropped);
    // Where Windows keeps the entries' attributes (NTFS, Samba), which kind
    // of store; 0 where it keeps none.
    uint8_t WindowsStore() const;
    const std::string& NameAt(size_t index) const;
    // What `wanted` said of the current entry when its details were read
    // ahead: 1 picked, 0 not, -1 not asked (not a plain file, or not read ahead).
    int PickedAhead() const;

  private:
    // Takes over an opened directory handle (or -1 with errno set) and reads
    // its listing; host is empty for a directory too deep to name.
    int Attach(int dirFd, std::string host, std::string name, const Spread* spread);
    // FillAhead, with `beside` (when given) run at the same time.
    void Fill(const std::function<bool(const std::string&, const std::string&)>& wanted,
              const Spread* spread, const std::function<void()>* beside);
    struct State;
    std::unique_ptr<State> state_;
    bool includeHidden_ = false;
};

}  // namespace dos
