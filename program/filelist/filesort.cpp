// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/filesort.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/dosview.h"
#include "program/filelist/asciicase.h"
#include "program/filelist/recordfile.h"
#include "program/ui/uiport.h"

namespace filelist {

namespace {

int errorCell = 0;

// A failed step: carries its error code out of the sort.
struct SortFailure {
    int code;
};

void Check(int rc) {
    if (rc != 0) throw SortFailure{rc};
}

int KeyBytes(const SortKey& k) {
    switch (k.type) {
        case -1:
            return 2;
        case -2:
        case -3:
            return 4;
        case -4:
            return 8;
        default:
            return k.type > 0 ? k.type : -1;
    }
}

struct Element {
    std::string key;  // packed key bytes
    uint32_t record = 0;
    uint16_t run = 0;
};

class Comparer {
  public:
    explicit Comparer(const std::vector<SortKey>& keys) {
        int at = 0;
        for (const SortKey& k : keys) {
            parts_.push_back({at, KeyBytes(k), k.type, k.direction != 0});
            at += KeyBytes(k);
        }
    }
    bool operator()(const Element& a, const Element& b) const {
        return Less(a.key.data(), a.record, b.key.data(), b.record);
    }
    // Packed keys; equal keys go by record number, so the order is total.
    bool Less(const char* a, uint32_t ra, const char* b, uint32_t rb) const {
        for (const Part& p : parts_) {
            int c = ComparePart(p, a + p.at, b + p.at);
            if (c != 0) return p.descending ? c > 0 : c < 0;
        }
        return ra < rb;
    }
    // Only ascending text keys: the packed keys compare as one byte string.
    bool BytewiseAscending() const {
        for (const Part& p : parts_) {
            if (p.type <= 0 || p.descending) return false;
        }
        return true;
    }

  private:
    struct Part {
        int at, length, type;
        bool descending;
    };
    template <typename T>
    static int Cmp(const char* a, const char* b) {
        T x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    static int ComparePart(const Part& p, const char* a, const char* b) {
        switch (p.type) {
            case -1:
                return Cmp<int16_t>(a, b);
            case -2:
                return Cmp<int32_t>(a, b);
            case -3:
                return Cmp<float>(a, b);
            case -4:
                return Cmp<double>(a, b);
            default: {
                int c = std::memcmp(a, b, static_cast<size_t>(p.length));
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
        }
    }
    std::vector<Part> parts_;
};

// Reads the records of the data file and builds their sort elements.
class DataReader {
  public:
    DataReader(dos::File& file, size_t recordSize, const std::vector<SortKey>& keys, bool fold)
        : file_(file), size_(recordSize), keys_(keys), fold_(fold), buffer_(recordSize, '\0') {
        for (const SortKey& k : keys_) keyLength_ += static_cast<size_t>(KeyBytes(k));
    }

    Element Make(uint32_t record, uint16_t run, const char* data) const {
        Element e;
        e.key.reserve(keyLength_);
        e.record = record;
        e.run = run;
        for (const SortKey& k : keys_) {
            const size_t at = e.key.size();
            e.key.append(data + k.offset, static_cast<size_t>(KeyBytes(k)));
            // ASCII only: the order must not depend on the host's locale.
            if (fold_ && k.type > 0) {
                for (size_t i = at; i < e.key.size(); ++i) {
                    if (e.key[i] >= 'a' && e.key[i] <= 'z')
                        e.key[i] = static_cast<char>(e.key[i] - 32);
                }
            }
        }
        return e;
    }
    // Reads `count` records from record number `from` (1-based) on.
    void ReadRange(uint32_t from, uint32_t count, uint16_t run, std::vector<Element>& out) {
        std::string chunk;
        const uint32_t perRead = 256;
        Check(file_.Seek(static_cast<uint64_t>(from - 1) * size_));
        for (uint32_t done = 0; done < count;) {
            uint32_t take = std::min(perRead, count - done);
            chunk.resize(take * size_);
            ReadAll(chunk.data(), chunk.size());
            for (uint32_t i = 0; i < take; ++i)
                out.push_back(Make(from + done + i, run, chunk.data() + i * size_));
            done += take;
        }
    }
    // The merge re-reads records in key order, all over the file: a file of
    // moderate size is read once into memory for it, a larger one record by record.
    void HoldInMemory(uint64_t fileBytes) {
        if (fileBytes > kHeldBytes) return;
        image_.resize(static_cast<size_t>(fileBytes));
        size_t got = 0;
        Check(file_.ReadAt(0, image_.data(), image_.size(), got));
        if (got != image_.size()) throw SortFailure{62};
    }
    Element ReadOne(uint32_t record, uint16_t run) {
        const uint64_t at = static_cast<uint64_t>(record - 1) * size_;
        if (!image_.empty()) {
            if (at + size_ > image_.size()) throw SortFailure{62};
            return Make(record, run, image_.data() + at);
        }
        size_t got = 0;
        Check(file_.ReadAt(at, buffer_.data(), size_, got));
        if (got != size_) throw SortFailure{62};
        return Make(record, run, buffer_.data());
    }

  private:
    void ReadAll(char* to, size_t n) {
        size_t got = 0;
        Check(file_.Read(to, n, got));
        if (got != n) throw SortFailure{62};
    }
    dos::File& file_;
    size_t size_;
    const std::vector<SortKey>& keys_;
    bool fold_;
    std::string buffer_;
    std::string image_;  // the whole data file, when held in memory
    size_t keyLength_ = 0;
    static constexpr uint64_t kHeldBytes = 32u << 20;
};

// Memory lent by the caller, handed out in turn: fresh memory of the system
// costs more than the work done in it.
class Arena {
  public:
    explicit Arena(std::span<char> room) : at_(room.data()), end_(room.data() + room.size()) {}
    // Room for n T's, or nullptr when it does not fit.
    template <typename T>
    T* Take(size_t n) {
        if (!at_) return nullptr;
        const uintptr_t begin =
            (reinterpret_cast<uintptr_t>(at_) + alignof(T) - 1) & ~(alignof(T) - 1);
        const uintptr_t limit = reinterpret_cast<uintptr_t>(end_);
        if (begin > limit || (limit - begin) / sizeof(T) < n) return nullptr;
        at_ = reinterpret_cast<char*>(begin + n * sizeof(T));
        return reinterpret_cast<T*>(begin);
    }
    size_t Left() const { return static_cast<size_t>(end_ - at_); }

  private:
    char* at_;
    char* end_;
};

// Text keys that compare as blank-padded byte strings, held without their
// trailing blanks: most of a wide key is padding.
class TrimmedKeys {
  public:
    // Room for `keys` keys of up to `bytes` bytes in all, from the arena
    // where it has room beyond `keepFree` bytes for what comes after.
    void Reserve(size_t keys, size_t bytes, Arena& arena, size_t keepFree) {
        ends_ = arena.Take<size_t>(keys);
        if (!ends_) {
            ownEnds_.resize(keys);
            ends_ = ownEnds_.data();
        }
        room_ = keys;
        // Trimmed keys are mostly far shorter than the room they may need:
        // lent memory that holds what they do need serves.
        const size_t left = arena.Left();
        if (left > keepFree) bytes_ = arena.Take<char>(cap_ = std::min(bytes, left - keepFree));
        if (!bytes_) Grow(bytes);
    }
    // Adds a key, folding its letters to upper case when asked.
    void Add(const char* key, size_t length, bool fold) {
        length = BlankTrimmedLength(key, length);
        const size_t at = used_;
        if (at + length > cap_) Grow(std::max(at + length, 2 * cap_));
        if (length > 0) std::memcpy(bytes_ + at, key, length);
        used_ += length;
        if (fold) FoldToUpper(bytes_ + at, length);
        if (count_ == room_) {  // beyond what was reserved
            std::vector<size_t> grown(ends_, ends_ + count_);
            grown.resize(std::max<size_t>(16, 2 * count_));
            ownEnds_.swap(grown);
            ends_ = ownEnds_.data();
            room_ = ownEnds_.size();
        }
        ends_[count_++] = used_;
    }
    size_t Count() const { return count_; }
    const char* Data(size_t i) const { return bytes_ + Begin(i); }
    size_t Length(size_t i) const { return ends_[i] - Begin(i); }
    // How many leading bytes keys a and b share, padding included, up to `limit`.
    size_t Shared(size_t a, size_t b, size_t limit) const {
        const size_t la = Length(a), lb = Length(b);
        size_t j = 0;
        for (const size_t both = std::min({la, lb, limit}); j < both; ++j) {
            if (Data(a)[j] != Data(b)[j]) return j;
        }
        const size_t longer = la > lb ? a : b;
        for (const size_t end = std::min(Length(longer), limit); j < end; ++j) {
            if (Data(longer)[j] != ' ') return j;
        }
        return limit;
    }
    // Keys a and b from byte `from` on: < 0, 0 or > 0.
    int Compare(size_t a, size_t b, size_t from) const {
        const size_t la = Length(a), lb = Length(b), common = std::min(la, lb);
        if (from < common) {
            const int c = std::memcmp(Data(a) + from, Data(b) + from, common - from);
            if (c != 0) return c;
        }
        // Past the shorter key its padding meets the longer key's bytes.
        const size_t longer = la > lb ? a : b;
        for (size_t j = std::max(common, from); j < Length(longer); ++j) {
            const unsigned char c = static_cast<unsigned char>(Data(longer)[j]);
            if (c != ' ') return (c < ' ') == (longer == a) ? -1 : 1;
        }
        return 0;
    }

  private:
    size_t Begin(size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
    // Room of our own for at least `need` bytes, what is held kept.
    void Grow(size_t need) {
        std::unique_ptr<char[]> grown(new char[std::max<size_t>(need, 64)]);
        if (used_ > 0) std::memcpy(grown.get(), bytes_, used_);
        ownBytes_ = std::move(grown);
        bytes_ = ownBytes_.get();
        cap_ = std::max<size_t>(need, 64);
    }
    char* bytes_ = nullptr;  // in lent memory or in ownBytes_
    size_t used_ = 0, cap_ = 0;
    std::unique_ptr<char[]> ownBytes_;
    size_t* ends_ = nullptr;  // in lent memory or in ownEnds_
    size_t count_ = 0, room_ = 0;
    std::vector<size_t> ownEnds_;
};

struct SortItem {
    uint64_t head;   // eight key bytes from the group's offset on, as a number
    uint32_t index;  // of the key
};

// Stable: by head, equal heads in the order they came.
void RadixByHead(SortItem* items, SortItem* spare, size_t count) {
    uint32_t counts[8][256] = {};
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 8; ++b) ++counts[b][(items[i].head >> (8 * b)) & 0xFF];
    }
    SortItem* from = items;
    SortItem* to = spare;
    for (int b = 0; b < 8; ++b) {
        uint32_t* bucket = counts[b];
        if (bucket[(from[0].head >> (8 * b)) & 0xFF] == count) continue;  // one value: no move
        uint32_t at = 0;
        for (int v = 0; v < 256; ++v) {
            const uint32_t n = bucket[v];
            bucket[v] = at;
            at += n;
        }
        for (size_t i = 0; i < count; ++i) to[bucket[(from[i].head >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::copy(from, from + count, items);
}

// Orders a group of keys that agree before byte `from`, given in index
// order, by the rest of their bytes and equal keys by index: the next eight
// bytes by radix (stable, so equal ones stay in index order), then each run
// of equal heads from eight bytes further on. Small groups are compared.
void SortGroup(const TrimmedKeys& keys, SortItem* items, SortItem* spare, size_t count, size_t from,
               size_t keyLength) {
    while (count > 1 && from < keyLength) {
        if (count < 32) {
            std::sort(items, items + count, [&](const SortItem& a, const SortItem& b) {
                const int c = keys.Compare(a.index, b.index, from);
                return c != 0 ? c < 0 : a.index < b.index;
            });
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            unsigned char bytes[8];
            std::memset(bytes, ' ', 8);
            const size_t length = keys.Length(items[i].index);
            if (length > from) {
                std::memcpy(bytes, keys.Data(items[i].index) + from,
                            std::min<size_t>(8, length - from));
            }
            uint64_t head = 0;
            for (unsigned char b : bytes) head = (head << 8) | b;
            items[i].head = head;
        }
        RadixByHead(items, spare, count);
        // Runs of equal heads go on from the next bytes; the last run loops.
        size_t begin = 0;
        for (size_t i = 1; i <= count; ++i) {
            if (i < count && items[i].head == items[begin].head) continue;
            if (i == count) {
                items += begin;
                spare += begin;
                count -= begin;
                break;
            }
            SortGroup(keys, items + begin, spare + begin, i - begin, from + 8, keyLength);
            begin = i;
        }
        from += 8;
    }
}

// Ascending text keys: their order, equal keys by index.
std::vector<uint32_t> SortTrimmed(const TrimmedKeys& keys, size_t keyLength, Arena& arena) {
    const size_t n = keys.Count();
    std::vector<SortItem> ownItems, ownSpare;
    SortItem* items = arena.Take<SortItem>(n);
    SortItem* spare = items ? arena.Take<SortItem>(n) : nullptr;
    if (!spare) {
        ownItems.resize(n);
        ownSpare.resize(n);
        items = ownItems.data();
        spare = ownSpare.data();
    }
    for (size_t i = 0; i < n; ++i) items[i] = {0, static_cast<uint32_t>(i)};
    // What all keys share (a date's leading zeros, a path's drive) decides nothing.
    size_t common = keyLength;
    for (size_t i = 1; i < n && common > 0; ++i) common = keys.Shared(0, i, common);
    SortGroup(keys, items, spare, n, common, keyLength);
    std::vector<uint32_t> order(n);
    for (size_t k = 0; k < n; ++k) order[k] = items[k].index;
    return order;
}

// Records first .. first + n - 1 sorted in memory, their record numbers
// written to `out` (4 bytes each, little-endian). The records are read a
// batch at a time; only their keys are kept.
void SortOneRun(dos::File& data, size_t size, uint32_t first, uint32_t n,
                const std::vector<SortKey>& keys, bool fold, const Comparer& less,
                std::string_view written, Arena& arena, std::string& out) {
    size_t keyLength = 0;
    for (const SortKey& k : keys) keyLength += static_cast<size_t>(KeyBytes(k));
    const bool bytewise = less.BytewiseAscending();
    TrimmedKeys trimmed;
    std::string packed;  // otherwise: keyLength bytes per record
    if (bytewise)
        trimmed.Reserve(n, static_cast<size_t>(n) * keyLength, arena,
                        2 * static_cast<size_t>(n) * sizeof(SortItem) + 2 * alignof(SortItem));
    else
        packed.reserve(static_cast<size_t>(n) * keyLength);

    const uint32_t perRead = static_cast<uint32_t>(std::max<size_t>(1, 65536 / size));
    // The bytes just written, when the caller has them, are not read again.
    const bool fromWritten = !written.empty();
    std::string batch(fromWritten ? 0 : static_cast<size_t>(std::min(perRead, n)) * size, '\0');
    std::string key(keyLength, '\0');
    if (!fromWritten) Check(data.Seek(static_cast<uint64_t>(first - 1) * size));
    for (uint32_t done = 0; done < n;) {
        const uint32_t take = fromWritten ? n : std::min(perRead, n - done);
        const char* records = batch.data();
        if (fromWritten) {
            records = written.data() + static_cast<size_t>(first - 1) * size;
        } else {
            size_t got = 0;
            Check(data.Read(batch.data(), take * size, got));
            if (got != take * size) throw SortFailure{62};
        }
        for (uint32_t i = 0; i < take; ++i) {
            const char* record = records + static_cast<size_t>(i) * size;
            if (bytewise && keys.size() == 1) {
                // Only text keys here: the blanks go before the folding.
                trimmed.Add(record + keys[0].offset, keyLength, fold);
                continue;
            }
            char* to = key.data();
            for (const SortKey& k : keys) {
                const size_t length = static_cast<size_t>(KeyBytes(k));
                std::memcpy(to, record + k.offset, length);
                if (fold && k.type > 0 && !bytewise) FoldToUpper(to, length);
                to += length;
            }
            if (bytewise)
                trimmed.Add(key.data(), keyLength, fold);
            else
                packed.append(key);
        }
        done += take;
    }

    std::vector<uint32_t> order;
    if (bytewise) {
        order = SortTrimmed(trimmed, keyLength, arena);
    } else {
        order.resize(n);
        for (uint32_t i = 0; i < n; ++i) order[i] = i;
        auto at = [&](uint32_t i) { return packed.data() + static_cast<size_t>(i) * keyLength; };
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return less.Less(at(a), a, at(b), b); });
    }
    out.resize(4 * static_cast<size_t>(n));
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t record = first + order[k];
        char* p = out.data() + 4 * static_cast<size_t>(k);
        p[0] = static_cast<char>(record & 0xFF);
        p[1] = static_cast<char>((record >> 8) & 0xFF);
        p[2] = static_cast<char>((record >> 16) & 0xFF);
        p[3] = static_cast<char>(record >> 24);
    }
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int HandleLimit() {
    struct rlimit rl {};
    int granted = 255;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        rl.rlim_cur < static_cast<rlim_t>(granted)) {
        granted = static_cast<int>(rl.rlim_cur);
    }
    return granted;
}

// The run files go beside the index file: the sort's own temporary place.
std::string RunFileName(const std::string& indexFile, int run) {
    std::string dir, name;
    dos::SplitPath(indexFile, dir, name);
    std::string file = "FileSort." + std::to_string(run);
    if (dir.empty()) return file;
    return dir.back() == '\\' ? dir + file : dir + "\\" + file;
}

// Makes a run file of its own there, never through a file or link that is
// already at a name (the number moves on), and removes the name at once: the
// open handle is all the sort needs, and nothing is left behind however it ends.
int CreateRunFile(const std::string& indexFile, int& number, dos::File& file) {
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string name = RunFileName(indexFile, number++);
        const int rc = file.Open(name, dos::File::ForNew);
        if (rc == dos::ErrNameTaken) continue;
        if (rc == 0) dos::DeleteFile(name);
        return rc;
    }
    return dos::ErrNameTaken;
}

// The index of a sort before is removed rather than emptied: the file system
// pushes a file emptied and written again out to disk when it is closed.
// Only this run's own: anything else at the name is refused by the open.
int OpenIndex(const std::string& indexFile, dos::File& index) {
    if (dos::Exists(indexFile) && !dos::NameTaken(indexFile)) dos::DeleteFile(indexFile);
    return index.Open(indexFile, dos::File::ForPrivate);
}

}  // namespace

int ErrorCode() {
    return errorCell;
}
void SetErrorCode(int code) {
    errorCell = code;
}

std::string ErrorText(int code) {
    switch (code) {
        case 53:
            return "File not found";
        case 85:
            return "Lock conflict: file open or locked";
        case 86:
            return "Sharing conflict: file open or locked";
        default:
            return "Error =" + ui::Str(code);
    }
}

void FileSort(const std::string& dataFile, const std::string& indexFile, long first, long last,
              const std::vector<SortKey>& keys, int recordLength, size_t budget,
              std::string_view written, std::span<char> scratch) {
    SetErrorCode(0);
    long size = recordLength < 0 ? -static_cast<long>(recordLength) : recordLength;
    if (size <= 0 || size > 16384) return SetErrorCode(127);
    long keyLength = 0;
    for (const SortKey& k : keys) {
        if (KeyBytes(k) < 0) return SetErrorCode(127);
        keyLength += KeyBytes(k);
    }
    long element = 8;
    while (element < keyLength + 6 && element <= 16384) element *= 2;
    if (element > 16384) return SetErrorCode(127);
    if (first > last) return SetErrorCode(100);
    if (!dos::Exists(dataFile)) return SetErrorCode(53);

    try {
        dos::File data;
        Check(data.Open(dataFile, dos::File::ForRead));
        uint64_t length = 0;
        Check(data.Length(length));
        if (length % static_cast<uint64_t>(size) != 0 || keyLength > size) return SetErrorCode(82);
        for (const SortKey& k : keys) {
            if (k.offset < 0 || k.offset + KeyBytes(k) > size) return SetErrorCode(82);
        }
        if (length == 0) return SetErrorCode(62);
        uint64_t records = length / static_cast<uint64_t>(size);
        if (first == 0 && last == 0) {
            first = 1;
            last = static_cast<long>(records);
        }
        if (first < 1 || static_cast<uint64_t>(last) > records) return SetErrorCode(100);
        uint64_t n = static_cast<uint64_t>(last - first + 1);
        if (budget < 2 * static_cast<size_t>(element)) return SetErrorCode(7);

        uint64_t runs = 1 + (n * element) / budget;
        while (budget < (n * keyLength) / runs) ++runs;
        while (n / runs > 32767) ++runs;
        if (runs > static_cast<uint64_t>(HandleLimit() - 2)) return SetErrorCode(78);

        Comparer less(keys);
        DataReader reader(data, static_cast<size_t>(size), keys, recordLength < 0);
        dos::File index;
        std::string out;

        if (runs == 1) {
            Arena arena(scratch);
            SortOneRun(data, static_cast<size_t>(size), static_cast<uint32_t>(first),
                       static_cast<uint32_t>(n), keys, recordLength < 0, less,
                       written.size() == length ? written : std::string_view(), arena, out);
            Check(OpenIndex(indexFile, index));
            Check(index.Write(out.data(), out.size()));
            Check(index.Close());
            return;
        }

        // Runs: n / runs records each, and a last one for what is left.
        uint64_t perRun = n / runs;
        std::vector<uint64_t> runSizes(runs, perRun);
        if (n - runs * perRun > 0) runSizes.push_back(n - runs * perRun);
        std::vector<std::unique_ptr<dos::File>> files;
        int runNumber = 1;
        uint32_t next = static_cast<uint32_t>(first);
        for (size_t r = 0; r < runSizes.size(); ++r) {
            std::vector<Element> part;
            part.reserve(runSizes[r]);
            reader.ReadRange(next, static_cast<uint32_t>(runSizes[r]), static_cast<uint16_t>(r + 1),
                             part);
            next += static_cast<uint32_t>(runSizes[r]);
            std::sort(part.begin(), part.end(), less);
            std::string items;
            items.reserve(6 * part.size());
            for (const Element& e : part) {
                PutU32(items, e.record);
                items += static_cast<char>(e.run & 0xFF);
                items += static_cast<char>(e.run >> 8);
            }
            auto f = std::make_unique<dos::File>();
            Check(CreateRunFile(indexFile, runNumber, *f));
            Check(f->Write(items.data(), items.size()));
            Check(f->Seek(0));
            files.push_back(std::move(f));
        }

        reader.HoldInMemory(length);
        // Merge: each run gets an equal share of the element buffer. An element
        // may leave the buffer only while every unfinished run still has
        // loaded items, so nothing smaller can be waiting on disk.
        size_t capacity = budget / static_cast<size_t>(element);
        size_t share = std::max<size_t>(1, capacity / runSizes.size());
        std::vector<uint64_t> onDisk = runSizes;
        std::vector<size_t> loaded(runSizes.size(), 0);
        std::vector<Element> buffer;
        auto load = [&](size_t r) {
            size_t want = std::min<uint64_t>(share - loaded[r], onDisk[r]);
            if (want == 0) return;
            std::string items(6 * want, '\0');
            size_t got = 0;
            Check(files[r]->Read(items.data(), items.size(), got));
            if (got != items.size()) throw SortFailure{62};
            for (size_t i = 0; i < want; ++i) {
                const auto* p = reinterpret_cast<const unsigned char*>(items.data() + 6 * i);
                buffer.push_back(reader.ReadOne(GetU32(p), static_cast<uint16_t>(r + 1)));
            }
            loaded[r] += want;
            onDisk[r] -= want;
        };
        Check(OpenIndex(indexFile, index));
        out.reserve(4 * n);
        uint64_t emitted = 0;
        while (emitted < n) {
            // What stayed in the buffer is in order: only the new items are
            // sorted, then merged in (the order is total, so it is the order
            // a sort of the whole buffer gives).
            const size_t kept = buffer.size();
            for (size_t r = 0; r < runSizes.size(); ++r) load(r);
            std::sort(buffer.begin() + static_cast<long>(kept), buffer.end(), less);
            std::inplace_merge(buffer.begin(), buffer.begin() + static_cast<long>(kept),
                               buffer.end(), less);
            size_t taken = 0;
            while (taken < buffer.size()) {
                const Element& e = buffer[taken++];
                PutU32(out, e.record);
                ++emitted;
                size_t r = e.run - 1u;
                if (--loaded[r] == 0 && onDisk[r] > 0) break;
            }
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(taken));
        }
        Check(index.Write(out.data(), out.size()));
        Check(index.Close());
        for (auto& f : files) f->Close();
        files.clear();
    } catch (const SortFailure& f) {
        SetErrorCode(f.code);
    } catch (const std::bad_alloc&) {
        SetErrorCode(7);
    }
}

}  // namespace filelist
