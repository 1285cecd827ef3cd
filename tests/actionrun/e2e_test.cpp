// The real program, unattended: /action= runs on every file the start-up
// search found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/log/logtext.h"
#include "tests/support/fixture.h"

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

}  // namespace
