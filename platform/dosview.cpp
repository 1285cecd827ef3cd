// SPDX-License-Identifier: GPL-3.0-or-later
// Drives, paths, 8.3 names and the directory cache of the DOS view.
#include "platform/dosview.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/dosinternal.h"
#include "platform/inifile.h"
#include "platform/namematch.h"
#include "platform/profile.h"
#include "platform/stamps.h"
#include "platform/winattrib.h"

namespace dos {

using namespace internal;

namespace {

struct Drive {
    char letter;
    std::string root;  // as configured, normalised
    std::string real;  // with links resolved, for matching host paths
    bool temp = false;  // the temporary directory's own: never offered
};

// The directory listings kept for reuse, within a budget of bytes. Most are
// held packed (some eight bytes an entry), so that a large tree fits; the few
// that the view itself asks for again are held whole, so that repeated
// lookups in one directory (copies into it) unpack nothing.
//
// The cache's main use is a walk of the same tree again: each directory is
// asked for once a walk, in the same order each time. A plain LRU rule then
// throws out every listing just before it is needed again once the tree is
// larger than the budget. Here a listing is kept while there is room; when
// the cache is full, room is made only from listings nobody has used for a
// while (kStale): first those never used again since they were kept, and of
// each kind the most recently used, which the next pass needs last. When
// every listing is in use, the new one is not kept. A tree larger than the
// budget so keeps its first directories for the next walk, and a walk after
// a pause that meets a new directory gives up one listing for it, not every
// one after it.
//
// The listings the view reads for its own lookups (held whole) are another
// pattern: a directory that copies, checks and resolutions ask for again and
// again, such as the target root of a bulk copy, would be read afresh at
// every lookup if it were refused. They are always kept: when nothing is
// stale, the least recently used listings make room for them.
//
// A walk's threads look up and keep listings themselves, so every call
// takes the cache's lock; a caller that holds on to a Slot or a Held
// reference holds the lock (Hold) for as long.
class ListingCache {
  public:
    static constexpr size_t kBudget = 8u << 20;
    static constexpr size_t kWholeBudget = 4u << 20;
    static constexpr auto kStale = std::chrono::seconds(30);
    using Clock = std::chrono::steady_clock;

    struct Slot;
    // Slots by their last use, the most recent first. The stale ones are a
    // tail of it; `stale_` remembers where that tail starts (or end(): not
    // looked for yet), so finding it again costs only the slots that have
    // gone stale since.
    class Recency {
      public:
        using Place = std::list<Slot*>::iterator;
        Place Add(Slot* s) {
            order_.push_front(s);
            return order_.begin();
        }
        void Touch(Place p) {
            Leaving(p);
            order_.splice(order_.begin(), order_, p);
        }
        void Remove(Place p) {
            Leaving(p);
            order_.erase(p);
        }
        // The most recently used of the stale slots, or null.
        Slot* NewestStale(Clock::time_point now) {
            if (stale_ == order_.end()) {
                if (order_.empty() || !Stale(order_.back(), now)) return nullptr;
                stale_ = std::prev(order_.end());
            }
            while (stale_ != order_.begin() && Stale(*std::prev(stale_), now)) --stale_;
            return *stale_;
        }
        Slot* Oldest() { return order_.empty() ? nullptr : order_.back(); }
        void Clear() {
            order_.clear();
            stale_ = order_.end();
        }

      private:
        static bool Stale(const Slot* s, Clock::time_point now) { return now - s->used >= kStale; }
        // Every slot older than a stale one is stale too.
        void Leaving(Place p) {
            if (p == stale_) stale_ = std::next(p);
        }
        std::list<Slot*> order_;
        Place stale_ = order_.end();
    };

    struct Slot {
        const std::string* key = nullptr;
        std::shared_ptr<Listing> whole;  // one of these two
        std::shared_ptr<const PackedListing> packed;
        size_t bytes = 0;
        size_t names = 0;  // NameBytes of every entry, when whole
        Clock::time_point used;
        bool reused = false;        // used again since kept
        Recency::Place place;       // in probation_ or protected_
        Recency::Place wholePlace;  // in wholes_, when whole
    };

    using Lock = std::unique_lock<std::recursive_mutex>;
    Lock Hold() { return Lock(lock_); }

    // The slot of a directory, now used; null when none.
    Slot* Find(const std::string& key) {
        const Lock hold(lock_);
        const auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        Slot& s = it->second;
        s.used = Now();
        if (s.reused) {
            protected_.Touch(s.place);
        } else {
            probation_.Remove(s.place);
            s.reused = true;
            s.place = protected_.Add(&s);
        }
        if (s.whole) wholes_.Touch(s.wholePlace);
        return &s;
    }
    // The cache's own reference to a whole listing (null when there is none),
    // for bringing it up to date in place; Resized after an entry joined or left it.
    std::shared_ptr<Listing>* Held(const std::string& key) {
        const Lock hold(lock_);
        const auto it = map_.find(key);
        return it == map_.end() || !it->second.whole ? nullptr : &it->second.whole;
    }
    // After `entry` joined the listing (added) or left it: counted without a
    // pass over the others, so copies into one directory, or deletions from
    // it, cost the same at the thousandth.
    void Resized(const std::string& key, const Listing::Entry& entry, bool added) {
        const Lock hold(lock_);
        const auto it = map_.find(key);
        if (it == map_.end() || !it->second.whole) return;
        Slot& slot = it->second;
        Account(slot, false);
        if (added) {
            slot.names += NameBytes(entry);
        } else {
            slot.names -= std::min(slot.names, NameBytes(entry));
        }
        slot.bytes = WholeSize(key, *slot.whole, slot.names);
        Account(slot, true);
        Fit(&slot);
    }
    void Erase(const std::string& key) {
        const Lock hold(lock_);
        const auto it = map_.find(key);
        if (it != map_.end()) Drop(it->second);
    }
    void Keep(const std::string& key, std::shared_ptr<Listing> listing) {
        const Lock hold(lock_);
        Erase(key);
        size_t names = 0;
        for (const auto& e : listing->entries) names += NameBytes(e);
        const size_t bytes = WholeSize(key, *listing, names);
        if (!Room(bytes, nullptr, true)) return;
        Slot& s = Add(key, bytes);
        s.whole = std::move(listing);
        s.names = names;
        s.wholePlace = wholes_.Add(&s);
        Account(s, true);
        Fit(&s);
    }
    void Keep(const std::string& key, std::shared_ptr<const PackedListing> packed) {
        const Lock hold(lock_);
        Erase(key);
        const size_t bytes = PackedSize(key, *packed);
        if (!Room(bytes, nullptr)) return;
        Slot& s = Add(key, bytes);
        s.packed = std::move(packed);
        Account(s, true);
    }
    // Holds a packed slot's listing whole from now on, when there is room.
    void Unpacked(Slot& s, std::shared_ptr<Listing> listing) {
        const Lock hold(lock_);
        size_t names = 0;
        for (const auto& e : listing->entries) names += NameBytes(e);
        const size_t bytes = WholeSize(*s.key, *listing, names);
        if (bytes > s.bytes && !Room(bytes - s.bytes, &s, true)) return;
        Account(s, false);
        s.packed.reset();
        s.whole = std::move(listing);
        s.names = names;
        s.bytes = bytes;
        s.wholePlace = wholes_.Add(&s);
        Account(s, true);
        Fit(&s);
    }
    void Clear() {
        const Lock hold(lock_);
        map_.clear();
        probation_.Clear();
        protected_.Clear();
        wholes_.Clear();
        bytes_ = wholeBytes_ = 0;
    }
    void SetLimits(size_t budget, size_t wholeBudget) {
        const Lock hold(lock_);
        Clear();
        budget_ = budget;
        wholeBudget_ = wholeBudget;
    }
    size_t Budget() {
        const Lock hold(lock_);
        return budget_;
    }
    void HandClock(bool on) {
        const Lock hold(lock_);
        handClock_ = on;
        handNow_ = Clock::time_point();
    }
    void Advance(int seconds) {
        const Lock hold(lock_);
        handNow_ += std::chrono::seconds(seconds);
    }

  private:
    Clock::time_point Now() const { return handClock_ ? handNow_ : Clock::now(); }

    Slot& Add(const std::string& key, size_t bytes) {
        const auto it = map_.try_emplace(key).first;
        Slot& s = it->second;
        s.key = &it->first;
        s.bytes = bytes;
        s.used = Now();
        s.place = probation_.Add(&s);
        return s;
    }
    void Drop(Slot& s) {
        Account(s, false);
        (s.reused ? protected_ : probation_).Remove(s.place);
        if (s.whole) wholes_.Remove(s.wholePlace);
        map_.erase(map_.find(*s.key));
    }
    void Account(const Slot& s, bool in) {
        const auto add = [in](size_t& total, size_t n) { total = in ? total + n : total - n; };
        add(bytes_, s.bytes);
        if (s.whole) add(wholeBytes_, s.bytes);
    }
    // Makes room for `bytes` more, by the policy above; false when the
    // listings there are in use (then nothing was dropped for it), unless
    // `inUseToo` lets the least recently used go then. `keep` is never dropped.
    bool Room(size_t bytes, const Slot* keep, bool inUseToo = false) {
        if (bytes > budget_) return false;
        const Clock::time_point now = Now();
        while (bytes_ + bytes > budget_) {
            Slot* victim = probation_.NewestStale(now);
            if (!victim || victim == keep) victim = protected_.NewestStale(now);
            if ((!victim || victim == keep) && inUseToo) {
                victim = probation_.Oldest();
                if (!victim || victim == keep) victim = protected_.Oldest();
            }
            if (!victim || victim == keep) return false;
            Drop(*victim);
        }
        return true;
    }
    // Listings held whole beyond their own budget are packed, the least
    // recently used first (`keep` stays whole); one that cannot be packed
    // is dropped.
    void Fit(const Slot* keep) {
        while (wholeBytes_ > wholeBudget_) {
            Slot* s = wholes_.Oldest();
            if (!s || s == keep) return;
            auto packed = PackedListing::Pack(*s->whole);
            if (!packed) {
                Drop(*s);
                continue;
            }
            Account(*s, false);
            wholes_.Remove(s->wholePlace);
            s->whole.reset();
            s->names = 0;
            s->packed = std::move(packed);
            s->bytes = PackedSize(*s->key, *s->packed);
            Account(*s, true);
        }
    }
    // A listing's bytes with what keeping it costs: its key and the nodes
    // that hold it.
    static constexpr size_t kSlotBytes = 224;
    static size_t PackedSize(const std::string& key, const PackedListing& p) {
        return kSlotBytes + key.capacity() + p.Bytes();
    }
    // A whole listing's: its arrays, and the names too long to live inside
    // their strings.
    static size_t WholeSize(const std::string& key, const Listing& l, size_t names) {
        return kSlotBytes + 24 + sizeof(Listing) + key.capacity() +
               l.entries.capacity() * sizeof(Listing::Entry) +
               (l.byDos.capacity() + l.sorted.capacity()) * sizeof(uint32_t) + names;
    }
    static size_t NameBytes(const Listing::Entry& e) {
        size_t n = 0;
        if (e.host.size() > 15) n += e.host.capacity() + 1;
        if (e.dos.size() > 15) n += e.dos.capacity() + 1;
        return n;
    }

    std::recursive_mutex lock_;
    std::unordered_map<std::string, Slot> map_;
    Recency probation_;  // never used again since kept
    Recency protected_;  // used again
    Recency wholes_;     // the slots held whole
    size_t bytes_ = 0, wholeBytes_ = 0;
    size_t budget_ = kBudget, wholeBudget_ = kWholeBudget;
    bool handClock_ = false;
    Clock::time_point handNow_;
};

// An open directory that searches of one ResolveOnce share.
struct OpenDir {
    int fd;
    explicit OpenDir(int f) : fd(f) {}
    ~OpenDir() { close(fd); }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;
};

struct Looked {
    struct stat st;
    std::shared_ptr<OpenDir> dir;
    int stores = -1;
    // Of an opened one: its status when opened, before stores was asked.
    platform::Reading reading;
};

struct ViewState {
    bool loaded = false;
    std::string winDirEnv;  // $QUARNEX_WINDIR when the table was read
    std::vector<Drive> drives;
    char current = 'C';
    std::map<char, std::string> currentDir;
    std::unordered_map<dev_t, std::string> fsTypes;  // from the mount table
    bool mountsRead = false;
    ListingCache cache;
    // Each host directory looked at while a ResolveOnce lives: its status,
    // and once a search has opened it, the open directory and whether it
    // holds stored flags (-1 not asked).
    int resolveDepth = 0;
    std::unordered_map<std::string, Looked> looked;
    // The directories those searches opened, kept from one ResolveOnce to
    // the next (a few): one is used again only while its path still leads to
    // it with the same status, else opened afresh. Holding it open keeps its
    // inode number from going to another directory.
    std::unordered_map<std::string, Looked> kept;
};

ViewState& View() {
    // Never destroyed: at exit, freeing the cached listings of a large tree
    // one by one would only delay the end of the process.
    static ViewState& state = *new ViewState;
    return state;
}

// Lexically normalised absolute host path: no "//", ".", ".." or final "/".
std::string NormaliseHost(const std::string& path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

void ReadMounts(ViewState& v) {
    v.mountsRead = true;
    v.fsTypes.clear();
    FILE* f = fopen("/proc/self/mountinfo", "re");
    if (!f) return;
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) > 0) {
        // id parent major:minor root mountpoint options [optional...] - fstype source ...
        unsigned maj = 0, min = 0;
        if (sscanf(line, "%*u %*u %u:%u", &maj, &min) != 2) continue;
        const char* sep = strstr(line, " - ");
        if (!sep) continue;
        char type[64];
        if (sscanf(sep + 3, "%63s", type) != 1) continue;
        v.fsTypes[makedev(maj, min)] = type;
    }
    free(line);
    fclose(f);
}

// The file system type name of a device; empty when the mount table does not know it.
// The mount table is asked from the threads that open folders below others.
std::mutex& MountsLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::string internal::FsTypeOf(dev_t dev) {
    auto& v = View();
    const std::lock_guard<std::mutex> hold(MountsLock());
    if (!v.mountsRead) ReadMounts(v);
    auto it = v.fsTypes.find(dev);
    if (it == v.fsTypes.end()) {
        // Mounted since the table was read.
        ReadMounts(v);
        it = v.fsTypes.find(dev);
        if (it == v.fsTypes.end()) {
            v.fsTypes[dev] = "";
            return {};
        }
    }
    return it->second;
}

namespace {

void LoadDrives(ViewState& v) {
    v.loaded = true;
    v.drives.clear();
    v.currentDir.clear();
    v.cache.Clear();
    v.looked.clear();
    v.kept.clear();
    {
        const std::lock_guard<std::mutex> hold(MountsLock());
        ReadMounts(v);
    }
    winattrib::ForgetDevices();
    const auto file = platform::ini::Read(platform::WindowsDirectoryHost() + "/win.ini");
    const auto section = platform::ini::Section(file, "Drives");
    std::vector<std::pair<std::string, std::string>> entries;
    if (section) entries = *section;
    std::map<char, int> seen;
    std::map<char, std::string> roots;
    for (const auto& [key, value] : entries) {
        if (key.size() != 1 || !isalpha(static_cast<unsigned char>(key[0]))) continue;
        const char letter = static_cast<char>(toupper(static_cast<unsigned char>(key[0])));
        ++seen[letter];
        roots[letter] = value;
    }
    for (const auto& [letter, root] : roots) {
        // A letter given twice is ambiguous: it is left out like a bad root.
        if (seen[letter] != 1 || root.empty() || root[0] != '/') continue;
        struct stat st;
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        Drive d{letter, NormaliseHost(root), {}};
        if (char* real = realpath(d.root.c_str(), nullptr)) {
            d.real = real;
            free(real);
        } else {
            d.real = d.root;
        }
        v.drives.push_back(d);
    }
    if (v.drives.empty() && roots.empty()) v.drives.push_back({'C', "/", "/"});
    // A temporary directory under no drive root gets a drive of its own, the
    // highest letter [Drives] leaves free, so that its files have DOS paths.
    const std::string temp = NormaliseHost(platform::TempDirectoryHost());
    if (char* real = realpath(temp.c_str(), nullptr)) {
        const std::string tempReal = real;
        free(real);
        bool under = false;
        for (const auto& d : v.drives)
            under = under || d.real == "/" || tempReal == d.real ||
                    tempReal.compare(0, d.real.size() + 1, d.real + "/") == 0;
        char letter = 'Z';
        while (letter >= 'A' && (roots.count(letter) || (roots.empty() && letter == 'C'))) --letter;
        if (!under && letter >= 'A') v.drives.push_back({letter, temp, tempReal, true});
    }
    for (const auto& d : v.drives) v.currentDir[d.letter] = std::string(1, d.letter) + ":\\";
    v.current = v.drives.empty() ? 'C' : v.drives.front().letter;
    if (v.drives.empty()) return;
    char cwd[PATH_MAX];
    std::string dosCwd;
    if (getcwd(cwd, sizeof cwd) && ToDos(cwd, dosCwd) && DriveOffered(dosCwd[0])) {
        v.current = dosCwd[0];
        v.currentDir[dosCwd[0]] = dosCwd;
    }
}

ViewState& Loaded() {
    auto& v = View();
    // The many lookups of one operation (a ResolveOnce) all use the drive
    // table it began with: the environment is not searched for each.
    if (v.loaded && v.resolveDepth > 0) return v;
    // Another Windows directory means another drive table (each copy of this
    // layer, in the program and in the library, notices it on its own).
    const char* winDir = getenv("QUARNEX_WINDIR");
    if (!v.loaded || v.winDirEnv != (winDir ? winDir : "")) {
        v.winDirEnv = winDir ? winDir : "";
        LoadDrives(v);
    }
    return v;
}

const Drive* FindDrive(char letter) {
    letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    for (const auto& d : Loaded().drives) {
        if (d.letter == letter) return &d;
    }
    return nullptr;
}

// The characters of a plain 8.3 name: none of them means anything to a command line.
struct ValidTable {
    bool ok[256] = {};
    ValidTable() {
        for (int c = '0'; c <= '9'; ++c) ok[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) ok[c] = ok[c + 'a' - 'A'] = true;
        for (const char* p = "_-~!#%@^{}"; *p; ++p) ok[static_cast<unsigned char>(*p)] = true;
    }
};

bool ValidChar(char c) {
    static const ValidTable table;
    return table.ok[static_cast<unsigned char>(c)];
}

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The k-th alias of a long name: up to three leading valid characters, "~",
// hash characters up to eight in all, and the alias extension. Built in
// place: a directory read makes one for most of its entries.
std::string Alias(const std::string& name, unsigned k) {
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    const auto upper = [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    };
    char out[16];
    size_t n = 0;
    for (size_t i = 0; i < dot && n < 3; ++i) {
        if (ValidChar(name[i]) && name[i] != '~') out[n++] = upper(name[i]);
    }
    out[n++] = '~';
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
    h = Mix(h ^ (static_cast<uint64_t>(k) * 0xD6E8FEB86659FD93ull));
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    while (n < 8) {
        out[n++] = digits[h % 36];
        h /= 36;
    }
    // The host name's last extension when it is a DOS extension itself,
    // else its first two valid characters and "~", so that *.TXT never
    // matches notes.txt~ or x.txtold.
    if (dot + 1 < name.size()) {
        const size_t len = name.size() - dot - 1;
        bool valid = len <= 3;
        for (size_t i = dot + 1; i < name.size() && valid; ++i) valid = ValidChar(name[i]);
        out[n++] = '.';
        if (valid) {
            for (size_t i = dot + 1; i < name.size(); ++i) out[n++] = upper(name[i]);
        } else {
            const size_t from = n;
            for (size_t i = dot + 1; i < name.size() && n - from < 2; ++i)
                if (ValidChar(name[i])) out[n++] = upper(name[i]);
            out[n++] = '~';
        }
    }
    return std::string(out, n);
}

// The k-th name an entry asks for: a plain 8.3 name itself first, then aliases.
std::string Candidate(const std::string& host, bool plain, unsigned k) {
    return plain ? (k == 0 ? Upper(host) : Alias(host, k - 1)) : Alias(host, k);
}

// Splits a DOS path into drive and components, the current directory put in
// front of a relative path. Fails on an unmapped drive or a bad component.
// Components are not folded: "." and ".." come back as they are.
int SplitDos(const std::string& dosPath, char& letter, std::vector<std::string>& parts) {
    auto& v = Loaded();
    std::string rest = dosPath;
    letter = v.current;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (!isalpha(static_cast<unsigned char>(rest[0]))) return ErrPathNotFound;
        letter = static_cast<char>(toupper(static_cast<unsigned char>(rest[0])));
        rest = rest.substr(2);
    }
    if (!FindDrive(letter)) return ErrPathNotFound;
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
        const std::string cur = v.currentDir[letter];  // "C:\..."
        rest = cur.substr(2) + (cur.size() > 3 ? "\\" : "") + rest;
    }
    parts.clear();
    size_t pos = 1;  // past the leading separator
    while (pos < rest.size()) {
        size_t end = rest.find_first_of("\\/", pos);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(pos, end - pos);
        // A single final separator never gets here; any other empty name is bad.
        if (part.empty()) return ErrPathNotFound;
        parts.push_back(part);
        pos = end + 1;
    }
    return 0;
}

std::string JoinDos(char letter, const std::vector<std::string>& parts) {
    std::string out(1, letter);
    out += ":";
    if (parts.empty()) return out + "\\";
    for (const auto& p : parts) out += "\\" + p;
    return out;
}

// Pattern as the 11 characters of a directory entry name, "?" for wildcards.
std::string Fcb(const std::string& name, bool pattern) {
    std::string base = name, ext;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    auto fill = [pattern](const std::string& s, size_t width) {
        std::string out;
        for (char c : s) {
            if (out.size() >= width) break;
            if (pattern && c == '*') {
                out.append(width - out.size(), '?');
                break;
            }
            out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        out.append(width - out.size(), ' ');
        return out;
    };
    return fill(base, 8) + fill(ext, 3);
}

bool FcbMatch(const std::string& pattern, const std::string& name) {
    for (size_t i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace

// ---- internal -------------------------------------------------------------

namespace internal {

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool IsValid83(const std::string& name) {
    if (name.empty() || name.size() > 12) return false;
    const size_t dot = name.find('.');
    const size_t baseLen = dot == std::string::npos ? name.size() : dot;
    if (baseLen < 1 || baseLen > 8) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == dot) continue;
        if (!ValidChar(name[i])) return false;
    }
    // "README." is not a name of its own: DOS reads it as README.
    return dot == std::string::npos || (name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 3);
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string ParentOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return hostPath.substr(0, slash);
}

std::string BaseOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

void SpreadOver(const Spread* spread, size_t count, const std::function<void(size_t)>& work) {
    if (spread && *spread && count > 1) {
        (*spread)(count, work);
        return;
    }
    for (size_t i = 0; i < count; ++i) work(i);
}

const Listing::Entry* Listing::FindDos(const std::string& upperName) const {
    const auto it = std::lower_bound(
        byDos.begin(), byDos.end(), upperName,
        [this](uint32_t i, const std::string& name) { return entries[i].dos < name; });
    return it != byDos.end() && entries[*it].dos == upperName ? &entries[*it] : nullptr;
}

namespace {
void SortByHost(const std::vector<Listing::Entry>& entries, std::vector<uint32_t>& order) {
    order.resize(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return entries[a].host < entries[b].host; });
}

// Sorted by their first eight bytes as one number, the names are mostly in
// order before any of them is compared whole: by those bytes in a radix
// sort (a pass for each byte that differs), then each run of equal heads by
// the whole names. A directory read costs a few passes over its entries,
// not a comparison sort of them.
void SortByDos(const std::vector<Listing::Entry>& entries, std::vector<uint32_t>& order) {
    struct Key {
        uint64_t head;
        uint32_t index;
    };
    const size_t n = entries.size();
    thread_local std::vector<Key> keys, other;
    keys.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const std::string& d = entries[i].dos;
        uint64_t head = 0;
        for (size_t k = 0; k < 8; ++k)
            head = head << 8 | (k < d.size() ? static_cast<unsigned char>(d[k]) : 0u);
        keys[i] = {head, i};
    }
    const auto byName = [&](const Key& a, const Key& b) {
        return entries[a.index].dos < entries[b.index].dos;
    };
    order.resize(n);
    // A small directory is sorted at once: the passes cost more there.
    if (n < 1024) {
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            return a.head != b.head ? a.head < b.head : byName(a, b);
        });
        for (size_t i = 0; i < n; ++i) order[i] = keys[i].index;
        return;
    }
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (const Key& k : keys)
        for (unsigned b = 0; b < 8; ++b) ++counts[b][(k.head >> (8 * b)) & 0xff];
    other.resize(n);
    for (unsigned b = 0; b < 8; ++b) {
        auto& c = counts[b];
        // A byte that all names share orders nothing.
        if (c[(keys[0].head >> (8 * b)) & 0xff] == n) continue;
        uint32_t at = 0;
        for (uint32_t& slot : c) {
            const uint32_t here = slot;
            slot = at;
            at += here;
        }
        for (const Key& k : keys) other[c[(k.head >> (8 * b)) & 0xff]++] = k;
        keys.swap(other);
    }
    for (size_t from = 0; from < n;) {
        size_t to = from + 1;
        while (to < n && keys[to].head == keys[from].head) ++to;
        if (to - from > 1) std::sort(keys.begin() + from, keys.begin() + to, byName);
        from = to;
    }
    for (size_t i = 0; i < n; ++i) order[i] = keys[i].index;
    // Kept for the next directory of this thread, but not a wide one's.
    if (n > 65536) {
        keys = {};
        other = {};
    }
}
}  // namespace

const Listing::Entry* Listing::FindHost(const std::string& hostName) const {
    if (!sortedReady) {
        SortByHost(entries, sorted);
        sortedReady = true;
    }
    const auto it = std::lower_bound(
        sorted.begin(), sorted.end(), hostName,
        [this](uint32_t i, const std::string& name) { return entries[i].host < name; });
    return it != sorted.end() && entries[*it].host == hostName ? &entries[*it] : nullptr;
}

bool IsPseudoDevice(dev_t dev) {
    static const std::unordered_set<std::string> pseudo = {
        "proc",       "sysfs",    "devtmpfs", "devpts",      "cgroup", "cgroup2",
        "securityfs", "debugfs",  "tracefs",  "bpf",         "pstore", "mqueue",
        "hugetlbfs",  "configfs", "fusectl",  "binfmt_misc", "autofs"};
    return pseudo.count(FsTypeOf(dev)) != 0;
}

int FromErrno(int e) {
    switch (e) {
        case 0:
            return 0;
        case ENOENT:
            return ErrFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ErrPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ErrAccess;
        case ENOSPC:
        case EDQUOT:
            return ErrDiskFull;
        case EMFILE:
        case ENFILE:
            return ErrTooManyFiles;
        case EBUSY:
        case ETXTBSY:
            return ErrBusy;
        default:
            return ErrHostBase + e;
    }
}

namespace {

// Local time of the start of the last 15-minute span asked for: files of one
// directory mostly share a span, and a zone's offset changes only at such bounds
// (the fallback below covers any zone where that is not so).
struct LocalCache {
    bool valid = false;
    time_t start = 0;
    struct tm tm {};
};
// One per thread: a walk's read-ahead converts times on its threads too.
thread_local LocalCache localCache;

bool LocalTime(time_t t, struct tm& tm) {
    const time_t start = t - ((t % 900) + 900) % 900;
    if (!localCache.valid || localCache.start != start) {
        if (!localtime_r(&start, &localCache.tm)) {
            localCache.valid = false;
            return localtime_r(&t, &tm) != nullptr;
        }
        localCache.valid = true;
        localCache.start = start;
    }
    const struct tm& base = localCache.tm;
    const int within = base.tm_min * 60 + base.tm_sec + static_cast<int>(t - start);
    if (within >= 3600) return localtime_r(&t, &tm) != nullptr;
    tm = base;
    tm.tm_min = within / 60;
    tm.tm_sec = within % 60;
    return true;
}

}  // namespace

void ForgetLocalTimes() {
    localCache.valid = false;
}

DosDateTime ToDosDateTime(time_t t) {
    DosDateTime out;
    struct tm tm;
    if (!LocalTime(t, tm) || tm.tm_year < 80) {
        out.date = (1 << 5) | 1;
        out.time = 0;
    } else if (tm.tm_year > 207) {
        out.date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        out.time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    } else {
        out.date =
            static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
        // A leap second (60) still fits the 2-second field as 59.
        const int sec = std::min(tm.tm_sec, 59);
        out.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
    }
    return out;
}

namespace {
bool useBirthTimes = true;
constexpr int64_t kNoBirthTime = INT64_MAX;

// The entry's birth time in nanoseconds, or kNoBirthTime where the file
// system records none. Only the file system's own: an age kept in an
// attribute, which the file's group may be able to write, would prove nothing.
int64_t BirthTime(int dirFd, const std::string& name) {
    struct statx stx;
    if (!useBirthTimes ||
        statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_BTIME, &stx) !=
            0 ||
        !(stx.stx_mask & STATX_BTIME)) {
        return kNoBirthTime;
    }
    return static_cast<int64_t>(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}
}  // namespace

void UseBirthTimesForTests(bool use) {
    useBirthTimes = use;
    View().cache.Clear();
}

int64_t BirthTimeOf(const std::string& hostPath) {
    const int fd = open(ParentOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return kNoBirthTime;
    const int64_t born = BirthTime(fd, BaseOf(hostPath));
    close(fd);
    return born;
}

int64_t TwinBirthTime(const std::string& hostDir, const std::string& name) {
    Listing::Entry holder;
    if (FindEntry(hostDir, Candidate(name, IsValid83(name), 0), false, holder) != 0 ||
        holder.host == name)
        return kNoBirthTime;
    return BirthTimeOf(Join(hostDir, holder.host));
}

namespace {

// The entries of a directory by the DOS name each holds, in parts by the
// names' hashes, each part a table of open addressing (at most half full)
// with a lock of its own: names are told apart in one pass over the
// directory, without sorting them, and the threads that settle a wide
// directory's names look them up side by side.
class NameHolders {
  public:
    static constexpr uint32_t kFree = UINT32_MAX;
    struct Part;
    // `bits`: 2 to the bits parts.
    NameHolders(size_t names, unsigned bits) : bits_(bits), parts_(size_t{1} << bits) {
        size_t size = 16;
        while (size < 2 * names / parts_.size()) size <<= 1;
        for (Part& p : parts_) {
            p.slots.assign(size, {0, kFree});
            p.mask = size - 1;
        }
    }
    static uint64_t Hash(const std::string& name) { return std::hash<std::string>{}(name); }
    size_t Parts() const { return parts_.size(); }
    Part& PartAt(size_t index) { return parts_[index]; }
    size_t PartIndex(uint64_t hash) const { return bits_ ? hash >> (64 - bits_) : 0; }
    Part& PartOf(uint64_t hash) { return parts_[PartIndex(hash)]; }

    struct Part {
        struct Slot {
            uint32_t hash;
            uint32_t holder;
        };
        std::mutex lock;
        std::vector<Slot> slots;
        size_t mask = 0;
        size_t used = 0;
        // The holder of `name` (whose hash it is): an entry whose dos is
        // name, or the free slot where it goes, which the caller fills. With
        // the part's lock held where others look on. A part more than half
        // full grows (names whose hashes crowd into one part cost time, never
        // a table without room).
        uint32_t& Holder(const std::vector<Listing::Entry>& entries, const std::string& name,
                         uint64_t hash) {
            const auto low = static_cast<uint32_t>(hash);
            for (;;) {
                for (size_t at = low & mask;; at = (at + 1) & mask) {
                    Slot& s = slots[at];
                    if (s.holder != kFree) {
                        if (s.hash == low && entries[s.holder].dos == name) return s.holder;
                        continue;
                    }
                    if (2 * (used + 1) > slots.size()) break;
                    ++used;
                    s.hash = low;
                    return s.holder;
                }
                Grow();
            }
        }

      private:
        void Grow() {
            std::vector<Slot> old(slots.size() * 2, {0, kFree});
            old.swap(slots);
            mask = slots.size() - 1;
            for (const Slot& s : old) {
                if (s.holder == kFree) continue;
                size_t at = s.hash & mask;
                while (slots[at].holder != kFree) at = (at + 1) & mask;
                slots[at] = s;
            }
        }
    };

  private:
    const unsigned bits_;
    std::vector<Part> parts_;
};

// Settles the names of entries that each ask for their first name (in
// dos): of two that ask for one name the older keeps it and the other asks
// for its next, until every name is held once. The outcome does not depend
// on the order in which entries ask (one order of age holds for all), so
// entries whose first name nobody else wants cost one look each, birth
// times are read only for those that meet on a name, and a wide
// directory's entries ask side by side on the threads of `spread`, each
// ask one look under its name's lock. real holds the real short names by
// entry (those are asked for first); entries from newFrom on are not
// created yet. True when any two entries asked for one name.
bool SettleNames(int dirFd, std::vector<Listing::Entry>& entries, size_t newFrom,
                 const std::vector<std::string>& real, const Spread* spread = nullptr) {
    const size_t n = entries.size();
    constexpr size_t kPiece = 4096;
    const bool shared = spread && *spread && n > 2 * kPiece;
    if (!shared) spread = nullptr;
    const auto hasReal = [&](uint32_t i) { return i < real.size() && !real[i].empty(); };
    NameHolders holders(n, shared ? 6 : 0);
    const auto lockOf = [shared](NameHolders::Part& p) {
        return shared ? std::unique_lock<std::mutex>(p.lock) : std::unique_lock<std::mutex>();
    };
    // Every entry takes its first name where it is free; the others wait.
    // A wide directory's entries are first put in order of their parts, so
    // that each part is filled by one thread, with no lock.
    const size_t pieces = (n + kPiece - 1) / kPiece;
    const size_t parts = holders.Parts();
    std::vector<std::vector<uint32_t>> waitingIn(parts);
    std::vector<uint64_t> hashes;
    if (!shared) {
        NameHolders::Part& part = holders.PartOf(0);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t& holder =
                part.Holder(entries, entries[i].dos, NameHolders::Hash(entries[i].dos));
            if (holder == NameHolders::kFree)
                holder = i;
            else
                waitingIn[0].push_back(i);
        }
    } else {
        hashes.resize(n);
        std::vector<std::vector<uint32_t>> counts(pieces, std::vector<uint32_t>(parts, 0));
        SpreadOver(spread, pieces, [&](size_t piece) {
            const size_t end = std::min(n, (piece + 1) * kPiece);
            for (size_t i = piece * kPiece; i < end; ++i) {
                hashes[i] = NameHolders::Hash(entries[i].dos);
                ++counts[piece][holders.PartIndex(hashes[i])];
            }
        });
        // Where each piece's entries of each part go: parts one after the
        // other, pieces in order within a part.
        std::vector<uint32_t> partStart(parts + 1, 0);
        uint32_t at = 0;
        for (size_t p = 0; p < parts; ++p) {
            partStart[p] = at;
            for (size_t piece = 0; piece < pieces; ++piece) {
                const uint32_t here = counts[piece][p];
                counts[piece][p] = at;
                at += here;
            }
        }
        partStart[parts] = at;
        std::vector<uint32_t> byPart(n);
        SpreadOver(spread, pieces, [&](size_t piece) {
            const size_t end = std::min(n, (piece + 1) * kPiece);
            for (size_t i = piece * kPiece; i < end; ++i)
                byPart[counts[piece][holders.PartIndex(hashes[i])]++] = static_cast<uint32_t>(i);
        });
        SpreadOver(spread, parts, [&](size_t p) {
            NameHolders::Part& part = holders.PartAt(p);
            for (uint32_t k = partStart[p]; k < partStart[p + 1]; ++k) {
                const uint32_t i = byPart[k];
                uint32_t& holder = part.Holder(entries, entries[i].dos, hashes[i]);
                if (holder == NameHolders::kFree)
                    holder = i;
                else
                    waitingIn[p].push_back(i);
            }
        });
    }
    std::vector<uint32_t> waiting;
    for (auto& w : waitingIn) waiting.insert(waiting.end(), w.begin(), w.end());
    waitingIn = {};
    if (waiting.empty()) return false;
    // Ages (each read once, by whichever thread needs it first), and how
    // many names beyond its first each entry has asked for (only the thread
    // that carries an entry asks for it).
    constexpr int64_t kUnread = INT64_MIN;
    std::vector<std::atomic<int64_t>> born(n);
    for (auto& b : born) b.store(kUnread, std::memory_order_relaxed);
    std::vector<unsigned> next(n, 0);
    const auto bornOf = [&](uint32_t i) {
        int64_t b = born[i].load(std::memory_order_relaxed);
        if (b == kUnread) {
            // An entry not created yet is younger than any there is.
            b = i >= newFrom ? kNoBirthTime : BirthTime(dirFd, entries[i].host);
            born[i].store(b, std::memory_order_relaxed);
        }
        return b;
    };
    // First the ages of those that meet on a first name, many at a time:
    // the waiting ones and the holders of their names (the table does not
    // change meanwhile).
    constexpr size_t kAgePiece = 256;
    SpreadOver(waiting.size() > kAgePiece ? spread : nullptr,
               (waiting.size() + kAgePiece - 1) / kAgePiece, [&](size_t piece) {
                   const size_t end = std::min(waiting.size(), (piece + 1) * kAgePiece);
                   for (size_t w = piece * kAgePiece; w < end; ++w) {
                       const uint32_t i = waiting[w];
                       const uint64_t hash =
                           hashes.empty() ? NameHolders::Hash(entries[i].dos) : hashes[i];
                       bornOf(i);
                       bornOf(holders.PartOf(hash).Holder(entries, entries[i].dos, hash));
                   }
               });
    hashes = {};
    // Then each waiting entry asks for its current name (in its dos) until
    // it holds one; of two, the younger goes on with its next. An age not
    // read yet is read outside the lock, and the name asked for again.
    constexpr size_t kAskPiece = 1024;
    SpreadOver(spread, (waiting.size() + kAskPiece - 1) / kAskPiece, [&](size_t piece) {
        const size_t end = std::min(waiting.size(), (piece + 1) * kAskPiece);
        for (size_t w = piece * kAskPiece; w < end; ++w) {
            for (uint32_t i = waiting[w];;) {
                const uint64_t hash = NameHolders::Hash(entries[i].dos);
                NameHolders::Part& part = holders.PartOf(hash);
                auto hold = lockOf(part);
                uint32_t& holder = part.Holder(entries, entries[i].dos, hash);
                if (holder == NameHolders::kFree) {
                    holder = i;
                    break;
                }
                const uint32_t other = holder;
                bool iOlder;
                if (hasReal(i) != hasReal(other)) {
                    iOlder = hasReal(i);
                } else {
                    const int64_t bi = born[i].load(std::memory_order_relaxed);
                    const int64_t bo = born[other].load(std::memory_order_relaxed);
                    if (bi == kUnread || bo == kUnread) {
                        if (hold) hold.unlock();
                        bornOf(i);
                        bornOf(other);
                        continue;
                    }
                    iOlder = bi != bo ? bi < bo : entries[i].host < entries[other].host;
                }
                if (iOlder) {
                    holder = i;
                    i = other;
                }
                if (hold) hold.unlock();
                const unsigned k = ++next[i];
                const std::string& host = entries[i].host;
                entries[i].dos =
                    hasReal(i) ? Alias(host, k - 1) : Candidate(host, IsValid83(host), k);
            }
        }
    });
    return true;
}

}  // namespace

void AssignNames(int dirFd, std::vector<Listing::Entry>& entries, size_t newFrom,
                 const std::vector<std::string>* shortNames) {
    // A real short name is asked for first and wins over every other claim.
    std::vector<std::string> readNames;
    struct stat dirSt;
    if (!shortNames && fstat(dirFd, &dirSt) == 0)
        readNames = winattrib::ShortNames(dirFd, dirSt.st_dev, entries);
    const std::vector<std::string>& real = shortNames ? *shortNames : readNames;
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].dos = i < real.size() && !real[i].empty()
                             ? real[i]
                             : Candidate(entries[i].host, IsValid83(entries[i].host), 0);
    SettleNames(dirFd, entries, newFrom, real);
}

bool ListingStillValid(const Listing& l, const struct stat& st) {
    return l.reading.Trusted(st);
}

// Packed, the entries go in the order of their DOS names, where names that
// sort together share their beginnings: each is a byte of its d_type and
// flags, the lengths of the part of its host name shared with the entry
// before and of the rest (in one byte when both are short), the rest, any
// DOS name other than the host name in upper case with its length, and its
// place in host order, in the fewest bytes that hold the count. Every
// kRestart-th entry shares nothing with the one before, and the offsets of
// those follow the entries, four bytes each.
namespace {
constexpr unsigned char kTypeBits = 0x0f;
constexpr unsigned char kDosIsUpper = 0x10;
constexpr unsigned char kShortLengths = 0x20;

unsigned IndexWidth(uint32_t count) {
    return count <= 0x100 ? 1 : count <= 0x10000 ? 2 : 4;
}

// Whether dos is host in upper case.
bool IsUpperOf(const std::string& dos, const std::string& host) {
    if (dos.size() != host.size()) return false;
    for (size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (dos[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) return false;
    }
    return true;
}
}  // namespace

// Reads packed entries one after another from where it is put.
struct PackedListing::Cursor {
    Cursor(const unsigned char* at, unsigned placeWidth) : in(at), width(placeWidth) {}
    const unsigned char* in;
    unsigned width;
    char host[0x200];
    size_t hostLength = 0;
    char upper[0x100];
    const char* dos = nullptr;
    size_t dosLength = 0;
    unsigned char type = 0;
    uint32_t place = 0;

    void Next() {
        const unsigned char flags = *in++;
        size_t shared, rest;
        if (flags & kShortLengths) {
            shared = *in >> 4;
            rest = *in++ & 0x0f;
        } else {
            shared = *in++;
            rest = *in++;
        }
        std::memcpy(host + shared, in, rest);
        in += rest;
        hostLength = shared + rest;
        if (flags & kDosIsUpper) {
            for (size_t i = 0; i < hostLength; ++i) {
                const char c = host[i];
                upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            }
            dos = upper;
            dosLength = hostLength;
        } else {
            dosLength = *in++;
            dos = reinterpret_cast<const char*>(in);
            in += dosLength;
        }
        place = 0;
        for (unsigned b = 0; b < width; ++b) place |= uint32_t{*in++} << (8 * b);
        type = flags & kTypeBits;
    }
    std::string_view Host() const { return {host, hostLength}; }
    std::string_view Dos() const { return {dos, dosLength}; }
    void Put(Listing::Entry& e) const {
        e.host.assign(host, hostLength);
        e.dos.assign(dos, dosLength);
        e.type = type;
    }
};

PackedListing::PackedListing(Made) {}

const unsigned char* PackedListing::EntryAt(uint32_t restart) const {
    uint32_t offset;
    std::memcpy(&offset, data_.get() + restarts_ + size_t{restart} * 4, 4);
    return data_.get() + offset;
}

std::shared_ptr<const PackedListing> PackedListing::Pack(const Listing& l, size_t most) {
    const uint32_t count = static_cast<uint32_t>(l.entries.size());
    if (l.byDos.size() != count) return nullptr;
    const unsigned width = IndexWidth(count);
    const uint32_t restarts = (count + kRestart - 1) / kRestart;
    // Written once into a block that holds the entries at their longest
    // (no name shared), then cut to the size written.
    size_t bound = size_t{restarts} * 4 + 1;
    for (const auto& e : l.entries) bound += 4 + e.host.size() + e.dos.size() + width;
    Block buffer(static_cast<unsigned char*>(std::malloc(bound)));
    if (!buffer) return nullptr;
    std::vector<uint32_t> starts;
    starts.reserve(restarts);
    unsigned char* out = buffer.get();
    const std::string* before = nullptr;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t i = l.byDos[n];
        if (i >= count) return nullptr;
        const auto& e = l.entries[i];
        if (e.host.size() > 0xff || e.dos.size() > 0xff || e.type > kTypeBits) return nullptr;
        if (n % kRestart == 0) {
            // One too large to keep is given up part way.
            if (static_cast<size_t>(out - buffer.get()) > most) return nullptr;
            before = nullptr;
            starts.push_back(static_cast<uint32_t>(out - buffer.get()));
        }
        size_t shared = 0;
        if (before) {
            const size_t longest = std::min({before->size(), e.host.size(), size_t{0xff}});
            while (shared < longest && (*before)[shared] == e.host[shared]) ++shared;
        }
        const size_t rest = e.host.size() - shared;
        const bool upper = IsUpperOf(e.dos, e.host);
        const bool small = shared < 16 && rest < 16;
        *out++ = static_cast<unsigned char>(e.type | (upper ? kDosIsUpper : 0) |
                                            (small ? kShortLengths : 0));
        if (small) {
            *out++ = static_cast<unsigned char>(shared << 4 | rest);
        } else {
            *out++ = static_cast<unsigned char>(shared);
            *out++ = static_cast<unsigned char>(rest);
        }
        if (rest) std::memcpy(out, e.host.data() + shared, rest);
        out += rest;
        if (!upper) {
            *out++ = static_cast<unsigned char>(e.dos.size());
            if (!e.dos.empty()) std::memcpy(out, e.dos.data(), e.dos.size());
            out += e.dos.size();
        }
        for (unsigned b = 0; b < width; ++b) *out++ = static_cast<unsigned char>(i >> (8 * b));
        before = &e.host;
    }
    auto p = std::make_shared<PackedListing>(Made{});
    p->restarts_ = static_cast<size_t>(out - buffer.get());
    for (const uint32_t at : starts) {
        std::memcpy(out, &at, 4);
        out += 4;
    }
    p->reading_ = l.reading;
    p->contested_ = l.contested;
    p->count_ = count;
    p->size_ = static_cast<size_t>(out - buffer.get());
    if (p->size_ > most) return nullptr;
    if (p->size_) {
        // Cut in place: the block is not copied.
        void* cut = std::realloc(buffer.get(), p->size_);
        if (cut) {
            buffer.release();
            buffer.reset(static_cast<unsigned char*>(cut));
        }
        p->data_ = std::move(buffer);
    }
    return p;
}

std::shared_ptr<Listing> PackedListing::Unpack() const {
    auto l = std::make_shared<Listing>();
    l->reading = reading_;
    l->contested = contested_;
    l->entries.resize(count_);
    l->byDos.resize(count_);
    Cursor c{data_.get(), IndexWidth(count_)};
    for (uint32_t& place : l->byDos) {
        c.Next();
        place = c.place;
        c.Put(l->entries[place]);
    }
    return l;
}

bool PackedListing::FindDos(const std::string& upperName, Listing::Entry& out) const {
    if (count_ == 0) return false;
    const std::string_view name = upperName;
    // The last block whose first name is not after the one looked for.
    const uint32_t blocks = (count_ + kRestart - 1) / kRestart;
    uint32_t low = 0, high = blocks;
    while (high - low > 1) {
        const uint32_t mid = low + (high - low) / 2;
        Cursor c{EntryAt(mid), IndexWidth(count_)};
        c.Next();
        if (c.Dos() <= name) {
            low = mid;
        } else {
            high = mid;
        }
    }
    Cursor c{EntryAt(low), IndexWidth(count_)};
    const uint32_t end = std::min(count_, (low + 1) * kRestart);
    for (uint32_t n = low * kRestart; n < end; ++n) {
        c.Next();
        const int order = c.Dos().compare(name);
        if (order == 0) {
            c.Put(out);
            return true;
        }
        if (order > 0) break;
    }
    return false;
}

bool PackedListing::FindHost(const std::string& hostName, Listing::Entry& out) const {
    if (count_ == 0) return false;
    const unsigned width = IndexWidth(count_);
    std::call_once(hostOrderMade_, [&] {
        std::vector<std::pair<std::string, uint32_t>> names(count_);
        Cursor c{data_.get(), width};
        for (uint32_t n = 0; n < count_; ++n) {
            c.Next();
            names[n] = {std::string(c.Host()), n};
        }
        std::sort(names.begin(), names.end());
        hostOrder_.resize(count_);
        for (uint32_t n = 0; n < count_; ++n) hostOrder_[n] = names[n].second;
    });
    // The entry at a place in DOS order, from the whole entry before it.
    const auto at = [&](uint32_t n, Cursor& c) {
        c.in = EntryAt(n / kRestart);
        for (uint32_t k = n - n % kRestart; k <= n; ++k) c.Next();
    };
    const std::string_view name = hostName;
    Cursor c{nullptr, width};
    uint32_t low = 0, high = count_;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        at(hostOrder_[mid], c);
        if (c.Host() < name) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == count_) return false;
    at(hostOrder_[low], c);
    if (c.Host() != name) return false;
    c.Put(out);
    return true;
}

std::shared_ptr<const PackedListing> CachedListing(const std::string& hostDir) {
    if (hostDir.empty()) return nullptr;
    // Any thread: the view's drive table is not looked at.
    ListingCache& cache = View().cache;
    std::shared_ptr<const Listing> whole;
    {
        const auto hold = cache.Hold();
        ListingCache::Slot* slot = cache.Find(hostDir);
        if (!slot) return nullptr;
        if (slot->packed) return slot->packed;
        // Held here, it is not changed in place while it is packed.
        whole = slot->whole;
    }
    // Held whole for the view's own use: a walk gets it packed all the same.
    return PackedListing::Pack(*whole);
}

namespace {

bool SameEntries(const Listing& l, int dirFd, const std::string& hostDir);

// The status of a directory whose listing is asked for: dirStat when given,
// else what this ResolveOnce saw of it, else asked now. 0 or the DOS code.
int DirectoryStatus(ViewState& v, const std::string& hostDir, int dirFd, const struct stat* dirStat,
                    struct stat& st) {
    const bool once = v.resolveDepth > 0 && !dirStat && dirFd < 0 && !hostDir.empty();
    const auto seen = once ? v.looked.find(hostDir) : v.looked.end();
    if (dirStat) {
        st = *dirStat;
    } else if (seen != v.looked.end()) {
        st = seen->second.st;
    } else if ((dirFd >= 0 ? fstat(dirFd, &st) : stat(hostDir.c_str(), &st)) != 0) {
        return errno == ENOENT ? ErrPathNotFound : FromErrno(errno);
    } else if (once && S_ISDIR(st.st_mode)) {
        v.looked.emplace(hostDir, Looked{st, nullptr, -1, {}});
    }
    return S_ISDIR(st.st_mode) ? 0 : ErrPathNotFound;
}

}  // namespace

std::shared_ptr<const Listing> GetListing(const std::string& hostDir, int dirFd,
                                          const struct stat* dirStat, int& errorCode,
                                          const Spread* spread) {
    auto& v = Loaded();
    struct stat st;
    if (const int rc = DirectoryStatus(v, hostDir, dirFd, dirStat, st); rc != 0) {
        errorCode = rc;
        return nullptr;
    }
    platform::Reading earlier;
    std::shared_ptr<Listing> own;
    auto hold = v.cache.Hold();
    if (ListingCache::Slot* slot = hostDir.empty() ? nullptr : v.cache.Find(hostDir)) {
        if (slot->whole && ListingStillValid(*slot->whole, st)) return slot->whole;
        if (slot->packed && slot->packed->StillValid(st)) {
            std::shared_ptr<Listing> listing = slot->packed->Unpack();
            v.cache.Unpacked(*slot, listing);
            return listing;
        }
        earlier = slot->whole ? slot->whole->reading : slot->packed->Stamps();
        // Brought up to date by changes of our own and trusted for a while,
        // with nothing else shown since: read again only to be confirmed, and
        // kept as it is when it holds (a burst of deletions reads no names).
        if (slot->whole && earlier.OwnChange() && earlier.SameStatus(st))
            own = slot->whole;
        else
            v.cache.Erase(hostDir);
    }
    hold.unlock();
    if (IsPseudoDevice(st.st_dev)) {
        errorCode = ErrPathNotFound;
        return nullptr;
    }
    if (own) {
        const platform::Reading again =
            platform::Reading::Begin(st, dirFd, hostDir.c_str(), &earlier);
        const bool same = SameEntries(*own, dirFd, hostDir);
        hold.lock();
        std::shared_ptr<Listing>* held = v.cache.Held(hostDir);
        // Changed in place only while nobody else holds it.
        if (same && held && *held == own && own.use_count() == 2) {
            own->reading = again;
            return own;
        }
        v.cache.Erase(hostDir);
        hold.unlock();
    }
    std::shared_ptr<Listing> listing =
        ReadListing(dirFd, hostDir, st, errorCode, true, &earlier, spread);
    if (listing && !hostDir.empty()) v.cache.Keep(hostDir, listing);
    return listing;
}

int FindEntry(const std::string& hostDir, const std::string& name, bool byHost, Listing::Entry& out,
              int dirFd, const struct stat* dirStat) {
    auto& v = Loaded();
    struct stat st;
    if (hostDir.empty()) return ErrPathNotFound;
    if (const int rc = DirectoryStatus(v, hostDir, dirFd, dirStat, st); rc != 0) return rc;
    const auto inWhole = [&](const Listing& l) {
        const Listing::Entry* e = byHost ? l.FindHost(name) : l.FindDos(name);
        if (!e) return static_cast<int>(ErrFileNotFound);
        out = *e;
        return 0;
    };
    {
        // Held while it is looked in: a whole one is not changed meanwhile.
        const auto hold = v.cache.Hold();
        if (ListingCache::Slot* slot = v.cache.Find(hostDir)) {
            if (slot->whole && ListingStillValid(*slot->whole, st)) return inWhole(*slot->whole);
            if (slot->packed && slot->packed->StillValid(st)) {
                const bool found =
                    byHost ? slot->packed->FindHost(name, out) : slot->packed->FindDos(name, out);
                return found ? 0 : ErrFileNotFound;
            }
        }
    }
    int err = 0;
    const auto listing = GetListing(hostDir, dirFd, &st, err);
    return listing ? inWhole(*listing) : err;
}

void KeepListing(const std::string& hostDir, std::shared_ptr<const PackedListing> listing) {
    if (hostDir.empty() || !listing) return;
    View().cache.Keep(hostDir, std::move(listing));
}

size_t CacheBudget() {
    return View().cache.Budget();
}

}  // namespace internal

void SetListingBudget(size_t bytes) {
    View().cache.SetLimits(bytes, ListingCache::kWholeBudget);
}

namespace internal {

void SetCacheForTests(size_t budget, size_t wholeBudget, bool handClock) {
    auto& v = View();
    v.cache.SetLimits(budget ? budget : ListingCache::kBudget,
                      wholeBudget ? wholeBudget : ListingCache::kWholeBudget);
    v.cache.HandClock(handClock);
}

void AdvanceCacheClockForTests(int seconds) {
    View().cache.Advance(seconds);
}

namespace {

// A record as getdents64 lays it out; the kernel aligns each to 8 bytes.
struct KernelDirent {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

// Reads the entries of the open directory fd, from where its offset stands,
// as readdir would give them: the kernel's order, deleted slots (inode 0)
// skipped, and ENOENT (a directory removed while read) as the end. False,
// with errno, on an error part way.
// The same for each entry to take(name, d_type), which returns false to
// stop there (then false with errno 0).
template <typename Take>
bool EachEntry(int fd, Take take) {
    // One buffer for each thread, reused: most directories fit it in one call.
    constexpr size_t kBufferSize = 64 * 1024;
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer.reset(new char[kBufferSize]);
    char* const buf = buffer.get();
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buf, kBufferSize);
        if (got == 0 || (got < 0 && errno == ENOENT)) return true;
        if (got < 0) return false;
        for (long at = 0; at < got;) {
            const auto* e = reinterpret_cast<const KernelDirent*>(buf + at);
            at += e->reclen;
            if (e->ino == 0) continue;
            const char* name = e->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (!take(name, e->type)) {
                errno = 0;
                return false;
            }
        }
    }
}

bool ReadEntries(int fd, std::vector<Listing::Entry>& entries) {
    return EachEntry(fd, [&](const char* name, unsigned char type) {
        entries.push_back({name, {}, type});
        return true;
    });
}

// Whether the directory holds just the listing's entries: what a reading
// now would give, names and all (entries this process added may stand
// elsewhere in its order).
bool SameEntries(const Listing& l, int dirFd, const std::string& hostDir) {
    const int fd = dirFd >= 0 ? dirFd : open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || (dirFd >= 0 && lseek(fd, 0, SEEK_SET) != 0)) return false;
    size_t n = 0;
    bool inOrder = true;
    const bool whole = EachEntry(fd, [&](const char* name, unsigned char type) {
        if (n >= l.entries.size()) return false;
        const Listing::Entry* e = &l.entries[n++];
        if (inOrder && e->host == name) return e->type == type;
        inOrder = false;
        e = l.FindHost(name);
        return e && e->type == type;
    });
    if (fd != dirFd) close(fd);
    return whole && n == l.entries.size();
}

}  // namespace

std::shared_ptr<Listing> ReadListing(int dirFd, const std::string& hostDir, const struct stat& st,
                                     int& errorCode, bool readBefore,
                                     const platform::Reading* earlier, const Spread* spread,
                                     bool dosOrder) {
    // The given descriptor is read as it is (no copy of it): its offset is
    // shared with the caller either way.
    const int fd = dirFd >= 0 ? dirFd : open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        errorCode = errno == ENOENT ? ErrPathNotFound : FromErrno(errno);
        return nullptr;
    }
    const auto done = [&] {
        if (fd != dirFd) close(fd);
    };
    if (dirFd >= 0 && readBefore && lseek(fd, 0, SEEK_SET) != 0) {
        errorCode = FromErrno(errno);
        done();
        return nullptr;
    }
    // Begun before the entries are read: a change in the same clock tick as
    // the directory's stamp would not move the stamp.
    auto listing = std::make_shared<Listing>();
    listing->reading = platform::Reading::Begin(st, fd, nullptr, earlier);
    // Sized from the directory's size for most file systems (an ext4 entry
    // of a short name takes some 24 bytes, in blocks not quite full); a
    // directory that held many entries once keeps its size, so what is not
    // used is given back.
    listing->entries.reserve(static_cast<size_t>(std::clamp<off_t>(st.st_size / 32, 16, 1 << 20)));
    if (!ReadEntries(fd, listing->entries)) {
        // A listing cut short by a read error is no listing of the directory.
        errorCode = FromErrno(errno);
        done();
        return nullptr;
    }
    auto& entries = listing->entries;
    if (entries.capacity() > 2 * entries.size() + 16) entries.shrink_to_fit();
    const std::vector<std::string> shortNames = winattrib::ShortNames(fd, st.st_dev, entries);
    // Each entry's first name, a wide directory's in pieces side by side.
    constexpr size_t kPiece = 8192;
    SpreadOver(entries.size() > kPiece ? spread : nullptr, (entries.size() + kPiece - 1) / kPiece,
               [&](size_t piece) {
                   const size_t end = std::min(entries.size(), (piece + 1) * kPiece);
                   for (size_t i = piece * kPiece; i < end; ++i)
                       entries[i].dos =
                           i < shortNames.size() && !shortNames[i].empty()
                               ? shortNames[i]
                               : Candidate(entries[i].host, IsValid83(entries[i].host), 0);
               });
    listing->contested = SettleNames(fd, entries, entries.size(), shortNames, spread);
    if (dosOrder) SortByDos(entries, listing->byDos);
    done();
    return listing;
}

void OrderByDos(Listing& l) {
    SortByDos(l.entries, l.byDos);
}

bool WouldShowAs(const std::string& hostDir, const std::string& hostName,
                 const std::string& dosName) {
    Listing::Entry there;
    if (FindEntry(hostDir, hostName, true, there) != ErrFileNotFound ||
        FindEntry(hostDir, dosName, false, there) != ErrFileNotFound)
        return false;
    struct stat st;
    // Also not where the file system folds case: the name must be free.
    if (lstat(Join(hostDir, hostName).c_str(), &st) == 0 || errno != ENOENT) return false;
    // A free first choice is taken as it is, and no entry wants a free name.
    if (Candidate(hostName, IsValid83(hostName), 0) == dosName) return true;
    int err = 0;
    const auto listing = GetListing(hostDir, -1, nullptr, err);
    if (!listing) return false;
    std::vector<Listing::Entry> entries = listing->entries;
    entries.push_back({hostName, {}, DT_UNKNOWN});
    const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    AssignNames(fd, entries, listing->entries.size());
    close(fd);
    if (entries.back().dos != dosName) return false;
    for (size_t i = 0; i < listing->entries.size(); ++i)
        if (entries[i].dos != listing->entries[i].dos) return false;
    return true;
}

void Invalidate(const std::string& hostDir) {
    auto& v = View();
    v.cache.Erase(hostDir);
    // What was seen of it and below it no longer holds.
    for (auto* known : {&v.looked, &v.kept}) {
        for (auto it = known->begin(); it != known->end();) {
            const std::string& p = it->first;
            const bool below =
                p.size() >= hostDir.size() && p.compare(0, hostDir.size(), hostDir) == 0 &&
                (p.size() == hostDir.size() || p[hostDir.size()] == '/' || hostDir == "/");
            it = below ? known->erase(it) : std::next(it);
        }
    }
}

void InvalidateParentOf(const std::string& hostPath) {
    Invalidate(ParentOf(hostPath));
}

namespace {

// After this process changed hostPath's directory: its cached listing is
// brought up to date in place by `change` (which returns false where it
// cannot), when it is held whole, nobody else holds it and its reading folds
// the change in (it held for dirBefore, and the status after shows nothing
// else); any other is read again when next asked for.
template <typename Change>
void ChangeListing(const std::string& hostPath, const struct stat& dirBefore,
                   const struct stat* dirNow, Change change) {
    auto& v = View();
    const std::string dir = ParentOf(hostPath);
    // A directory open for this ResolveOnce stays open while its path still
    // leads to the same directory.
    Looked before{};
    if (const auto seen = v.looked.find(dir); seen != v.looked.end()) {
        before = std::move(seen->second);
        v.looked.erase(seen);
    }
    v.kept.erase(dir);
    // Held in place while it changes: a walk's threads may look on.
    const auto hold = v.cache.Hold();
    std::shared_ptr<Listing>* held = v.cache.Held(dir);
    if (!held) {
        v.cache.Erase(dir);  // one held packed is read again when asked for
        return;
    }
    Listing& l = **held;
    struct stat now;
    const bool current = held->use_count() == 1 &&
                         (dirNow ? (now = *dirNow, true) : stat(dir.c_str(), &now) == 0) &&
                         l.reading.Fold(dirBefore, now);
    if (!current || !change(l, BaseOf(hostPath), dir)) {
        Invalidate(dir);
        return;
    }
    if (v.resolveDepth > 0) {
        const bool sameDir = before.dir && before.reading.Fold(dirBefore, now);
        if (sameDir)
            v.looked[dir] = Looked{now, before.dir, before.stores, before.reading};
        else
            v.looked[dir] = Looked{now, nullptr, -1, {}};
    }
}

}  // namespace

void NoteAdded(const std::string& hostPath, const struct stat& dirBefore, unsigned char type,
               const struct stat* dirNow) {
    ChangeListing(hostPath, dirBefore, dirNow,
                  [type](Listing& l, const std::string& name, const std::string& dir) {
        // A name that was there already (a file replaced) changes no name of the listing.
        if (l.FindHost(name)) return true;
        // The new entry is the youngest: it takes the first of its names that no
        // other entry shows, and every other entry keeps its own.
        const bool plain = IsValid83(name);
        std::string dos;
        for (unsigned k = 0;; ++k) {
            dos = Candidate(name, plain, k);
            if (!l.FindDos(dos)) break;
            l.contested = true;
        }
        const uint32_t index = static_cast<uint32_t>(l.entries.size());
        l.entries.push_back({name, dos, type});
        const auto byDos = std::lower_bound(
            l.byDos.begin(), l.byDos.end(), dos,
            [&l](uint32_t i, const std::string& d) { return l.entries[i].dos < d; });
        l.byDos.insert(byDos, index);
        if (l.sortedReady) {
            const auto byHost = std::lower_bound(
                l.sorted.begin(), l.sorted.end(), name,
                [&l](uint32_t i, const std::string& h) { return l.entries[i].host < h; });
            l.sorted.insert(byHost, index);
        }
        View().cache.Resized(dir, l.entries.back(), true);
        return true;
    });
}

void NoteRemoved(const std::string& hostPath, const struct stat& dirBefore) {
    ChangeListing(hostPath, dirBefore, nullptr,
                  [](Listing& l, const std::string& name, const std::string& dir) {
        // Where two entries asked for one DOS name, the one left may take the
        // freed name: such a listing is read again.
        if (l.contested) return false;
        const Listing::Entry* gone = l.FindHost(name);
        if (!gone) return false;
        const auto index = static_cast<uint32_t>(gone - l.entries.data());
        View().cache.Resized(dir, *gone, false);
        // The others keep their order, as a fresh read would give them.
        l.entries.erase(l.entries.begin() + index);
        const auto drop = [index](std::vector<uint32_t>& order) {
            order.erase(std::remove(order.begin(), order.end(), index), order.end());
            for (uint32_t& i : order)
                if (i > index) --i;
        };
        drop(l.byDos);
        if (l.sortedReady) drop(l.sorted);
        return true;
    });
}

bool InsideDrives(const std::string& realPath) {
    for (const auto& d : Loaded().drives) {
        const std::string& root = d.real;
        // The temporary files' own drive takes only the program's files in its root.
        if (d.temp) {
            const size_t slash = realPath.rfind('/');
            const std::string name = realPath.substr(slash + 1);
            if (slash != std::string::npos &&
                realPath.substr(0, std::max<size_t>(slash, 1)) == root &&
                (IsProgramTempName(name) || name.rfind("FileSort.", 0) == 0))
                return true;
            continue;
        }
        if (root == "/" || realPath == root ||
            (realPath.size() > root.size() && realPath.compare(0, root.size(), root) == 0 &&
             realPath[root.size()] == '/')) {
            return true;
        }
    }
    return false;
}

}  // namespace internal

// ---- errors ---------------------------------------------------------------

std::string ErrorText(int code) {
    switch (code) {
        case ErrNone:
            return "No error";
        case ErrNoMoreFiles:
            return "No more files";
        case ErrFileNotFound:
            return "File not found";
        case ErrBusy:
            return "File already open";
        case ErrDiskFull:
            return "Disk full";
        case ErrTooManyFiles:
            return "Too many files";
        case ErrAccess:
            return "Permission denied";
        case ErrPathNotFound:
            return "Path not found";
        case ErrLock:
            return "Lock conflict: file open or locked";
        case ErrSelfCopy:
            return "File cannot be copied onto itself";
        default:
            break;
    }
    if (code > ErrHostBase) return strerror(code - ErrHostBase);
    return "Error " + std::to_string(code);
}

// ---- drives ---------------------------------------------------------------

void ReloadDrives() {
    tzset();
    ForgetLocalTimes();
    auto& v = View();
    const char* winDir = getenv("QUARNEX_WINDIR");
    v.winDirEnv = winDir ? winDir : "";
    LoadDrives(v);
}

std::vector<char> Drives() {
    std::vector<char> out;
    for (const auto& d : Loaded().drives)
        if (!d.temp) out.push_back(d.letter);
    return out;
}

bool DriveExists(char letter) {
    return FindDrive(letter) != nullptr;
}

bool DriveOffered(char letter) {
    const Drive* d = FindDrive(letter);
    return d && !d->temp;
}

std::string DriveRoot(char letter) {
    const Drive* d = FindDrive(letter);
    return d ? d->root : std::string();
}

DriveType GetDriveType(char letter) {
    const Drive* d = FindDrive(letter);
    if (!d) return DriveType::Hard;
    struct stat st;
    if (stat(d->root.c_str(), &st) != 0) return DriveType::Hard;
    std::string type = FsTypeOf(st.st_dev);
    if (type.empty()) {
        struct statfs sf;
        if (statfs(d->root.c_str(), &sf) == 0) {
            switch (static_cast<unsigned long>(sf.f_type)) {
                case 0x01021994:
                    type = "tmpfs";
                    break;
                case 0x858458f6:
                    type = "ramfs";
                    break;
                case 0x6969:
                    type = "nfs";
                    break;
                case 0xFF534D42:
                    type = "cifs";
                    break;
                case 0xFE534D42:
                    type = "smb3";
                    break;
                case 0x65735546:
                    type = "fuse";
                    break;
                case 0x9660:
                    type = "iso9660";
                    break;
                case 0x15013346:
                    type = "udf";
                    break;
                case 0x4d44:
                    type = "vfat";
                    break;
                case 0x2011BAB0:
                    type = "exfat";
                    break;
                default:
                    break;
            }
        }
    }
    if (type == "tmpfs" || type == "ramfs") return DriveType::Ram;
    if (type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
        type == "iso9660" || type == "udf" || type.rfind("fuse", 0) == 0) {
        return DriveType::NetworkOrCdRom;
    }
    if (type == "vfat" || type == "msdos" || type == "exfat") {
        // Removable is a property of the whole disk; a partition asks its parent.
        const std::string dev = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                                std::to_string(minor(st.st_dev));
        for (const std::string& f : {dev + "/removable", dev + "/../removable"}) {
            if (FILE* fp = fopen(f.c_str(), "re")) {
                const int c = fgetc(fp);
                fclose(fp);
                if (c == '1') return DriveType::Floppy;
                if (c == '0') break;
            }
        }
    }
    return DriveType::Hard;
}

int GetFreeSpace(char letter, FreeSpace& out) {
    const Drive* d = FindDrive(letter);
    if (!d) return ErrPathNotFound;
    struct statvfs sv;
    if (statvfs(d->root.c_str(), &sv) != 0) return FromErrno(errno);
    out.clusterBytes = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    out.totalClusters = sv.f_blocks;
    out.freeClusters = sv.f_bavail;
    return 0;
}

char CurrentDrive() {
    return Loaded().current;
}

int SetCurrentDrive(char letter) {
    const Drive* d = FindDrive(letter);
    if (!d || d->temp) return ErrPathNotFound;
    Loaded().current = d->letter;
    return 0;
}

std::string CurrentDirectory(char letter) {
    auto& v = Loaded();
    letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    const auto it = v.currentDir.find(letter);
    return it == v.currentDir.end() ? std::string() : it->second;
}

int SetCurrentDirectory(const std::string& dosPath) {
    std::string full;
    if (const int rc = FullPath(dosPath, full); rc != 0) return rc;
    std::string host;
    const int rc = ToHost(full, host);
    if (rc != 0) return ErrPathNotFound;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ErrPathNotFound;
    Loaded().currentDir[full[0]] = full;
    return 0;
}

// ---- paths ----------------------------------------------------------------

int FullPath(const std::string& dosPath, std::string& full) {
    char letter;
    std::vector<std::string> parts;
    if (const int rc = SplitDos(dosPath, letter, parts); rc != 0) return rc;
    std::vector<std::string> folded;
    for (const auto& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (folded.empty()) return ErrPathNotFound;
            folded.pop_back();
            continue;
        }
        folded.push_back(Upper(p));
    }
    full = JoinDos(letter, folded);
    return 0;
}

int64_t HostFileSize(const std::string& hostPath) {
    struct stat st {};
    if (hostPath.empty() || stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

void internal::ForgetLookedStores() {
    for (auto* known : {&View().looked, &View().kept})
        for (auto& [dir, looked] : *known) looked.stores = -1;
}

ResolveOnce::ResolveOnce() {
    ++View().resolveDepth;
}

ResolveOnce::~ResolveOnce() {
    auto& v = View();
    if (--v.resolveDepth > 0) return;
    constexpr size_t kKeptDirectories = 16;
    if (v.kept.size() > kKeptDirectories) v.kept.clear();
    for (auto& [dir, looked] : v.looked)
        if (looked.dir) v.kept[dir] = std::move(looked);
    v.looked.clear();
}

int ToHost(const std::string& dosPath, std::string& hostPath) {
    char letter;
    std::vector<std::string> parts;
    if (const int rc = SplitDos(dosPath, letter, parts); rc != 0) return rc;
    for (auto& p : parts) {
        // A final dot is the empty extension: README. is README.
        if (p.size() > 1 && p.back() == '.' && p != "..") p.pop_back();
        if (!IsValid83(p)) return ErrPathNotFound;
    }
    std::string host = FindDrive(letter)->root;
    Listing::Entry e;
    for (size_t i = 0; i < parts.size(); ++i) {
        const int rc = FindEntry(host, Upper(parts[i]), false, e);
        // 76 for a missing directory, else why it cannot be read
        if (rc != 0 && rc != ErrFileNotFound) return rc;
        if (rc == ErrFileNotFound) {
            if (i + 1 < parts.size()) return ErrPathNotFound;
            hostPath = Join(host, Lower(parts[i]));
            return ErrFileNotFound;
        }
        host = Join(host, e.host);
    }
    hostPath = host;
    return 0;
}

bool ToDos(const std::string& hostPath, std::string& dosPath) {
    if (hostPath.empty() || hostPath[0] != '/') return false;
    const std::string path = NormaliseHost(hostPath);
    const Drive* best = nullptr;
    std::string bestRoot;
    auto under = [&path](const std::string& root) {
        return root == "/" || path == root ||
               (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                path[root.size()] == '/');
    };
    for (const auto& d : Loaded().drives) {
        for (const std::string* root : {&d.root, &d.real}) {
            if (under(*root) && (!best || root->size() > bestRoot.size())) {
                best = &d;
                bestRoot = *root;
            }
        }
    }
    if (!best) return false;
    // Names are looked up below the configured root, which is how ToHost goes back.
    std::string host = best->root;
    std::vector<std::string> parts;
    size_t pos = bestRoot == "/" ? 1 : bestRoot.size() + 1;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(pos, end - pos);
        Listing::Entry e;
        if (FindEntry(host, name, true, e) == 0) {
            parts.push_back(e.dos);
        } else if (IsValid83(name)) {
            parts.push_back(Upper(name));
        } else {
            return false;
        }
        host = Join(host, name);
        pos = end + 1;
    }
    dosPath = JoinDos(best->letter, parts);
    return true;
}

std::string DosName(const std::string& hostDir, const std::string& hostName) {
    Listing::Entry e;
    if (FindEntry(NormaliseHost(hostDir), hostName, true, e) == 0) return e.dos;
    return IsValid83(hostName) ? Upper(hostName) : Alias(hostName, 0);
}

void SplitPath(const std::string& dosPath, std::string& dir, std::string& name) {
    const size_t slash = dosPath.find_last_of("\\/");
    if (slash == std::string::npos) {
        if (dosPath.size() >= 2 && dosPath[1] == ':') {
            // "C:NAME" lies in the drive's current directory.
            dir = dosPath.substr(0, 2);
            name = dosPath.substr(2);
        } else {
            dir.clear();
            name = dosPath;
        }
        return;
    }
    // A root file's directory keeps its "\": "C:" alone would be the
    // drive's current directory.
    const bool root = slash == 0 || (slash == 2 && dosPath[1] == ':');
    dir = dosPath.substr(0, root ? slash + 1 : slash);
    name = dosPath.substr(slash + 1);
}

// ---- directory search -----------------------------------------------------

namespace {

// A directory kept open from an earlier ResolveOnce, when its path still
// leads to that very directory with the same status (st); else null, and it
// is let go.
std::shared_ptr<OpenDir> KeptOpen(ViewState& v, const std::string& host, struct stat& st) {
    const auto k = v.kept.find(host);
    if (k == v.kept.end()) return nullptr;
    Looked old = std::move(k->second);
    v.kept.erase(k);
    if (const auto seen = v.looked.find(host); seen != v.looked.end())
        st = seen->second.st;
    else if (stat(host.c_str(), &st) != 0)
        return nullptr;
    if (!S_ISDIR(st.st_mode) || !old.reading.SameStatus(st)) return nullptr;
    // The same directory: its handle serves again. What it said of stored
    // flags is asked again unless that reading still holds.
    if (old.reading.Trusted(st))
        v.looked[host] = Looked{st, old.dir, old.stores, old.reading};
    else
        v.looked[host] =
            Looked{st, old.dir, -1, platform::Reading::Begin(st, old.dir->fd, nullptr)};
    return old.dir;
}

}  // namespace

struct DirSearch::State {
    int dirFd = -1;
    std::shared_ptr<OpenDir> shared;  // holds dirFd when it is one a ResolveOnce keeps
    std::string hostDir;
    dev_t dirDev = 0;
    std::shared_ptr<const Listing> listing;
    std::string pattern;  // 11-character form
    uint8_t mask = 0;
    size_t next = 0;  // next listing entry to look at
    size_t end = 0;   // and the one after the last
    int dots = 0;     // "." and ".." still to give (non-root directories)
    bool descendable = false;
    bool anyPattern = false;  // "*.*": every name matches
    std::string hostPattern;  // a pattern no DOS name can match, for host names
    bool stores = false;      // entries may have stored flags
    winattrib::Store win = winattrib::Store::None;  // Windows' own, where kept
    ~State() {
        if (dirFd >= 0 && !shared) close(dirFd);
    }
};

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;

int DirSearch::First(const std::string& dosDir, const std::string& pattern, uint8_t attrMask) {
    state_.reset();
    entry_ = DirEntry{};
    std::string host;
    if (const int rc = ToHost(dosDir, host); rc != 0) {
        return rc == ErrFileNotFound ? ErrPathNotFound : rc;
    }
    auto s = std::make_unique<State>();
    struct stat st;
    auto& v = View();
    const auto seen = v.resolveDepth > 0 ? v.looked.find(host) : v.looked.end();
    if (seen != v.looked.end() && seen->second.dir) {
        // Opened already by a search of this ResolveOnce.
        s->shared = seen->second.dir;
        s->dirFd = s->shared->fd;
        st = seen->second.st;
    } else if (v.resolveDepth > 0 && (s->shared = KeptOpen(v, host, st))) {
        s->dirFd = s->shared->fd;
    } else {
        s->dirFd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (s->dirFd < 0)
            return errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : FromErrno(errno);
        if (fstat(s->dirFd, &st) != 0) return FromErrno(errno);
        if (v.resolveDepth > 0 && S_ISDIR(st.st_mode)) {
            s->shared = std::make_shared<OpenDir>(s->dirFd);
            v.looked[host] =
                Looked{st, s->shared, -1, platform::Reading::Begin(st, s->dirFd, nullptr)};
        }
    }
    // A plain name looks up its one entry: asking whether a file is there
    // must not cost a pass over a directory of thousands.
    const bool oneName = !IsHostPattern(pattern.data(), pattern.data() + pattern.size()) &&
                         pattern.find_first_of("*?") == std::string::npos && IsValid83(pattern);
    if (oneName) {
        auto one = std::make_shared<Listing>();
        Listing::Entry e;
        const int rc = FindEntry(host, Upper(pattern), false, e, s->dirFd, &st);
        if (rc != 0 && rc != ErrFileNotFound) return rc;
        if (rc == 0) one->entries.push_back(std::move(e));
        s->listing = std::move(one);
    } else {
        int err = 0;
        s->listing = GetListing(host, s->dirFd, &st, err);
        if (!s->listing) return err;
    }
    s->hostDir = host;
    s->dirDev = st.st_dev;
    s->pattern = Fcb(pattern.empty() ? "*.*" : pattern, true);
    if (IsHostPattern(pattern.data(), pattern.data() + pattern.size())) s->hostPattern = pattern;
    s->mask = attrMask;
    s->anyPattern = s->pattern == std::string(11, '?');
    if (s->shared) {
        int& stores = v.looked[host].stores;
        if (stores < 0) stores = DirectoryHasStores(s->dirFd) ? 1 : 0;
        s->stores = stores == 1;
    } else {
        s->stores = DirectoryHasStores(s->dirFd);
    }
    s->win = winattrib::StoreOf(s->dirFd, st.st_dev, &s->listing->entries);
    s->end = s->listing->entries.size();
    std::string full;
    const bool root = FullPath(dosDir, full) == 0 && full.size() == 3;
    s->dots = (!root && (attrMask & AttrDirectory)) ? 2 : 0;
    state_ = std::move(s);
    const int rc = Next();
    if (rc != 0) state_.reset();
    return rc;
}

int DirSearch::Next() {
    if (!state_) return ErrNoMoreFiles;
    State& s = *state_;
    s.descendable = false;
    while (s.dots > 0) {
        const char* name = s.dots == 2 ? "." : "..";
        --s.dots;
        // Only a pattern that takes every name takes the dot entries.
        if (!s.hostPattern.empty() || (!s.anyPattern && Fcb(name, false) != s.pattern)) continue;
        struct stat st;
        if (fstatat(s.dirFd, name, &st, 0) != 0) continue;
        entry_.name = name;
        entry_.attrib = AttrDirectory;
        if (!(st.st_mode & S_IWUSR)) entry_.attrib |= AttrReadOnly;
        entry_.stamp = ToDosDateTime(st.st_mtim.tv_sec);
        entry_.size = 0;
        return 0;
    }
    const auto& entries = s.listing->entries;
    while (s.next < s.end) {
        const auto& e = entries[s.next++];
        if (!s.hostPattern.empty()) {
            const std::string& p = s.hostPattern;
            if (!HostNameMatches(p.data(), p.data() + p.size(), e.host)) continue;
        } else if (!s.anyPattern && !FcbMatch(s.pattern, Fcb(e.dos, false))) {
            continue;
        }
        const bool dotName = e.host[0] == '.';
        // What the directory entry already tells saves a status call.
        if (dotName && !(s.mask & AttrHidden)) continue;
        if (e.type == DT_DIR && !(s.mask & AttrDirectory)) continue;
        if ((e.type == DT_FIFO || e.type == DT_SOCK || e.type == DT_CHR || e.type == DT_BLK) &&
            !(s.mask & AttrSystem)) {
            continue;
        }
        struct stat st;
        bool link = e.type == DT_LNK;
        if (fstatat(s.dirFd, e.host.c_str(), &st, link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            link = true;
            // A broken link is not seen.
            if (fstatat(s.dirFd, e.host.c_str(), &st, 0) != 0) continue;
        }
        const bool dir = S_ISDIR(st.st_mode);
        if (dir && !(s.mask & AttrDirectory)) continue;
        // The program's own temporary files, of any run, are never listed.
        if (!dir && IsProgramTempFile(s.dirFd, e.host)) continue;
        uint8_t attrib, bits;
        if (s.win != winattrib::Store::None && st.st_dev == s.dirDev &&
            winattrib::ReadBits(s.win, s.dirFd, e.host.c_str(), st, bits))
            attrib = winattrib::Merge(AttributesAt(s.dirFd, s.hostDir, e.host, st, false), bits,
                                      dir);
        else
            attrib = AttributesAt(s.dirFd, s.hostDir, e.host, st, s.stores);
        if ((attrib & AttrHidden) && !(s.mask & AttrHidden)) continue;
        if ((attrib & AttrSystem) && !(s.mask & AttrSystem)) continue;
        entry_.name = e.dos;
        entry_.attrib = attrib;
        entry_.stamp = ToDosDateTime(st.st_mtim.tv_sec);
        entry_.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        s.descendable = dir && !link && (st.st_dev == s.dirDev || !IsPseudoDevice(st.st_dev));
        return 0;
    }
    return ErrNoMoreFiles;
}

bool DirSearch::Descendable() const {
    return state_ && state_->descendable;
}

}  // namespace dos
