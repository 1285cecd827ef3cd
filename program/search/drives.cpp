// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/drives.h"

#include <cctype>

#include "program/search/drivebox.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"
#include "program/ui/uiport.h"

namespace search {

namespace {

// Switches the search between its scopes and runs the modal drive window. Opening the window
// records its boxes, filters and list together with the selection; OK then turns the checked boxes
// into the selection, while Cancel copies the record back. The scope used before is kept in the
// same shared state, so both ways of closing can return to it. Each opening overwrites the record,
// so Cancel undoes the latest one only.
struct Remembered {
    std::array<ui::DriveBox, 26> boxes;
    bool hard = true, floppy = true, remote = true, ram = true;
    std::vector<char> listed;
    std::string selected;
};

struct State {
    int previousScope = ScopeOptionDirectory;
    Remembered atOpen;
};

State& S() {
    static State s;
    return s;
}

char Up(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void OpenDriveWindow() {
    auto& form = ui::Form();
    auto& drv = ui::DriveForm();
    // Records only a scope other than Drives, so reopening the window from the Drives scope leaves
    // the recorded one alone.
    if (form.DriveSelect != ScopeOptionDrives) S().previousScope = form.DriveSelect;
    // What "Cancel" puts back.
    Remembered& r = S().atOpen;
    r.boxes = drv.DriveBoxes;
    r.hard = drv.HardCheck;
    r.floppy = drv.FloppyCheck;
    r.remote = drv.RemoteCheck;
    r.ram = drv.RamCheck;
    r.listed = drv.listed;
    r.selected = form.SelectedDrives;
    drv.leftTwips = form.StartX + 3684;
    drv.topTwips = form.StartY + 3350;
    drv.result = 0;
    const int answer = ui::Ui().ShowModal(drv);
    // Set before the handlers run: Cancel writes the scope only when the recorded one is not
    // Drives, and otherwise relies on this value.
    form.DriveSelect = ScopeOptionDrives;
    if (answer == 1)
        DriveOKButton();
    else
        DriveCancelButton();
}

}  // namespace

void DriveSelect_Click(int index) {
    auto& form = ui::Form();
    if (index == ScopeOptionDrives) {
        if (form.DriveSelect == ScopeOptionDrives) return;
        OpenDriveWindow();
    } else if (index == ScopeOptionDirectory || index == ScopeOptionSubdirectories) {
        S().previousScope = index;
        form.DriveSelect = index;
    }
    form.Changed();
}

void DriveSelect_DblClick(int index) {
    auto& form = ui::Form();
    if (index == ScopeOptionDrives && form.DriveSelect == ScopeOptionDrives) {
        OpenDriveWindow();
        form.Changed();
    } else {
        DriveSelect_Click(index);
    }
}

void RecordRestoredScope() {
    S().previousScope = ui::Form().DriveSelect;
}

int PreviousScope() {
    return S().previousScope;
}

void DriveFilterChanged() {
    ui::RebuildDriveList();
    ui::FillDriveBoxes();
    ui::DriveForm().Changed();
}

void AllDrivesButton() {
    std::string all;
    for (const ui::DriveBox& box : ui::DriveForm().DriveBoxes) {
        if (!box.label.empty()) all += Up(box.label[0]);
    }
    ui::Form().SelectedDrives = all;
    ui::FillDriveBoxes();
    ui::DriveForm().Changed();
}

void NoDrivesButton() {
    ui::Form().SelectedDrives.clear();
    ui::FillDriveBoxes();
    ui::DriveForm().Changed();
}

std::string CheckedDriveLetters() {
    std::string letters;
    for (const DriveBox& box : DriveBoxes()) {
        if (box.checked) letters += Up(box.label[0]);
    }
    return letters;
}

void DriveOKButton() {
    auto& form = ui::Form();
    form.SelectedDrives = CheckedDriveLetters();
    // With no drive checked the scope falls back to the recorded one, for example to the single
    // directory. If the recorded scope is itself Drives, Drives stays chosen with an empty
    // selection.
    if (form.SelectedDrives.empty() && S().previousScope != ScopeOptionDrives) {
        form.DriveSelect = S().previousScope;
    } else {
        S().previousScope = ScopeOptionDrives;
        form.DriveSelect = ScopeOptionDrives;
    }
    // The list beside the options shows what the window chose.
    form.DriveList.clear();
    for (char c : form.SelectedDrives) form.DriveList.push_back(std::string(1, c) + ":");
    form.Changed();
}

void DriveCancelButton() {
    auto& form = ui::Form();
    auto& drv = ui::DriveForm();
    // Filters may have rebuilt the list and the buttons changed the selection while the window was
    // up, so all of them go back together and agree again.
    const Remembered& r = S().atOpen;
    drv.DriveBoxes = r.boxes;
    drv.HardCheck = r.hard;
    drv.FloppyCheck = r.floppy;
    drv.RemoteCheck = r.remote;
    drv.RamCheck = r.ram;
    drv.listed = r.listed;
    form.SelectedDrives = r.selected;
    if (S().previousScope != ScopeOptionDrives) form.DriveSelect = S().previousScope;
    form.Changed();
}

void ResetDriveSelection() {
    S() = State{};
}

}  // namespace search
