// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/ui/mainform.h"

namespace ui {

MainForm& Form() {
    static MainForm form;
    return form;
}

}  // namespace ui
