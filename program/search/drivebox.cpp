#include "program/search/drivebox.h"

#include <cctype>

#include "platform/dosview.h"
#include "program/ui/mainform.h"

namespace search {

namespace {

bool filled = false;

char Up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

// One box per mapped drive; a box is checked when its letter is among the
// main window's selected drives, which the command line may also set.
std::vector<DriveBox>& DriveBoxes() {
    static std::vector<DriveBox> boxes;
    if (!filled) FillDriveBoxesAllChecked();
    const std::string& selected = ui::Form().SelectedDrives;
    boxes.clear();
    for (char letter : dos::Drives()) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        boxes.push_back({std::string(1, lower) + ":",
                         selected.find(Up(letter)) != std::string::npos});
    }
    return boxes;
}

void FillDriveBoxesAllChecked() {
    filled = true;
    std::string all;
    for (char letter : dos::Drives()) all += Up(letter);
    ui::Form().SelectedDrives = all;
}

void CheckDrives(const std::string& letters) {
    filled = true;
    std::string selected;
    for (char letter : dos::Drives()) {
        for (char c : letters) {
            if (Up(c) == Up(letter)) {
                selected += Up(letter);
                break;
            }
        }
    }
    ui::Form().SelectedDrives = selected;
}

}  // namespace search
