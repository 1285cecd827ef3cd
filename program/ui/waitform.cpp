// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/ui/waitform.h"

namespace ui {

WaitFormModel& WaitForm() {
    static WaitFormModel form;
    return form;
}

}  // namespace ui
