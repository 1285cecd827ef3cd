// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own file, as the routine library's ExeName gave it.
#pragma once

#include <string>

namespace platform {

// Host path of the running executable; empty when the system does not say.
std::string ExeHostPath();
// The same as a DOS path when it lies on a drive, else the host path.
std::string ExeName();

}  // namespace platform
