// The whole day number that the search library filters with and that the
// program hands it: both sides include this one definition.
#pragma once

#include <cstdint>

namespace quarn {

// (year - 1900) * 365 + days before the month in a common year + day
// + (year - 1900) div 4 - 1, in 32-bit arithmetic. 0 means "no since-date".
inline int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
    static constexpr int32_t before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int32_t c = (month >= 1 && month <= 12) ? before[month - 1] : 0;
    const uint32_t y = static_cast<uint32_t>(year) - 1900u;  // wraps like 32-bit hardware
    const uint32_t n = y * 365u + static_cast<uint32_t>(c) + static_cast<uint32_t>(day) +
                       static_cast<uint32_t>((year - 1900) / 4) - 1u;
    return static_cast<int32_t>(n);
}

}  // namespace quarn
