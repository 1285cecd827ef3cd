// SPDX-License-Identifier: GPL-3.0-or-later
// Changes through the DOS view land where they were checked: every
// directory below a drive's root is opened without following a link, and
// the change is made through that opened directory.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/dosdirfd.h"
#include "platform/dostrash.h"
#include "platform/dosview.h"
#include "tests/support/fixture.h"

using testing_support::Fixture;

namespace {

std::string Slurp(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

// A link that another user made (as the one who can write in a shared
// directory of the tree does).
std::string TheirLink(Fixture& fx, const std::string& rel, const std::string& target) {
    const std::string link = fx.Symlink(rel, target);
    EXPECT_EQ(lchown(link.c_str(), 65534, 65534), 0) << "needs root";
    return link;
}

// The outside directory that the tests' links lead to, with what it must
// still hold afterwards.
struct Outside {
    std::string dir;
    explicit Outside(Fixture& fx) : dir(fx.Dir(fx.Outside("victims"))) {
        fx.File(dir + "/data.txt", "secret");
        fx.Dir(dir + "/empty");
    }
    void ExpectUntouched(const std::string& what) const {
        EXPECT_EQ(Slurp(dir + "/data.txt"), "secret") << what;
        EXPECT_EQ(Names(dir), (std::set<std::string>{"data.txt", "empty"})) << what;
    }
};

// Each operation, for a tree whose directory s3 leads outside the drives.
struct Operation {
    const char* name;
    std::function<int()> run;
};
std::vector<Operation> Operations() {
    auto open = [](const char* path, dos::File::Mode mode) {
        return [=] {
            dos::File f;
            return f.Open(path, mode);
        };
    };
    return {
        {"delete", [] { return dos::DeleteFile("C:\\S3\\DATA.TXT"); }},
        {"rename out", [] { return dos::RenameFile("C:\\S3\\DATA.TXT", "C:\\TAKEN.TXT"); }},
        {"rename in", [] { return dos::RenameFile("C:\\MINE.TXT", "C:\\S3\\MINE.TXT"); }},
        {"rename within", [] { return dos::RenameFile("C:\\S3\\DATA.TXT", "C:\\S3\\NEW.TXT"); }},
        {"mkdir", [] { return dos::MakeDirectory("C:\\S3\\SUB"); }},
        {"rmdir", [] { return dos::RemoveDirectory("C:\\S3\\EMPTY"); }},
        {"write", open("C:\\S3\\DATA.TXT", dos::File::ForWrite)},
        {"append", open("C:\\S3\\DATA.TXT", dos::File::ForAppend)},
        {"read-write", open("C:\\S3\\DATA.TXT", dos::File::ForReadWrite)},
        {"private", open("C:\\S3\\DATA.TXT", dos::File::ForPrivate)},
        {"new", open("C:\\S3\\MADE.TXT", dos::File::ForNew)},
        {"create", open("C:\\S3\\MADE.TXT", dos::File::ForWrite)},
    };
}

class DosHandles : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { dos::internal::UseOpenat2ForTests(GetParam()); }
    void TearDown() override {
        dos::internal::UseOpenat2ForTests(true);
        dos::internal::SetChangeHookForTests(nullptr);
    }
};

// Another user's link where a directory of the path should be is never gone
// through, whether it leads off the drives or stays on them: the walk would
// not have gone there either. Only a link that no one but root or the
// running user can have put there (a system's /home -> var/home) is followed,
// and only where it leads to a directory on a drive.
TEST_P(DosHandles, ALinkOnThePathGivesNoAccess) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
    for (const Operation& op : Operations()) {
        Fixture fx;
        const Outside outside(fx);
        fx.File("mine.txt", "mine");
        TheirLink(fx, "s3", outside.dir);
        EXPECT_EQ(op.run(), dos::ErrAccess) << op.name;
        outside.ExpectUntouched(op.name);
        EXPECT_EQ(Slurp(fx.Host("mine.txt")), "mine") << op.name;
    }
    Fixture fx;
    const Outside outside(fx);
    fx.File("real/deep/a.txt", "a");
    fx.File("real/deep/b.txt", "b");
    TheirLink(fx, "via", fx.Host("real"));
    EXPECT_EQ(dos::DeleteFile("C:\\VIA\\DEEP\\A.TXT"), dos::ErrAccess);
    EXPECT_EQ(dos::MakeDirectory("C:\\VIA\\DEEP\\NEW"), dos::ErrAccess);
    EXPECT_EQ(Slurp(fx.Host("real/deep/a.txt")), "a");
    // A link of root's own in a directory that another user owns: theirs to move.
    fx.Dir("shared");
    fx.Symlink("shared/via", fx.Host("real"));
    ASSERT_EQ(chown(fx.Host("shared").c_str(), 65534, 65534), 0);
    EXPECT_EQ(dos::DeleteFile("C:\\SHARED\\VIA\\DEEP\\A.TXT"), dos::ErrAccess);
    // A link of our own in a directory of our own: followed, on the drives only.
    fx.Symlink("ours", fx.Host("real/deep"));
    fx.Symlink("away", outside.dir);
    EXPECT_EQ(dos::DeleteFile("C:\\OURS\\B.TXT"), 0);
    EXPECT_EQ(dos::DeleteFile("C:\\AWAY\\DATA.TXT"), dos::ErrAccess);
    outside.ExpectUntouched("our link off the drives");
    // What is not there, or no directory, is still a missing path.
    fx.File("plain.txt", "p");
    EXPECT_EQ(dos::DeleteFile("C:\\NONE\\A.TXT"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::MakeDirectory("C:\\PLAIN.TXT\\SUB"), dos::ErrPathNotFound);
    dos::File f;
    EXPECT_EQ(f.Open("C:\\NONE\\A.TXT", dos::File::ForWrite), dos::ErrPathNotFound);
    // And where no link is on the way, everything works as before.
    EXPECT_EQ(dos::DeleteFile("C:\\REAL\\DEEP\\A.TXT"), 0);
    EXPECT_EQ(dos::MakeDirectory("C:\\REAL\\DEEP\\NEW"), 0);
    EXPECT_EQ(dos::RenameFile("C:\\PLAIN.TXT", "C:\\REAL\\DEEP\\NEW\\P.TXT"), 0);
    EXPECT_EQ(Slurp(fx.Host("real/deep/new/p.txt")), "p");
    ASSERT_EQ(f.Open("C:\\REAL\\W.TXT", dos::File::ForWrite), 0);
    ASSERT_EQ(f.Write("w", 1), 0);
    f.Close();
    EXPECT_EQ(Slurp(fx.Host("real/w.txt")), "w");
    EXPECT_EQ(dos::RemoveDirectory("C:\\REAL\\DEEP\\NEW"), dos::ErrHostBase + ENOTEMPTY);
    EXPECT_EQ(dos::DeleteFile("C:\\REAL\\DEEP\\NEW\\P.TXT"), 0);
    EXPECT_EQ(dos::RemoveDirectory("C:\\REAL\\DEEP\\NEW"), 0);
    EXPECT_EQ(dos::RemoveDirectory("C:\\"), dos::ErrAccess);
}

// The directory swapped for a link to an outside one between the check and
// the change (as another user who owns it can at any moment): the change is
// made in the directory that was checked, and nothing outside changes.
TEST_P(DosHandles, ADirectorySwappedForALinkAfterTheCheckChangesNothingOutside) {
    for (const Operation& op : Operations()) {
        Fixture fx;
        const Outside outside(fx);
        fx.File("mine.txt", "mine");
        fx.File("s3/data.txt", "inside");
        fx.Dir("s3/empty");
        int swaps = 0;
        dos::internal::SetChangeHookForTests([&](const char*) {
            if (swaps++ > 0) return;
            ASSERT_EQ(rename(fx.Host("s3").c_str(), fx.Host("moved").c_str()), 0);
            if (geteuid() == 0)
                TheirLink(fx, "s3", outside.dir);
            else
                fx.Symlink("s3", outside.dir);
        });
        op.run();
        dos::internal::SetChangeHookForTests(nullptr);
        EXPECT_EQ(swaps, 1) << op.name << ": the change was not reached";
        outside.ExpectUntouched(op.name);
    }
}

// A file that another user swapped for a link of theirs is never written
// through, even to a file on a drive (with C: = / every file is on one):
// only the user's own link to a file is that file.
TEST_P(DosHandles, WritesGoThroughTheUsersOwnLinksOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
    Fixture fx;
    const std::string secret = fx.File("etc/shadow", "secret");
    fx.File("mine/target.txt", "old");
    fx.Dir("shared");
    TheirLink(fx, "shared/log.txt", secret);
    fx.Symlink("shared/own.txt", fx.Host("mine/target.txt"));
    for (const auto mode : {dos::File::ForWrite, dos::File::ForAppend, dos::File::ForReadWrite,
                            dos::File::ForPrivate, dos::File::ForPrivateAppend}) {
        dos::File f;
        EXPECT_EQ(f.Open("C:\\SHARED\\LOG.TXT", mode), dos::ErrAccess) << mode;
    }
    EXPECT_EQ(Slurp(secret), "secret");
    dos::File f;
    ASSERT_EQ(f.Open("C:\\SHARED\\OWN.TXT", dos::File::ForWrite), 0);
    ASSERT_EQ(f.Write("new", 3), 0);
    f.Close();
    EXPECT_EQ(Slurp(fx.Host("mine/target.txt")), "new");
}

// The action batch file given up at the end is removed in the directory it
// was made in: the directory swapped for another user's link to one with a
// file of that name meanwhile loses nothing.
TEST_P(DosHandles, AReleasedBatchFileIsRemovedWhereItWasMade) {
    Fixture fx;
    const Outside outside(fx);
    const std::string victim = fx.File(outside.dir + "/quarn001.bat", "theirs");
    fx.Dir("tmp");
    dos::File f;
    ASSERT_EQ(f.Open("C:\\TMP\\QUARN001.BAT", dos::File::ForNew), 0);
    f.Close();
    dos::internal::SetChangeHookForTests([&](const char* what) {
        if (std::string(what) != "release") return;
        ASSERT_EQ(rename(fx.Host("tmp").c_str(), fx.Host("moved").c_str()), 0);
        if (geteuid() == 0)
            TheirLink(fx, "tmp", outside.dir);
        else
            fx.Symlink("tmp", outside.dir);
    });
    dos::ReleaseBatchFile("C:\\TMP\\QUARN001.BAT");
    dos::internal::SetChangeHookForTests(nullptr);
    EXPECT_EQ(Slurp(victim), "theirs");
    struct stat st;
    EXPECT_NE(stat(fx.Host("moved/quarn001.bat").c_str(), &st), 0) << "ours is removed";
}

// Delete to Trash is a deletion too: a link on the way gives 75, and a swap
// between the check and the move takes nothing from outside to the trash.
TEST_P(DosHandles, TrashingMovesOnlyWhatWasChecked) {
    Fixture fx;
    const Outside outside(fx);
    const char* old = getenv("XDG_DATA_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_DATA_HOME", fx.Dir(fx.Outside("xdgdata")).c_str(), 1);
    fx.File("s3/data.txt", "inside");
    dos::internal::SetChangeHookForTests([&](const char* what) {
        if (std::string(what) != "trash") return;
        ASSERT_EQ(rename(fx.Host("s3").c_str(), fx.Host("moved").c_str()), 0);
        if (geteuid() == 0)
            TheirLink(fx, "s3", outside.dir);
        else
            fx.Symlink("s3", outside.dir);
    });
    EXPECT_EQ(dos::TrashFile("C:\\S3\\DATA.TXT"), 0);
    dos::internal::SetChangeHookForTests(nullptr);
    outside.ExpectUntouched("trash after a swap");
    EXPECT_EQ(Slurp(fx.Outside("xdgdata/Trash/files/data.txt")), "inside");
    // Now the link is there from the start.
    EXPECT_EQ(dos::TrashFile("C:\\S3\\DATA.TXT"), dos::ErrAccess);
    outside.ExpectUntouched("trash through a link");
    if (old)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

INSTANTIATE_TEST_SUITE_P(OpenedBy, DosHandles, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Openat2" : "Components"; });

}  // namespace
