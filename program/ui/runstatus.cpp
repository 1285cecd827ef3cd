// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/ui/runstatus.h"

#include <algorithm>

#include "program/ui/runstate.h"
#include "program/ui/uiport.h"

namespace ui {

namespace {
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
    if (!Run().exitMode && Ui().HasDisplay()) return code;
    return std::max(code, runStatus);
}

}  // namespace ui
