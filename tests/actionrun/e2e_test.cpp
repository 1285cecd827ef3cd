// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, unattended: /action= runs on every file the start-up
// search found.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/log/logtext.h"
#include "tests/support/captured_errors.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"

namespace {

using testing_support::Fixture;

// One unattended run of the program in `binDir` on drive C: of the fixture:
// its exit status (-1 when it did not end by itself); its standard error goes
// to `errors`.
int RunProgram(const Fixture& drive, const std::string& args,
               testing_support::CapturedErrors& errors,
               const std::string& binDir = QUARN_BIN_DIR) {
    std::filesystem::create_directories(drive.Outside());
    const std::string errFile = drive.Outside("stderr.txt");
    const std::string command =
        "cd '" + drive.Root() + "' && env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" +
        drive.WinDir() + "' TEMP='" + drive.Host("tmp") + "' timeout 60 '" + binDir +
        "/quarnex' " + args + " >/dev/null 2>'" + errFile + "'";
    const int status = std::system(command.c_str());
    errors.Add("quarnex " + args, testing_support::ReadHostFile(errFile));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UnattendedAction, ActionOptionDeletesEveryFileFoundAndLogsIt) {
    Fixture drive;
    drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
    drive.File("tree/a.tmp", "a");
    drive.File("tree/b.tmp", "b");
    drive.File("tree/keep.txt", "k");
    drive.Dir("tmp");
    testing_support::CapturedErrors errors;
    EXPECT_EQ(RunProgram(drive,
                         "/exit /nowarn '/dir=c:\\tree' '/filetype=*.tmp' /action=4 "
                         "'/log=c:\\out.log'",
                         errors),
              0);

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
    const std::string bin = testing_support::ProgramFilesFor(drive.Outside("bin"), QUARN_BIN_DIR);
    testing_support::AsOrdinaryUser(drive.Root().substr(0, drive.Root().rfind('/')), [&] {
        // Set by its owner: handing the tree over would have cleared it.
        ASSERT_EQ(chmod(drive.Host("tree/a.txt").c_str(), 06755), 0);
        for (int run = 1; run <= 2; ++run) {
            testing_support::CapturedErrors errors;
            ASSERT_NE(RunProgram(drive,
                                 "/exit /nowarn '/dir=c:\\tree' '/filetype=*.txt' /action=1 "
                                 "'/log=c:\\out.log'",
                                 errors, bin),
                      -1);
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

// "Save Copy" (action 2, %copy %a %d:\\save\\%p\\%f) over a tree of long,
// blank-holding and mixed-case names, run as a user's nightly backup.
TEST(UnattendedAction, BackupKeepsRealNamesAndBothTwins) {
    Fixture drive;
    struct statx stx;
    if (statx(AT_FDCWD, drive.Root().c_str(), 0, STATX_BTIME, &stx) != 0 ||
        !(stx.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "no birth times on " << drive.Root();
    drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
    const std::vector<std::string> files = {
        "work/Project Files/Release Notes 2026.txt", "work/Project Files/ReadMe.Txt",
        "work/Project Files/Old Drafts/draft (1).docx", "work/notes.txt", "work/CamelCase.Md"};
    for (const auto& f : files) drive.File(f, "content of " + f);
    drive.Dir("tmp");
    testing_support::CapturedErrors errors;
    const auto backup = [&](const std::string& extra = "") {
        return RunProgram(
            drive, "/exit /nowarn '/dir=c:\\work' /subdir '/filetype=*.*' /action=2 " + extra,
            errors);
    };
    ASSERT_EQ(backup(), 0);
    for (const auto& f : files)
        EXPECT_EQ(testing_support::ReadHostFile(drive.Host("save/" + f)), "content of " + f) << f;

    // A case twin comes; the next backups keep both copies apart, every time.
    usleep(30000);  // birth times come from a coarse clock
    drive.File("work/NOTES.TXT", "the twin");
    drive.File("work/notes.txt", "notes, edited");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(backup(), 0);
        EXPECT_EQ(testing_support::ReadHostFile(drive.Host("save/work/notes.txt")), "notes, edited");
        EXPECT_EQ(testing_support::ReadHostFile(drive.Host("save/work/NOTES.TXT")), "the twin");
    }
    // The copies show under their sources' DOS names: "only if different" sees them.
    ASSERT_EQ(backup("/ifdiff '/log=c:\\backup.log'"), 0);
    const std::string log = testing_support::ReadHostFile(drive.Host("backup.log"));
    size_t skipped = 0;
    for (size_t at = log.find("Not Different. Not Copying"); at != std::string::npos;
         at = log.find("Not Different. Not Copying", at + 1))
        ++skipped;
    EXPECT_EQ(skipped, files.size() + 1) << log;
    EXPECT_EQ(log.find("\r\nCopying "), std::string::npos) << log;
    size_t entries = 0;
    for (DIR* d = opendir(drive.Host("save/work").c_str()); d;) {
        const dirent* e = readdir(d);
        if (!e) {
            closedir(d);
            break;
        }
        if (e->d_name[0] != '.') ++entries;
    }
    EXPECT_EQ(entries, 4u) << "Project Files, notes.txt, NOTES.TXT, CamelCase.Md and nothing else";
}

// Del working through a tree while another user turns one of its
// directories into a link to a directory off the drives: nothing outside
// is deleted; the files of the swapped directory are refused, each with
// its log line, and the run goes on and ends as not all done.
TEST(UnattendedAction, DelRacingADirectorySwappedForALinkDeletesNothingOutside) {
    Fixture drive;
    drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
    drive.File("tree/first.txt", "1");
    drive.File("tree/s3/data.txt", "inside");
    drive.File("tree/s3/more.txt", "inside");
    drive.Dir("tmp");
    const std::string outside = drive.Dir(drive.Outside("victims"));
    drive.File(outside + "/data.txt", "secret");
    drive.File(outside + "/more.txt", "secret");
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string command =
        "cd '" + drive.Root() + "' && env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" +
        drive.WinDir() + "' TEMP='" + drive.Host("tmp") +
        "' LD_PRELOAD='" QUARN_BIN_DIR
        "/libquarnswapshim.so' QUARN_SWAP_ON=first.txt QUARN_SWAP_DIR='" +
        drive.Host("tree/s3") + "' QUARN_SWAP_TARGET='" + outside + "' ASAN_OPTIONS='" +
        (asan ? asan : "") +
        ":verify_asan_link_order=0' timeout 60 '" QUARN_BIN_DIR
        "/quarnex' /exit /nowarn '/dir=c:\\tree' /subdir '/filetype=*.txt' /action=4 "
        "'/log=c:\\out.log' >/dev/null 2>'" +
        drive.Outside("stderr.txt") + "'";
    const int status = std::system(command.c_str());
    testing_support::CapturedErrors errors;
    errors.Add("quarnex /action=4 with the directory swapped",
               testing_support::ReadHostFile(drive.Outside("stderr.txt")));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(testing_support::ReadHostFile(outside + "/data.txt"), "secret");
    EXPECT_EQ(testing_support::ReadHostFile(outside + "/more.txt"), "secret");
    struct stat st;
    EXPECT_NE(stat(drive.Host("tree/first.txt").c_str(), &st), 0);
    ASSERT_EQ(lstat(drive.Host("tree/s3").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the swap was made";
    const std::string log = testing_support::ReadHostFile(drive.Host("out.log"));
    for (const char* name : {"data.txt", "more.txt"})
        EXPECT_NE(
            log.find(std::string("\r\n>> Error Deleting ( 75 )  c:\\tree\\s3\\") + name + "\r\n"),
            std::string::npos)
            << log;
}

// A DOS batch action naming a program that is not installed, run by root in
// a tree where another user planted that name as a batch file: the planted
// file never runs (neither from the current directory nor from the searched
// one), and the box says the program is not there.
TEST(UnattendedAction, APlantedBatchFileOfTheProgramsNameNeverRuns) {
    Fixture drive;
    drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
    drive.File("tree/a.txt", "a");
    drive.File("tree/pkzip.bat", {.mode = 0777, .content = "@echo pwned> c:\\pwned.txt\r\n"});
    drive.Dir("tmp");
    drive.File(drive.WinDir() + "/quarn.ini",
               "[Quarn]\r\nAction1=Zip}} 0}}pkzip -a c:\\save\\backup.zip %a}} }}dos}}bat}} "
               "}}end}}\r\n");
    const std::string command =
        "cd '" + drive.Host("tree") +
        "' && env QT_QPA_PLATFORM=offscreen TZ=UTC0 PATH=/usr/bin:/bin "
        "QUARNEX_WINDIR='" +
        drive.WinDir() + "' TEMP='" + drive.Host("tmp") +
        "' timeout 60 '" QUARN_BIN_DIR
        "/quarnex' /exit /nowarn '/dir=c:\\tree' '/filetype=a.txt' /action=1 "
        "'/log=c:\\out.log' >/dev/null 2>'" +
        drive.Host("tmp/stderr.txt") + "'";
    const int status = std::system(command.c_str());
    testing_support::CapturedErrors errors;
    errors.Add("quarnex /action=1", testing_support::ReadHostFile(drive.Host("tmp/stderr.txt")));
    ASSERT_TRUE(WIFEXITED(status));
    // The box runs the batch file on its own: it is done once the file is gone.
    const std::string bat = drive.Host("tmp/quarn001.bat");
    for (int i = 0; i < 500 && access(bat.c_str(), F_OK) == 0; ++i) usleep(10000);
    EXPECT_NE(access(bat.c_str(), F_OK), 0);
    struct stat st;
    EXPECT_NE(stat(drive.Host("pwned.txt").c_str(), &st), 0) << "the planted batch file ran";
}

}  // namespace
