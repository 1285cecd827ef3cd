// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/runstatus.h"

#include <algorithm>

#include "program/log/log.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"

namespace settings {

namespace {
// Rises only through NoteRunStatus and falls back only at ResetRunStatus, so a later success
// cannot hide an earlier failure.
int runStatus = kStatusDone;
}

void NoteRunStatus(int status) {
    if (status > runStatus) runStatus = status;
}

int RunStatus() {
    return runStatus;
}

void ResetRunStatus() {
    runStatus = kStatusDone;
}

int ExitStatus(int code) {
    // With a display and no /exit the caller's code is returned alone, whatever was noted.
    if (!ui::Run().exitMode && ui::Ui().HasDisplay()) return code;
    return std::max(code, runStatus);
}

void ReportUnansweredQuestions() {
    ui::SetNoOneToAnswerListener([](const std::string& line) {
        qlog::Write(line);
        NoteRunStatus(kStatusUndone);
    });
}

}  // namespace settings
