// SPDX-License-Identifier: GPL-3.0-or-later
// How many cores this process may really use: the CPU affinity mask and the
// cgroup's CPU quota both count, not only the cores the machine has.
#pragma once

namespace dos {

// At least 1.
unsigned UsableCores();

}  // namespace dos
