// SPDX-License-Identifier: GPL-3.0-or-later
// Case changes of ASCII letters only: the order of a sort must not depend on
// the host's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace filelist {

// Flips the case of every byte from `first` to `last` ('a'-'z' or 'A'-'Z'),
// eight bytes at a time: a byte is such a letter when its low seven bits
// reach `first` but not beyond `last` and its top bit is clear; its 0x20
// bit, the case bit, is then flipped.
template <char first, char last>
void FlipAsciiCase(char* p, size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t high = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        const uint64_t low = x & ~high;
        const uint64_t fromFirst = low + (0x80 - first) * ones;
        const uint64_t pastLast = low + (0x80 - last - 1) * ones;
        x ^= (fromFirst & ~pastLast & ~x & high) >> 2;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < n; ++i) {
        if (p[i] >= first && p[i] <= last) p[i] = static_cast<char>(p[i] ^ 0x20);
    }
}

inline void FoldToUpper(char* p, size_t n) { FlipAsciiCase<'a', 'z'>(p, n); }
inline void FoldToLower(char* p, size_t n) { FlipAsciiCase<'A', 'Z'>(p, n); }

}  // namespace filelist
