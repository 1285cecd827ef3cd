// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/filebox.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "library/loader/quarnlib.h"
#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listops.h"
#include "program/search/filetypes.h"
#include "program/ui/runstate.h"
#include "program/ui/mainform.h"
#include "program/ui/uiport.h"

namespace search {

namespace {
// Supplies what the directory and file boxes list and prepares a file for dragging. Listings are
// read from the DOS view at each call, using the main form's directory and pattern, so nothing
// here caches them. A refresh only raises a shared counter and signals the form; a reader compares
// the counter with the value it last saw. Starting a drag asks the library for the file's details
// and builds the same tab-separated line for display and for the drag state.
unsigned generation = 0;

std::vector<std::string> SplitPatterns(const std::string& patterns) {
    std::vector<std::string> out;
    size_t from = 0;
    // Empty parts are dropped: "*.c;;*.h" yields two patterns. The start moves one past the end
    // after the last part, which ends the loop.
    while (from <= patterns.size()) {
        size_t to = patterns.find(';', from);
        if (to == std::string::npos) to = patterns.size();
        if (to > from) out.push_back(patterns.substr(from, to - from));
        from = to + 1;
    }
    return out;
}
}  // namespace

std::string FileBoxPath() {
    const std::string& dir = ui::Form().currentDirectory;
    return dir.empty() ? dos::CurrentDirectory(dos::CurrentDrive()) : dir;
}

std::vector<std::string> FileBoxFiles() {
    std::string dir = FileBoxPath();
    // A bare "C:" means the drive's current directory in DOS, so the root needs its backslash.
    if (dir.size() == 2) dir += "\\";
    // The set sorts the names and lists a file once even when several patterns match it.
    std::set<std::string> names;
    for (const std::string& pattern : SplitPatterns(ui::Form().filePattern)) {
        dos::DirSearch ds;
        for (int rc = ds.First(dir, pattern, 0); rc == 0; rc = ds.Next()) {
            if ((ds.Entry().attrib & dos::AttrDirectory) == 0) names.insert(ds.Entry().name);
        }
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> SubDirectories(const std::string& dosDir) {
    std::string dir = dosDir;
    if (dir.size() == 2) dir += "\\";
    std::vector<std::string> out;
    dos::DirSearch ds;
    for (int rc = ds.First(dir, "*.*", dos::AttrDirectory); rc == 0; rc = ds.Next()) {
        const dos::DirEntry& e = ds.Entry();
        // A DOS search with the directory attribute returns ordinary files as well, so each
        // entry's own attribute is tested.
        if ((e.attrib & dos::AttrDirectory) && e.name != "." && e.name != "..")
            out.push_back(e.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string HostNameOf(const std::string& dosPath) {
    std::string host;
    if (dos::ToHost(dosPath, host) != 0) return {};
    const size_t slash = host.rfind('/');
    // A host path that ends in a slash, such as "/", is returned whole instead of as an empty
    // name.
    return slash == std::string::npos || slash + 1 == host.size() ? host : host.substr(slash + 1);
}

bool FileBoxAccepts(const std::string& patterns) {
    return !patterns.empty() && PatternAccepted(patterns);
}

// Does not recount FilesFound; callers that show the number call RefreshFilesFound after this
// succeeds.
bool SetFileBoxPattern(const std::string& patterns) {
    if (!FileBoxAccepts(patterns)) return false;
    ui::Form().filePattern = patterns;
    RefreshBoxes();
    return true;
}

void RefreshFilesFound() {
    // Counting stats every file of the directory: a wide one costs more
    // than the search itself, for a number no one sees.
    if (ui::Run().windowless) return;
    ui::Form().FilesFound.text = ui::Str(static_cast<long long>(FileBoxFiles().size()));
    ui::Form().Changed();
}

void RefreshBoxes() {
    ++generation;
    ui::Form().Changed();
}

unsigned BoxesGeneration() {
    return generation;
}

bool File1_StartDrag(const std::string& shownName) {
    if (shownName.empty()) return false;
    std::string name = shownName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string dir = FileBoxPath();
    const std::string path = dir + (!dir.empty() && dir.back() == '\\' ? "" : "\\") + name;
    int16_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    int16_t ro = 0, hidden = 0, system = 0, label = 0, directory = 0, archive = 0;
    char desc[QUARN_FILEDESC_CHARS + 1] = {};
    char date[QUARN_FILEDATE_CHARS + 1] = {};
    int64_t size = 0;
    const quarnlib::Exports* lib = quarnlib::Quarn();
    // Without the library the result is 0, which takes the same message and refresh as a failed
    // query.
    const int16_t rc =
        lib ? lib->QuarnX(path.c_str(), &day, &month, &year, &hour, &minute, &second, &ro, &hidden,
                          &system, &label, &directory, &archive, desc, "", &size, date)
            : 0;
    if (rc != 1) {
        ui::Ui().MsgBox("File details not available for" + ui::CRLF + ui::CRLF + path + ui::CRLF +
                            ui::CRLF + "File may have been recently deleted.",
                        ui::OkOnly, "Error getting file details");
        RefreshBoxes();
        return false;
    }
    // Each attribute has a fixed column, so an archived read-only file gives "AR" and four blanks.
    std::string attributes(6, ' ');
    if (archive) attributes[0] = 'A';
    if (ro) attributes[1] = 'R';
    if (hidden) attributes[2] = 'H';
    if (system) attributes[3] = 'S';
    if (label) attributes[4] = 'L';
    if (directory) attributes[5] = 'D';
    std::string nameField = name;
    // A name without an extension gets its dot before the padding: "README" becomes "README." and
    // five blanks. The resize also cuts longer names to 12 characters.
    if (nameField.find('.') == std::string::npos) nameField += ".";
    nameField.resize(12, ' ');
    std::string fullPath = path;
    if (fullPath.find('.') == std::string::npos) fullPath += ". ";
    const std::string dateText = std::string(date).substr(0, 20);
    const std::string head =
        nameField + "\t" + dateText + "\t" + filelist::SizeText(size) + "\t" + attributes + "\t";
    // The shown line sets the path 30 blanks further right; the dragged line has it directly after
    // the last tab.
    ui::Form().Show1File.text = head + std::string(30, ' ') + fullPath;
    std::string candidate = head + fullPath;
    for (char& c : candidate) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    filelist::DragState& drag = filelist::Drag();
    // Starts from an empty state so that no field of an earlier drag remains.
    drag = filelist::DragState{};
    drag.source = "File1";
    drag.draggedLine = candidate;
    drag.dateText = dateText;
    ui::Form().Changed();
    return true;
}

}  // namespace search
