// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktopentry.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/profile.h"
#include "platform/starter.h"
#include "platform/text.h"

namespace platform {
namespace {

// Finds the desktop entry file for an id and turns its Exec line into an argument list.
// FindDesktopEntry walks ApplicationDirs in order of priority and uses ReadEntry to decide whether
// a match counts. DesktopCommand reads the chosen file again, splits the Exec value into words and
// only then replaces the % codes, so a file name with blanks or quotes stays within one argument.
// Nothing is cached: each call reads the directories and files anew.
bool IsRegular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of `dir` whose name is `name` without regard to case; empty when none.
std::string FindInDir(const std::string& dir, const std::string& name) {
    // The exact name is tried first, which saves reading the directory, but only for a regular
    // file. The scan below checks no type and can also return a folder, which FindDesktopEntry
    // relies on for ids with a dash.
    if (IsRegular(dir + "/" + name)) return dir + "/" + name;
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// The [Desktop Entry] group's keys that a launch needs.
struct Entry {
    // hasExec is kept apart from exec so that an empty Exec line still counts as the first one
    // seen.
    std::string exec, name, icon, tryExec;
    bool hasExec = false, terminal = false, hidden = false;
};

bool IsTrue(const std::string& value) {
    return value == "true";
}

// TryExec's program: an absolute path, else looked for on PATH as a bare
// program name is; it must be there and executable.
bool Installed(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program[0] == '/' && IsRegular(program) && access(program.c_str(), X_OK) == 0;
    bool refused = false;
    return !SearchPath(program, refused).empty();
}

Entry ReadEntry(const std::string& file) {
    Entry entry;
    std::ifstream in(file);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = TrimSpace(line);
        if (!trimmed.empty() && trimmed[0] == '[') {
            // Any other group header switches the reading off again, so the Exec line of a later
            // group cannot replace the main one.
            inEntry = trimmed == "[Desktop Entry]";
            continue;
        }
        const size_t eq = trimmed.find('=');
        if (!inEntry || eq == std::string::npos) continue;
        const std::string key = TrimSpace(trimmed.substr(0, eq));
        const std::string value = TrimSpace(trimmed.substr(eq + 1));
        // For Exec the first line wins, for Name, Icon and TryExec the first value that is not
        // empty, for Terminal and Hidden the last line. Keys are compared whole, so a translated
        // "Name[de]" is passed over. A file that cannot be opened gives an Entry with its
        // defaults, which DesktopCommand refuses because hasExec is false.
        if (key == "Exec" && !entry.hasExec) {
            entry.exec = value;
            entry.hasExec = true;
        } else if (key == "Name" && entry.name.empty()) {
            entry.name = value;
        } else if (key == "Icon" && entry.icon.empty()) {
            entry.icon = value;
        } else if (key == "TryExec" && entry.tryExec.empty()) {
            entry.tryExec = value;
        } else if (key == "Terminal") {
            entry.terminal = IsTrue(value);
        } else if (key == "Hidden") {
            entry.hidden = IsTrue(value);
        }
    }
    return entry;
}

// A key file's string escapes: \s \n \t \r \\.
std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // An unknown escape keeps its backslash, so \$ or \" reaches SplitExec unchanged
                // and is resolved there by the quoting rules.
                out += '\\';
                out += next;
        }
    }
    return out;
}

// The Exec line's words: blanks separate, double quotes group, and inside
// quotes a backslash takes " ` $ and \ as they are. False for an open quote.
bool SplitExec(const std::string& value, std::vector<std::string>& words) {
    // String escapes are undone before the quoting is read, so a literal backslash inside quotes
    // is written as four in the file: Unescape makes two of them, and the quoting rule makes one.
    const std::string text = Unescape(value);
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\' && i + 1 < text.size() &&
                std::string("\"`$\\").find(text[i + 1]) != std::string::npos) {
                word += text[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            // Setting inWord here lets "" produce an empty word. A quote does not end the word it
            // touches: a"b c"d becomes the single word ab cd.
            quoted = inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return false;
    if (inWord) words.push_back(word);
    return true;
}

}  // namespace

std::vector<std::string> ApplicationDirs() {
    std::vector<std::string> dirs;
    // XDG variables count only as absolute paths.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/')
        dirs.push_back(std::string(dataHome) + "/applications");
    else
        dirs.push_back(platform::HomeDirectory() + "/.local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = (dataDirs && *dataDirs) ? dataDirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // Empty list elements are skipped, so "/a::/b" gives two directories. When no colon is
        // left, end is the list's size and start moves past it, which ends the loop.
        if (end > start) dirs.push_back(list.substr(start, end - start) + "/applications");
        start = end + 1;
    }
    return dirs;
}

bool IsDesktopId(const std::string& word) {
    // ".desktop" has 8 characters, so at least one must come before it. Refusing separators and
    // colons keeps the id a plain file name when it is joined to a directory.
    return word.size() > 8 && word.find_first_of("\\/:") == std::string::npos &&
           strcasecmp(word.c_str() + word.size() - 8, ".desktop") == 0;
}

std::string FindDesktopEntry(const std::string& id) {
    if (!IsDesktopId(id)) return {};
    for (const std::string& dir : ApplicationDirs()) {
        std::string found = FindInDir(dir, id);
        const size_t dash = id.find('-');
        if (found.empty() && dash != std::string::npos) {
            // An id may name a file one folder down: "foo-bar.desktop" is looked up as
            // "bar.desktop" in the folder "foo". Only the first dash is split, and only when the
            // plain name was not found in this directory.
            const std::string sub = FindInDir(dir, id.substr(0, dash));
            if (!sub.empty()) found = FindInDir(sub, id.substr(dash + 1));
        }
        if (found.empty()) continue;
        const Entry entry = ReadEntry(found);
        // Hidden: deleted, here and in every directory after this one.
        if (entry.hidden) return {};
        // A program that is not installed: this entry does not count.
        if (!entry.tryExec.empty() && !Installed(entry.tryExec)) continue;
        return found;
    }
    return {};
}

bool DesktopEntryInTerminal(const std::string& entryFile) {
    return ReadEntry(entryFile).terminal;
}

bool DesktopCommand(const std::string& entryFile, const std::vector<std::string>& files,
                    std::vector<std::string>& argv) {
    // The output is emptied before anything can fail, so words from an earlier call never remain
    // in it.
    argv.clear();
    const Entry entry = ReadEntry(entryFile);
    std::vector<std::string> words;
    if (!entry.hasExec || !SplitExec(entry.exec, words)) return false;
    const std::string first = files.empty() ? std::string() : files[0];
    for (const std::string& w : words) {
        // As a whole word, %F or %U becomes one argument per file, and none when there are no
        // files. Inside a longer word it gives only the first file, as %f does.
        if (w == "%F" || w == "%U") {
            argv.insert(argv.end(), files.begin(), files.end());
            continue;
        }
        if (w == "%i") {
            if (!entry.icon.empty()) {
                argv.push_back("--icon");
                argv.push_back(entry.icon);
            }
            continue;
        }
        // Without files the whole word is dropped here, while "--file=%f" still goes through the
        // loop below and becomes "--file=".
        if ((w == "%f" || w == "%u") && files.empty()) continue;
        std::string out;
        bool coded = false;
        for (size_t i = 0; i < w.size(); ++i) {
            // A lone % at the end of a word has no code letter after it and is kept as text.
            if (w[i] != '%' || i + 1 == w.size()) {
                out += w[i];
                continue;
            }
            // coded separates two kinds of empty result: a quoted "" in the Exec line stays an
            // empty argument, while a word such as %d vanishes.
            coded = true;
            switch (w[++i]) {
                case 'f':
                case 'u':
                case 'F':
                case 'U':
                    out += first;
                    break;
                case 'c':
                    out += entry.name;
                    break;
                case 'k':
                    out += entryFile;
                    break;
                case '%':
                    out += '%';
                    break;
                default:
                    break;  // deprecated or unknown codes stand for nothing
            }
        }
        // A word that was only a code standing for nothing is no argument.
        if (!out.empty() || !coded) argv.push_back(out);
    }
    // The first argument is the program to start, so a list without one, or with an empty one,
    // counts as failure.
    return !argv.empty() && !argv[0].empty();
}

}  // namespace platform
