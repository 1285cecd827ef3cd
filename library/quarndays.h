// SPDX-License-Identifier: GPL-3.0-or-later
// The whole day number that the search library filters with and that the
// program hands it: both sides include this one definition.
#pragma once

#include <cstdint>

namespace quarn {

// (year - 1900) * 365 + days before the month in a common year + day
// + (year - 1900) div 4 - 1, in 32-bit arithmetic. 0 means "no since-date".
// The sum is formed in 64 bits and cut to 32, which wraps exactly like the
// 32-bit original without signed overflow on absurd inputs.
inline int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
    static constexpr int32_t before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t c = (month >= 1 && month <= 12) ? before[month - 1] : 0;
    const int64_t y = static_cast<int64_t>(year) - 1900;
    const int64_t n = y * 365 + c + day + y / 4 - 1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
}

}  // namespace quarn
