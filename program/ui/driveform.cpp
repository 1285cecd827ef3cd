// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/ui/driveform.h"

#include <cctype>

#include "platform/dosview.h"
#include "program/ui/mainform.h"

namespace ui {

DriveFormModel& DriveForm() {
    static DriveFormModel form;
    return form;
}

void DriveFormDefaults() {
    auto& f = DriveForm();
    f.HardCheck = f.FloppyCheck = f.RemoteCheck = f.RamCheck = true;
    Form().SelectedDrives.clear();
    RebuildDriveList();
}

void RebuildDriveList() {
    auto& f = DriveForm();
    f.listed.clear();
    for (char letter : dos::Drives()) {
        // Stays false for a type with no case below, so such a drive is left out whatever the
        // filters say.
        bool shown = false;
        switch (dos::GetDriveType(letter)) {
            case dos::DriveType::Hard:
                shown = f.HardCheck;
                break;
            case dos::DriveType::Floppy:
                shown = f.FloppyCheck;
                break;
            case dos::DriveType::NetworkOrCdRom:
                shown = f.RemoteCheck;
                break;
            case dos::DriveType::Ram:
                shown = f.RamCheck;
                break;
        }
        if (shown) f.listed.push_back(letter);
    }
}

void FillDriveBoxes() {
    auto& f = DriveForm();
    for (size_t i = 0; i < f.DriveBoxes.size(); ++i) {
        DriveBox& box = f.DriveBoxes[i];
        if (i < f.listed.size()) {
            const char letter =
                static_cast<char>(std::tolower(static_cast<unsigned char>(f.listed[i])));
            box = DriveBox{std::string(1, letter) + ":", true, true, false};
        } else {
            box = DriveBox{};
        }
    }
    // Labels are lower-case but SelectedDrives holds upper-case letters, so "c:" is looked up as
    // 'C'. A selected drive that the filters hide gets no box here, yet stays selected.
    for (DriveBox& box : f.DriveBoxes) {
        if (box.label.empty()) continue;
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(box.label[0])));
        if (Form().SelectedDrives.find(letter) != std::string::npos) box.checked = true;
    }
}

}  // namespace ui
