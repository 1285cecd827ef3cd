// SPDX-License-Identifier: GPL-3.0-or-later
// Letter case and blank trimming for 8-bit texts. ASCII only: DOS names and
// the program's own texts are ASCII, and the result must not depend on the
// host locale.
#pragma once

#include <string>

namespace platform {

inline std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

inline std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Removes the blanks (not tabs) at both ends.
inline std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Removes white space (blanks, tabs, line ends) at both ends.
inline std::string TrimSpace(const std::string& s) {
    size_t b = 0, e = s.size();
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace platform
