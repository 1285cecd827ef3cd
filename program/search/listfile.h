// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the List File back: 128-byte records as the search library writes
// them, with widened size fields and directories continued in TAB blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dosview.h"

namespace search {

// One record cut into the fields the file list uses.
struct ListEntry {
    std::string nameField;  // 12 characters: name, ".", extension, blanks after
    std::string dateTime;   // 20 characters: mm-dd-yyyy, two blanks, hh:mm:ss
    uint64_t size = 0;
    std::string attributes;  // six letters A R H S L D or blanks
    std::string directory;
    std::string fullPath;  // directory + "\" + nameField
};

enum class RecordStatus {
    Ok,
    End,        // no more records
    Truncated,  // the file ends inside a record
    BadSize,    // the size field holds no number, or what follows it is out of place
    NotText,    // control characters inside the record
    ReadError,  // the host refused the read (error code in Error())
};

class ListFileReader {
  public:
    // 0 or a DOS error code.
    int Open(const std::string& dosPath);
    RecordStatus Next(ListEntry& entry);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    int Error() const { return error_; }

  private:
    // The next 128-byte block, or fewer bytes at the end of the file; false
    // when nothing is left or the read failed.
    bool ReadBlock(std::string& block);

    dos::File file_;
    std::vector<char> buffer_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    int error_ = 0;
    std::string pending_;  // a block read ahead that did not continue the last record
    std::string record_, block_;
};

// Cuts one record (its first block followed by the continuation blocks,
// TABs removed) into its fields.
RecordStatus CutRecord(const std::string& record, ListEntry& entry);

// The record's date (month-day-year, a real calendar date) and its time as
// seconds past midnight; false when it cannot be read.
bool RecordDate(const ListEntry& entry, int& year, int& month, int& day);
bool RecordSeconds(const ListEntry& entry, long& seconds);

}  // namespace search
