// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and rewriting profile files on the host, shared by the profile
// functions and the drive table (which reads win.ini before any DOS path
// can be resolved).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ini {

// A profile file as lines, each without its line end. Bytes are kept as they
// are: a line of junk is just a line that is neither a section nor a key.
struct Lines {
    std::vector<std::string> lines;
    bool crlf = true;      // line end used when lines are written back
    bool bom = false;      // a UTF-8 byte order mark came first, and is written back
    bool readable = true;  // false: the file is there but could not be read
};

// Reads the file; a missing or unreadable file gives no lines (the latter
// with `readable` false, so that it is never replaced by what was not read).
Lines Read(const std::string& hostPath);

// The value of `key` in `section` (both compared without regard to case),
// with the blanks around it removed; nullopt when section or key is missing.
std::optional<std::string> Lookup(const Lines& file, const std::string& section,
                                  const std::string& key);

// Every key of a section in file order, with their values; nullopt when the
// section is missing.
std::optional<std::vector<std::pair<std::string, std::string>>> Section(const Lines& file,
                                                                        const std::string& section);

// Applies one write: sets key, deletes the key (null value) or the section (null key).
void Apply(Lines& file, const std::string& section, const std::optional<std::string>& key,
           const std::optional<std::string>& value);

// Writes the lines to a new file beside hostPath and renames it over hostPath.
bool Replace(const std::string& hostPath, const Lines& file);

}  // namespace platform::ini
