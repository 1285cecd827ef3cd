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
    return file_.Open(dosPath, dos::File::ForWrite);
}

int RecordFile::OpenForRead(const std::string& dosPath, size_t width) {
    width_ = width;
    return file_.Open(dosPath, dos::File::ForRead);
}

int RecordFile::Append(const std::string& text) {
    if (text.size() > width_ || width_ > 0xFFFF) return 127;
    buffer_.assign(width_ + 2, ' ');
    buffer_[0] = static_cast<char>(width_ & 0xFF);
    buffer_[1] = static_cast<char>((width_ >> 8) & 0xFF);
    std::copy(text.begin(), text.end(), buffer_.begin() + 2);
    return file_.Write(buffer_.data(), buffer_.size());
}

int RecordFile::Read(long k, std::string& text) {
    if (k < 1) return 63;
    int rc = file_.Seek(static_cast<uint64_t>(k - 1) * (width_ + 2));
    if (rc != 0) return rc;
    buffer_.assign(width_ + 2, '\0');
    size_t got = 0;
    rc = file_.Read(buffer_.data(), buffer_.size(), got);
    if (rc != 0) return rc;
    if (got < buffer_.size()) return 62;  // input past end of file
    size_t stored = static_cast<unsigned char>(buffer_[0]) |
                    (static_cast<size_t>(static_cast<unsigned char>(buffer_[1])) << 8);
    text.assign(buffer_, 2, std::min(stored, width_));
    return 0;
}

int RecordFile::Close() { return file_.IsOpen() ? file_.Close() : 0; }

std::string LineFromRecord(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return (end == std::string::npos ? std::string() : text.substr(0, end + 1)) + " ";
}

}  // namespace filelist
