// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ordinary_user.h"

#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

namespace {

// Runs part of a test without root's rights, so that permission checks bind it. The tree is handed
// to the ordinary user, then a forked child drops its rights and runs the body; its exit status is
// how the parent learns of a failure. ProgramFilesFor prepares a copy of the program that this
// user can be given.
int GiveAway(const char* path, const struct stat*, int, struct FTW*) {
    (void)!lchown(path, kOrdinaryId, kOrdinaryId);
    return 0;
}

}  // namespace

std::string ProgramFilesFor(const std::string& dir, const std::string& binDir) {
    namespace fs = std::filesystem;
    if (geteuid() != 0) return binDir;
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(binDir)) {
        const std::string name = entry.path().filename().string();
        const bool own = name == "quarnex" || name == "quarndos" || name == "quarnex.hlp" ||
                         name.ends_with(".pif") || name.ends_with(".bat") ||
                         name.starts_with("libquarn.so") || name == "libquarnexgui.so";
        const fs::path target = dir + "/" + name;
        // Copied once for the fixture, however many runs use them.
        if (own && !fs::exists(fs::symlink_status(target)))
            fs::copy(entry.path(), target, fs::copy_options::copy_symlinks);
    }
    return dir;
}

void AsOrdinaryUser(const std::string& tree, const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    // FTW_PHYS does not follow links and lchown changes the link itself, so targets outside the
    // tree keep their owner.
    nftw(tree.c_str(), GiveAway, 32, FTW_PHYS);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The user id goes last: after setuid the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(kOrdinaryId) != 0 || setuid(kOrdinaryId) != 0)
            _exit(99);
        body();
        // _exit skips the exit handlers and destructors inherited from the parent, which still
        // needs what they would remove.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as an ordinary user failed (status " << status << ")";
}

}  // namespace testing_support
