// SPDX-License-Identifier: GPL-3.0-or-later
// The drive selection window's state ("Select Drives"): the four drive-type
// filters, the drives its list shows, the 26 drive boxes and the selected drives.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "program/ui/uiport.h"

namespace ui {

struct DriveBox {
    std::string label;  // "c:" for a listed drive, empty otherwise
    bool visible = false;
    bool enabled = false;
    bool checked = false;
};

struct DriveFormModel : ModalForm {
    const char* Name() const override { return "DriveForm"; }
    // Filters of the drive list: "Hard drives", "Floppies", "CD-ROM and network", "RAM drives".
    bool HardCheck = true, FloppyCheck = true, RemoteCheck = true, RamCheck = true;
    // The drive list (SSDrive1): upper-case letters of the drives it shows.
    std::vector<char> listed;
    std::array<DriveBox, 26> DriveBoxes;
    // The selected drives themselves are the main window's SelectedDrives.
    // Where the window opens (twips from the screen's top-left corner).
    int leftTwips = 0, topTwips = 0;
    // The shown window redraws from the model.
    std::function<void()> onChange;
    void Changed() const {
        if (onChange) onChange();
    }
};

DriveFormModel& DriveForm();

// Start-up defaults: every filter on, no drive selected, the list built from
// the mapped drives.
void DriveFormDefaults();
// Rebuilds the list from the drives that pass the filters.
void RebuildDriveList();
// Box i shows the i-th listed drive, unchecked; the others are hidden; then
// the boxes of the selected drives (MainForm::SelectedDrives) are checked again.
void FillDriveBoxes();

}  // namespace ui
