#include "platform/cores.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace dos {

namespace {

// The CPU quota of this process's cgroup in cores (0: none), cgroup v2 first.
double CgroupQuota() {
    std::string group;
    {
        std::ifstream in("/proc/self/cgroup");
        std::string line;
        // v2 is "0::/path"; v1 lines name their controllers.
        while (std::getline(in, line)) {
            if (line.rfind("0::", 0) == 0) group = line.substr(3);
        }
    }
    if (!group.empty()) {
        // Limits anywhere up the tree bind; the tightest counts.
        double best = 0;
        for (std::string at = group;; at = at.substr(0, at.rfind('/'))) {
            std::ifstream in("/sys/fs/cgroup" + at + "/cpu.max");
            std::string quota;
            double period = 0;
            if (in >> quota >> period && quota != "max" && period > 0) {
                const double cores = std::stod(quota) / period;
                if (cores > 0 && (best == 0 || cores < best)) best = cores;
            }
            if (at.empty() || at == "/") break;
        }
        if (best > 0) return best;
    }
    std::ifstream q("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"), p("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    double quota = 0, period = 0;
    if (q >> quota && p >> period && quota > 0 && period > 0) return quota / period;
    return 0;
}

}  // namespace

unsigned UsableCores() {
    static const unsigned cores = [] {
        unsigned n = std::max(1u, std::thread::hardware_concurrency());
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            n = std::max(1, CPU_COUNT(&set));
        try {
            // Half a core is still one thread's worth.
            if (const double quota = CgroupQuota(); quota > 0)
                n = std::min(n, std::max(1u, static_cast<unsigned>(std::ceil(quota))));
        } catch (...) {  // an unreadable number: no quota known
        }
        return n;
    }();
    return cores;
}

}  // namespace dos
