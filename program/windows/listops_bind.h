// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the list operations to the main window: the "All" and " None"
// buttons, the List and Edit menu items that work on the selection, the two
// print items of the File menu, and drops from the file box onto FileList1.
#pragma once

class QMimeData;
class QWidget;

namespace windows {

// Finds the controls by object name under `form` (the main window); call
// after the file list widget has taken its place.
void BindListOperations(QWidget* form);

// A drop on FileList1: takes a file-box drag (its date text and entry line)
// into the drag state and adds the file. False when it is no file-box drag.
bool DropOnFileList1(const QMimeData* data, bool file1HasCurrent);

}  // namespace windows
