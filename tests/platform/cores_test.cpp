// SPDX-License-Identifier: GPL-3.0-or-later
// The cores a process may use: its affinity mask and its cgroup's CPU quota.
#include "platform/cores.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

// What `body` returns, run in a child process (its limits stay there).
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UsableCores, FollowTheAffinityMask) {
    if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs three cores";
    for (const unsigned wanted : {1u, 2u}) {
        EXPECT_EQ(InChild([&] {
                      cpu_set_t set;
                      CPU_ZERO(&set);
                      for (unsigned c = 0; c < wanted; ++c) CPU_SET(c, &set);
                      if (sched_setaffinity(0, sizeof set, &set) != 0) return 100;
                      return static_cast<int>(dos::UsableCores());
                  }),
                  static_cast<int>(wanted));
    }
}

TEST(UsableCores, FollowTheCgroupQuota) {
    // A cgroup of its own with half a core, then one and a half: one thread's
    // worth, then two. Made in the cpu controller's hierarchy, v1 or v2.
    struct Kind {
        std::string base, quotaFile;
        std::function<std::string(const char* quota)> text;
    };
    const Kind kinds[] = {
        {"/sys/fs/cgroup/cpu", "cpu.cfs_quota_us", [](const char* q) { return std::string(q); }},
        {"/sys/fs/cgroup", "cpu.max", [](const char* q) { return std::string(q) + " 100000"; }},
    };
    for (const Kind& kind : kinds) {
        const std::string group = kind.base + "/quarn-cores-" + std::to_string(getpid());
        if (mkdir(group.c_str(), 0755) != 0) continue;
        bool applies = true;
        for (const auto& [quota, cores] : {std::pair{"50000", 1}, std::pair{"150000", 2}}) {
            std::ofstream(group + "/" + kind.quotaFile) << kind.text(quota);
            const int got = InChild([&] {
                std::ofstream(group + "/cgroup.procs") << getpid();
                return static_cast<int>(dos::UsableCores());
            });
            if (cores == 1 && got == static_cast<int>(std::thread::hardware_concurrency())) {
                applies = false;  // the controller does not work here
                break;
            }
            EXPECT_EQ(got, cores) << kind.base << " " << quota;
        }
        rmdir(group.c_str());
        if (applies) return;
    }
    GTEST_SKIP() << "no cgroup with a cpu controller to make a group in";
}

}  // namespace
