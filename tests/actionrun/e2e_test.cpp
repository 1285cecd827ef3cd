// The real program, unattended: /action= runs on every file the start-up
// search found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/log/logtext.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"

namespace {

using testing_support::Fixture;

TEST(UnattendedAction, ActionOptionDeletesEveryFileFoundAndLogsIt) {
    Fixture drive;
    drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
    drive.File("tree/a.tmp", "a");
    drive.File("tree/b.tmp", "b");
    drive.File("tree/keep.txt", "k");
    drive.Dir("tmp");
    const std::string command =
        "cd '" + drive.Root() + "' && env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" +
        drive.WinDir() + "' TEMP='" + drive.Host("tmp") +
        "' timeout 60 '" QUARN_BIN_DIR
        "/quarnex' /exit /nowarn '/dir=c:\\tree' '/filetype=*.tmp' /action=4 "
        "'/log=c:\\out.log' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    struct stat st;
    EXPECT_NE(stat(drive.Host("tree/a.tmp").c_str(), &st), 0);
    EXPECT_NE(stat(drive.Host("tree/b.tmp").c_str(), &st), 0);
    EXPECT_EQ(stat(drive.Host("tree/keep.txt").c_str(), &st), 0);
    const std::string log = testing_support::ReadHostFile(drive.Host("out.log"));
    EXPECT_NE(log.find("\r\nAction to perform:  4 = %del %a\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nFiles selected   :  2 \r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nDeleting c:\\tree\\a.tmp"), std::string::npos);
    EXPECT_NE(log.find("\r\nDeleting c:\\tree\\b.tmp"), std::string::npos);
}

// A backup run by an ordinary user over a tree holding a file it cannot read,
// a read-only file and a set-user-ID file: the unreadable file is that file's
// failure alone, and the copies are writable and carry no privilege, so the
// next run copies over every one of them again.
TEST(UnattendedAction, BackupRunGoesOnPastAnUnreadableFileAndItsCopiesStayWritable) {
    Fixture drive;
    drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
    drive.File("tree/a.txt", "a");
    drive.File("tree/b.txt", {.mode = 0, .content = "b"});
    drive.File("tree/c.txt", {.mode = 0444, .content = "c"});
    drive.Dir("tmp");
    drive.File(drive.WinDir() + "/quarn.ini",
               "[Quarn]\r\nAction1=Save}} 1}}%copy %a c:\\save\\%f}} }}win}} }} }} }}\r\n");
    const std::string command =
        "cd '" + drive.Root() + "' && env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" +
        drive.WinDir() + "' TEMP='" + drive.Host("tmp") +
        "' timeout 60 '" QUARN_BIN_DIR
        "/quarnex' /exit /nowarn '/dir=c:\\tree' '/filetype=*.txt' /action=1 "
        "'/log=c:\\out.log' >/dev/null 2>&1";
    testing_support::AsOrdinaryUser(drive.Root().substr(0, drive.Root().rfind('/')), [&] {
        // Set by its owner: handing the tree over would have cleared it.
        ASSERT_EQ(chmod(drive.Host("tree/a.txt").c_str(), 06755), 0);
        for (int run = 1; run <= 2; ++run) {
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            const std::string log = testing_support::ReadHostFile(drive.Host("out.log"));
            EXPECT_NE(log.find(">> Error Copying ( 0 )  Problem copying c:\\tree\\b.txt to "
                               "c:\\save\\b.txt\r\n\r\nError performing Copy: 'Permission "
                               "denied', error # 75\r\n\r\nCannot read the source file:  "
                               "c:\\tree\\b.txt\r\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("(-99 )"), std::string::npos) << log;
            struct stat st;
            EXPECT_NE(stat(drive.Host("save/b.txt").c_str(), &st), 0);
            for (const auto& [name, mode] : {std::pair{"save/a.txt", 0755}, {"save/c.txt", 0644}}) {
                ASSERT_EQ(stat(drive.Host(name).c_str(), &st), 0) << name << " run " << run;
                EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode)) << name;
            }
        }
    });
}

}  // namespace
