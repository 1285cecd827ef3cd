// SPDX-License-Identifier: GPL-3.0-or-later
// The real program past the file list's maximum of 7000: /nolimit batch runs
// over 7,001 and 12,000 files, one test for each kind of action, and the
// failures a long run meets (a full disk, a kill half-way).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "tests/log/logtext.h"
#include "tests/support/captured_errors.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::Fixture;
namespace fs = std::filesystem;

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A tree of `count` small files, a thousand in a directory, each with a name
// of its own (so %n names it alone), dates in the short form the runs give.
void MakeTree(Fixture& drive, int count) {
    drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "tree/d%02d/a%06d.txt", i / 1000, i);
        drive.File(name, "file " + std::to_string(i));
    }
}

// The paths of /stdout, each line one: `count` lines, no path twice.
std::set<std::string> EachPathOnce(const std::string& out, int count) {
    std::set<std::string> paths;
    size_t lines = 0;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        ++lines;
        paths.insert(out.substr(at, end - at));
    }
    EXPECT_EQ(lines, static_cast<size_t>(count));
    EXPECT_EQ(paths.size(), static_cast<size_t>(count));
    return paths;
}

// Files under their names: not a copy's hidden partial file.
size_t FilesBelow(const std::string& dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().filename().string()[0] != '.') ++n;
    return n;
}

size_t EntriesIn(const std::string& dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// Started programs are not waited for: their work shows a little later.
bool Eventually(const std::function<bool()>& done, int seconds = 180) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A small ext2 file system of its own, mounted for the test, with just
// `freeBytes` left free by a filler file.
class SmallDisk {
  public:
    SmallDisk(const std::string& dir, uint64_t freeBytes) : image_(dir + ".img"), mount_(dir) {
        fs::create_directories(mount_);
        const std::string make = "truncate -s 4M '" + image_ + "' && mkfs.ext2 -q -F -m 0 '" +
                                 image_ + "' && mount -o loop '" + image_ + "' '" + mount_ + "'";
        mounted_ = std::system(make.c_str()) == 0;
        if (!mounted_) return;
        struct statvfs st;
        if (statvfs(mount_.c_str(), &st) != 0) return;
        const uint64_t free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
        if (free < freeBytes) return;
        std::ofstream filler(mount_ + "/filler", std::ios::binary);
        const std::string block(4096, '\0');
        // The filler's own indirect blocks take a little more.
        for (uint64_t left = free - freeBytes; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
            filler.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        filler.close();
        ready_ = filler.good();
    }
    ~SmallDisk() {
        if (mounted_) umount2(mount_.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove(image_, ec);
    }
    bool Ready() const { return ready_; }
    const std::string& Dir() const { return mount_; }

  private:
    std::string image_, mount_;
    bool mounted_ = false, ready_ = false;
};

// The tree of MakeTree and the actions of every kind.
class NoLimit : public testing::TestWithParam<int> {
  protected:
    Fixture drive;
    int count = GetParam();
    std::string temp;  // TEMP of the runs
    // Printed when the test fails.
    testing_support::CapturedErrors captured;

    void SetUp() override {
        MakeTree(drive, count);
        temp = drive.Dir("tmp");
        drive.Dir("made");
        drive.Dir("bmade");
        drive.File(drive.WinDir() + "/quarn.ini",
                   "[Quarn]\r\n"
                   "Action1=Copy}} 1}}%copy %a c:\\save\\%p\\%f}} }}win}} }} }} }}\r\n"
                   "Action2=Attrib}} 1}}%attrib %a -A}} }}win}} }} }} }}\r\n"
                   "Action3=Del}} 1}}%del %a}} }}win}} }} }} }}\r\n"
                   "Action4=Mkdir}} 0}}mkdir c:\\made\\%n}} }}win}} }} }} }}\r\n"
                   "Action5=Md}} 0}}md c:\\bmade\\%n}} }}dos}}bat}} }} }}\r\n"
                   "Action6=Chain}} 1}}%action1+%action2}} }}win}} }} }} }}\r\n");
    }

    // A batch run over the tree (a timed service with /timer); its exit status.
    int Run(const std::string& options) {
        const std::string batch = options.find("/timer") == std::string::npos ? "/exit " : "";
        const std::string command =
            "cd '" + drive.Root() + "' && env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" +
            drive.WinDir() + "' TEMP='" + temp + "' timeout 300 '" QUARN_BIN_DIR "/quarnex' " +
            batch + "/nowarn '/dir=c:\\tree' /subdir '/filetype=*.*' '/log=c:\\out.log' " +
            options + " >'" + drive.Host("stdout") + "' 2>'" + drive.Host("stderr") + "'";
        const int status = std::system(command.c_str());
        captured.Add("quarnex " + options, Err());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return testing_support::ReadHostFile(drive.Host("out.log")); }
    std::string Out() const { return testing_support::ReadHostFile(drive.Host("stdout")); }
    std::string Err() const { return testing_support::ReadHostFile(drive.Host("stderr")); }
    // Every file counted, and the whole list selected for the action.
    void ExpectCounted(const std::string& log) const {
        EXPECT_NE(log.find("\r\nNumber of files found :" + std::to_string(count) + "\r\n"),
                  std::string::npos);
        EXPECT_NE(log.find("\r\nFiles selected   :  " + std::to_string(count) + " \r\n"),
                  std::string::npos);
    }
};

INSTANTIATE_TEST_SUITE_P(PastTheMaximum, NoLimit, testing::Values(7001, 12000));

TEST_P(NoLimit, CopyReachesEveryFileAndIfNewerAndIfDiffSkipEveryOne) {
    ASSERT_EQ(Run("/nolimit /action=1"), 0) << Err();
    std::string log = Log();
    ExpectCounted(log);
    EXPECT_EQ(Occurrences(log, "\r\nCopying c:\\tree\\"), static_cast<size_t>(count));
    EXPECT_EQ(FilesBelow(drive.Host("save")), static_cast<size_t>(count));
    EXPECT_EQ(testing_support::ReadHostFile(drive.Host("save/tree/d07/a007000.txt")), "file 7000");
    EXPECT_EQ(Err(), "");

    ASSERT_EQ(Run("/nolimit /action=1 /ifnewer"), 0) << Err();
    log = Log();
    EXPECT_EQ(Occurrences(log, "Not Newer. Not Copying"), static_cast<size_t>(count));
    ASSERT_EQ(Run("/nolimit /action=1 /ifdiff"), 0) << Err();
    log = Log();
    EXPECT_EQ(Occurrences(log, "Not Different. Not Copying"), static_cast<size_t>(count));

    // Without /nolimit the maximum holds: 7000 copies and a run left undone.
    fs::remove_all(drive.Host("save"));
    EXPECT_EQ(Run("/action=1"), 2);
    EXPECT_EQ(FilesBelow(drive.Host("save")), 7000u);
    EXPECT_NE(Log().find(">> Reached size limit of File List :7000. Could not load"),
              std::string::npos);
}

// A timed service without a window is as unattended as a batch run.
TEST_P(NoLimit, TimedServiceCopiesEveryFile) {
    ASSERT_EQ(Run("/nolimit /action=1 /timer=0:00:00:01 /timercount=1"), 0) << Err();
    const std::string log = Log();
    EXPECT_NE(log.find("\r\nFiles selected   :  " + std::to_string(count) + " \r\n"),
              std::string::npos);
    EXPECT_EQ(FilesBelow(drive.Host("save")), static_cast<size_t>(count));
    EXPECT_EQ(Err(), "");
}

// /add finds the files already listed past the maximum too: a timed
// service adding to its list lists each file once, however many runs.
TEST_P(NoLimit, TimedAddListsEachFileOnce) {
    ASSERT_EQ(Run("/nolimit /add /stdout /timer=0:00:00:01 /timercount=3"), 0) << Err();
    // The start-up search and each timed one: the same files every time.
    const std::string log = Log();
    EXPECT_GE(Occurrences(log, "\r\nNumber of files found :"), 3u);
    EXPECT_EQ(Occurrences(log, "\r\nNumber of files found :" + std::to_string(count) + "\r\n"),
              Occurrences(log, "\r\nNumber of files found :"));
    EachPathOnce(Out(), count);
    EXPECT_EQ(Err(), "");
}

// A TEMP on no drive gets a drive of its own, which takes the lines past the
// maximum as it takes the List File.
TEST_P(NoLimit, TemporaryDirectoryOnNoDriveTakesTheLinesPastTheMaximum) {
    temp = drive.Outside("tmp");
    fs::create_directories(temp);
    ASSERT_EQ(Run("/nolimit /action=2"), 0) << Err();
    const std::string log = Log();
    ExpectCounted(log);
    EXPECT_EQ(Occurrences(log, "\r\nSetting Attribute value :"), static_cast<size_t>(count));
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(EntriesIn(temp), 0u) << "its files removed at the end";
}

TEST_P(NoLimit, AttribClearsTheArchiveBitOfEveryFile) {
    ASSERT_EQ(Run("/nolimit /action=2"), 0) << Err();
    const std::string log = Log();
    ExpectCounted(log);
    EXPECT_EQ(Occurrences(log, "\r\nSetting Attribute value :"), static_cast<size_t>(count));
    EXPECT_EQ(log.find(">>"), std::string::npos) << log.substr(log.find(">>"), 300);
    ASSERT_EQ(Run("/nolimit /archive"), 0);
    EXPECT_NE(Log().find("\r\nNumber of files found :0\r\n"), std::string::npos);
}

TEST_P(NoLimit, DelRemovesEveryFileAndTheCountsHold) {
    ASSERT_EQ(Run("/nolimit /action=3"), 0) << Err();
    const std::string log = Log();
    ExpectCounted(log);
    EXPECT_EQ(Occurrences(log, "\r\nDeleting c:\\tree\\"), static_cast<size_t>(count));
    EXPECT_EQ(FilesBelow(drive.Host("tree")), 0u);
    EXPECT_EQ(log.find("Internal count of files incorrect"), std::string::npos);
    EXPECT_EQ(Err(), "");
}

TEST_P(NoLimit, CommandLineActionStartsOneProgramForEachFile) {
    ASSERT_EQ(Run("/nolimit /action=4"), 0) << Err();
    const std::string log = Log();
    ExpectCounted(log);
    EXPECT_EQ(Occurrences(log, "\r\n>Running: mkdir c:\\made\\"), static_cast<size_t>(count));
    EXPECT_TRUE(Eventually([&] { return EntriesIn(drive.Host("made")) >= size_t(count); }))
        << EntriesIn(drive.Host("made"));
    EXPECT_TRUE(fs::is_directory(drive.Host("made/a011999")) || count < 12000);
}

TEST_P(NoLimit, DosBatchActionWritesOneLineForEachFile) {
    ASSERT_EQ(Run("/nolimit /action=5"), 0) << Err();
    const std::string log = Log();
    ExpectCounted(log);
    EXPECT_EQ(Occurrences(log, "\r\n>Running Batch: "), 1u);
    EXPECT_TRUE(Eventually([&] { return EntriesIn(drive.Host("bmade")) >= size_t(count); }))
        << EntriesIn(drive.Host("bmade"));
}

TEST_P(NoLimit, ChainRunsEachMemberOverEveryFile) {
    ASSERT_EQ(Run("/nolimit /action=6"), 0) << Err();
    const std::string log = Log();
    EXPECT_EQ(Occurrences(log, "\r\nCopying c:\\tree\\"), static_cast<size_t>(count));
    EXPECT_EQ(Occurrences(log, "\r\nSetting Attribute value :"), static_cast<size_t>(count));
    EXPECT_EQ(Occurrences(log, "\r\nFiles selected   :  " + std::to_string(count) + " \r\n"), 2u);
    EXPECT_EQ(FilesBelow(drive.Host("save")), static_cast<size_t>(count));
    ASSERT_EQ(Run("/nolimit /archive"), 0);
    EXPECT_NE(Log().find("\r\nNumber of files found :0\r\n"), std::string::npos);
}

TEST_P(NoLimit, StdoutWritesEveryPathOnce) {
    ASSERT_EQ(Run("/nolimit /stdout"), 0) << Err();
    const std::set<std::string> paths = EachPathOnce(Out(), count);
    EXPECT_EQ(paths.count(drive.Host("tree/d07/a007000.txt")), 1u);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Run("/stdout"), 2);
    EXPECT_EQ(Occurrences(Out(), "\n"), 7000u);
}

// A backup killed half-way leaves no partial copy under a file's name, and
// the next /ifnewer run copies what is missing and nothing twice.
TEST(NoLimitKilled, TheNextIfNewerRunCompletesIt) {
    Fixture drive;
    constexpr int count = 12000;
    MakeTree(drive, count);
    drive.Dir("tmp");
    const std::string cd = "cd '" + drive.Root() + "' && ";
    const std::string run =
        "env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" + drive.WinDir() + "' TEMP='" +
        drive.Host("tmp") +
        "' '" QUARN_BIN_DIR
        "/quarnex' /exit /nowarn /nolimit '/dir=c:\\tree' /subdir '/filetype=*.*' /action=2 ";
    // Killed once more than the File Array's maximum has been copied.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string exec = cd + "exec " + run + ">/dev/null 2>&1";
        execl("/bin/sh", "sh", "-c", exec.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (FilesBelow(drive.Host("save")) >= 8500) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const size_t copied = FilesBelow(drive.Host("save"));
    EXPECT_GE(copied, 8500u);
    EXPECT_LT(copied, static_cast<size_t>(count)) << "the run ended before it was killed";

    const std::string errFile = drive.Host("tmp/stderr.txt");
    status = std::system(
        (cd + run + "/ifnewer '/log=c:\\again.log' >/dev/null 2>'" + errFile + "'").c_str());
    testing_support::CapturedErrors captured;
    captured.Add("quarnex /ifnewer", testing_support::ReadHostFile(errFile));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = testing_support::ReadHostFile(drive.Host("again.log"));
    EXPECT_EQ(Occurrences(log, "\r\nCopying c:\\tree\\"), count - copied) << "nothing twice";
    EXPECT_EQ(FilesBelow(drive.Host("save")), static_cast<size_t>(count));
    for (int i : {0, 6999, 7000, 8499, 8500, 11999}) {
        char name[64];
        std::snprintf(name, sizeof name, "save/tree/d%02d/a%06d.txt", i / 1000, i);
        EXPECT_EQ(testing_support::ReadHostFile(drive.Host(name)), "file " + std::to_string(i));
    }
}

// The temporary files on a disk that fills: a List File that does not fit
// fails the run (nothing acted on), a disk too small to start with is the
// low-space question answered No, and lines past the maximum that do not fit
// leave the run with the listed 7000 and say so; never a success. A run
// that only lists (/stdout, no action) writes no lines past the maximum: the
// same disk takes it whole.
TEST(NoLimitDisk, AFullTemporaryDiskIsNeverASuccess) {
    Fixture drive;
    constexpr int count = 12000;
    MakeTree(drive, count);
    constexpr uint64_t listFile = count * 128;
    struct Case {
        uint64_t free;
        const char* options;
        int status;
        size_t copied;
        const char* said;  // on standard error ("": nothing there)
        size_t paths;      // on standard output
    };
    const Case cases[] = {
        {listFile - 300000, "/action=2", 3, 0, "Unable to find files, error :", 0},
        {600000, "/action=2", 2, 0, "Very little free disk space on drive D:", 0},
        {listFile + 150000, "/action=2", 2, 7000,
         "Unable to write the files past the File List's maximum", 0},
        {listFile + 150000, "/stdout", 0, 0, "", count},
    };
    // Drive D: is the small disk, so that its free space is what the run asks about.
    const std::string small = drive.Outside("small");
    fs::create_directories(small);
    drive.AddDrive('D', small);
    testing_support::CapturedErrors captured;
    for (const Case& c : cases) {
        SmallDisk disk(small, c.free);
        ASSERT_TRUE(disk.Ready()) << "no loop mount: this test runs as root";
        fs::remove_all(drive.Host("save"));
        const std::string command =
            "cd '" + drive.Root() + "' && env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" +
            drive.WinDir() + "' TEMP='" + disk.Dir() +
            "' timeout 120 '" QUARN_BIN_DIR
            "/quarnex' /exit /nowarn /nolimit '/dir=c:\\tree' /subdir '/filetype=*.*' " +
            c.options + " >'" + drive.Host("stdout") + "' 2>'" + drive.Host("stderr") + "'";
        const int status = std::system(command.c_str());
        const std::string err = testing_support::ReadHostFile(drive.Host("stderr"));
        captured.Add(std::string("quarnex on the small disk: ") + c.options + " " + c.said, err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.said;
        EXPECT_EQ(FilesBelow(drive.Host("save")), c.copied) << c.said;
        if (*c.said)
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        EXPECT_EQ(Occurrences(testing_support::ReadHostFile(drive.Host("stdout")), "\n"), c.paths)
            << c.options;
    }
}

}  // namespace
