// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/beyond.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "program/filelist/filearray.h"
#include "program/filelist/paging.h"

namespace filelist {

namespace {

// Lines go out and come in by the chunk, not one system call a line.
constexpr size_t kChunk = 256 * 1024;

// An index slot: the hash's top 24 bits above the offset + 1 (40 bits, a
// terabyte of lines).
constexpr int kOffsetBits = 40;
// The low 40 bits of a slot hold a line's offset + 1, so a slot of 0 can stand for empty even
// though the first line lies at offset 0.
constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
uint64_t KeyHash(const std::string& key) {
    return std::hash<std::string>{}(key);
}
// Shifting down and up again clears the 40 offset bits: 0xABCDEF0123456789 becomes
// 0xABCDEF0000000000. Two keys with equal tags may still differ, which is why Holds reads the line
// back.
uint64_t Tag(uint64_t hash) {
    return hash >> kOffsetBits << kOffsetBits;
}

}  // namespace

BeyondLines& Beyond() {
    static BeyondLines lines;
    return lines;
}

// Replaces the last three characters of the List File's name, so "list.tmp" would give "list.ovf".
// A name shorter than three characters gives an empty result, which Open turns into an error and
// Clear takes as nothing to delete.
std::string BeyondLines::FileName() {
    const std::string& data = TempDataFileName();
    if (data.size() < 3) return {};
    return data.substr(0, data.size() - 3) + "ovf";
}

void BeyondLines::Clear() {
    // Remembered before the reset, since open_ is false by the time the file is to be deleted.
    // Both handles are closed before that too.
    const bool had = open_;
    file_.Close();
    reader_.Close();
    open_ = false;
    unkept_ = false;
    count_ = 0;
    total_ = 0;
    bytes_ = 0;
    pending_.clear();
    pending_.shrink_to_fit();
    buffer_.clear();
    buffer_.shrink_to_fit();
    bufferAt_ = 0;
    readOffset_ = 0;
    nextIndex_ = 0;
    // No line has been read yet, so Rewrite refuses every line number from 0 up until Next has
    // given one.
    lastIndex_ = -1;
    readError_ = 0;
    deleted_.clear();
    deleted_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
    indexed_ = 0;
    indexBuilt_ = false;
    selected = false;
    if (had) {
        const std::string name = FileName();
        if (!name.empty()) {
            dos::KeepOnSignal(name);
            if (dos::Exists(name) && !dos::NameTaken(name)) dos::DeleteFile(name);
        }
    }
}

int BeyondLines::Open() {
    const std::string name = FileName();
    if (name.empty()) return dos::ErrFileNotFound;
    // Known to the signal handler before it exists, as the List File is.
    dos::RemoveOnSignal(name);
    // On failure the signal handler's entry is withdrawn again and open_ stays false, so a later
    // Add with keep set tries to create the file once more.
    if (const int rc = file_.Open(name, dos::File::ForPrivate); rc != 0) {
        dos::KeepOnSignal(name);
        return rc;
    }
    open_ = true;
    return 0;
}

// count_ and total_ grow after the line is stored, so an error return leaves both as they were.
// One call with keep false marks the whole set as incomplete: Rewind then fails and Holds answers
// false until Clear.
int BeyondLines::Add(const std::string& line, bool keep) {
    if (!keep) {
        unkept_ = true;
    } else {
        if (!open_)
            if (const int rc = Open(); rc != 0) return rc;
        // Must come before the line joins pending_: the sum is then the offset where the line will
        // start. With 1000 bytes written and 24 pending it starts at 1024. Before the first
        // question nothing is indexed here, as BuildIndex covers those lines.
        if (indexBuilt_) Index(PathKey(line), bytes_ + pending_.size());
        pending_ += line;
        pending_ += '\n';
        if (pending_.size() >= kChunk)
            if (const int rc = Flush(); rc != 0) return rc;
    }
    ++count_;
    int64_t size = 0;
    // A line whose size cannot be read still counts as a file but adds nothing to the total.
    if (ReadSize(line, size) == SizeRead::Ok) total_ += size;
    return 0;
}

// Moves pending_ to the end of the file. bytes_ grows by just what pending_ loses, so offsets
// already in the index stay right. After a failed write the pending lines are gone, and count_ no
// longer matches the file.
int BeyondLines::Flush() {
    if (pending_.empty()) return 0;
    const int rc = file_.Write(pending_.data(), pending_.size());
    if (rc == 0) bytes_ += pending_.size();
    pending_.clear();
    return rc;
}

int BeyondLines::Finish() {
    return open_ ? Flush() : 0;
}

int BeyondLines::Rewind() {
    buffer_.clear();
    bufferAt_ = 0;
    readOffset_ = 0;
    nextIndex_ = 0;
    lastIndex_ = -1;
    readError_ = 0;
    // Lines only counted cannot be read back: never taken for none.
    if (unkept_) return readError_ = dos::ErrFileNotFound;
    if (!open_) return 0;
    // Next reads from the file alone and stops at bytes_, so lines still in pending_ have to be
    // written first.
    if (const int rc = Flush(); rc != 0) return readError_ = rc;
    if (!reader_.IsOpen())
        if (const int rc = reader_.Open(FileName(), dos::File::ForRead); rc != 0)
            return readError_ = rc;
    return 0;
}

// buffer_ holds the file's bytes from readOffset_ on, and bufferAt_ is the start of the next line
// in it. Lines are cut from there until no line end is left, then another chunk is fetched.
bool BeyondLines::Next(std::string& line, int& index) {
    if (readError_ != 0 || nextIndex_ >= count_ || !reader_.IsOpen()) return false;
    for (;;) {
        const size_t end = buffer_.find('\n', bufferAt_);
        if (end != std::string::npos) {
            line.assign(buffer_, bufferAt_, end - bufferAt_);
            // Rewrite needs the file position of the line just given.
            lastOffset_ = readOffset_ + bufferAt_;
            bufferAt_ = end + 1;
            lastIndex_ = index = nextIndex_++;
            return true;
        }
        // Keep the part line, read the next chunk behind it.
        readOffset_ += bufferAt_;
        // With a full buffer of 262144 bytes from offset 0 and a part line starting at 262100, 44
        // bytes stay, readOffset_ becomes 262100 and the next read starts at 262144.
        buffer_.erase(0, bufferAt_);
        bufferAt_ = 0;
        const uint64_t from = readOffset_ + buffer_.size();
        // count_ promises another line here, so running out of bytes is an error and not the
        // normal end.
        if (from >= bytes_) {
            readError_ = dos::ErrFileNotFound;  // shorter than written
            return false;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, bytes_ - from));
        const size_t old = buffer_.size();
        buffer_.resize(old + want);
        size_t got = 0;
        if (const int rc = reader_.ReadAt(from, buffer_.data() + old, want, got); rc != 0) {
            readError_ = rc;
            return false;
        }
        // A short read is no error: the buffer shrinks to what came and the loop looks for a line
        // end again.
        buffer_.resize(old + got);
        if (got == 0) {
            readError_ = dos::ErrFileNotFound;
            return false;
        }
    }
}

int BeyondLines::Rewrite(int index, const std::string& line) {
    if (index != lastIndex_ || !open_ || line.find('\n') != std::string::npos)
        return dos::ErrAccess;
    // The line's place in buffer_. Next drops used bytes when it needs another chunk, not when it
    // returns, so the line it gave last is still there.
    const size_t at = static_cast<size_t>(lastOffset_ - readOffset_);
    if (at + line.size() >= buffer_.size() || buffer_[at + line.size()] != '\n')
        return dos::ErrAccess;
    if (const int rc = file_.Seek(lastOffset_); rc != 0) return rc;
    if (const int rc = file_.Write(line.data(), line.size()); rc != 0) return rc;
    buffer_.replace(at, line.size(), line);
    // Flush writes at the current position, so the position must return to the end or the next
    // added lines would overwrite earlier ones.
    return file_.Seek(bytes_);
}

void BeyondLines::MarkDeleted(int index) {
    if (index < 0 || index >= count_) return;
    // Sized at the first mark, so an empty vector means that nothing is marked, which AnyDeleted
    // relies on.
    if (deleted_.empty()) deleted_.resize(static_cast<size_t>(count_), false);
    deleted_[static_cast<size_t>(index)] = true;
}

int BeyondLines::DropDeleted() {
    if (deleted_.empty()) return 0;
    std::vector<bool> deleted;
    // Takes the marks out at once: whether the rewrite succeeds or fails, AnyDeleted answers false
    // afterwards.
    deleted.swap(deleted_);
    const bool wasSelected = selected;
    // The kept lines move towards the start of the same file: a line is
    // always written at or before the place it was read from.
    int rc = Rewind();
    // Must follow Rewind, whose Flush still writes pending lines at the old end of the file.
    if (rc == 0) rc = file_.Seek(0);
    int kept = 0;
    int64_t total = 0;
    uint64_t written = 0;
    std::string out, line;
    int index = 0;
    while (rc == 0 && Next(line, index)) {
        if (deleted[static_cast<size_t>(index)]) continue;
        ++kept;
        int64_t size = 0;
        if (ReadSize(line, size) == SizeRead::Ok) total += size;
        out += line;
        out += '\n';
        // Never past what has been read: the bytes ahead are still to come.
        if (out.size() >= kChunk / 2 && written + out.size() <= readOffset_ + bufferAt_) {
            rc = file_.Write(out.data(), out.size());
            written += out.size();
            out.clear();
        }
    }
    // Next returns false at the end and on a read error alike; readError_ tells which it was.
    if (rc == 0) rc = readError_;
    if (rc == 0 && !out.empty()) {
        rc = file_.Write(out.data(), out.size());
        written += out.size();
    }
    // A file moved in part holds neither the old lines nor the new ones, so all of them are
    // forgotten.
    if (rc != 0) {
        Clear();
        return rc;
    }
    count_ = kept;
    total_ = total;
    // The file itself is not shortened here. Old bytes past this point do no harm because Next,
    // LineAt and BuildIndex all stop at bytes_.
    bytes_ = written;
    // The lines have moved: indexed again at the next question.
    slots_.clear();
    indexed_ = 0;
    indexBuilt_ = false;
    selected = wasSelected;
    file_.Seek(bytes_);
    return Rewind();
}

void BeyondLines::Index(const std::string& key, uint64_t offset) {
    // Grown at three quarters full: a probe then meets few others.
    if ((indexed_ + 1) * 4 > slots_.size() * 3) {
        std::vector<uint64_t> old;
        old.swap(slots_);
        // The size starts at 1024 and doubles, so it stays a power of two and size - 1 works as a
        // mask. 768 lines fit into 1024 slots; the 769th makes it 2048.
        slots_.assign(std::max<size_t>(1024, old.size() * 2), 0);
        const size_t mask = slots_.size() - 1;
        for (const uint64_t slot : old) {
            if (slot == 0) continue;
            // The slot keeps only the tag: its place comes from the tag too.
            size_t at = static_cast<size_t>(slot >> kOffsetBits) & mask;
            while (slots_[at] != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }
    const uint64_t hash = KeyHash(key);
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(hash >> kOffsetBits) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    // Offset + 1 keeps the slot from being 0 for a line at offset 0. Equal keys are not merged:
    // each line takes a slot of its own.
    slots_[at] = Tag(hash) | ((offset + 1) & kOffsetMask);
    ++indexed_;
}

// Fetches one line by its offset, from pending_ if it lies at or past bytes_, else from the file
// in pieces of 512 bytes, joined until a line end appears. It leaves buffer_ and the position of
// Next alone.
int BeyondLines::LineAt(uint64_t offset, std::string& line) {
    line.clear();
    if (offset >= bytes_) {
        // Not written yet.
        const size_t at = static_cast<size_t>(offset - bytes_);
        const size_t end = pending_.find('\n', at);
        if (at >= pending_.size() || end == std::string::npos) return dos::ErrFileNotFound;
        line.assign(pending_, at, end - at);
        return 0;
    }
    if (!reader_.IsOpen())
        if (const int rc = reader_.Open(FileName(), dos::File::ForRead); rc != 0) return rc;
    char buffer[512];
    for (uint64_t from = offset; from < bytes_;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, bytes_ - from));
        size_t got = 0;
        if (const int rc = reader_.ReadAt(from, buffer, want, got); rc != 0) return rc;
        if (got == 0) break;
        const char* end = static_cast<const char*>(std::memchr(buffer, '\n', got));
        line.append(buffer, end ? static_cast<size_t>(end - buffer) : got);
        if (end) return 0;
        from += got;
    }
    return dos::ErrFileNotFound;  // shorter than written
}

int BeyondLines::BuildIndex() {
    slots_.clear();
    indexed_ = 0;
    // Set before anything can fail, so Holds does not repeat a failed build, and Add indexes new
    // lines from now on.
    indexBuilt_ = true;
    if (!open_) return 0;
    if (!reader_.IsOpen())
        if (const int rc = reader_.Open(FileName(), dos::File::ForRead); rc != 0) return rc;
    // Read by the chunk on a position of its own: a reading under way
    // (Rewind, Next) is not disturbed.
    std::string chunk;
    uint64_t lineStart = 0;
    std::string part;
    for (uint64_t from = 0; from < bytes_;) {
        chunk.resize(static_cast<size_t>(std::min<uint64_t>(kChunk, bytes_ - from)));
        size_t got = 0;
        if (const int rc = reader_.ReadAt(from, chunk.data(), chunk.size(), got); rc != 0)
            return rc;
        if (got == 0) return dos::ErrFileNotFound;
        size_t at = 0;
        // The test against got ends the loop both when no line end is found, as npos is larger,
        // and when one lies in the part of chunk that a short read left unfilled.
        for (size_t end; (end = chunk.find('\n', at)) < got; at = end + 1) {
            part.append(chunk, at, end - at);
            Index(PathKey(part), lineStart);
            part.clear();
            lineStart = from + end + 1;
        }
        // A line cut by the chunk's end waits in part and is completed by the next chunk;
        // lineStart still points to its beginning.
        part.append(chunk, at, got - at);
        from += got;
    }
    for (size_t at = 0, end; (end = pending_.find('\n', at)) != std::string::npos; at = end + 1) {
        Index(PathKey(pending_.substr(at, end - at)), bytes_ + at);
    }
    return 0;
}

// The key must already have the form PathKey gives, because it is compared as it stands.
bool BeyondLines::Holds(const std::string& key) {
    if (count_ == 0 || unkept_) return false;
    // Lines that cannot be read back are not looked for again and again:
    // those added from now on still are.
    if (!indexBuilt_ && BuildIndex() != 0) {
        slots_.clear();
        indexed_ = 0;
    }
    // With no slots the mask below would be worthless and the first probe would read outside the
    // vector.
    if (slots_.empty()) return false;
    const uint64_t hash = KeyHash(key);
    const size_t mask = slots_.size() - 1;
    std::string line;
    // The walk ends at an empty slot. There is one, since Index grows the table before it is more
    // than three quarters full.
    for (size_t at = static_cast<size_t>(hash >> kOffsetBits) & mask; slots_[at] != 0;
         at = (at + 1) & mask) {
        if (Tag(slots_[at]) != Tag(hash)) continue;
        // The same top bits: the line itself tells.
        if (LineAt((slots_[at] & kOffsetMask) - 1, line) == 0 && PathKey(line) == key) return true;
    }
    return false;
}

}  // namespace filelist
