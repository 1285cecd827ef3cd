#include "program/search/drivebox.h"

#include <cctype>

#include "platform/dosview.h"

namespace search {

namespace {
bool filled = false;
}

std::vector<DriveBox>& DriveBoxes() {
    static std::vector<DriveBox> boxes;
    if (!filled) FillDriveBoxesAllChecked();
    return boxes;
}

void FillDriveBoxesAllChecked() {
    filled = true;
    std::vector<DriveBox>& boxes = DriveBoxes();
    boxes.clear();
    for (char letter : dos::Drives()) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        boxes.push_back({std::string(1, lower) + ":", true});
    }
}

void CheckDrives(const std::string& letters) {
    for (DriveBox& box : DriveBoxes()) {
        if (box.label.empty()) continue;
        bool wanted = false;
        for (char c : letters) {
            if (std::tolower(static_cast<unsigned char>(c)) == box.label[0]) wanted = true;
        }
        box.checked = wanted;
    }
}

}  // namespace search
