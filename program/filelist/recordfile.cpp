// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/recordfile.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "program/filelist/filearray.h"

namespace filelist {

namespace {
// A list of everyday size is written in one call: fewer calls, and the file
// system takes the file in large pieces.
constexpr size_t kWholeBytes = 4u << 20;
constexpr size_t kBatchBytes = 65536;
// The room of the last file written whole serves the next one: the sort
// writes two files of the same size one after the other, and fresh memory
// costs more than the copy.
RecordRoom spareRoom;

constexpr size_t kLargePage = 2u << 20;
constexpr size_t kLargeFrom = 1u << 20;

size_t LargeRoundUp(size_t n) {
    return (n + kLargePage - 1) / kLargePage * kLargePage;
}

void GiveBack(RecordRoom& room) {
    if (room.capacity() > spareRoom.capacity() && room.capacity() <= kWholeBytes + 65536) {
        room.clear();
        spareRoom.swap(room);
    }
}
}  // namespace

char* RecordRoomAllocator::allocate(size_t n) {
    if (n < kLargeFrom) return static_cast<char*>(::operator new(n));
    // A mapping aligned to the large page, so that the system can back it
    // with large pages; what lies outside the aligned part goes back at once.
    const size_t size = LargeRoundUp(n);
    void* map = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    char* base = static_cast<char*>(map);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + kLargePage - 1) &
                                            ~(uintptr_t{kLargePage} - 1));
    if (aligned > base) munmap(base, static_cast<size_t>(aligned - base));
    char* end = aligned + size;
    if (base + size + kLargePage > end)
        munmap(end, static_cast<size_t>(base + size + kLargePage - end));
    (void)madvise(aligned, size, MADV_HUGEPAGE);  // a hint: refused, small pages serve
    return aligned;
}

std::span<char> RecordRoomAllocator::Tail(char* p, size_t n) {
    if (!p || n < kLargeFrom) return {};
    return std::span<char>(p + n, LargeRoundUp(n) - n);
}

void RecordRoomAllocator::deallocate(char* p, size_t n) noexcept {
    if (n < kLargeFrom) return ::operator delete(p);
    munmap(p, LargeRoundUp(n));
}

RecordFile::~RecordFile() {
    if (file_.IsOpen()) file_.Close();
    GiveBack(pending_);
}

size_t RecordWidth(const std::vector<std::string>& texts) {
    size_t width = RecordLength;
    for (const std::string& t : texts) width = std::max(width, t.size());
    return width;
}

int RecordFile::Create(const std::string& dosPath, size_t width, size_t expected) {
    width_ = width;
    const size_t bytes = expected * (width + 2);
    whole_ = expected > 0 && bytes <= kWholeBytes;
    kept_ = false;
    fromKept_ = false;
    path_ = dosPath;
    if (pending_.capacity() < spareRoom.capacity()) pending_.swap(spareRoom);
    pending_.clear();
    pending_.reserve(whole_ ? bytes : kBatchBytes + width + 2);
    cached_ = 0;
    return file_.Open(dosPath, dos::File::ForPrivate);
}

int RecordFile::OpenForRead(const std::string& dosPath, size_t width) {
    width_ = width;
    cached_ = 0;
    fromKept_ = false;
    const int rc = file_.Open(dosPath, dos::File::ForRead);
    uint64_t length = 0;
    if (rc == 0 && kept_ && dosPath == path_ && file_.Length(length) == 0 &&
        length == pending_.size() && pending_.size() % (width + 2) == 0) {
        fromKept_ = true;
    } else {
        kept_ = false;
        pending_.clear();
    }
    return rc;
}

std::span<char> RecordFile::Spare() {
    // The string's own room is capacity + 1 bytes (its terminator included).
    return RecordRoomAllocator::Tail(pending_.data(), pending_.capacity() + 1);
}

std::string_view RecordFile::Written() const {
    return kept_ ? std::string_view(pending_.data(), pending_.size()) : std::string_view();
}

int RecordFile::Append(std::string_view text) {
    if (text.size() > width_) return 127;
    char* record = nullptr;
    const int rc = AppendBlank(record);
    if (record && !text.empty()) std::memcpy(record, text.data(), text.size());
    return rc;
}

int RecordFile::AppendBlank(char*& text) {
    text = nullptr;
    if (width_ > 0xFFFF) return 127;
    // The batch goes out before the next record, so the one handed back stays put.
    if (kept_) {  // the copy of a file written before goes
        pending_.clear();
        kept_ = false;
        fromKept_ = false;
    }
    int rc = !whole_ && pending_.size() >= kBatchBytes ? Flush() : 0;
    cached_ = 0;
    const size_t at = pending_.size();
    pending_.resize(at + width_ + 2, ' ');
    pending_[at] = static_cast<char>(width_ & 0xFF);
    pending_[at + 1] = static_cast<char>((width_ >> 8) & 0xFF);
    text = pending_.data() + at + 2;
    return rc;
}

int RecordFile::Flush() {
    whole_ = false;  // once part of it is out, the rest is no copy of the file
    if (pending_.empty()) return 0;
    int rc = file_.Write(pending_.data(), pending_.size());
    pending_.clear();
    return rc;
}

int RecordFile::Read(long k, std::string& text) {
    std::string_view view;
    const int rc = View(k, view);
    if (rc == 0) text.assign(view);
    return rc;
}

int RecordFile::View(long k, std::string_view& text) {
    if (k < 1) return 63;
    const size_t size = width_ + 2;
    if (fromKept_) {
        const size_t at = static_cast<size_t>(k - 1) * size;
        if (at + size > pending_.size()) return 62;  // input past end of file
        return ViewRecord(pending_.data() + at, text);
    }
    int rc = Flush();
    if (rc != 0) return rc;
    long cached = static_cast<long>(cached_ / size);
    if (k < cacheFirst_ || k >= cacheFirst_ + cached) {
        // The reads go forward record by record: read ahead a batch.
        cached_ = 0;
        cacheFirst_ = k;
        rc = file_.Seek(static_cast<uint64_t>(k - 1) * size);
        if (rc != 0) return rc;
        const size_t room = std::max<size_t>(size, (65536 / size) * size);
        if (cache_.size() < room) cache_.resize(room);
        size_t got = 0;
        rc = file_.Read(cache_.data(), room, got);
        if (rc != 0) return rc;
        cached_ = got - got % size;
        if (cached_ == 0) return 62;  // input past end of file
    }
    return ViewRecord(cache_.data() + static_cast<size_t>(k - cacheFirst_) * size, text);
}

int RecordFile::ViewRecord(const char* record, std::string_view& text) const {
    size_t stored = static_cast<unsigned char>(record[0]) |
                    (static_cast<size_t>(static_cast<unsigned char>(record[1])) << 8);
    text = std::string_view(record + 2, std::min(stored, width_));
    return 0;
}

int RecordFile::Close() {
    if (!file_.IsOpen()) return 0;
    if (fromKept_ || !whole_) {
        int rc = fromKept_ ? 0 : Flush();
        int closed = file_.Close();
        return rc != 0 ? rc : closed;
    }
    // Written whole: the bytes stay as the copy of the file.
    int rc = pending_.empty() ? 0 : file_.Write(pending_.data(), pending_.size());
    int closed = file_.Close();
    whole_ = false;
    kept_ = rc == 0 && closed == 0;
    if (!kept_) pending_.clear();
    return rc != 0 ? rc : closed;
}

void RecordFile::Abandon() {
    pending_.clear();
    whole_ = kept_ = fromKept_ = false;
    if (file_.IsOpen()) file_.Close();
}

std::string LineFromRecord(std::string_view text) {
    std::string line;
    SetLineFromRecord(line, text);
    return line;
}

void SetLineFromRecord(std::string& line, std::string_view text) {
    const size_t kept = BlankTrimmedLength(text.data(), text.size());
    line.resize(kept + 1);
    if (kept > 0) std::memcpy(line.data(), text.data(), kept);
    line[kept] = ' ';
}

}  // namespace filelist
