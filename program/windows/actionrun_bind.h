// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the action buttons, the permanent-action buttons, drops on them,
// the description row, the double clicks that run an entry's program, and
// the confirmation and "Action in Progress" windows to the action run.
#pragma once

class QMimeData;

namespace windows {

class QuarnForm;

void BindActionRun(QuarnForm* form);

// What a drop on ActionButton or Perm2 (action index 0 to 19) does with its data.
void DropOnActionButton(int index, const QMimeData* data, bool fromFileBox, bool fileBoxHasCurrent);

}  // namespace windows
