// The drive boxes of the drive window as the search run and the free-space
// report read them: one box per listed drive, labelled "c:".
#pragma once

#include <string>
#include <vector>

namespace search {

struct DriveBox {
    std::string label;  // lower-case letter and ":"; empty for an unused box
    bool checked = false;
};

// The boxes in drive order. Until they are filled, every mapped drive has a
// box and counts as checked.
std::vector<DriveBox>& DriveBoxes();
// Rebuilds the boxes from the mapped drives, every one checked.
void FillDriveBoxesAllChecked();
// Checks exactly the boxes whose letters are in `letters` (any case).
void CheckDrives(const std::string& letters);

}  // namespace search
