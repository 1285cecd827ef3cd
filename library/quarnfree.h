// SPDX-License-Identifier: GPL-3.0-or-later
// The free-space figures that GETFREEBYTES hands back, from a drive's
// cluster counts. Kept apart so the arithmetic can be checked on chosen
// drive sizes without a real drive of that shape.
#pragma once

#include <cstdint>

namespace quarn {

struct FreeFigures {
    int64_t bytesFree = 0;
    int32_t percentFree = 0;   // whole per cent, rounded down
    float percentExact = 0.f;  // with its fraction
};

// 64-bit throughout: today's disks overflow the 32-bit products. A drive that
// reports no clusters at all has nothing free: 0 per cent.
inline FreeFigures ComputeFreeFigures(uint64_t clusterBytes, uint64_t totalClusters,
                                      uint64_t freeClusters) {
    FreeFigures f;
    f.bytesFree = static_cast<int64_t>(freeClusters * clusterBytes);
    if (totalClusters > 0) {
        f.percentFree = static_cast<int32_t>(freeClusters * 100 / totalClusters);
        f.percentExact = static_cast<float>(freeClusters * 100) / static_cast<float>(totalClusters);
    }
    return f;
}

}  // namespace quarn
