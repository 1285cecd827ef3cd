// SPDX-License-Identifier: GPL-3.0-or-later
// The drag out of the file box File1 and its acceptance by the controls that
// take a dropped file (Result, FileList1, the action buttons).
#pragma once

#include <QDragMoveEvent>
#include <QEvent>
#include <QMimeData>

namespace windows {

// A drag out of the file box carries this format: the library's date text of
// the file ("mm-dd-yyyy  hh:mm:ss"), a line feed, the file's entry.
inline constexpr const char* kFileBoxDragFormat = "application/x-quarnex-file1";

// For DragEnter and DragMove: takes a file-box drag, refuses anything else.
inline bool AcceptFileBoxDrag(QEvent* event) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (drag->mimeData()->hasFormat(kFileBoxDragFormat))
        drag->acceptProposedAction();
    else
        drag->ignore();
    return true;
}

}  // namespace windows
