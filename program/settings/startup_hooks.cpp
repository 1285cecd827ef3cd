// What start-up and exit need from the parts built beside them. A body that
// only touches the main window's model stands in until the owning part
// provides its own procedure.
#include "program/settings/startup_hooks.h"

#include "program/dates/sincedate.h"
#include "program/filelist/filearray.h"
#include "program/search/drivebox.h"
#include "program/settings/commandline.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"

namespace settings::hooks {

void ResetTimerState() {
    auto& form = ui::Form();
    form.TimerStatus.visible = false;
    form.TimerStatus.caption.clear();
}

void ClearFoundFiles() { filelist::ClearAll(); }

bool SetFileListLimits() { return filelist::SetLimits(); }

void DriveSelectionDefaults() { ui::DriveFormDefaults(); }

void ClearSinceDate() { dates::StartupClear(); }

void ShowFileBoxCount() {}

void RecordToday() { dates::RecordToday(); }

void SetSinceDateToday() { dates::SetTodayMidnightAndSave(); }

void DescribeSinceDate() { dates::DayDiffCalc(); }

// The search run reads its own copy of the boxes: it gets the window's.
static void ShareDriveBoxesWithSearch() {
    std::vector<search::DriveBox>& boxes = search::DriveBoxes();
    boxes.clear();
    for (const ui::DriveBox& box : ui::DriveForm().DriveBoxes) {
        if (!box.label.empty()) boxes.push_back({box.label, box.checked});
    }
}

void FillDriveBoxes() {
    ui::FillDriveBoxes();
    ShareDriveBoxesWithSearch();
}

void CheckSelectedDrives() {
    ui::FillDriveBoxes();
    ShareDriveBoxesWithSearch();
}

void RecordCurrentDrive() {}

bool CommandLineSection(const std::string& section) { return cmdline::Section(section); }

void StartupSearch() {}

void StartupAction() {}

void RestoreGetStartAfterNoSearch() { cmdline::RestoreGetStart(); }

bool StartCommandLineTimer() { return false; }

bool TimerRunning() { return false; }

bool TimedEventInProgress() { return false; }

void StopTimer(const std::string&) {}

}  // namespace settings::hooks
