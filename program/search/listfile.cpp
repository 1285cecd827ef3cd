// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/listfile.h"

#include <algorithm>
#include <cstring>

namespace search {

namespace {

// Reads a saved file list and cuts each record into its fields. Bytes pass from the file through a
// chunk buffer into blocks of 128, which Next joins into one record before CutRecord checks and
// splits it. A record's end shows only once the following block has been read, so that block waits
// in pending_ for the next call. Date and time are checked separately, from the text CutRecord
// stored in the entry.
constexpr size_t kRecord = 128;
constexpr size_t kChunk = 64 * 1024;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Two digits at `at`, or -1.
int TwoDigits(const std::string& s, size_t at) {
    if (at + 2 > s.size() || !IsDigit(s[at]) || !IsDigit(s[at + 1])) return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

}  // namespace

int ListFileReader::Open(const std::string& dosPath) {
    Close();
    error_ = file_.Open(dosPath, dos::File::ForRead);
    if (error_ == 0) buffer_.resize(kChunk);
    return error_;
}

void ListFileReader::Close() {
    if (file_.IsOpen()) file_.Close();
    pos_ = end_ = 0;
    eof_ = false;
    pending_.clear();
}

// False means either the end or a read error, and error_ tells them apart. At the end of the file
// a last block shorter than 128 is still returned, so that Next can report it as truncated.
bool ListFileReader::ReadBlock(std::string& block) {
    block.clear();
    while (block.size() < kRecord) {
        if (pos_ == end_) {
            if (eof_) break;
            size_t got = 0;
            error_ = file_.Read(buffer_.data(), buffer_.size(), got);
            if (error_ != 0) return false;
            pos_ = 0;
            end_ = got;
            if (got == 0) {
                eof_ = true;
                break;
            }
        }
        // A read may stop inside a block, so the block is filled from as many chunks as it takes.
        const size_t take = std::min(kRecord - block.size(), end_ - pos_);
        block.append(buffer_.data() + pos_, take);
        pos_ += take;
    }
    return !block.empty();
}

RecordStatus ListFileReader::Next(ListEntry& entry) {
    // The record and block buffers live on: a record costs no allocation.
    std::string& record = record_;
    if (!pending_.empty()) {
        record.swap(pending_);
        pending_.clear();
    } else if (!ReadBlock(record)) {
        return error_ != 0 ? RecordStatus::ReadError : RecordStatus::End;
    }
    if (record.size() < kRecord) return RecordStatus::Truncated;
    // A continuation block with no record before it.
    if (record[0] == '\t') return RecordStatus::NotText;

    // A long directory goes on in the blocks that follow, each led by a TAB.
    std::string& block = block_;
    while (ReadBlock(block)) {
        if (block.size() == kRecord && block[0] == '\t') {
            // The leading TAB is dropped, so each continuation adds 127 characters: one of them
            // makes a record of 255.
            record.append(block, 1, std::string::npos);
            continue;
        }
        pending_.swap(block);
        break;
    }
    // A failed read ahead discards the record in hand, as its directory might have gone on.
    if (error_ != 0) return RecordStatus::ReadError;
    return CutRecord(record, entry);
}

RecordStatus CutRecord(const std::string& record, ListEntry& entry) {
    if (record.size() < kRecord) return RecordStatus::Truncated;
    for (unsigned char c : record) {
        if (c < 32 || c == 127) return RecordStatus::NotText;
    }
    entry.nameField.clear();
    // Blanks within the eight name places are dropped and the four extension places follow:
    // "README  .TXT" becomes "README.TXT" padded to 12.
    for (size_t i = 0; i < 8; ++i) {
        if (record[i] != ' ') entry.nameField += record[i];
    }
    entry.nameField.append(record, 8, 4);
    entry.nameField.resize(12, ' ');
    entry.dateTime = record.substr(13, 20);

    // The size is right-justified in eight places from column 35; a longer
    // number widens the field and moves everything after it.
    size_t p = 34;
    while (p < record.size() && record[p] == ' ') ++p;
    const size_t digitsStart = p;
    uint64_t size = 0;
    while (p < record.size() && IsDigit(record[p])) {
        // Nineteen digits always fit in 64 bits; a twentieth could overflow.
        if (p - digitsStart >= 19) return RecordStatus::BadSize;
        size = size * 10 + static_cast<uint64_t>(record[p] - '0');
        ++p;
    }
    // The digits must reach at least index 41. A size of 1234 ends there, so p is 42, the
    // attributes start at 43 and the directory at 50.
    if (p == digitsStart || p < 42) return RecordStatus::BadSize;
    if (p + 8 > record.size() || record[p] != ' ' || record[p + 7] != ' ') {
        return RecordStatus::BadSize;
    }
    entry.size = size;
    entry.attributes = record.substr(p + 1, 6);

    // The directory ends at its first blank, or with the record when it fills it.
    const size_t dirStart = p + 8;
    size_t blank = record.find(' ', dirStart);
    if (blank == std::string::npos) blank = record.size();
    entry.directory = record.substr(dirStart, blank - dirStart);
    // The path keeps the blanks that pad nameField to 12 places.
    entry.fullPath = entry.directory + "\\" + entry.nameField;
    return RecordStatus::Ok;
}

bool RecordDate(const ListEntry& entry, int& year, int& month, int& day) {
    const std::string& s = entry.dateTime;
    if (s.size() < 10 || s[2] != '-' || s[5] != '-') return false;
    month = TwoDigits(s, 0);
    day = TwoDigits(s, 3);
    const int hi = TwoDigits(s, 6), lo = TwoDigits(s, 8);
    if (month < 1 || month > 12 || day < 1 || hi < 0 || lo < 0) return false;
    year = hi * 100 + lo;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Century years are leap only when divisible by 400, so 02-29-2000 passes and 02-29-1900
    // fails.
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

bool RecordSeconds(const ListEntry& entry, long& seconds) {
    const std::string& s = entry.dateTime;
    // The separators are not checked, only the digits: "12:30:05" gives 45005 seconds.
    const int h = TwoDigits(s, 12), m = TwoDigits(s, 15), sec = TwoDigits(s, 18);
    if (h < 0 || m < 0 || sec < 0 || h > 23 || m > 59 || sec > 59) return false;
    seconds = h * 3600L + m * 60L + sec;
    return true;
}

}  // namespace search
