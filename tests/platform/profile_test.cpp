// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/dosview.h"
#include "tests/support/fixture.h"
#include "tests/support/lockholder.h"
#include "tests/support/ordinary_user.h"

using testing_support::Fixture;

namespace {

// Reads in binary so that CR LF and null bytes can be compared exactly. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next call reads it.
void Put(const std::string& host, const std::string& text) {
    std::ofstream(host, std::ios::binary) << text;
}

// The default "<def>" tells a missing key apart from a key whose value is empty.
std::string Get(const std::string& section, const std::string& key, int size = 256,
                const std::string& def = "<def>") {
    return platform::GetPrivateProfileString(section, key, def, size, "quarn.ini");
}

// Runs the change in a process of its own, as an editor would make it.
void InAnotherProcess(const std::function<void()>& change) {
    // The child works on a copy of this process's memory, so the change reaches the parent through
    // the file system alone and cannot refresh anything the parent remembers.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        change();
        // Ends the child here, so it neither goes on with the parent's test nor flushes copied
        // output buffers a second time.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Overwrites the file in place: same inode, and the same size when the text is.
void Overwrite(const std::string& host, const std::string& text) {
    // Without O_CREAT or O_TRUNC the file must exist already, and a shorter text would leave the
    // old tail in place. A failure exits with status 1, which InAnotherProcess reports as a failed
    // assertion.
    const int fd = open(host.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
    close(fd);
}

}  // namespace

TEST(Profile, ReadsWithWindowsRules) {
    Fixture fx;
    // Blanks around a value and inside or before section brackets are dropped, so "  [ other ]"
    // answers to "Other". The second [QUARN] matches the first by name but is never searched, so
    // Late gives the default.
    Put(fx.WinDir() + "/quarn.ini",
        "; comment=not a key\r\n"
        "[Quarn]\r\n"
        "Options =  ExeOnOwn=Yes}}WarnBefore=No}}  \r\n"
        "Empty=\r\n"
        "  [ other ]\r\n"
        "key=other value\r\n"
        "[QUARN]\r\n"
        "Late=second section of the same name is not read\r\n");
    // The size counts a terminating null, and the default is cut like a stored value: size 3
    // leaves two characters of "<def>", which is "<d". Empty gives "" and not the default, because
    // the key is present.
    struct Case {
        const char* section;
        const char* key;
        int size;
        const char* want;
    } cases[] = {
        {"quarn", "OPTIONS", 256, "ExeOnOwn=Yes}}WarnBefore=No}}"},
        {"Quarn", "Options", 9, "ExeOnOwn"},  // cut to the buffer size - 1
        {"Quarn", "Options", 1, ""},
        {"Quarn", "Empty", 256, ""},
        {"Quarn", "Missing", 256, "<def>"},
        {"Quarn", "Missing", 3, "<d"},
        {"Quarn", "Late", 256, "<def>"},
        {"Other", "Key", 256, "other value"},
        {"Nowhere", "key", 256, "<def>"},
        {"Quarn", "; comment", 256, "<def>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Get(c.section, c.key, c.size), c.want) << c.section << "/" << c.key;
    }
    EXPECT_EQ(platform::GetPrivateProfileString("Quarn", "Options", "d", 256, "nofile.ini"), "d");
    // The name is found in the Windows directory without regard to case.
    EXPECT_EQ(platform::GetPrivateProfileString("other", "key", "", 256, "QUARN.INI"),
              "other value");
}

TEST(Profile, WritesKeepEveryOtherLine) {
    Fixture fx;
    const std::string path = fx.WinDir() + "/quarn.ini";
    Put(path,
        "; settings\r\n"
        "[Quarn]\r\n"
        "Version=5.22\r\n"
        "FindTextWarn=False\r\n"
        "\r\n"
        "[Other]\r\n"
        "a=1\r\n");
    chmod(path.c_str(), 0600);
    // The key matches without regard to case, and the line keeps its old spelling: Version, not
    // VERSION.
    ASSERT_TRUE(platform::WritePrivateProfileString("quarn", "VERSION", "5.23", "quarn.ini"));
    // A new key goes after the last non-blank line of its section, so the blank line before
    // [Other] still separates the two.
    ASSERT_TRUE(platform::WritePrivateProfileString("Quarn", "Button1_to_3", "*.*,", "quarn.ini"));
    ASSERT_TRUE(platform::WritePrivateProfileString("New", "k", "v", "quarn.ini"));
    EXPECT_EQ(Slurp(path),
              "; settings\r\n"
              "[Quarn]\r\n"
              "Version=5.23\r\n"
              "FindTextWarn=False\r\n"
              "Button1_to_3=*.*,\r\n"
              "\r\n"
              "[Other]\r\n"
              "a=1\r\n"
              "\r\n"
              "[New]\r\n"
              "k=v\r\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replacement keeps the permissions";

    // No value deletes the key, and no key deletes the whole section together with the blank line
    // after it. Deleting from a section that is not there succeeds and changes nothing.
    ASSERT_TRUE(
        platform::WritePrivateProfileString("Quarn", "FindTextWarn", std::nullopt, "quarn.ini"));
    ASSERT_TRUE(
        platform::WritePrivateProfileString("other", std::nullopt, std::nullopt, "quarn.ini"));
    ASSERT_TRUE(platform::WritePrivateProfileString("Gone", "k", std::nullopt, "quarn.ini"));
    EXPECT_EQ(Slurp(path),
              "; settings\r\n"
              "[Quarn]\r\n"
              "Version=5.23\r\n"
              "Button1_to_3=*.*,\r\n"
              "\r\n"
              "[New]\r\n"
              "k=v\r\n");
}

TEST(Profile, NewFileAndSystemProfile) {
    Fixture fx;
    ASSERT_TRUE(platform::WritePrivateProfileString("Quarn", "Version", "5.23", "fresh.ini"));
    EXPECT_EQ(Slurp(fx.WinDir() + "/fresh.ini"), "[Quarn]\r\nVersion=5.23\r\n");
    // Deleting from a file that does not exist creates nothing.
    ASSERT_TRUE(platform::WritePrivateProfileString("Quarn", "x", std::nullopt, "absent.ini"));
    struct stat st;
    EXPECT_NE(stat((fx.WinDir() + "/absent.ini").c_str(), &st), 0);

    ASSERT_TRUE(platform::WriteProfileString("intl", "sShortDate", "M/d/yy"));
    EXPECT_EQ(platform::GetProfileString("INTL", "sshortdate", "", 100), "M/d/yy");
    EXPECT_EQ(platform::GetProfileString("Drives", "C", "", 1000), fx.Root());

    // A file given as a DOS path.
    fx.Dir("cfg");
    // The existing directory cfg is matched without regard to case, and the new file gets a
    // lower-case name.
    ASSERT_TRUE(platform::WritePrivateProfileString("S", "k", "v", "C:\\CFG\\MY.INI"));
    EXPECT_EQ(Slurp(fx.Host("cfg/my.ini")), "[S]\r\nk=v\r\n");
    EXPECT_EQ(platform::GetPrivateProfileString("S", "k", "", 10, "c:\\cfg\\my.ini"), "v");
    // Missing directories are not created, so the write fails.
    EXPECT_FALSE(platform::WritePrivateProfileString("S", "k", "v", "C:\\NODIR\\MY.INI"));
}

TEST(Profile, JunkLongLinesAndNoFinalLineEnd) {
    Fixture fx;
    const std::string path = fx.WinDir() + "/quarn.ini";
    // The explicit length keeps the null bytes, at which a plain C string would end. Nine counts
    // the literal's own terminator too, so the junk ends in a null after its line feed.
    std::string junk("\x01\xff\x00\x7f[\r=\n", 9);
    const std::string longValue(10000, 'v');
    Put(path,
        junk + "\n[Quarn]\nLong=" + longValue + "\nbin=a" + std::string(1, '\0') + "b\nLast=end");
    // 10001 is the smallest size that holds the 10000 characters and the terminator.
    EXPECT_EQ(Get("Quarn", "Long", 10001), longValue);
    EXPECT_EQ(Get("Quarn", "Long", 140), std::string(139, 'v'));
    // A value ends at its first null byte, so "a", null, "b" reads as "a".
    EXPECT_EQ(Get("Quarn", "bin"), "a");
    EXPECT_EQ(Get("Quarn", "Last"), "end");
    // The last line has no line end, so one must be added first, or the new key would run on as
    // "Last=endAdded=1".
    ASSERT_TRUE(platform::WritePrivateProfileString("Quarn", "Added", "1", "quarn.ini"));
    const std::string after = Slurp(path);
    EXPECT_EQ(after.substr(0, junk.size()), junk) << "junk lines are kept as they were";
    EXPECT_NE(after.find("Long=" + longValue + "\n"), std::string::npos);
    EXPECT_NE(after.find("Last=end\nAdded=1\n"), std::string::npos) << "LF files stay LF";
    EXPECT_EQ(Get("Quarn", "Added"), "1");
}

TEST(Profile, WriteIsAtomic) {
    Fixture fx;
    const std::string path = fx.WinDir() + "/quarn.ini";
    Put(path, "[Quarn]\r\nA=1\r\n");
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(platform::WritePrivateProfileString("Quarn", "B", "2", "quarn.ini"));
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file replaced the old one";
    // A write that fails half-way (here: over the file size limit) leaves the
    // old file whole and no new file beside it.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again afterwards. 50000 lies between the
    // small existing file and the 100000 characters to be written.
    small.rlim_cur = 50000;
    // By default this signal kills the process; when it is ignored, the write call returns an
    // error instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok =
        platform::WritePrivateProfileString("Quarn", "C", std::string(100000, 'c'), "quarn.ini");
    // The limit holds for the whole process, so it is lifted before the result is checked.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Slurp(path), "[Quarn]\r\nA=1\r\nB=2\r\n");
    // Nothing is left beside it.
    int n = 0;
    if (DIR* d = opendir(fx.WinDir().c_str())) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(n, 2);  // win.ini and quarn.ini
}

// The settings are never lost: a file that cannot be read is not replaced
// by what was not read, a read-only one stays as it is (for root too), and a
// byte order mark before the first section is read as nothing.
TEST(Profile, SettingsFileIsNeverLost) {
    Fixture fx;
    const std::string path = fx.WinDir() + "/quarn.ini";
    const std::string text = "[Quarn]\r\nAction1=keep\r\n";
    auto write = [] { return platform::WritePrivateProfileString("Quarn", "B", "2", "quarn.ini"); };
    Put(path, text);
    // Replacing a file by rename needs write permission on the directory only, so the refusal has
    // to come from looking at the file's own mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(write());
    EXPECT_EQ(Slurp(path), text);

    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Mode 0 does not stop root from reading, so this part runs as an ordinary user. The path
    // passed is the parent of the fixture's root: "/a/b" becomes "/a".
    testing_support::AsOrdinaryUser(fx.Root().substr(0, fx.Root().rfind('/')), [&] {
        EXPECT_EQ(Get("Quarn", "Action1"), "<def>");
        // Going on as if the file were empty would write B alone and lose Action1.
        EXPECT_FALSE(write());
    });
    // Slurp needs read permission again, or it would return an empty string.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(Slurp(path), text);

    // The mark touches the first bracket, so it must be skipped for [Quarn] to be found, yet a
    // write has to keep it.
    Put(path, "\xEF\xBB\xBF" + text);
    EXPECT_EQ(Get("Quarn", "Action1"), "keep");
    ASSERT_TRUE(write());
    EXPECT_EQ(Slurp(path), "\xEF\xBB\xBF" + text + "B=2\r\n");
}

// Whatever the locale, every date is MM-DD-YYYY: without a setting made on
// purpose the short date is M/d/yyyy, so the date-order question never asks.
TEST(Profile, ShortDateIsMonthDayYearWhateverTheLocale) {
    Fixture fx;
    const char* old = getenv("LC_ALL");
    const std::string saved = old ? old : "";
    // A day-month-year locale, made here: the machine may have none.
    const std::string locales = fx.Root() + "/../locales";
    mkdir(locales.c_str(), 0700);
    const bool made =
        std::system(("localedef -i en_GB -f UTF-8 '" + locales + "/en_GB.UTF-8' >/dev/null 2>&1")
                        .c_str()) == 0;
    if (made) setenv("LOCPATH", locales.c_str(), 1);
    setenv("LC_ALL", made ? "en_GB.UTF-8" : "C", 1);
    EXPECT_EQ(platform::GetProfileString("intl", "sShortDate", "", 100), "M/d/yyyy");
    EXPECT_EQ(platform::GetProfileString("intl", "sShortDate", "", 4), "M/d");
    EXPECT_EQ(platform::GetPrivateProfileString("intl", "sShortDate", "none", 100, "quarn.ini"),
              "none");
    ASSERT_TRUE(platform::WriteProfileString("intl", "sShortDate", "dd.MM.yyyy"));
    EXPECT_EQ(platform::GetProfileString("INTL", "SSHORTDATE", "", 100), "dd.MM.yyyy");
    unsetenv("LOCPATH");
    if (old) {
        setenv("LC_ALL", saved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

// Saves and restores environment variables around a test.
class SavedEnvironment {
  public:
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = getenv(n);
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (const auto& [n, v] : saved_) {
            if (v) {
                setenv(n, v->c_str(), 1);
            } else {
                unsetenv(n);
            }
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A service may start without HOME: the home is the password database's,
// never "/". XDG_CONFIG_HOME counts only as an absolute path, and the
// directories made for the settings are the user's own.
TEST(Profile, WindowsDirectoryFollowsTheHomeAndXdgRules) {
    Fixture fx;
    SavedEnvironment env({"HOME", "XDG_CONFIG_HOME", "QUARNEX_WINDIR"});
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    unsetenv("HOME");
    EXPECT_EQ(platform::HomeDirectory(), me->pw_dir);
    setenv("HOME", "", 1);
    EXPECT_EQ(platform::HomeDirectory(), me->pw_dir);
    setenv("HOME", "relative/home", 1);
    EXPECT_EQ(platform::HomeDirectory(), me->pw_dir);

    const std::string home = fx.Root() + "/../home";
    setenv("HOME", home.c_str(), 1);
    unsetenv("QUARNEX_WINDIR");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(platform::WindowsDirectoryHost(), home + "/.config/quarnex");
    for (const std::string& dir : {home + "/.config", home + "/.config/quarnex"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
    }
    const std::string xdg = fx.Root() + "/../xdg";
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    EXPECT_EQ(platform::WindowsDirectoryHost(), xdg + "/quarnex");
}

// Reads of an unchanged file may come from memory, but every change made
// between two reads is seen, by whatever process, however small.
TEST(Profile, ChangeBetweenReadsIsSeen) {
    Fixture fx;
    const std::string path = fx.WinDir() + "/quarn.ini";
    // Lets the file's stamp grow old enough for a read to be kept in memory. Without the pause the
    // cases could pass merely because a recent file is read again.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
    // The cases run in order on the same file, each starting from what the one before left behind.
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* want;
    } cases[] = {
        {"same size, in place", [&] { Overwrite(path, "[Quarn]\r\nA=2\r\n"); }, "2"},
        {"same size, stamp put back",
         [&] {
             // Size, inode and modification time end up as they were. Only the status change time,
             // which utimensat cannot set, still shows the change.
             struct stat st;
             if (stat(path.c_str(), &st) != 0) _exit(1);
             Overwrite(path, "[Quarn]\r\nA=3\r\n");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, path.c_str(), times, 0);
         },
         "3"},
        {"replaced by rename",
         [&] {
             // The path now leads to another inode.
             Put(path + ".new", "[Quarn]\r\nA=4\r\n");
             rename((path + ".new").c_str(), path.c_str());
         },
         "4"},
        {"deleted", [&] { unlink(path.c_str()); }, "<def>"},
        {"made again under another case",
         [&] { Put(fx.WinDir() + "/Quarn.INI", "[Quarn]\r\nA=5\r\n"); }, "5"},
    };
    Put(path, "[Quarn]\r\nA=1\r\n");
    settle();
    EXPECT_EQ(Get("Quarn", "A"), "1");
    for (const auto& c : cases) {
        // Read twice so that the second read is one that may come from memory.
        const std::string before = Get("Quarn", "A");
        EXPECT_EQ(Get("Quarn", "A"), before) << c.what;
        InAnotherProcess(c.change);
        EXPECT_EQ(Get("Quarn", "A"), c.want) << c.what;
        settle();
    }
}

// A change in the same clock tick as the file's stamp leaves the stamp as
// it was: what was read that soon after a change is read again.
TEST(Profile, ChangeInTheSameTickIsSeen) {
    Fixture fx;
    const std::string path = fx.WinDir() + "/quarn.ini";
    for (int i = 0; i < 50; ++i) {
        // Both values are one digit and always differ, 9 being followed by 0, so the file keeps
        // its size. The rounds have no pause, which gives both writes many chances to fall in one
        // tick.
        const std::string a = std::to_string(i % 10), b = std::to_string((i + 1) % 10);
        Put(path, "[Quarn]\r\nA=" + a + "\r\n");
        ASSERT_EQ(Get("Quarn", "A"), a) << i;
        Overwrite(path, "[Quarn]\r\nA=" + b + "\r\n");
        ASSERT_EQ(Get("Quarn", "A"), b) << i;
    }
    // Our own write is seen by the next read as well.
    ASSERT_TRUE(platform::WritePrivateProfileString("Quarn", "A", "x", "quarn.ini"));
    EXPECT_EQ(Get("Quarn", "A"), "x");
}

// A save that was interrupted (killed while it wrote) leaves a stand-in
// beside the profile at worst; the next save of this user takes it away, but
// never one that a live save holds or another user's.
TEST(Profile, InterruptedSavesLeaveNoStandInBehind) {
    Fixture fx;
    const std::string ini = fx.WinDir() + "/quarn.ini";
    Put(ini, "[Quarn]\r\nVersion=5.22\r\n");
    Put(ini + ".Ab12Cd", "[Quarn]\r\nVers");
    Put(ini + ".held01", "[Quarn]\r\n");
    Put(ini + ".bak", "kept: not a stand-in's name");
    const bool root = geteuid() == 0;
    if (root) {
        Put(ini + ".theirs", "");
        ASSERT_EQ(chown((ini + ".theirs").c_str(), 65534, 65534), 0);
    }
    // A live save's lock, in a process of its own.
    testing_support::LockHolder live(ini + ".held01");
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // none made a moment ago
    ASSERT_TRUE(platform::WritePrivateProfileString("Quarn", "Version", "5.23", "quarn.ini"));
    EXPECT_EQ(Get("Quarn", "Version"), "5.23");
    std::vector<std::string> names;
    DIR* d = opendir(fx.WinDir().c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent* e = readdir(d))
        if (strncmp(e->d_name, "quarn.ini", 9) == 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    std::vector<std::string> left = {"quarn.ini", "quarn.ini.bak", "quarn.ini.held01"};
    if (root) left.push_back("quarn.ini.theirs");
    EXPECT_EQ(names, left);
}
