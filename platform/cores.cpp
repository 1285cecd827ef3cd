// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cores.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace dos {

namespace {

// Reads one number pair from a file; false when there is none.
bool ReadPair(const std::string& path, std::string& first, double& second) {
    std::ifstream in(path);
    return static_cast<bool>(in >> first >> second);
}

// The tightest quota in cores (0: none) on the way from `group` up to the
// root of a hierarchy mounted at `mount`; `read` gives one level's quota.
template <typename Read>
double Tightest(const std::string& mount, std::string group, Read read) {
    double best = 0;
    while (true) {
        const double cores = read(mount + group);
        if (cores > 0 && (best == 0 || cores < best)) best = cores;
        if (group.empty() || group == "/") break;
        group = group.substr(0, group.rfind('/'));
    }
    return best;
}

// The CPU quota of this process's cgroup in cores (0: none), from cgroup v2
// (cpu.max) or the v1 cpu controller (cfs_quota_us over cfs_period_us),
// wherever the usual mounts put them.
double CgroupQuota() {
    std::string unified, v1;
    {
        std::ifstream in("/proc/self/cgroup");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("0::", 0) == 0) {
                unified = line.substr(3);
                continue;
            }
            // "N:cpu,cpuacct:/path": the controllers between the colons.
            const size_t a = line.find(':'), b = line.find(':', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            const std::string controllers = "," + line.substr(a + 1, b - a - 1) + ",";
            if (controllers.find(",cpu,") != std::string::npos) v1 = line.substr(b + 1);
        }
    }
    double best = 0;
    const auto tighter = [&](double cores) {
        if (cores > 0 && (best == 0 || cores < best)) best = cores;
    };
    if (!unified.empty()) {
        for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            tighter(Tightest(mount, unified, [](const std::string& dir) {
                std::string quota;
                double period = 0;
                if (!ReadPair(dir + "/cpu.max", quota, period) || quota == "max" || period <= 0)
                    return 0.0;
                return std::stod(quota) / period;
            }));
        }
    }
    if (!v1.empty()) {
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            tighter(Tightest(mount, v1, [](const std::string& dir) {
                std::ifstream q(dir + "/cpu.cfs_quota_us"), p(dir + "/cpu.cfs_period_us");
                double quota = 0, period = 0;
                if (!(q >> quota) || !(p >> period) || quota <= 0 || period <= 0) return 0.0;
                return quota / period;
            }));
        }
    }
    return best;
}

}  // namespace

unsigned UsableCores() {
    // Read each time: the mask and the quota may change while the program runs.
    const unsigned cores = [] {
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
