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

// The boxes in drive order, checked as the main window's selected drives
// say. Until they are filled, every mapped drive counts as checked.
std::vector<DriveBox>& DriveBoxes();
// Every mapped drive selected.
void FillDriveBoxesAllChecked();
// Selects exactly the drives whose letters are in `letters` (any case).
void CheckDrives(const std::string& letters);

}  // namespace search
