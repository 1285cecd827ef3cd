// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting of fixed-length records in a file on disk into an index file of
// record numbers, within a fixed memory budget: records are sorted in runs
// that each fit one memory block, then the runs are merged.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace filelist {

// Error cell of the record routines: 0 after success, else the code of the
// failure. FileSort reports only through it.
int ErrorCode();
void SetErrorCode(int code);

// The text for a code, as the sort and the text search show it.
std::string ErrorText(int code);

struct SortKey {
    int offset = 0;     // within the record, 0-based
    int type = 0;       // > 0 text of that many bytes; -1, -2, -3, -4: 2-, 4-byte
                        // integer, 4-, 8-byte floating point, little-endian
    int direction = 0;  // 0 ascending, else descending
};

inline constexpr size_t kSortBlockBytes = 65520;

// Sorts records first..last (1-based; 0 and 0 = the whole file) of dataFile by
// the keys and writes their record numbers, 4-byte little-endian, in sorted
// order to indexFile. |recordLength| is the record size; a negative value
// compares text keys without regard to case. Equal keys keep record order.
// Errors: 127 record or element size, 100 range, 53 no data file, 82 size or
// keys do not fit the records, 62 empty file, 7 budget under two elements,
// 78 too many runs for the file handles, or the failing file operation's code.
// `written`, when the caller has just written dataFile whole, holds its bytes:
// if the file is still as long, a sort in one run takes the records from it
// instead of reading them again. `scratch` is memory the caller lends for the
// sort's working tables, used where they fit.
void FileSort(const std::string& dataFile, const std::string& indexFile, long first, long last,
              const std::vector<SortKey>& keys, int recordLength, size_t budget = kSortBlockBytes,
              std::string_view written = {}, std::span<char> scratch = {});

}  // namespace filelist
