// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/drivebox.h"

#include <cctype>

#include "program/ui/driveform.h"
#include "program/ui/mainform.h"

namespace search {

namespace {

// Reads and sets the drive window's boxes. Every selection made here takes the same path: the
// drive list is rebuilt, the wanted letters are narrowed to listed drives, and the boxes are
// filled from the stored result.
char Up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::vector<DriveBox> DriveBoxes() {
    std::vector<DriveBox> boxes;
    for (const ui::DriveBox& box : ui::DriveForm().DriveBoxes) {
        if (!box.label.empty()) boxes.push_back({box.label, box.checked});
    }
    return boxes;
}

void FillDriveBoxesAllChecked() {
    ui::RebuildDriveList();
    const std::vector<char>& listed = ui::DriveForm().listed;
    CheckDrives(std::string(listed.begin(), listed.end()));
}

void CheckDrives(const std::string& letters) {
    ui::RebuildDriveList();
    std::string selected;
    // Looping over the listed drives keeps their order and takes a repeated letter once: with C
    // and D listed, "dxd" selects "D".
    for (char letter : ui::DriveForm().listed) {
        for (char c : letters) {
            if (Up(c) == Up(letter)) {
                selected += Up(letter);
                break;
            }
        }
    }
    ui::Form().SelectedDrives = selected;
    ui::FillDriveBoxes();
}

}  // namespace search
