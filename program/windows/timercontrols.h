// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the main window's clock Timer1 and its Timer menu to the timer logic:
// the clock follows the clock model and calls the tick handler, the menu items
// call their handlers, and the history and set-up windows are made known.
#pragma once

class QMainWindow;
class QTimer;

namespace windows {

class TimerHistoryWindow;

// Call once, after the window's menus exist. `timer1` is the main window's
// clock. The history window is created as a tool window of `window`.
TimerHistoryWindow* BindTimerControls(QMainWindow* window, QTimer* timer1);

}  // namespace windows
