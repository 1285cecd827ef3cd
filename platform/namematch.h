// SPDX-License-Identifier: GPL-3.0-or-later
// File-name patterns as the search takes them: "*" skips to the next "." in
// both the pattern and the name, "?" takes any one character, letters compare
// without regard to case. The name under test always holds a "." (one is
// appended to a name without extension). The walk, the file box and the DOS
// box's directory searches share these rules.
#pragma once

#include <string>

namespace dos {

inline char PatternUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// One pattern [p, pend) against one name [n, nend).
inline bool PatternMatches(const char* p, const char* pend, const char* n, const char* nend) {
    for (;;) {
        if (p == pend) return n == nend;
        const char c = *p;
        if (c == '*') {
            while (p != pend && *p != '.') ++p;
            while (n != nend && *n != '.') ++n;
        } else if (c == '?') {
            // At the end of the name a "?" stands for nothing, as DOS users
            // expect of "*.???" on a name with a shorter extension.
            if (n != nend) ++n;
            ++p;
        } else {
            if (n == nend || PatternUpper(c) != PatternUpper(*n)) return false;
            ++p;
            ++n;
        }
    }
}

// A pattern with a base of more than 8 characters or more than 3 after its
// first "." (*.json, *.tar.gz) can match no DOS name: it is matched against
// host names instead.
inline bool IsHostPattern(const char* p, const char* pend) {
    const char* dot = p;
    while (dot != pend && *dot != '.') ++dot;
    return dot - p > 8 || (dot != pend && pend - dot - 1 > 3);
}

// A host name against one host pattern.
inline bool HostNameMatches(const char* p, const char* pend, const std::string& host) {
    if (host.find('.') != std::string::npos)
        return PatternMatches(p, pend, host.data(), host.data() + host.size());
    const std::string tested = host + ".";
    return PatternMatches(p, pend, tested.data(), tested.data() + tested.size());
}

}  // namespace dos
