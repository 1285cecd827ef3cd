// SPDX-License-Identifier: GPL-3.0-or-later
// YesForm2, "Action Warning" with Yes and No: the confirmation of a run on
// one entry or of the action batch file.
#pragma once

namespace windows {

// Makes YesForm2 known to the UI port ("Yes" stores 0, "No" 2).
void RegisterYesForm2();

}  // namespace windows
