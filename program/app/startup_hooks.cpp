// SPDX-License-Identifier: GPL-3.0-or-later
// What start-up and exit need from the parts below them, in one place above
// every part it wires, so the numbered sections read as their list of steps
// and no part includes one above it.
#include "program/settings/startup_hooks.h"

#include "program/actions/actionrun.h"
#include "program/dates/sincedate.h"
#include "program/filelist/beyond.h"
#include "program/filelist/filearray.h"
#include "program/search/dircmds.h"
#include "program/search/drives.h"
#include "program/search/filebox.h"
#include "program/search/searchrun.h"
#include "program/settings/commandline.h"
#include "program/settings/startup.h"
#include "program/timer/timer.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"

namespace settings::hooks {

void ConnectParts() {
    // A timed service's count ends the program by the exit procedure.
    timer::SetExitProcedure([] { settings::ExitProcedure(); });
    actions::SetActionRunEnded(timer::BringHistoryToFront);
}

void ResetTimerState() { timer::ResetTimerState(); }

void ClearFoundFiles() {
    filelist::ClearAll();
    filelist::Beyond().Clear();
}

bool SetFileListLimits() { return filelist::SetLimits(); }

void DriveSelectionDefaults() { ui::DriveFormDefaults(); }

void ClearSinceDate() { dates::StartupClear(); }

void ShowFileBoxCount() { search::RefreshFilesFound(); }

void RecordToday() { dates::RecordToday(); }

void SetSinceDateToday() { dates::SetTodayMidnightAndSave(); }

void DescribeSinceDate() { dates::DayDiffCalc(); }

void FillDriveBoxes() { ui::FillDriveBoxes(); }

void CheckSelectedDrives() {
    ui::FillDriveBoxes();
    search::RecordRestoredScope();
}

void RecordCurrentDrive() { search::RecordCurrentDrive(); }

bool CommandLineSection(const std::string& section) { return cmdline::Section(section); }

void StartupSearch() { search::Show_Files(); }

void StartupAction() {
    const int n = cmdline::Pass().actionNumber;
    if (n < 1 || n > 20 || search::FoundFiles() < 1) return;
    search::SelectAllEntries();
    actions::ActionButton(n - 1);
}

void RestoreGetStartAfterNoSearch() { cmdline::RestoreGetStart(); }

// A timer that could not be switched on (no interval) lets a batch run go on.
bool StartCommandLineTimer() {
    const cmdline::PassState& pass = cmdline::Pass();
    if (!pass.timer) return false;
    return timer::StartFromCommandLine(pass.timerOption.intervalMs, pass.timerOption.count,
                                       pass.actionNumber);
}

bool TimerRunning() { return timer::TimerOn(); }

bool TimedEventInProgress() { return timer::TimedEventInProgress(); }

void StopTimer(const std::string& reason) {
    timer::NoteStopReason(reason);
    timer::SwitchOff();
}

}  // namespace settings::hooks
