/*
 * Runs a test body without root's rights, forking only when the caller is root, and carries the
 * child's result back through its exit status.
 */
#include "tests/support/ordinary_user.h"

#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

int GiveAway(const char* path, const struct stat*, int, struct FTW*) {
    (void)!lchown(path, kOrdinaryId, kOrdinaryId);
    return 0;
}

}  // namespace

void AsOrdinaryUser(const std::string& tree, const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    // Must happen while still root; lchown changes links themselves, not their targets.
    nftw(tree.c_str(), GiveAway, 32, FTW_PHYS);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setuid comes last, since it gives up the right to change groups.
        if (setgroups(0, nullptr) != 0 || setgid(kOrdinaryId) != 0 || setuid(kOrdinaryId) != 0)
            _exit(99);
        body();
        // _exit skips the exit handlers inherited from the parent.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as an ordinary user failed (status " << status << ")";
}

}  // namespace testing_support
