// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-length record files of the sort and the reload: each record is a
// 2-byte little-endian length word and the text padded with blanks. The
// records are as wide as the longest text needs, never under 150 characters.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosview.h"

namespace filelist {

// Memory for the records of a whole file: a room of a megabyte or more is
// asked for in large pages where the system grants them, as one fresh page
// of the usual size costs about as much as copying it a hundred times.
struct RecordRoomAllocator {
    using value_type = char;
    template <typename U>
    struct rebind {
        using other = RecordRoomAllocator;  // only ever for chars
    };
    RecordRoomAllocator() = default;
    char* allocate(size_t n);
    void deallocate(char* p, size_t n) noexcept;
    // What a room of n bytes at p leaves unused of its large pages (empty
    // for a small room).
    static std::span<char> Tail(char* p, size_t n);
    bool operator==(const RecordRoomAllocator&) const { return true; }
};
using RecordRoom = std::basic_string<char, std::char_traits<char>, RecordRoomAllocator>;

// Record text width for these lines.
size_t RecordWidth(const std::vector<std::string>& texts);

class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // Creates (or empties) the file for records of `width` characters. When
    // the `expected` records fit a few megabytes they are kept until Close
    // and go out in one write.
    int Create(const std::string& dosPath, size_t width, size_t expected = 0);
    // Opens an existing file written with records of `width` characters.
    // When it is the file this object wrote whole, and still as long, the
    // records come from the copy that was written rather than read again.
    int OpenForRead(const std::string& dosPath, size_t width);
    // Appends a record; the text is padded (a longer text is refused: 127).
    // Records are written in batches: a write failure may show only at a
    // later Append or at Close.
    int Append(std::string_view text);
    // Appends a record of blanks and points `text` at its characters, to be
    // filled in before the next call (a write failure shows as with Append).
    int AppendBlank(char*& text);
    // Reads record k (1-based) into text, padding included.
    int Read(long k, std::string& text);
    // The same without a copy: `text` stays valid until the next call.
    int View(long k, std::string_view& text);
    int Close();
    // Closes the file without writing what is still pending.
    void Abandon();
    bool IsOpen() const { return file_.IsOpen(); }
    size_t RecordSize() const { return width_ + 2; }
    // The bytes of the file last written and closed by this object, when it
    // went out whole in one write; empty otherwise.
    std::string_view Written() const;
    // Memory of this object's that no record uses, lent until the next call.
    std::span<char> Spare();
    // A Create for this many records of this width keeps the room as it is
    // (and Spare() lent before stays valid through the file's writing and
    // reading).
    bool KeepsRoom(size_t records, size_t width) const {
        return records * (width + 2) <= pending_.capacity();
    }

  private:
    int Flush();
    int ViewRecord(const char* record, std::string_view& text) const;

    dos::File file_;
    size_t width_ = 0;
    RecordRoom pending_;     // records not yet written (or the file written whole)
    std::string path_;       // of the file written whole, when kept
    bool whole_ = false;     // all records kept until Close
    bool kept_ = false;      // pending_ holds the file written whole
    bool fromKept_ = false;  // reads served from pending_
    std::string cache_;      // room for the records read ahead
    size_t cached_ = 0;      // bytes of them, from record cacheFirst_ on
    long cacheFirst_ = 0;
};

// The length of text without its trailing blanks (32 and then eight at a
// time: the padding of a record is most of it).
inline size_t BlankTrimmedLength(const char* text, size_t n) {
    constexpr uint64_t blanks = 0x2020202020202020ull;
    while (n >= 32) {
        uint64_t words[4];
        std::memcpy(words, text + n - 32, 32);
        if (((words[0] ^ blanks) | (words[1] ^ blanks) | (words[2] ^ blanks) |
             (words[3] ^ blanks)) != 0)
            break;
        n -= 32;
    }
    while (n >= 8) {
        uint64_t word;
        std::memcpy(&word, text + n - 8, 8);
        if (word != blanks) break;
        n -= 8;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

// The record text with trailing blanks removed and one blank added: every
// line read back from a record file ends in exactly one blank.
std::string LineFromRecord(std::string_view text);
// The same into `line`, whose room is used again.
void SetLineFromRecord(std::string& line, std::string_view text);

}  // namespace filelist
