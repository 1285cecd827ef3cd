// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the HTML help file quarnex.hlp shipped with the program.
#pragma once

#include <QString>

namespace windows {

// The help file beside the program.
QString HelpFilePath();
// Opens (or raises) the help window at the file's first page.
void ShowHelpWindow();

}  // namespace windows
