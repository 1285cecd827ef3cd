// SPDX-License-Identifier: GPL-3.0-or-later
// The program's pictures, drawn as shapes at whatever size a screen asks for,
// so they are as sharp at 144 dpi as at 96.
#pragma once

#include <QIcon>

namespace windows {

enum class Picture {
    Program,  // the window icon: a list of files and the clock that dates them
    Calendar,
    SaveDate,
    ResetDate,
    FindFiles,
    SavePlace,
    GoBack,
    GotoTop,
    PageUp,
    PageDown,
    GotoBottom,
    Warning,
    // The ten permanent actions, in button order.
    PermCopy,
    PermOpen,
    PermDown,
    PermUp,
    PermFile,
    PermNewFolder,
    PermInfo,
    PermReset,
    PermApply,
    PermDelete,
};

QIcon DrawnIcon(Picture picture);

}  // namespace windows
