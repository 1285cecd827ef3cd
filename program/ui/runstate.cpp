// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/ui/runstate.h"

#include "program/ui/uiport.h"

namespace ui {

RunState& Run() {
    static RunState state;
    return state;
}

void TestAnnounce(const std::string& procedure) {
    if (Run().testMode) {
        Ui().MsgBox("Quarnex /test is successful: " + procedure + " procedure has started.");
    }
}

}  // namespace ui
