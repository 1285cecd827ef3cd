// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the main window's since-date controls (entry, description, move
// buttons, Clear Date, calendar, save and reset) to the since-date logic and
// shows the model's texts in them.
#pragma once

#include <QString>
#include <string>

#include "program/windows/filedrag.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMimeData;
class QWidget;

namespace windows {

struct SinceControls {
    QLineEdit* Result = nullptr;
    QLineEdit* DateOffset = nullptr;
    QLabel* LabelSince = nullptr;
    QAbstractButton* WeekBack = nullptr;
    QAbstractButton* DayBack = nullptr;
    QAbstractButton* Today = nullptr;
    QAbstractButton* DayForward = nullptr;
    QAbstractButton* WeekForward = nullptr;
    QAbstractButton* ClearDate = nullptr;
    QAbstractButton* ShowCalendar = nullptr;
    QAbstractButton* SaveDate = nullptr;
    QAbstractButton* ResetDate = nullptr;
};

// Result takes no drop but a file-box drag (kFileBoxDragFormat).

// What a drop on Result does with its data; false when it is no file-box drag.
bool DropOnResult(const QMimeData* data);

// Connects the controls (any may be null) and shows the model in them from
// now on. Call once, after the window's controls exist.
void BindSinceControls(const SinceControls& controls);
// The same for the controls found by their names under `window` (the main
// window), and the calendar window registered with the UI port.
void BindSinceControls(QWidget* window);
// Shows the since-date texts of ui::Form() in the controls.
// The since-date caption as shown: a final " :" stays with the word before it
// when the caption wraps.
QString SinceCaptionShown(const std::string& caption);
void ShowSinceControls(const SinceControls& controls);

}  // namespace windows
