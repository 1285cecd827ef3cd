#include "program/filelist/recordfile.h"

#include <algorithm>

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
    cache_.clear();
    return file_.Open(dosPath, dos::File::ForPrivate);
}

int RecordFile::OpenForRead(const std::string& dosPath, size_t width) {
    width_ = width;
    pending_.clear();
    cache_.clear();
    return file_.Open(dosPath, dos::File::ForRead);
}

int RecordFile::Append(const std::string& text) {
    if (text.size() > width_ || width_ > 0xFFFF) return 127;
    cache_.clear();
    buffer_.assign(width_ + 2, ' ');
    buffer_[0] = static_cast<char>(width_ & 0xFF);
    buffer_[1] = static_cast<char>((width_ >> 8) & 0xFF);
    std::copy(text.begin(), text.end(), buffer_.begin() + 2);
    pending_ += buffer_;
    return pending_.size() >= 65536 ? Flush() : 0;
}

int RecordFile::Flush() {
    if (pending_.empty()) return 0;
    int rc = file_.Write(pending_.data(), pending_.size());
    pending_.clear();
    return rc;
}

int RecordFile::Read(long k, std::string& text) {
    if (k < 1) return 63;
    int rc = Flush();
    if (rc != 0) return rc;
    const size_t size = width_ + 2;
    long cached = static_cast<long>(cache_.size() / size);
    if (k < cacheFirst_ || k >= cacheFirst_ + cached) {
        // The reads go forward record by record: read ahead a batch.
        cache_.clear();
        cacheFirst_ = k;
        rc = file_.Seek(static_cast<uint64_t>(k - 1) * size);
        if (rc != 0) return rc;
        cache_.assign(std::max<size_t>(size, (65536 / size) * size), '\0');
        size_t got = 0;
        rc = file_.Read(cache_.data(), cache_.size(), got);
        cache_.resize(rc == 0 ? got - got % size : 0);
        if (rc != 0) return rc;
        if (cache_.empty()) return 62;  // input past end of file
    }
    const char* record = cache_.data() + static_cast<size_t>(k - cacheFirst_) * size;
    size_t stored = static_cast<unsigned char>(record[0]) |
                    (static_cast<size_t>(static_cast<unsigned char>(record[1])) << 8);
    text.assign(record + 2, std::min(stored, width_));
    return 0;
}

int RecordFile::Close() {
    if (!file_.IsOpen()) return 0;
    int rc = Flush();
    int closed = file_.Close();
    return rc != 0 ? rc : closed;
}

std::string LineFromRecord(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return (end == std::string::npos ? std::string() : text.substr(0, end + 1)) + " ";
}

}  // namespace filelist
