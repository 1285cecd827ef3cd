// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the action buttons, the permanent-action buttons, drops on them,
// the description row, the double clicks that run an entry's program, the
// file list's right-click menu, and the confirmation and "Action in
// Progress" windows to the action run.
#pragma once

#include <QString>
#include <functional>

class QMimeData;

namespace windows {

class QuarnForm;

void BindActionRun(QuarnForm* form);

// Where "Open Containing Folder" sends the folder (the desktop's file manager
// unless a test puts in its own).
void SetFolderOpenerForTests(std::function<void(const QString& hostFolder)> opener);

// What a drop on ActionButton or Perm2 (action index 0 to 19) does with its data.
void DropOnActionButton(int index, const QMimeData* data, bool fromFileBox, bool fileBoxHasCurrent);

}  // namespace windows
