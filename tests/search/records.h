// SPDX-License-Identifier: GPL-3.0-or-later
// List File records as the search library writes them, for the reader's tests.
#pragma once

#include <cstdio>
#include <string>

namespace search_test {

// One record: the 128-byte block and, for a long directory, its TAB blocks.
inline std::string Record(const std::string& base, const std::string& ext, const std::string& date,
                          const std::string& time, unsigned long long size,
                          const std::string& attrs, const std::string& dir) {
    char head[200];
    std::snprintf(head, sizeof head, "%-8s.%-3s %s  %s %8llu %s ", base.c_str(), ext.c_str(),
                  date.c_str(), time.c_str(), size, attrs.c_str());
    std::string text = head;
    const size_t room = 128 - text.size();
    if (dir.size() <= room) {
        text += dir;
        text.resize(128, ' ');
        return text;
    }
    text += dir.substr(0, room);
    for (size_t at = room; at < dir.size(); at += 127) {
        std::string block = "\t" + dir.substr(at, 127);
        block.resize(128, ' ');
        text += block;
    }
    return text;
}

}  // namespace search_test
