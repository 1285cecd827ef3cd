#include "program/settings/runstatus.h"

namespace settings {

namespace {
int runStatus = kStatusDone;
}

void NoteRunStatus(int status) {
    if (status > runStatus) runStatus = status;
}

int RunStatus() { return runStatus; }

void ResetRunStatus() { runStatus = kStatusDone; }

}  // namespace settings
