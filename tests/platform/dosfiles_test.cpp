// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/dosinternal.h"
#include "platform/dosview.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"

using testing_support::Fixture;

namespace {

std::string Slurp(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

uint8_t Attr(const std::string& dosPath) {
    uint8_t a = 0xFF;
    EXPECT_EQ(dos::GetAttributes(dosPath, a), 0) << dosPath;
    return a;
}

bool XattrsWork(const std::string& host) {
    if (setxattr(host.c_str(), "user.quarnex.probe", "1", 1, 0) != 0) return false;
    removexattr(host.c_str(), "user.quarnex.probe");
    return true;
}

// A child process that holds an exclusive lock on path until told to stop.
struct LockHolder {
    pid_t pid = -1;
    int pipeFd = -1;
    LockHolder(const std::string& path, bool useFlock) {
        int toChild[2], ready[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(ready), 0);
        pid = fork();
        if (pid == 0) {
            close(toChild[1]);
            close(ready[0]);
            const int fd = open(path.c_str(), O_RDWR);
            if (useFlock) {
                flock(fd, LOCK_EX);
            } else {
                struct flock fl {};
                fl.l_type = F_WRLCK;
                fl.l_whence = SEEK_SET;
                fcntl(fd, F_SETLKW, &fl);
            }
            char c = 'r';
            (void)!write(ready[1], &c, 1);
            (void)!read(toChild[0], &c, 1);
            _exit(0);
        }
        close(toChild[0]);
        close(ready[1]);
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        pipeFd = toChild[1];
    }
    ~LockHolder() {
        close(pipeFd);
        int status;
        waitpid(pid, &status, 0);
    }
};

}  // namespace

TEST(DosAttributes, ArchiveSetOnNewFileClearedAndSetAgainByAWrite) {
    Fixture fx;
    const std::string host = fx.File("data.txt", "one");
    if (!XattrsWork(host)) GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(Attr("C:\\DATA.TXT"), dos::AttrArchive);
    ASSERT_EQ(dos::SetAttributes("C:\\DATA.TXT", 0), 0);
    EXPECT_EQ(Attr("C:\\DATA.TXT"), 0);
    dos::DirSearch s;
    ASSERT_EQ(s.First("C:\\", "DATA.TXT", 0), 0);
    EXPECT_EQ(s.Entry().attrib, 0);

    dos::File f;
    ASSERT_EQ(f.Open("C:\\DATA.TXT", dos::File::ForAppend), 0);
    ASSERT_EQ(f.Write("two", 3), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Attr("C:\\DATA.TXT"), dos::AttrArchive);

    ASSERT_EQ(dos::SetAttributes("C:\\DATA.TXT", dos::AttrHidden | dos::AttrSystem), 0);
    EXPECT_EQ(Attr("C:\\DATA.TXT"), dos::AttrHidden | dos::AttrSystem);
    ASSERT_EQ(s.First("C:\\", "*.*", 0), dos::ErrNoMoreFiles);
    ASSERT_EQ(s.First("C:\\", "*.*", dos::AttrHidden | dos::AttrSystem), 0);
    EXPECT_EQ(s.Entry().name, "DATA.TXT");
    // The flags go with the file to another directory.
    fx.Dir("other");
    ASSERT_EQ(dos::RenameFile("C:\\DATA.TXT", "C:\\OTHER\\DATA.TXT"), 0);
    EXPECT_EQ(s.First("C:\\OTHER", "*.*", 0), dos::ErrNoMoreFiles);
    ASSERT_EQ(s.First("C:\\OTHER", "*.*", dos::AttrHidden | dos::AttrSystem), 0);
    EXPECT_EQ(s.Entry().attrib, dos::AttrHidden | dos::AttrSystem);
    ASSERT_EQ(dos::RenameFile("C:\\OTHER\\DATA.TXT", "C:\\DATA.TXT"), 0);

    // Flags set through a link land on the file it names, seen in both directories.
    fx.File("real/named.txt", "n");
    fx.Symlink("links/named.txt", fx.Host("real/named.txt"));
    ASSERT_EQ(dos::SetAttributes("C:\\LINKS\\NAMED.TXT", dos::AttrHidden | dos::AttrArchive), 0);
    EXPECT_EQ(s.First("C:\\REAL", "*.*", 0), dos::ErrNoMoreFiles);
    EXPECT_EQ(s.First("C:\\LINKS", "*.*", 0), dos::ErrNoMoreFiles);

    ASSERT_EQ(dos::SetAttributes("C:\\DATA.TXT", dos::AttrArchive), 0);
    EXPECT_EQ(Attr("C:\\DATA.TXT"), dos::AttrArchive);
    char buf[64];
    EXPECT_LT(getxattr(host.c_str(), "user.quarnex.attrib", buf, sizeof buf), 0)
        << "nothing left to store";
}

TEST(DosAttributes, ReadOnlyRoundTripAndWhatCannotBeChanged) {
    Fixture fx;
    const std::string host = fx.File("file.txt", {.mode = 0664});
    fx.File(".profile", "x");
    fx.Fifo("pipe");
    ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::AttrReadOnly | dos::AttrArchive), 0);
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(Attr("C:\\FILE.TXT"), dos::AttrReadOnly | dos::AttrArchive);
    ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::AttrArchive), 0);
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    std::string dotDos;
    ASSERT_TRUE(dos::ToDos(fx.Host(".profile"), dotDos));
    EXPECT_EQ(Attr(dotDos) & dos::AttrHidden, dos::AttrHidden);
    EXPECT_EQ(dos::SetAttributes(dotDos, dos::AttrArchive), dos::ErrAccess);
    EXPECT_EQ(Attr("C:\\PIPE") & dos::AttrSystem, dos::AttrSystem);
    EXPECT_EQ(dos::SetAttributes("C:\\PIPE", 0), dos::ErrAccess);
    EXPECT_EQ(dos::SetAttributes("C:\\NONE.TXT", 0), dos::ErrFileNotFound);
    EXPECT_EQ(dos::SetAttributes("C:\\NODIR\\NONE.TXT", 0), dos::ErrPathNotFound);
}

TEST(DosCopy, KeepsDateAndModeAndReplacesTheTargetWhole) {
    Fixture fx;
    const time_t when = Fixture::Time(2020, 2, 29, 12, 0, 0);
    fx.File("src/report.txt", {.mtime = when, .mode = 0640, .content = "new content"});
    fx.File("dst/report.txt", "old");
    fx.Dir("empty");
    ASSERT_EQ(dos::CopyFile("C:\\SRC\\REPORT.TXT", "C:\\DST\\REPORT.TXT"), 0);
    EXPECT_EQ(Slurp(fx.Host("dst/report.txt")), "new content");
    ASSERT_EQ(dos::CopyFile("C:\\SRC\\REPORT.TXT", "c:\\empty\\Copy.Txt"), 0);
    struct stat st;
    ASSERT_EQ(stat(fx.Host("empty/copy.txt").c_str(), &st), 0) << "new names are lower case";
    EXPECT_EQ(st.st_mtime, when);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Attr("C:\\EMPTY\\COPY.TXT") & dos::AttrArchive, dos::AttrArchive);
    // Nothing but the copies is left behind.
    dos::DirSearch s;
    ASSERT_EQ(s.First("C:\\EMPTY", "*.*", 0x37), 0);
    int n = 0;
    for (int rc = 0; rc == 0; rc = s.Next()) n += s.Entry().name[0] != '.';
    EXPECT_EQ(n, 1);
}

TEST(DosCopy, RefusalsAndFailuresLeaveTheTargetIntact) {
    Fixture fx;
    fx.File("a/same.txt", "mine");
    fx.File("a/Long Name.txt", "long");
    fx.File("b/ro.txt", {.mode = 0444, .content = "keep"});
    fx.Dir("b/sub");
    fx.AddDrive('D', fx.Host("a"));
    std::string longDos;
    ASSERT_TRUE(dos::ToDos(fx.Host("a/Long Name.txt"), longDos));
    struct Case {
        std::string from, to;
        int rc;
    } cases[] = {
        {"C:\\A\\SAME.TXT", "C:\\A\\SAME.TXT", dos::ErrSelfCopy},
        {"C:\\A\\SAME.TXT", "c:\\a\\same.txt", dos::ErrSelfCopy},
        {"C:\\A\\SAME.TXT", "C:\\A\\.\\SAME.TXT", dos::ErrPathNotFound},
        {longDos, longDos, dos::ErrSelfCopy},
        {"C:\\A\\SAME.TXT", "D:\\same.txt", dos::ErrSelfCopy},  // the same directory as drive D
        {"C:\\A\\SAME.TXT", "C:\\B\\RO.TXT", dos::ErrAccess},
        {"C:\\A\\SAME.TXT", "C:\\B\\SUB", dos::ErrAccess},
        {"C:\\A\\NONE.TXT", "C:\\B\\X.TXT", dos::ErrFileNotFound},
        {"C:\\Z\\NONE.TXT", "C:\\B\\X.TXT", dos::ErrPathNotFound},
        {"C:\\A\\SAME.TXT", "C:\\NODIR\\X.TXT", dos::ErrPathNotFound},
        {"C:\\A", "C:\\B\\X.TXT", dos::ErrAccess},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos::CopyFile(c.from, c.to), c.rc) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(Slurp(fx.Host("a/same.txt")), "mine");
    EXPECT_EQ(Slurp(fx.Host("a/Long Name.txt")), "long");
    EXPECT_EQ(Slurp(fx.Host("b/ro.txt")), "keep");
    EXPECT_FALSE(dos::Exists("C:\\B\\X.TXT"));
}

TEST(DosCopy, FailedWriteLeavesNoPartialFileAndKeepsTheOldTarget) {
    Fixture fx;
    fx.File("big.bin", {.size = 1 << 20});
    fx.File("out/target.bin", "the old target");
    // A file size limit makes the copy fail half-way, as a full disk would.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int rc = dos::CopyFile("C:\\BIG.BIN", "C:\\OUT\\TARGET.BIN");
    const int rcNew = dos::CopyFile("C:\\BIG.BIN", "C:\\OUT\\NEW.BIN");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, dos::ErrHostBase + EFBIG);
    EXPECT_EQ(rcNew, dos::ErrHostBase + EFBIG);
    EXPECT_EQ(Slurp(fx.Host("out/target.bin")), "the old target");
    DIR* d = opendir(fx.Host("out").c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"target.bin"});
}

TEST(DosCopy, LockedSourceIsALockConflict) {
    Fixture fx;
    const std::string host = fx.File("locked.txt", "x");
    for (bool useFlock : {true, false}) {
        LockHolder lock(host, useFlock);
        EXPECT_EQ(dos::CopyFile("C:\\LOCKED.TXT", "C:\\COPY.TXT"), dos::ErrLock) << useFlock;
        dos::File f;
        EXPECT_EQ(f.Open("C:\\LOCKED.TXT", dos::File::ForRead), dos::ErrLock) << useFlock;
        EXPECT_FALSE(dos::Exists("C:\\COPY.TXT"));
    }
    EXPECT_EQ(dos::CopyFile("C:\\LOCKED.TXT", "C:\\COPY.TXT"), 0);
}

namespace {
std::string DosPathOf(const std::string& host) {
    std::string dosPath;
    return dos::ToDos(host, dosPath) ? dosPath : "(no DOS path for " + host + ")";
}
}  // namespace

TEST(DosCopy, ACopyUnderItsSourcesNamesKeepsTheRealNames) {
    Fixture fx;
    fx.File("Data/Project Files/My Report 2021.txt", "report");
    fx.File("Data/Project Files/ReadMe.Txt", "readme");
    fx.File("Data/Project Files/Old/draft (1).docx", "draft");
    fx.Dir("save");
    for (const char* rel :
         {"Data/Project Files/My Report 2021.txt", "Data/Project Files/ReadMe.Txt",
          "Data/Project Files/Old/draft (1).docx"}) {
        const std::string source = DosPathOf(fx.Host(rel));
        const std::string target = "C:\\SAVE" + source.substr(2);
        // Each missing level as the copy of a file makes them.
        for (size_t at = target.find('\\', 8); at != std::string::npos;
             at = target.find('\\', at + 1)) {
            if (dos::IsDirectory(target.substr(0, at))) continue;
            ASSERT_EQ(dos::MakeDirectory(target.substr(0, at), source), 0) << target.substr(0, at);
        }
        ASSERT_EQ(dos::CopyFile(source, target), 0) << source;
        const std::string copy = fx.Host("save/" + std::string(rel));
        EXPECT_EQ(Slurp(copy), Slurp(fx.Host(rel))) << copy;
        // ... and shows under the same DOS names.
        EXPECT_EQ(DosPathOf(copy), target);
    }
    // Another name, or a directory the source's path does not have, is made in lower case.
    ASSERT_EQ(dos::MakeDirectory("C:\\OTHER", "C:\\DATA\\README.TXT"), 0);
    ASSERT_EQ(
        dos::CopyFile(DosPathOf(fx.Host("Data/Project Files/ReadMe.Txt")), "C:\\OTHER\\R.TXT"), 0);
    EXPECT_EQ(Slurp(fx.Host("other/r.txt")), "readme");
    ASSERT_EQ(dos::MakeDirectory("C:\\PLAIN"), 0);
    struct stat st;
    EXPECT_EQ(stat(fx.Host("plain").c_str(), &st), 0);
}

TEST(DosCopy, ACaseTwinsCopyNeverTakesTheOlderFilesName) {
    Fixture fx;
    struct statx stx;
    if (statx(AT_FDCWD, fx.Root().c_str(), 0, STATX_BTIME, &stx) != 0 ||
        !(stx.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "no birth times on " << fx.Root();
    fx.File("work/notes.txt", "old notes");
    fx.Dir("save");
    fx.Dir("lone");
    ASSERT_EQ(dos::CopyFile("C:\\WORK\\NOTES.TXT", "C:\\SAVE\\NOTES.TXT"), 0);
    usleep(30000);  // birth times come from a coarse clock
    fx.File("work/NOTES.TXT", "new notes");
    const std::string twin = dos::DosName(fx.Host("work"), "NOTES.TXT");
    ASSERT_NE(twin, "NOTES.TXT");
    ASSERT_EQ(dos::CopyFile("C:\\WORK\\" + twin, "C:\\SAVE\\" + twin), 0);
    ASSERT_EQ(dos::CopyFile("C:\\WORK\\NOTES.TXT", "C:\\SAVE\\NOTES.TXT"), 0);
    EXPECT_EQ(Slurp(fx.Host("save/notes.txt")), "old notes");
    EXPECT_EQ(Slurp(fx.Host("save/NOTES.TXT")), "new notes");
    // Each backup goes to its source's host name, byte for byte, again and
    // again, whichever of the two the target directory shows under which name.
    for (int run = 0; run < 2; ++run) {
        fx.File("work/notes.txt", "old notes " + std::to_string(run));
        ASSERT_EQ(dos::CopyFile("C:\\WORK\\NOTES.TXT", "C:\\SAVE\\NOTES.TXT"), 0);
        ASSERT_EQ(dos::CopyFile("C:\\WORK\\" + twin, "C:\\SAVE\\" + twin), 0);
        EXPECT_EQ(Slurp(fx.Host("save/notes.txt")), "old notes " + std::to_string(run));
        EXPECT_EQ(Slurp(fx.Host("save/NOTES.TXT")), "new notes");
    }
    // Alone, the twin keeps its host name too (where it shows as NOTES.TXT).
    ASSERT_EQ(dos::CopyFile("C:\\WORK\\" + twin, "C:\\LONE\\" + twin), 0);
    EXPECT_EQ(Slurp(fx.Host("lone/NOTES.TXT")), "new notes");
    EXPECT_EQ(DosPathOf(fx.Host("lone/NOTES.TXT")), "C:\\LONE\\NOTES.TXT");
}

TEST(DosCopy, AnotherUsersFileCannotClaimAnAge) {
    Fixture fx;
    struct statx stx;
    if (statx(AT_FDCWD, fx.Root().c_str(), 0, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "no birth times on " << fx.Root();
    if (geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    fx.File("shared/notes.txt", "mine");
    usleep(30000);
    const std::string theirs = fx.File("shared/NOTES.TXT", "theirs");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    // Their file says it is older than any, and the directory says to look.
    if (setxattr(theirs.c_str(), "user.quarnex.born", "0", 1, 0) != 0 ||
        setxattr(fx.Host("shared").c_str(), "user.quarnex.stored", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    dos::ReloadDrives();
    std::string host;
    ASSERT_EQ(dos::ToHost("C:\\SHARED\\NOTES.TXT", host), 0);
    EXPECT_EQ(host, fx.Host("shared/notes.txt"));
}

TEST(DosFileOps, DeleteMakeRemoveRename) {
    Fixture fx;
    fx.File("keep/ro.txt", {.mode = 0444});
    fx.File("keep/Old Name.txt", "x");
    fx.File("keep/other.txt", "o");
    EXPECT_EQ(dos::MakeDirectory("C:\\NEWDIR"), 0);
    struct stat st;
    EXPECT_EQ(stat(fx.Host("newdir").c_str(), &st), 0);
    EXPECT_TRUE(dos::IsDirectory("c:\\newdir"));
    EXPECT_EQ(dos::MakeDirectory("C:\\NEWDIR"), dos::ErrAccess);
    EXPECT_EQ(dos::MakeDirectory("C:\\NO\\NEWDIR"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::RemoveDirectory("C:\\KEEP"), dos::ErrHostBase + ENOTEMPTY);
    EXPECT_EQ(dos::ErrorText(dos::ErrHostBase + ENOTEMPTY), strerror(ENOTEMPTY));
    EXPECT_EQ(dos::RemoveDirectory("C:\\NEWDIR"), 0);
    EXPECT_FALSE(dos::Exists("C:\\NEWDIR"));
    EXPECT_EQ(dos::RemoveDirectory("C:\\NEWDIR"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::RemoveDirectory("C:\\"), dos::ErrAccess);

    EXPECT_EQ(dos::DeleteFile("C:\\KEEP\\RO.TXT"), dos::ErrAccess);
    EXPECT_EQ(dos::DeleteFile("C:\\KEEP"), dos::ErrAccess);
    EXPECT_EQ(dos::DeleteFile("C:\\KEEP\\NONE.TXT"), dos::ErrFileNotFound);
    EXPECT_EQ(dos::DeleteFile("C:\\NONE\\NONE.TXT"), dos::ErrPathNotFound);

    std::string oldDos;
    ASSERT_TRUE(dos::ToDos(fx.Host("keep/Old Name.txt"), oldDos));
    EXPECT_EQ(dos::RenameFile(oldDos, "C:\\KEEP\\OTHER.TXT"), dos::ErrAccess);
    EXPECT_EQ(Slurp(fx.Host("keep/other.txt")), "o");
    EXPECT_EQ(dos::RenameFile(oldDos, "C:\\KEEP\\NEW.TXT"), 0);
    EXPECT_EQ(Slurp(fx.Host("keep/new.txt")), "x");
    EXPECT_EQ(dos::RenameFile("C:\\KEEP\\NEW.TXT", "C:\\KEEP\\NEW.TXT"), 0);
    EXPECT_EQ(dos::DeleteFile("C:\\KEEP\\NEW.TXT"), 0);
    EXPECT_FALSE(dos::Exists("C:\\KEEP\\NEW.TXT"));
}

TEST(DosFile, HandleAccess) {
    Fixture fx;
    fx.File("ro.txt", {.mode = 0444, .content = "r"});
    fx.Fifo("pipe");
    dos::File f;
    ASSERT_EQ(f.Open("C:\\LIST.TMP", dos::File::ForWrite), 0);
    EXPECT_TRUE(f.IsOpen());
    std::string block(128, 'x');
    ASSERT_EQ(f.Write(block.data(), block.size()), 0);
    ASSERT_EQ(f.Write(block.data(), block.size()), 0);
    uint64_t len = 0;
    ASSERT_EQ(f.Length(len), 0);
    EXPECT_EQ(len, 256u);
    ASSERT_EQ(f.Flush(), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_FALSE(f.IsOpen());

    dos::File r;
    ASSERT_EQ(r.Open("c:\\list.tmp", dos::File::ForRead), 0);
    char buf[200];
    size_t got = 0;
    ASSERT_EQ(r.Seek(200), 0);
    ASSERT_EQ(r.Read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 56u);
    ASSERT_EQ(r.Read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 0u);
    dos::File moved = std::move(r);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(r.IsOpen());

    dos::File bad;
    EXPECT_EQ(bad.Open("C:\\NONE.TXT", dos::File::ForRead), dos::ErrFileNotFound);
    EXPECT_EQ(bad.Open("C:\\NODIR\\X.TXT", dos::File::ForWrite), dos::ErrPathNotFound);
    EXPECT_EQ(bad.Open("C:\\RO.TXT", dos::File::ForAppend), dos::ErrAccess);
    EXPECT_EQ(bad.Open("C:\\PIPE", dos::File::ForRead), dos::ErrAccess);
    EXPECT_EQ(bad.Open("C:\\", dos::File::ForWrite), dos::ErrAccess);
    EXPECT_NE(bad.Write("x", 1), 0);
    fx.Symlink("dangling.txt", fx.Host("outside/made.txt"));
    EXPECT_EQ(bad.Open("C:\\DANGLING.TXT", dos::File::ForWrite), dos::ErrAccess);
    struct stat st;
    EXPECT_NE(stat(fx.Host("outside").c_str(), &st), 0);
    EXPECT_EQ(bad.Open("C:\\RO.TXT", dos::File::ForRead), 0);
}

TEST(DosFile, TooManyOpenFilesIsItsOwnCode) {
    Fixture fx;
    fx.File("a.txt", "a");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // The lowest free descriptor becomes the limit: the next open has no slot.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    struct rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    dos::File f;
    const int rcOpen = f.Open("C:\\A.TXT", dos::File::ForRead);
    const int rcCopy = dos::CopyFile("C:\\A.TXT", "C:\\B.TXT");
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(rcOpen, dos::ErrTooManyFiles);
    EXPECT_EQ(rcCopy, dos::ErrTooManyFiles);
    EXPECT_EQ(dos::ErrorText(dos::ErrTooManyFiles), "Too many files");
}

// Root copying a tree that another user can write: the copy belongs to the
// copier, keeps only the rwx bits, and is never read-only.
TEST(DosCopy, CopiesCarryNoPrivilegeAndAreNeverReadOnly) {
    Fixture fx;
    const struct {
        mode_t source, copy;
    } cases[] = {
        {06755, 0755}, {02775, 0775}, {04711, 0711}, {01777, 0777},
        {0444, 0644},  {0400, 0600},  {0640, 0640},
    };
    for (const auto& c : cases) {
        const std::string name = "m" + std::to_string(c.source);
        fx.File("src/" + name, {.mode = c.source, .content = "x"});
        const std::string from = "C:\\SRC\\" + name, to = "C:\\DST\\" + name;
        ASSERT_EQ(dos::MakeDirectory("C:\\DST") == 0 || dos::IsDirectory("C:\\DST"), true);
        ASSERT_EQ(dos::CopyFile(from, to), 0) << name;
        struct stat st;
        ASSERT_EQ(stat(fx.Host("dst/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << c.source;
        EXPECT_EQ(st.st_uid, geteuid());
        // The next backup run copies over it again.
        EXPECT_EQ(dos::CopyFile(from, to), 0) << name;
    }
}

// Names that others can predict: created here or refused, never written
// through a file or link that someone else put there.
TEST(DosFile, PredictableNamesAreCreatedExclusively) {
    Fixture fx;
    const std::string victim = fx.File(fx.Outside("victim.txt"), "secret");
    fx.File("tmp/planted.tmp", {.mode = 0666, .content = "planted"});
    fx.SetMode("tmp/planted.tmp", 0666);
    fx.Symlink("tmp/link.tmp", victim);
    fx.Symlink("tmp/broken.tmp", fx.Outside("made.txt"));
    fx.File("tmp/twice.tmp", "mine");
    ASSERT_EQ(link(fx.Host("tmp/twice.tmp").c_str(), fx.Host("tmp/other.tmp").c_str()), 0);
    fx.File("tmp/theirs.tmp", {.mode = 0600, .content = "theirs"});
    if (geteuid() == 0) {
        ASSERT_EQ(chown(fx.Host("tmp/theirs.tmp").c_str(), testing_support::kOrdinaryId,
                        testing_support::kOrdinaryId),
                  0);
    }
    const struct {
        const char* name;
        int forNew, forPrivate;
    } cases[] = {
        {"C:\\TMP\\PLANTED.TMP", dos::ErrNameTaken, dos::ErrAccess},
        {"C:\\TMP\\LINK.TMP", dos::ErrNameTaken, dos::ErrAccess},
        {"C:\\TMP\\BROKEN.TMP", dos::ErrNameTaken, dos::ErrAccess},
        {"C:\\TMP\\OTHER.TMP", dos::ErrNameTaken, dos::ErrAccess},  // a second name of a file
        {"C:\\TMP\\THEIRS.TMP", dos::ErrNameTaken, geteuid() == 0 ? dos::ErrAccess : 0},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(dos::NameTaken(c.name)) << c.name;
        dos::File f;
        EXPECT_EQ(f.Open(c.name, dos::File::ForNew), c.forNew) << c.name;
        EXPECT_EQ(f.Open(c.name, dos::File::ForPrivate), c.forPrivate) << c.name;
        f.Close();
    }
    EXPECT_EQ(Slurp(victim), "secret");
    EXPECT_EQ(Slurp(fx.Host("tmp/planted.tmp")), "planted");
    EXPECT_EQ(Slurp(fx.Host("tmp/twice.tmp")), "mine");
    struct stat st;
    EXPECT_NE(stat(fx.Outside("made.txt").c_str(), &st), 0);

    // A free name is made for the owner alone, whatever the umask, and stays
    // this process's own: it may be opened again, and is not taken for it.
    const mode_t oldMask = umask(0);
    dos::File made;
    const int rcNew = made.Open("C:\\TMP\\NEW.TMP", dos::File::ForNew);
    dos::File privateMade;
    const int rcPrivate = privateMade.Open("C:\\TMP\\NEW.IND", dos::File::ForPrivate);
    umask(oldMask);
    ASSERT_EQ(rcNew, 0);
    ASSERT_EQ(rcPrivate, 0);
    ASSERT_EQ(made.Write("abc", 3), 0);
    made.Close();
    privateMade.Close();
    for (const char* host : {"tmp/new.tmp", "tmp/new.ind"}) {
        ASSERT_EQ(stat(fx.Host(host).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << host;
    }
    EXPECT_FALSE(dos::NameTaken("C:\\TMP\\NEW.TMP"));
    EXPECT_FALSE(dos::NameTaken("C:\\TMP\\FREE.TMP"));
    EXPECT_EQ(made.Open("C:\\TMP\\NEW.TMP", dos::File::ForNew), dos::ErrNameTaken);
    ASSERT_EQ(made.Open("C:\\TMP\\NEW.TMP", dos::File::ForPrivate), 0);
    made.Close();
    EXPECT_EQ(Slurp(fx.Host("tmp/new.tmp")), "") << "emptied as ForWrite does";
    // Once deleted the name is free, and what appears there later is not ours.
    ASSERT_EQ(dos::DeleteFile("C:\\TMP\\NEW.TMP"), 0);
    fx.File("tmp/new.tmp", "someone else");
    EXPECT_TRUE(dos::NameTaken("C:\\TMP\\NEW.TMP"));
    // Removed behind this process's back, its inode number may come back for
    // another's file at the same name: that one is not ours either.
    ASSERT_EQ(stat(fx.Host("tmp/new.ind").c_str(), &st), 0);
    const ino_t ours = st.st_ino;
    ASSERT_EQ(unlink(fx.Host("tmp/new.ind").c_str()), 0);
    bool reused = false;
    for (int tries = 0; tries < 50 && !reused; ++tries) {
        fx.File("tmp/new.ind", {.mode = 0600, .content = "another's"});
        reused = stat(fx.Host("tmp/new.ind").c_str(), &st) == 0 && st.st_ino == ours;
        if (!reused) {
            ASSERT_EQ(rename(fx.Host("tmp/new.ind").c_str(),
                             fx.Host("tmp/kept" + std::to_string(tries) + ".ind").c_str()),
                      0);
        }
    }
    if (reused) {
        EXPECT_TRUE(dos::NameTaken("C:\\TMP\\NEW.IND"));
    }
}

// A FIFO or device in a file's place is refused at once by every open.
TEST(DosFile, OpensNeverBlock) {
    Fixture fx;
    fx.Fifo("pipe");
    fx.Fifo("tmp/pipe.tmp");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);  // a blocked open ends the child with SIGALRM
        int wrong = 0;
        for (const auto mode : {dos::File::ForRead, dos::File::ForWrite, dos::File::ForAppend,
                                dos::File::ForReadWrite, dos::File::ForPrivate}) {
            dos::File f;
            wrong += f.Open("C:\\PIPE", mode) != dos::ErrAccess;
            wrong += f.Open("C:\\TMP\\PIPE.TMP", mode) != dos::ErrAccess;
        }
        dos::File f;
        wrong += f.Open("C:\\TMP\\PIPE.TMP", dos::File::ForNew) != dos::ErrNameTaken;
        wrong += dos::CopyFile("C:\\PIPE", "C:\\COPY.TXT") != dos::ErrAccess;
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "an open blocked";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// No write reaches a host file outside every drive root through a link;
// reading through one, and writing through links that stay on a drive, work.
TEST(DosWrites, NoWriteLeavesTheDrivesThroughALink) {
    Fixture fx;
    const std::string victim =
        fx.File(fx.Outside("victim.txt"), {.mode = 0644, .content = "secret"});
    fx.Dir(fx.Outside("dir"));
    fx.File("src/new.txt", "replacement");
    fx.Symlink("out/report.txt", victim);
    fx.Symlink("out/away", fx.Outside("dir"));
    fx.File("in/target.txt", "old");
    fx.Symlink("out/inner.txt", "../in/target.txt");

    EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\REPORT.TXT"), dos::ErrAccess);
    EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\AWAY\\NEW.TXT"), dos::ErrAccess);
    EXPECT_EQ(dos::SetAttributes("C:\\OUT\\REPORT.TXT", dos::AttrReadOnly | dos::AttrArchive),
              dos::ErrAccess);
    EXPECT_EQ(dos::MakeDirectory("C:\\OUT\\AWAY\\SUB"), dos::ErrAccess);
    for (const auto mode : {dos::File::ForWrite, dos::File::ForAppend, dos::File::ForReadWrite,
                            dos::File::ForPrivate}) {
        dos::File f;
        EXPECT_EQ(f.Open("C:\\OUT\\REPORT.TXT", mode), dos::ErrAccess) << mode;
        EXPECT_EQ(f.Open("C:\\OUT\\AWAY\\MADE.TXT", mode), dos::ErrAccess) << mode;
    }
    dos::File reader;
    EXPECT_EQ(reader.Open("C:\\OUT\\REPORT.TXT", dos::File::ForRead), 0);
    reader.Close();
    EXPECT_EQ(Slurp(victim), "secret");
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    DIR* d = opendir(fx.Outside("dir").c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (readdir(d)) ++entries;
    closedir(d);
    EXPECT_EQ(entries, 2) << "nothing made outside";

    EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\INNER.TXT"), 0);
    EXPECT_EQ(Slurp(fx.Host("in/target.txt")), "replacement");
    EXPECT_EQ(dos::SetAttributes("C:\\OUT\\INNER.TXT", dos::AttrReadOnly | dos::AttrArchive), 0);
    EXPECT_EQ(Attr("C:\\IN\\TARGET.TXT") & dos::AttrReadOnly, dos::AttrReadOnly);
}

TEST(DosCopy, SparseFilesKeepTheirHoles) {
    Fixture fx;
    const std::string src = fx.File("sparse.bin", "");
    {
        // Data at the start and in the middle of 16 MiB; the rest is holes.
        const int fd = open(src.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(pwrite(fd, "middle", 6, 8 << 20), 6);
        ASSERT_EQ(ftruncate(fd, 16 << 20), 0);
        close(fd);
    }
    ASSERT_EQ(dos::CopyFile("C:\\SPARSE.BIN", "C:\\COPY.BIN"), 0);
    struct stat st;
    ASSERT_EQ(stat(fx.Host("copy.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 16 << 20);
    EXPECT_LT(st.st_blocks * 512, 2 << 20) << "the holes were written out";
    const std::string copy = Slurp(fx.Host("copy.bin"));
    EXPECT_EQ(copy.substr(0, 4), "head");
    EXPECT_EQ(copy.substr(8 << 20, 6), "middle");
    EXPECT_EQ(copy, Slurp(src));
}

TEST(DosCopy, CopiesIntoOneDirectoryKeepItsNamesAsAFreshReadingGivesThem) {
    Fixture fx;
    // Plain names, long ones that take aliases, case twins, and replacements.
    const std::vector<std::string> hosts = {
        "a.txt", "notes.txt", "NOTES.TXT", "Long Name.txt", "Long Name2.txt", "b.txt", "data.json"};
    // Apart in time, so that the source's twins have an order of age. Their
    // copies are made within one tick of the file system's clock: the newer
    // twin's copy must still be born after the older one's.
    for (const std::string& h : hosts) {
        fx.File("src/" + h, "from " + h);
        usleep(20'000);
    }
    fx.File("dst/old.txt", "old");
    // A listing read in the same moment as a change is not kept: this one is.
    usleep(100'000);
    auto names = [] {
        std::set<std::string> out;
        dos::DirSearch s;
        for (int rc = s.First("C:\\DST", "*.*", 0); rc == 0; rc = s.Next())
            out.insert(s.Entry().name);
        return out;
    };
    ASSERT_EQ(names(), (std::set<std::string>{"OLD.TXT"}));  // the listing is cached now
    for (int round = 0; round < 2; ++round) {
        for (const std::string& h : hosts) {
            const std::string dosName = dos::DosName(fx.Host("src"), h);
            ASSERT_EQ(dos::CopyFile("C:\\SRC\\" + dosName, "C:\\DST\\" + dosName), 0) << h;
            // Every copy is found under its name at once.
            dos::File f;
            ASSERT_EQ(f.Open("C:\\DST\\" + dosName, dos::File::ForRead), 0) << h;
        }
    }
    const std::set<std::string> known = names();
    EXPECT_EQ(known.size(), hosts.size() + 1);
    dos::ReloadDrives();  // forgets every listing
    EXPECT_EQ(names(), known);
}

// Inside one ResolveOnce the view's own changes are seen at once, and a
// write still checks where it lands: a target directory replaced by a link
// to outside the drives meanwhile is refused and nothing is written there.
TEST(DosCopy, ResolvingOnceSeesOwnChangesAndNeverWritesThroughANewLink) {
    Fixture fx;
    fx.File("src/a.txt", "a");
    fx.Dir("save");
    const std::string outside = fx.Dir(fx.Outside("away"));
    {
        dos::ResolveOnce once;
        ASSERT_EQ(dos::CopyFile("C:\\SRC\\A.TXT", "C:\\SAVE\\A.TXT"), 0);
        EXPECT_TRUE(dos::Exists("C:\\SAVE\\A.TXT"));
        ASSERT_EQ(dos::MakeDirectory("C:\\SAVE\\SUB"), 0);
        EXPECT_TRUE(dos::IsDirectory("C:\\SAVE\\SUB"));
        ASSERT_EQ(dos::CopyFile("C:\\SRC\\A.TXT", "C:\\SAVE\\SUB\\A.TXT"), 0);
        EXPECT_EQ(dos::DeleteFile("C:\\SAVE\\A.TXT"), 0);
        EXPECT_FALSE(dos::Exists("C:\\SAVE\\A.TXT"));

        // Replaced behind the view's back: the paths may still resolve as
        // before, but the write is refused.
        ASSERT_EQ(rename(fx.Host("save").c_str(), fx.Host("old").c_str()), 0);
        fx.Symlink("save", outside);
        EXPECT_NE(dos::CopyFile("C:\\SRC\\A.TXT", "C:\\SAVE\\B.TXT"), 0);
        EXPECT_NE(dos::File().Open("C:\\SAVE\\C.TXT", dos::File::ForWrite), 0);
    }
    DIR* d = opendir(outside.c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (const dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 0);
    // Once it has ended, the link is what the path names.
    EXPECT_EQ(dos::CopyFile("C:\\SRC\\A.TXT", "C:\\SAVE\\B.TXT"), dos::ErrAccess);
}

// A link put at a new copy's name after the view last looked is found when
// the copy is made there: it is never written through, and a dangling one is
// replaced by the copy.
TEST(DosCopy, ALinkPutAtANewCopysNameIsNeverWrittenThrough) {
    Fixture fx;
    fx.File("src/a.txt", "a");
    fx.Dir("save");
    const std::string victim = fx.File(fx.Outside("victim.txt"), "secret");
    const std::string away = fx.Outside("made.txt");
    usleep(60000);  // the directory's listing is then kept, not read again
    const struct {
        std::string to;
        int rc;
    } cases[] = {{victim, dos::ErrAccess}, {away, 0}};
    for (const auto& c : cases) {
        {
            dos::ResolveOnce once;
            ASSERT_FALSE(dos::Exists("C:\\SAVE\\A.TXT"));
            fx.Symlink("save/a.txt", c.to);
            EXPECT_EQ(dos::CopyFile("C:\\SRC\\A.TXT", "C:\\SAVE\\A.TXT"), c.rc) << c.to;
        }
        EXPECT_EQ(Slurp(victim), "secret");
        struct stat st;
        EXPECT_NE(stat(away.c_str(), &st), 0);
        ASSERT_EQ(lstat(fx.Host("save/a.txt").c_str(), &st), 0);
        EXPECT_EQ(S_ISREG(st.st_mode), c.rc == 0) << c.to;
        unlink(fx.Host("save/a.txt").c_str());
        usleep(60000);
    }
}

// A directory that searches of one ResolveOnce opened is used by the next
// only while its path leads to it unchanged: a directory put in its place,
// or a file added behind the view's back, is seen.
TEST(DosCopy, ResolvingOnceAgainSeesWhatChangedBetween) {
    Fixture fx;
    fx.File("data/a.txt", "a");
    usleep(100'000);  // a listing read in the moment of a change is not kept
    auto names = [] {
        dos::ResolveOnce once;
        std::set<std::string> out;
        dos::DirSearch s;
        for (int rc = s.First("C:\\DATA", "*.*", 0); rc == 0; rc = s.Next())
            out.insert(s.Entry().name);
        return out;
    };
    EXPECT_EQ(names(), (std::set<std::string>{"A.TXT"}));
    ASSERT_EQ(rename(fx.Host("data").c_str(), fx.Host("old").c_str()), 0);
    fx.File("data/b.txt", "b");
    EXPECT_EQ(names(), (std::set<std::string>{"B.TXT"}));
    fx.File("data/c.txt", "c");
    EXPECT_EQ(names(), (std::set<std::string>{"B.TXT", "C.TXT"}));
}

namespace {

// The names in a host directory, dot names included ("." and ".." not).
std::set<std::string> NamesIn(const std::string& host) {
    std::set<std::string> names;
    if (DIR* d = opendir(host.c_str())) {
        while (const dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

mode_t ModeOf(const std::string& host) {
    struct stat st {};
    EXPECT_EQ(lstat(host.c_str(), &st), 0) << host;
    return st.st_mode & 07777;
}

// Runs a hook between the check of a change's target and the change, for the
// scope of one case.
struct BetweenCheckAndChange {
    explicit BetweenCheckAndChange(std::function<void()> hook) {
        dos::internal::SetCheckedHookForTests(std::move(hook));
    }
    ~BetweenCheckAndChange() { dos::internal::SetCheckedHookForTests(nullptr); }
};

// A small file system of its own, loop-mounted for one test (root only).
struct LoopMount {
    std::string dir, image, point;
    bool mounted = false;
    LoopMount(const std::string& base, const std::string& mkfs, size_t kib,
              const std::string& mountCommand = "mount -o loop") {
        dir = base;
        std::filesystem::create_directories(dir);
        image = dir + "/fs.img";
        point = dir + "/mnt";
        mkdir(point.c_str(), 0755);
        const std::string make = "truncate -s " + std::to_string(kib) + "K '" + image + "' && " +
                                 mkfs + " '" + image + "' >/dev/null 2>&1 && " + mountCommand +
                                 " '" + image + "' '" + point + "' >/dev/null 2>&1";
        mounted = std::system(make.c_str()) == 0;
    }
    ~LoopMount() {
        if (mounted) (void)!std::system(("umount '" + point + "' >/dev/null 2>&1").c_str());
        unlink(image.c_str());
        rmdir(point.c_str());
    }
};

}  // namespace

// A link at a copy's or attribute change's target is followed only when the
// running user made it: another user's link (with C: = /, one to any file)
// gives 75 and its target stays as it was.
TEST(DosCopy, ATargetLinkIsWrittenThroughOnlyWhenItIsOurs) {
    if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    Fixture fx;
    fx.File("src/new.txt", "replacement");
    const std::string victim = fx.File("in/victim.txt", {.mode = 0644, .content = "theirs"});
    const std::string link = fx.Symlink("out/report.txt", "../in/victim.txt");
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\REPORT.TXT"), dos::ErrAccess);
    EXPECT_EQ(dos::SetAttributes("C:\\OUT\\REPORT.TXT", dos::AttrReadOnly), dos::ErrAccess);
    EXPECT_EQ(Slurp(victim), "theirs");
    EXPECT_EQ(ModeOf(victim), 0644u);
    EXPECT_EQ(NamesIn(fx.Host("out")), std::set<std::string>{"report.txt"});
    // Nor is another user's link on the way to the target followed.
    fx.Dir("in/sub");
    const std::string dirLink = fx.Symlink("out/sub", "../in/sub");
    ASSERT_EQ(lchown(dirLink.c_str(), 65534, 65534), 0);
    EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\SUB\\NEW.TXT"), dos::ErrAccess);
    EXPECT_TRUE(NamesIn(fx.Host("in/sub")).empty());
    ASSERT_EQ(lchown(dirLink.c_str(), 0, 0), 0);
    EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\SUB\\NEW.TXT"), 0);
    EXPECT_EQ(NamesIn(fx.Host("in/sub")), std::set<std::string>{"new.txt"});
    // Our own link is the file it names.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\REPORT.TXT"), 0);
    EXPECT_EQ(Slurp(victim), "replacement");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// What a user who owns the target directory swaps between the check and the
// change (file and link exchanged, the directory moved away and a link to
// another put in its place) never carries the change outside the drives.
TEST(DosCopy, ASwapBetweenCheckAndChangeNeverReachesOutside) {
    Fixture fx;
    const std::string victim =
        fx.File(fx.Outside("victim.txt"), {.mode = 0644, .content = "secret"});
    fx.Dir(fx.Outside("dir"));
    fx.File("src/new.txt", "replacement");
    struct Case {
        const char* what;
        std::function<void()> swap;
        const char* copied;  // where the copy is then, relative to C:
    } cases[] = {
        {"file and link exchanged",
         [&] {
             fx.Symlink("out/swap", victim);
             ASSERT_EQ(renameat2(AT_FDCWD, fx.Host("out/plain.txt").c_str(), AT_FDCWD,
                                 fx.Host("out/swap").c_str(), RENAME_EXCHANGE),
                       0);
         },
         "out/plain.txt"},
        {"directory moved away, a link in its place",
         [&] {
             ASSERT_EQ(rename(fx.Host("out").c_str(), fx.Host("moved").c_str()), 0);
             fx.Symlink("out", fx.Outside("dir"));
         },
         "moved/plain.txt"},
    };
    for (const Case& c : cases) {
        fx.File("out/plain.txt", "old");
        {
            BetweenCheckAndChange hook(c.swap);
            EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\PLAIN.TXT"), 0) << c.what;
        }
        EXPECT_EQ(Slurp(fx.Host(c.copied)), "replacement") << c.what;
        EXPECT_EQ(Slurp(victim), "secret") << c.what;
        EXPECT_TRUE(NamesIn(fx.Outside("dir")).empty()) << c.what;
        std::filesystem::remove_all(fx.Host("out"));
        std::filesystem::remove_all(fx.Host("moved"));
    }
    // An attribute change whose file becomes a link after the check.
    fx.File("out/plain.txt", "old");
    {
        BetweenCheckAndChange hook([&] {
            ASSERT_EQ(unlink(fx.Host("out/plain.txt").c_str()), 0);
            fx.Symlink("out/plain.txt", victim);
        });
        EXPECT_EQ(dos::SetAttributes("C:\\OUT\\PLAIN.TXT", dos::AttrReadOnly), dos::ErrAccess);
    }
    EXPECT_EQ(ModeOf(victim), 0644u);
}

// Hidden partial copies that killed runs of this user left are removed by
// the next copy into that directory; one a live copy holds, or another
// user's, stays.
TEST(DosCopy, LeftoverPartialCopiesGoWithTheNextCopyIntoTheirDirectory) {
    Fixture fx;
    fx.File("src/new.txt", "new");
    fx.File("out/.quarnex-copy-killed1", {.size = 100000});
    const std::string held = fx.File("out/.quarnex-copy-filling", {.size = 100000});
    const std::string other = fx.File("out/.quarnex-copy-someone", {.size = 10});
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    }
    LockHolder live(held, true);
    ASSERT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\NEW.TXT"), 0);
    std::set<std::string> left = {"new.txt", ".quarnex-copy-filling"};
    if (root) left.insert(".quarnex-copy-someone");
    EXPECT_EQ(NamesIn(fx.Host("out")), left);
}

// A full disk while a copy fills leaves no partial target under any name, and
// an existing target as it was (a small ext2 image of its own).
TEST(DosCopy, AFullDiskLeavesNoPartialTargetAndTheOldTargetWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "a loop mount needs root";
    Fixture fx;
    LoopMount fs(fx.Outside(), "mkfs.ext2 -q -F", 1024);
    ASSERT_TRUE(fs.mounted) << "mkfs.ext2 and a loop mount";
    fx.File("big.bin", std::string(4 << 20, 'x'));  // data all through: no holes to keep
    const std::string old = fs.point + "/target.bin";
    { std::ofstream(old) << "the old target"; }
    fx.AddDrive('D', fs.point);
    EXPECT_EQ(dos::CopyFile("C:\\BIG.BIN", "D:\\TARGET.BIN"), dos::ErrDiskFull);
    EXPECT_EQ(dos::CopyFile("C:\\BIG.BIN", "D:\\NEW.BIN"), dos::ErrDiskFull);
    EXPECT_TRUE(Slurp(old) == "the old target");
    EXPECT_EQ(NamesIn(fs.point), (std::set<std::string>{"lost+found", "target.bin"}));
}

// Where the file system makes no file without a name (FAT through FUSE), the
// copy fills a hidden one and renames it: new and replaced targets whole,
// nothing hidden left.
TEST(DosCopy, WithoutNamelessFilesACopyFillsAHiddenOne) {
    if (geteuid() != 0) GTEST_SKIP() << "a FUSE mount here needs root";
    Fixture fx;
    LoopMount fs(fx.Outside(), "mkfs.vfat", 4096, "fusefat -o rw+");
    if (!fs.mounted) GTEST_SKIP() << "no fusefat";
    fx.File("src/data.bin", {.size = 300000});
    fx.AddDrive('D', fs.point);
    ASSERT_EQ(dos::CopyFile("C:\\SRC\\DATA.BIN", "D:\\DATA.BIN"), 0);
    { std::ofstream(fx.Host("src/data.bin")) << "second"; }
    ASSERT_EQ(dos::CopyFile("C:\\SRC\\DATA.BIN", "D:\\DATA.BIN"), 0);
    EXPECT_EQ(Slurp(fs.point + "/data.bin"), "second");
    // The second copy's name is a DOS one here (FAT keeps what it is given).
    std::set<std::string> names = NamesIn(fs.point);
    EXPECT_EQ(names.size(), 1u) << *names.begin();
}

// On a terminating signal only the file this run made goes, through the
// directory it made it in, and only while the name still leads to it: a
// directory moved away and a link to another put in its place lose nothing.
TEST(DosSignalFiles, RemovesOnlyItsOwnFileThroughTheDirectoryItMadeItIn) {
    Fixture fx;
    fx.Dir("tmp");
    const std::string victim = fx.File(fx.Outside("root/quarn001.tmp"), "victim");
    dos::RemoveOnSignal("C:\\TMP\\QUARN001.TMP");
    dos::RemoveOnSignal("C:\\TMP\\QUARN001.SRT");  // never made: nothing to remove
    dos::File f;
    ASSERT_EQ(f.Open("C:\\TMP\\QUARN001.TMP", dos::File::ForNew), 0);
    f.Close();
    ASSERT_EQ(rename(fx.Host("tmp").c_str(), fx.Host("moved").c_str()), 0);
    fx.Symlink("tmp", fx.Outside("root"));
    fx.File("moved/quarn001.srt", "made by someone else");
    dos::RemoveSignalFiles();
    EXPECT_EQ(Slurp(victim), "victim");
    EXPECT_EQ(NamesIn(fx.Host("moved")), std::set<std::string>{"quarn001.srt"});
    // A file put at the name since is not the one made.
    ASSERT_EQ(unlink(fx.Host("tmp").c_str()), 0);
    ASSERT_EQ(rename(fx.Host("moved").c_str(), fx.Host("tmp").c_str()), 0);
    dos::KeepOnSignal("C:\\TMP\\QUARN001.TMP");
    dos::KeepOnSignal("C:\\TMP\\QUARN001.SRT");
    dos::RemoveOnSignal("C:\\TMP\\QUARN002.TMP");
    ASSERT_EQ(f.Open("C:\\TMP\\QUARN002.TMP", dos::File::ForNew), 0);
    f.Close();
    fx.File("tmp/other", "someone else's");
    ASSERT_EQ(rename(fx.Host("tmp/other").c_str(), fx.Host("tmp/quarn002.tmp").c_str()), 0);
    dos::RemoveSignalFiles();
    EXPECT_EQ(Slurp(fx.Host("tmp/quarn002.tmp")), "someone else's");
    dos::KeepOnSignal("C:\\TMP\\QUARN002.TMP");
}

// An ordinary user's copies and attribute changes go the same way: a file
// without a name linked through /proc, changes through the opened file.
TEST(DosCopy, AnOrdinaryUsersCopiesAndChangesWork) {
    Fixture fx;
    fx.File("src/new.txt", "new");
    fx.File("out/old.txt", "old");
    fx.File("out/ro.txt", {.mode = 0444, .content = "ro"});
    testing_support::AsOrdinaryUser(fx.Root().substr(0, fx.Root().rfind('/')), [&] {
        EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\NEW.TXT"), 0);
        EXPECT_EQ(dos::CopyFile("C:\\SRC\\NEW.TXT", "C:\\OUT\\OLD.TXT"), 0);
        EXPECT_EQ(Slurp(fx.Host("out/new.txt")), "new");
        EXPECT_EQ(Slurp(fx.Host("out/old.txt")), "new");
        EXPECT_EQ(dos::SetAttributes("C:\\OUT\\RO.TXT", dos::AttrArchive), 0);
        EXPECT_EQ(Attr("C:\\OUT\\RO.TXT") & dos::AttrReadOnly, 0);
        if (XattrsWork(fx.Host("out/new.txt"))) {
            EXPECT_EQ(dos::SetAttributes("C:\\OUT\\NEW.TXT", dos::AttrHidden | dos::AttrReadOnly), 0);
            EXPECT_EQ(Attr("C:\\OUT\\NEW.TXT"), dos::AttrHidden | dos::AttrReadOnly);
        }
        EXPECT_EQ(NamesIn(fx.Host("out")), (std::set<std::string>{"new.txt", "old.txt", "ro.txt"}));
    });
}
