#include "program/filelist/recordfile.h"

#include <algorithm>
#include <cstring>

#include "program/filelist/filearray.h"

namespace filelist {

size_t RecordWidth(const std::vector<std::string>& texts) {
    size_t width = RecordLength;
    for (const std::string& t : texts) width = std::max(width, t.size());
    return width;
}

int RecordFile::Create(const std::string& dosPath, size_t width) {
    width_ = width;
    pending_.clear();
    pending_.reserve(65536 + width + 2);
    cached_ = 0;
    return file_.Open(dosPath, dos::File::ForPrivate);
}

int RecordFile::OpenForRead(const std::string& dosPath, size_t width) {
    width_ = width;
    pending_.clear();
    cached_ = 0;
    return file_.Open(dosPath, dos::File::ForRead);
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
    int rc = pending_.size() >= 65536 ? Flush() : 0;
    cached_ = 0;
    const size_t at = pending_.size();
    pending_.resize(at + width_ + 2, ' ');
    pending_[at] = static_cast<char>(width_ & 0xFF);
    pending_[at + 1] = static_cast<char>((width_ >> 8) & 0xFF);
    text = pending_.data() + at + 2;
    return rc;
}

int RecordFile::Flush() {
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
    int rc = Flush();
    if (rc != 0) return rc;
    const size_t size = width_ + 2;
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
    const char* record = cache_.data() + static_cast<size_t>(k - cacheFirst_) * size;
    size_t stored = static_cast<unsigned char>(record[0]) |
                    (static_cast<size_t>(static_cast<unsigned char>(record[1])) << 8);
    text = std::string_view(record + 2, std::min(stored, width_));
    return 0;
}

int RecordFile::Close() {
    if (!file_.IsOpen()) return 0;
    int rc = Flush();
    int closed = file_.Close();
    return rc != 0 ? rc : closed;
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
