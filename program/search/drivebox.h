// SPDX-License-Identifier: GPL-3.0-or-later
// The drive boxes of the drive window as the search run and the free-space
// report read them: the labelled boxes in order, each "c:" and its check.
// The boxes themselves live in ui::DriveForm() and the selected drives in
// ui::Form().SelectedDrives; outside the open drive window the two agree.
#pragma once

#include <string>
#include <vector>

namespace search {

struct DriveBox {
    std::string label;  // lower-case letter and ":"
    bool checked = false;
};

// The drive window's labelled boxes, in box order.
std::vector<DriveBox> DriveBoxes();
// Selects every drive the drive window lists and checks its box.
void FillDriveBoxesAllChecked();
// Selects exactly the listed drives whose letters are in `letters` (any case).
void CheckDrives(const std::string& letters);

}  // namespace search
