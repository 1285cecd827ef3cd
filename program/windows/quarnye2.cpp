// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnye2.h"

#include "program/actions/actionrun.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnyes.h"

namespace windows {

void RegisterYesForm2() {
    RegisterModal("YesForm2", [](ui::ModalForm& form, QWidget* parent) {
        // The cast is unchecked: this name needs a YesForm2Model.
        auto& f = static_cast<actions::YesForm2Model&>(form);
        YesFormDialog dialog("YesForm2", f.Label1, {0, 2}, {"Yes", "No"}, f.leftTwips, f.topTwips,
                             parent);
        dialog.exec();
        f.result = dialog.Answer();
        return f.result;
    });
}

}  // namespace windows
