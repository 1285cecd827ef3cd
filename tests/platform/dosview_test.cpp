// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dosview.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "platform/dosinternal.h"
#include "platform/profile.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"

using testing_support::Fixture;

namespace {

// Every entry of a DOS directory: name -> entry, in listing order too.
struct Listed {
    // entries and descendable run in parallel: the same index means the same found entry. byName
    // loses the order and would keep only the last of two equal names, so tests for duplicates go
    // through entries.
    std::vector<dos::DirEntry> entries;
    std::vector<bool> descendable;
    std::map<std::string, dos::DirEntry> byName;
    int firstRc = 0;
};

// The default mask takes in directories and hidden entries; callers pass 0x07 to leave directories
// out, since bit 0x10 asks for them.
Listed List(const std::string& dosDir, uint8_t mask = 0x37, const std::string& pattern = "*.*") {
    Listed out;
    dos::DirSearch s;
    out.firstRc = s.First(dosDir, pattern, mask);
    // First already delivers an entry, so the loop starts from its code and calls Next only
    // afterwards. Any nonzero code ends it, be it the end of the directory or an error, and a
    // failing First leaves the lists empty.
    for (int rc = out.firstRc; rc == 0; rc = s.Next()) {
        out.entries.push_back(s.Entry());
        out.descendable.push_back(s.Descendable());
        out.byName[s.Entry().name] = s.Entry();
    }
    return out;
}

bool HasForbidden(const std::string& name) {
    // The string is a set of characters, a blank among them; one of them anywhere in the name is
    // enough.
    return name.find_first_of("$'`()& ") != std::string::npos;
}

// Tells whether a name has one to eight characters, then at most one dot with up to three more,
// and neither lower case nor bytes outside ASCII. "README~1.BAK" passes with a base of 8;
// ".BASHRC" fails because its base is empty.
bool Valid83Shape(const std::string& name) {
    const size_t dot = name.find('.');
    const size_t base = dot == std::string::npos ? name.size() : dot;
    if (base < 1 || base > 8) return false;
    // For "FILE.TEXT" the size is 9 and the dot stands at 4, so 9 - 4 - 1 = 4 characters follow
    // and the name is refused. A second dot is refused whatever the lengths.
    if (dot != std::string::npos &&
        (name.size() - dot - 1 > 3 || name.find('.', dot + 1) != std::string::npos)) {
        return false;
    }
    for (char c : name) {
        if (c >= 'a' && c <= 'z') return false;
        // Plain char may be signed; without the cast a byte such as 0xE9 would be negative and
        // slip through the comparison.
        if (static_cast<unsigned char>(c) >= 128) return false;
    }
    return true;
}

}  // namespace

TEST(DosViewDrives, TableFromWinIniLeavesOutBadLines) {
    Fixture fx;
    fx.AddDrive('D');
    // Only C and D are usable lines. The others lack an equals sign, have control bytes for a
    // letter, name a missing directory, repeat C's root under F in both cases, or give a relative
    // path. None of them may stop the good D line after them from being read.
    fx.WriteWinIni("[Drives]\r\nC=" + fx.Root() + "\r\nno equals sign\r\n\x01\xfe=\x7f\r\nD=" +
                   fx.DriveRoot('D') + "\r\nE=/does/not/exist\r\nF=" + fx.Root() +
                   "\r\nf=" + fx.Root() + "\r\nG=relative/path\r\n");
    EXPECT_EQ(dos::Drives(), (std::vector<char>{'C', 'D'}));
    // Drive letters are accepted in either case, though the table lists them in upper case.
    EXPECT_TRUE(dos::DriveExists('d'));
    EXPECT_FALSE(dos::DriveExists('F'));
    EXPECT_EQ(dos::DriveRoot('C'), fx.Root());
    EXPECT_EQ(dos::DriveRoot('E'), "");
}

TEST(DosViewDrives, DefaultIsTheHostRootAndFreeSpaceIsReported) {
    Fixture fx;
    // A win.ini without a [Drives] section, as opposed to one with bad lines in it, brings the
    // default table.
    fx.WriteWinIni("[intl]\r\nsShortDate=M/d/yy\r\n");
    EXPECT_EQ(dos::Drives(), (std::vector<char>{'C'}));
    EXPECT_EQ(dos::DriveRoot('C'), "/");
    fx.WriteWinIni("[Drives]\r\nC=" + fx.Root() + "\r\n");
    dos::FreeSpace fs;
    ASSERT_EQ(dos::GetFreeSpace('C', fs), 0);
    EXPECT_GT(fs.clusterBytes, 0u);
    EXPECT_GT(fs.TotalBytes(), 0u);
    // Equality is allowed, as an empty file system may have all its space free.
    EXPECT_LE(fs.FreeBytes(), fs.TotalBytes());
    EXPECT_NE(dos::GetFreeSpace('Q', fs), 0);
}

TEST(DosViewDrives, CurrentDriveAndDirectory) {
    Fixture fx;
    fx.Dir("work/deep");
    // The working directory goes back however the test ends: a later test
    // must not start inside this fixture's removed tree.
    struct Back {
        // Taken when the object is built. As it is declared after the fixture, it is destroyed
        // first, so the process has left the tree before the fixture goes.
        std::filesystem::path dir = std::filesystem::current_path();
        ~Back() {
            std::error_code ec;
            // The overload with an error code does not throw for a failed change of directory; an
            // exception leaving a destructor would end the whole test program.
            std::filesystem::current_path(dir, ec);
        }
    } back;
    ASSERT_EQ(chdir(fx.Host("work").c_str()), 0);
    // After a bare chdir the view is reloaded, so that it takes its current directory from the
    // process's working directory: work under C's root becomes C:\WORK.
    dos::ReloadDrives();
    EXPECT_EQ(dos::CurrentDrive(), 'C');
    EXPECT_EQ(dos::CurrentDirectory('C'), "C:\\WORK");
    // The host root lies above drive C's root and has no DOS path here, so the current directory
    // falls back to the drive's own root.
    ASSERT_EQ(chdir("/"), 0);
    dos::ReloadDrives();
    EXPECT_EQ(dos::CurrentDirectory('C'), "C:\\");
    ASSERT_EQ(chdir(back.dir.c_str()), 0);

    EXPECT_EQ(dos::SetCurrentDirectory("c:\\work\\deep"), 0);
    EXPECT_EQ(dos::CurrentDirectory('C'), "C:\\WORK\\DEEP");
    std::string full;
    // Relative to C:\WORK\DEEP, ".." leaves C:\WORK. The file does not exist: FullPath only works
    // out the name, in upper case.
    ASSERT_EQ(dos::FullPath("..\\x.txt", full), 0);
    EXPECT_EQ(full, "C:\\WORK\\X.TXT");
    // A drive letter without a backslash starts from that drive's current directory. "a" is
    // entered and left again although it does not exist, so the dots are worked out on the text
    // alone.
    ASSERT_EQ(dos::FullPath("c:.\\a\\..\\b", full), 0);
    EXPECT_EQ(full, "C:\\WORK\\DEEP\\B");
    EXPECT_EQ(dos::SetCurrentDirectory("C:\\NOSUCH"), dos::ErrPathNotFound);
    EXPECT_EQ(dos::SetCurrentDrive('Z'), dos::ErrPathNotFound);
}

TEST(DosViewPaths, BadPathsArePathNotFound) {
    Fixture fx;
    fx.File("dir/file.txt", "x");
    // dir/file.txt exists, so the entries built on it fail for the fault noted beside them and not
    // for a missing file.
    const char* bad[] = {
        "Q:\\DIR",               // unmapped drive
        "C:\\DIR\\..\\DIR",      // ".." in a path to resolve
        "C:\\DIR\\\\FILE.TXT",   // empty component
        "C:\\LONGERNAME\\F",     // component longer than 8.3
        "C:\\DIR\\FILE.TEXT",    // extension longer than 3
        "C:\\DIR\\A B",          // character no DOS name of this view has
        "C:\\NOSUCH\\FILE.TXT",  // missing directory on the way
        "C:\\DIR\\FILE.TXT\\X",  // a file used as a directory
        "1:\\X",
    };
    for (const char* p : bad) {
        std::string host;
        // Bad syntax, a missing directory and an unmapped drive share one code; ErrFileNotFound is
        // kept for a last component that is missing from an existing directory.
        EXPECT_EQ(dos::ToHost(p, host), dos::ErrPathNotFound) << p;
    }
    std::string full;
    // FullPath accepts ".." but not above the root: the path fails instead of staying at C:\.
    EXPECT_EQ(dos::FullPath("C:\\..", full), dos::ErrPathNotFound);
    EXPECT_EQ(dos::FullPath("Q:\\X", full), dos::ErrPathNotFound);
}

TEST(DosViewPaths, ResolutionIgnoresCaseAndNamesMissingFilesInLowerCase) {
    Fixture fx;
    fx.File("Dir/ReadMe.Txt", "x");
    std::string host;
    EXPECT_EQ(dos::ToHost("c:\\dir\\readme.txt", host), 0);
    EXPECT_EQ(host, fx.Host("Dir/ReadMe.Txt"));
    // Forward slashes separate components as well as backslashes do.
    EXPECT_EQ(dos::ToHost("C:/DIR/README.TXT", host), 0);
    // A backslash at the end is allowed and names the directory itself, while an empty component
    // in the middle of a path is an error.
    EXPECT_EQ(dos::ToHost("C:\\DIR\\", host), 0);
    EXPECT_EQ(host, fx.Host("Dir"));
    fx.File("Dir/NoExt", "x");
    EXPECT_EQ(dos::ToHost("C:\\DIR\\NOEXT.", host), 0) << "a final dot is no extension";
    EXPECT_EQ(host, fx.Host("Dir/NoExt"));
    // The host path is filled in even with this error, so a caller can create the file there.
    // Existing directories keep their real case, "Dir", and only the new name is lowered to
    // "new.txt".
    EXPECT_EQ(dos::ToHost("C:\\DIR\\NEW.TXT", host), dos::ErrFileNotFound);
    EXPECT_EQ(host, fx.Host("Dir/new.txt"));
    EXPECT_EQ(dos::ToHost("C:\\", host), 0);
    EXPECT_EQ(host, fx.Root());
    std::string dosPath;
    ASSERT_TRUE(dos::ToDos(fx.Host("Dir/ReadMe.Txt"), dosPath));
    EXPECT_EQ(dosPath, "C:\\DIR\\README.TXT");
    ASSERT_TRUE(dos::ToDos(fx.Root() + "/", dosPath));
    EXPECT_EQ(dosPath, "C:\\");
    EXPECT_FALSE(dos::ToDos("/surely/not/on/a/drive", dosPath));
    EXPECT_FALSE(dos::ToDos("relative", dosPath));
}

TEST(DosViewPaths, LongestDriveRootWins) {
    Fixture fx;
    fx.File("inner/x.txt", "x");
    fx.AddDrive('E', fx.Host("inner"));
    std::string dosPath;
    // The file lies below the roots of both C and E. The longer root wins, so the answer is
    // E:\X.TXT and not C:\INNER\X.TXT.
    ASSERT_TRUE(dos::ToDos(fx.Host("inner/x.txt"), dosPath));
    EXPECT_EQ(dosPath, "E:\\X.TXT");
}

TEST(DosViewNames, HostileHostNamesGetCleanUniqueStableAliases) {
    Fixture fx;
    const std::vector<std::string> names = {"with blank.txt",
                                            "it's.doc",
                                            "$HOME",
                                            "a;b",
                                            "r&d (draft).txt",
                                            "`cmd`",
                                            "Grüße.txt",
                                            "日本語",
                                            "very long file name.html",
                                            ".bashrc",
                                            "README",
                                            "readme",
                                            "Readme",
                                            "a.b.c.d",
                                            "noext.",
                                            "x.tar.gz",
                                            "UPPER.TXT",
                                            "upper.txt",
                                            "~tilde~"};
    for (const auto& n : names) fx.File(n, "x");
    // Mask 0x07 still takes in hidden files, so .bashrc is counted and the number of entries can
    // equal the number of names.
    const Listed first = List("C:\\", 0x07);
    const Listed second = List("C:\\", 0x07);
    ASSERT_EQ(first.entries.size(), names.size());
    std::set<std::string> seen;
    for (size_t i = 0; i < first.entries.size(); ++i) {
        const std::string& dosName = first.entries[i].name;
        EXPECT_FALSE(HasForbidden(dosName)) << dosName;
        EXPECT_TRUE(Valid83Shape(dosName)) << dosName;
        EXPECT_TRUE(seen.insert(dosName).second) << "twice: " << dosName;
        // Comparing by index asks for the same aliases in the same order from both listings, not
        // just the same set.
        EXPECT_EQ(second.entries[i].name, dosName);
    }
    // Plain 8.3 names show as themselves; the later of two equal ones moves aside.
    EXPECT_EQ(seen.count("README"), 1u);
    EXPECT_EQ(seen.count("UPPER.TXT"), 1u);
    std::string host;
    // Of README, readme and Readme the first was created first and also comes first in byte order,
    // so it keeps the plain name whether birth times are there or not.
    ASSERT_EQ(dos::ToHost("C:\\README", host), 0);
    EXPECT_EQ(host, fx.Host("README"));
    EXPECT_EQ(dos::DosName(fx.Root(), "README"), "README");
    EXPECT_NE(dos::DosName(fx.Root(), "readme"), "README");
    // With several dots the extension is taken after the last one: "x.tar.gz" gives .GZ, not .TAR.
    EXPECT_EQ(
        dos::DosName(fx.Root(), "x.tar.gz").substr(dos::DosName(fx.Root(), "x.tar.gz").size() - 3),
        ".GZ");

    // Host -> DOS -> host gives back every entry, at any depth.
    fx.File("with blank.dir/it's here/Grüße.txt", "deep");
    std::vector<std::string> all = names;
    // The directories are checked on their own too, so an alias that fails to resolve at one level
    // is reported for that level and not only for the file below it.
    all.insert(all.end(), {"with blank.dir", "with blank.dir/it's here",
                           "with blank.dir/it's here/Grüße.txt"});
    for (const auto& n : all) {
        std::string dosPath, back;
        // The DOS path is made from the host path and then resolved afresh. Getting the same host
        // path back shows that the alias named this entry and not one that looks like it.
        ASSERT_TRUE(dos::ToDos(fx.Host(n), dosPath)) << n;
        ASSERT_EQ(dos::ToHost(dosPath, back), 0) << n << " as " << dosPath;
        EXPECT_EQ(back, fx.Host(n));
    }
}

TEST(DosViewNames, ThousandLongNamesWithOnePrefixStayUnique) {
    Fixture fx;
    fx.Dir("many");
    for (int i = 0; i < 1000; ++i)
        fx.File("many/Quarterly report number " + std::to_string(i) + ".xlsx");
    // The names differ only after a long common beginning, so cutting them to eight characters
    // would make them all alike; the aliases have to be told apart in some other way.
    const Listed l = List("C:\\MANY", 0x07);
    ASSERT_EQ(l.entries.size(), 1000u);
    std::set<std::string> names;
    for (const auto& e : l.entries) names.insert(e.name);
    EXPECT_EQ(names.size(), 1000u);
    // The second listing has to repeat the aliases at each index, as a stored alias is of use only
    // if it stays with its file.
    const Listed again = List("C:\\MANY", 0x07);
    for (size_t i = 0; i < l.entries.size(); ++i)
        EXPECT_EQ(again.entries[i].name, l.entries[i].name);
    for (const auto& n : names) {
        // "xlsx" is too long for a DOS extension, so two letters and a tilde stand for it; the
        // number that makes a name unique must not spill into the extension.
        EXPECT_EQ(n.substr(n.size() - 4), ".XL~");
        std::string host;
        EXPECT_EQ(dos::ToHost("C:\\MANY\\" + n, host), 0) << n;
    }
}

TEST(DosViewNames, AliasExtensionIsTheHostsOnlyWhenItIsADosExtension) {
    Fixture fx;
    // An extension of at most three usable characters is kept in upper case. Otherwise up to two
    // usable characters are followed by a tilde: "json" gives JS~, "t$t" drops the dollar sign and
    // gives TT~, and "()" leaves the tilde alone. The leading dot of ".bashrc" starts no
    // extension.
    const struct {
        const char* host;
        const char* ext;  // the alias's extension, "" for none
    } cases[] = {
        {"notes.txt~", "TX~"}, {"x.txtold", "TX~"},    {"data.json", "JS~"},
        {"report.docx", "DO~"}, {"My Report.txt", "TXT"}, {"x.tar.gz", "GZ"},
        {"a.t$t", "TT~"},      {"z.()", "~"},          {"no extension", ""},
        {".bashrc", ""},
    };
    for (const auto& c : cases) fx.File(c.host, "x");
    for (const auto& c : cases) {
        const std::string name = dos::DosName(fx.Root(), c.host);
        // The alias holds at most one dot, so the first one found separates the extension; without
        // a dot the expected text is empty.
        const size_t dot = name.find('.');
        EXPECT_EQ(dot == std::string::npos ? "" : name.substr(dot + 1), c.ext) << c.host;
    }
    // So *.TXT and *.JSO? see only what really ends in .txt.
    EXPECT_EQ(List("C:\\", 0x07, "*.TXT").entries.size(), 1u);
    // report.docx is there, but its alias ends in DO~. Simply cutting the extension to three
    // letters would have made it match *.DOC.
    EXPECT_EQ(List("C:\\", 0x07, "*.DOC").entries.size(), 0u);
}

namespace {
// Whether the fixture's file system records birth times.
bool RecordsBirthTimes(const std::string& path) {
    struct statx stx;
    // statx can succeed on a file system without birth times, so the returned mask has to be
    // tested as well as the result.
    return statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME);
}
// Birth times come from a coarse clock: files made in one tick would tie.
void NextTick() {
    // Thirty milliseconds cover several ticks even of a kernel clock at 100 Hz, whose tick is 10
    // ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}
// Resolves a DOS path to its host path. A failure gives a text that begins with a bracket, which
// can't equal an absolute host path, so a comparison fails and shows the DOS path that was asked
// for.
std::string HostOf(const std::string& dosPath) {
    std::string host;
    return dos::ToHost(dosPath, host) == 0 ? host : "(" + dosPath + " not found)";
}
}  // namespace

TEST(DosViewNames, ANameKeepsNamingTheOlderFileWhenATwinComes) {
    Fixture fx;
    // Without birth times the view can't know which twin is older and goes by byte order, which
    // has its own test.
    if (!RecordsBirthTimes(fx.Root())) GTEST_SKIP() << "no birth times on " << fx.Root();
    // Each order of creation: the first of the twins keeps the plain name.
    for (const bool lowerFirst : {true, false}) {
        SCOPED_TRACE(lowerFirst ? "notes.txt first" : "NOTES.TXT first");
        // Each order of creation gets a directory of its own, so the twins of the first round do
        // not meet those of the second.
        const std::string dir = lowerFirst ? "a" : "b";
        const std::string first = dir + (lowerFirst ? "/notes.txt" : "/NOTES.TXT");
        const std::string twin = dir + (lowerFirst ? "/NOTES.TXT" : "/notes.txt");
        fx.File(first, "old");
        const std::string dosDir = "C:\\" + dir + "\\";
        // The name is resolved before the twin exists, so the view has already given it out once
        // when the second file arrives.
        ASSERT_EQ(HostOf(dosDir + "NOTES.TXT"), fx.Host(first));
        NextTick();
        fx.File(twin, "new");
        EXPECT_EQ(HostOf(dosDir + "NOTES.TXT"), fx.Host(first));
        // Taking off two characters removes "a/" or "b/", since DosName wants the host directory
        // and the bare name apart.
        const std::string twinName = dos::DosName(fx.Host(dir), twin.substr(2));
        EXPECT_NE(twinName, "NOTES.TXT");
        EXPECT_EQ(HostOf(dosDir + twinName), fx.Host(twin));
        // Tomorrow, in a fresh process: the same names.
        dos::ReloadDrives();
        EXPECT_EQ(HostOf(dosDir + "NOTES.TXT"), fx.Host(first));
        EXPECT_EQ(dos::DosName(fx.Host(dir), twin.substr(2)), twinName);
    }
    // Three of a kind, and a long name beside them: each keeps its name.
    fx.File("c/readme", "1");
    NextTick();
    fx.File("c/ReadMe", "2");
    // The alias is noted before the third file arrives, to show below that a later twin does not
    // shift it.
    const std::string second = dos::DosName(fx.Host("c"), "ReadMe");
    NextTick();
    fx.File("c/README", "3");
    // The oldest file keeps the name even though a file spelled exactly README now stands beside
    // it: age goes before an exact match of case.
    EXPECT_EQ(HostOf("C:\\C\\README"), fx.Host("c/readme"));
    EXPECT_EQ(dos::DosName(fx.Host("c"), "ReadMe"), second);
    std::set<std::string> names;
    for (const auto& e : List("C:\\C", 0x07).entries) names.insert(e.name);
    EXPECT_EQ(names.size(), 3u);
}

// No age but the file system's own: a younger twin of the user's own, group
// writable, on which another member of the group claims an older age through
// an attribute (and marks the directory as holding stored flags), never takes
// the older file's name from the user's view.
TEST(DosViewNames, NoStoredAgeTakesANameFromTheOlderTwin) {
    Fixture fx;
    if (!RecordsBirthTimes(fx.Root())) GTEST_SKIP() << "no birth times on " << fx.Root();
    fx.File("shared/report.txt", "the user's");
    NextTick();
    const std::string twin = fx.File("shared/REPORT.TXT", {.mode = 0664, .content = "planted"});
    if (setxattr(twin.c_str(), "user.quarnex.born", "0", 1, 0) != 0 ||
        setxattr(fx.Host("shared").c_str(), "user.quarnex.stored", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    // Both files the user's own, as the view of that user sees them.
    testing_support::AsOrdinaryUser(fx.Root().substr(0, fx.Root().rfind('/')), [&] {
        dos::ReloadDrives();
        EXPECT_EQ(HostOf("C:\\SHARED\\REPORT.TXT"), fx.Host("shared/report.txt"));
    });
}

TEST(DosViewNames, WithoutBirthTimesByteOrderDecides) {
    Fixture fx;
    // This switch holds for the whole process, so it is turned back on at the end. The checks in
    // between are EXPECTs, which do not leave the test early.
    dos::internal::UseBirthTimesForTests(false);
    fx.File("notes.txt", "old");
    fx.File("NOTES.TXT", "new");
    // Although notes.txt was made first, "N" is 0x4E and "n" is 0x6E, so NOTES.TXT comes first in
    // byte order and gets the plain name.
    EXPECT_EQ(HostOf("C:\\NOTES.TXT"), fx.Host("NOTES.TXT"));
    EXPECT_EQ(HostOf("C:\\" + dos::DosName(fx.Root(), "notes.txt")), fx.Host("notes.txt"));
    dos::internal::UseBirthTimesForTests(true);
}

TEST(DosViewNames, ChangedDirectoryIsReadAgain) {
    Fixture fx;
    fx.File("d/one.txt", "1");
    std::string host;
    ASSERT_EQ(dos::ToHost("C:\\D\\ONE.TXT", host), 0);
    fx.File("d/two.txt", "2");  // outside the view, right after the first read
    // The new file may arrive within the clock tick of the first read and leave the directory's
    // times as they were. Comparing times alone would then miss it, so a listing read that early
    // must not be relied on.
    EXPECT_EQ(dos::ToHost("C:\\D\\TWO.TXT", host), 0);
    unlink(fx.Host("d/one.txt").c_str());
    // The file was removed by a plain unlink, without the view being told, so the missing name has
    // to be noticed from the directory itself.
    EXPECT_EQ(dos::ToHost("C:\\D\\ONE.TXT", host), dos::ErrFileNotFound);
}

TEST(DosViewSearch, AttributesAndMaskFollowDos) {
    Fixture fx;
    fx.File("plain.txt", {.size = 1234});
    // Five thousand million bytes exceed 4,294,967,295, so a size cut to 32 bits anywhere on the
    // way would show.
    fx.File("huge.bin", {.size = 5'000'000'000ull});  // sparse
    fx.File("ro.txt", {.mode = 0444});
    fx.File(".hidden", "h");
    fx.Dir("sub");
    fx.Dir(".git");
    fx.Fifo("pipe");
    fx.File("target.txt", "t");
    fx.Symlink("tolink.txt", "target.txt");
    fx.Symlink("broken", "nowhere");
    fx.Symlink("loopa", "loopb");
    fx.Symlink("loopb", "loopa");
    fx.Symlink("up", "..");
    fx.Symlink("self", ".");
    fx.File("sub/inner.txt", "i");

    // Mask 0 leaves out hidden files, directories and the pipe, but a read-only file is still
    // ordinary, and a link to a file is listed like a file.
    const Listed ordinary = List("C:\\", 0);
    std::set<std::string> names;
    for (const auto& e : ordinary.entries) names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"PLAIN.TXT", "HUGE.BIN", "RO.TXT", "TARGET.TXT",
                                            "TOLINK.TXT"}));

    const Listed all = List("C:\\", 0x37);
    const auto& m = all.byName;
    EXPECT_EQ(m.at("PLAIN.TXT").attrib, dos::AttrArchive);
    EXPECT_EQ(m.at("PLAIN.TXT").size, 1234u);
    EXPECT_EQ(m.at("HUGE.BIN").size, 5'000'000'000ull);
    dos::FileDetails details;
    ASSERT_EQ(dos::GetDetails("c:\\huge.bin", details), 0);
    EXPECT_EQ(details.size, 5'000'000'000ull);
    EXPECT_EQ(details.name, "HUGE.BIN");
    EXPECT_EQ(m.at("RO.TXT").attrib, dos::AttrArchive | dos::AttrReadOnly);
    EXPECT_EQ(m.at("SUB").attrib, dos::AttrDirectory);
    EXPECT_EQ(m.at("SUB").size, 0u);
    // Only these two bits are compared: the pipe must be a system entry and no directory, whatever
    // else is set.
    EXPECT_EQ(m.at("PIPE").attrib & (dos::AttrSystem | dos::AttrDirectory), dos::AttrSystem);
    // The size is that of the target's single byte, not the ten characters of the link's text.
    EXPECT_EQ(m.at("TOLINK.TXT").size, 1u);
    // Links that lead nowhere or in a circle have no target to describe and are left out even
    // under the full mask.
    EXPECT_EQ(m.count("BROKEN") + m.count("LOOPA") + m.count("LOOPB"), 0u);
    EXPECT_EQ(m.count("."), 0u) << "a drive root has no dot entries";
    bool sawHidden = false;
    for (size_t i = 0; i < all.entries.size(); ++i) {
        const auto& e = all.entries[i];
        if (e.attrib & dos::AttrHidden) sawHidden = true;
        const bool dir = e.attrib & dos::AttrDirectory;
        // Hidden directories may be entered; links to directories never.
        EXPECT_EQ(all.descendable[i], dir && (e.name == "SUB" || (e.attrib & dos::AttrHidden)))
            << e.name;
        if (e.name == "UP" || e.name == "SELF") {
            EXPECT_TRUE(dir);
        }
    }
    // Without this the rule for hidden directories could pass merely because nothing hidden was
    // listed.
    EXPECT_TRUE(sawHidden);
    EXPECT_EQ(List("C:\\", 0x10).byName.count("SUB"), 1u);
    // Directories need bit 0x10; the hidden bit alone does not bring them in.
    EXPECT_EQ(List("C:\\", 0x02).byName.count("SUB"), 0u);

    // Below the root: "." and ".." come with directories, and patterns filter.
    const Listed sub = List("C:\\SUB", 0x10);
    EXPECT_EQ(sub.byName.count("."), 1u);
    EXPECT_EQ(sub.byName.count(".."), 1u);
    // The dot entries count as directories, so mask 0 drops them too.
    EXPECT_EQ(List("C:\\SUB", 0).byName.count("."), 0u);
    // "*." asks for names without an extension. PIPE and SUB have none, but mask 0 shuts them out,
    // so nothing remains.
    EXPECT_EQ(List("C:\\", 0, "*.").entries.size(), 0u);
    // Patterns ignore case, and "?" stands for the L of PLAIN.
    EXPECT_EQ(List("C:\\", 0, "p?ain.*").byName.count("PLAIN.TXT"), 1u);
    EXPECT_EQ(List("C:\\", 0, "target.txt").entries.size(), 1u);
}

TEST(DosViewSearch, EndsAndFailsWithDosCodes) {
    Fixture fx;
    fx.File("a.txt", "a");
    dos::DirSearch s;
    ASSERT_EQ(s.First("C:\\", "*.*", 0), 0);
    // The single file was delivered by First, so the first Next already reports the end, and
    // asking again repeats that code.
    EXPECT_EQ(s.Next(), dos::ErrNoMoreFiles);
    EXPECT_EQ(s.Next(), dos::ErrNoMoreFiles);
    // An existing directory without a match gives the code for the end of a search; only a
    // directory that can't be searched gives ErrPathNotFound. The same object is used throughout,
    // so First must begin anew after an end or an error.
    EXPECT_EQ(s.First("C:\\", "*.doc", 0), dos::ErrNoMoreFiles);
    EXPECT_EQ(s.First("C:\\NOSUCH", "*.*", 0), dos::ErrPathNotFound);
    EXPECT_EQ(s.First("C:\\A.TXT", "*.*", 0), dos::ErrPathNotFound);
    EXPECT_EQ(s.First("Q:", "*.*", 0), dos::ErrPathNotFound);
}

TEST(DosViewSearch, PseudoFileSystemsAreNotEntered) {
    Fixture fx;
    struct stat st;
    if (stat("/proc/self", &st) != 0) GTEST_SKIP() << "no /proc here";
    fx.WriteWinIni("[Drives]\r\nC=/\r\n");
    const Listed root = List("C:\\", 0x37);
    // The directory is still shown in the listing of the root; it is only barred from being
    // entered, both by the flag and by a direct search.
    ASSERT_EQ(root.byName.count("PROC"), 1u);
    for (size_t i = 0; i < root.entries.size(); ++i) {
        if (root.entries[i].name == "PROC") {
            EXPECT_FALSE(root.descendable[i]);
        }
    }
    dos::DirSearch s;
    EXPECT_EQ(s.First("C:\\PROC", "*.*", 0x37), dos::ErrPathNotFound);
    // Here the drive's own root is the pseudo file system, so the refusal can't depend on passing
    // through a parent directory.
    fx.WriteWinIni("[Drives]\r\nC=/proc\r\n");
    EXPECT_EQ(s.First("C:\\", "*.*", 0x37), dos::ErrPathNotFound);
}

TEST(DosViewDates, LocalTimeEvenSecondsAndDosLimits) {
    // The fixture sets this time zone: five hours behind UTC, with summer time from March to
    // November, so the July case also tests the summer offset.
    Fixture fx("EST5EDT,M3.2.0,M11.1.0");
    // Expected stamps stand beside the host times. DOS keeps seconds in steps of two, so 59
    // becomes 58. Its years run from 1980 to 1980 + 127 = 2107, and times outside are moved to the
    // nearest limit: 1979 to the first moment, 2200 to 23:59:58 on the last day.
    struct Case {
        const char* name;
        time_t mtime;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"odd.txt", Fixture::Time(2024, 7, 4, 13, 45, 59), 2024, 7, 4, 13, 45, 58},
        {"even.txt", Fixture::Time(2001, 1, 31, 0, 0, 2), 2001, 1, 31, 0, 0, 2},
        {"old.txt", Fixture::Time(1979, 12, 31, 23, 0, 0), 1980, 1, 1, 0, 0, 0},
        {"future.txt", Fixture::Time(2200, 1, 1, 0, 0, 0), 2107, 12, 31, 23, 59, 58},
        {"utcnew.txt", 315550800, 1980, 1, 1, 0, 0, 0},  // 1980-01-01 05:00 UTC is midnight EST
    };
    for (const auto& c : cases) fx.File(c.name, {.mtime = c.mtime});
    for (const auto& c : cases) {
        dos::FileDetails d;
        ASSERT_EQ(dos::GetDetails(std::string("C:\\") + c.name, d), 0) << c.name;
        EXPECT_EQ(d.stamp.Year(), c.y) << c.name;
        EXPECT_EQ(d.stamp.Month(), c.mo) << c.name;
        EXPECT_EQ(d.stamp.Day(), c.d) << c.name;
        EXPECT_EQ(d.stamp.Hour(), c.h) << c.name;
        EXPECT_EQ(d.stamp.Minute(), c.mi) << c.name;
        EXPECT_EQ(d.stamp.Second(), c.s) << c.name;
        // The file's own name serves as the pattern, so the search finds just that file.
        const Listed l = List("C:\\", 0, c.name);
        ASSERT_EQ(l.entries.size(), 1u);
        // The packed date and time words are compared too, because a search and GetDetails must
        // not differ in their rounding or limits.
        EXPECT_EQ(l.entries[0].stamp.date, d.stamp.date);
        EXPECT_EQ(l.entries[0].stamp.time, d.stamp.time);
    }
}

TEST(DosViewWindows, WindowsAndTempDirectoriesAsDosPaths) {
    Fixture fx;
    fx.Dir("tmp");
    // The Windows directory gets a drive of its own, so its DOS path is simply that drive's root.
    fx.AddDrive('W', fx.WinDir());
    EXPECT_EQ(platform::GetWindowsDirectory(), "W:\\");
    const char* old = getenv("TEMP");
    // A copy is needed: the text that getenv points to may change or go away with setenv.
    // Afterwards the old pointer is only tested for null.
    const std::string saved = old ? old : "";
    setenv("TEMP", fx.Host("tmp").c_str(), 1);
    EXPECT_EQ(platform::GetTempDirectory(), "C:\\TMP");
    // A variable that was not set is removed again, not left behind as an empty one.
    if (old) {
        setenv("TEMP", saved.c_str(), 1);
    } else {
        unsetenv("TEMP");
    }
}

TEST(DosViewDrives, AnotherWindowsDirectoryIsNoticedWithoutReload) {
    Fixture outer;
    outer.File("outer.txt", "o");
    // This first question makes the view load its drives for the outer fixture, so there is
    // something out of date to notice later.
    EXPECT_TRUE(dos::Exists("C:\\OUTER.TXT"));
    {
        // A second fixture points QUARNEX_WINDIR elsewhere; nobody reloads in between.
        Fixture inner;
        setenv("QUARNEX_WINDIR", outer.WinDir().c_str(), 1);
        // The file is found through the outer win.ini while the inner fixture is alive, so the
        // variable is looked at when the question is asked.
        EXPECT_TRUE(dos::Exists("C:\\OUTER.TXT"));
        setenv("QUARNEX_WINDIR", inner.WinDir().c_str(), 1);
        // The inner tree has no such file. A view still using the outer drives would find it.
        EXPECT_FALSE(dos::Exists("C:\\OUTER.TXT"));
    }
    EXPECT_TRUE(dos::Exists("C:\\OUTER.TXT"));
}

TEST(DosViewDrives, RamDrivesAreToldApart) {
    Fixture fx;
    struct statfs sf;
    // The type number is the one statfs reports for tmpfs; without such a file system at this
    // place there is nothing to test.
    if (statfs("/dev/shm", &sf) != 0 || sf.f_type != 0x01021994)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    fx.AddDrive('R', "/dev/shm");
    EXPECT_EQ(dos::GetDriveType('R'), dos::DriveType::Ram);
    // The fixture's own tree may itself lie on tmpfs, so C is expected to be a hard disk only
    // where an ext file system is found.
    if (statfs(fx.Root().c_str(), &sf) == 0 && sf.f_type == 0xEF53) {  // ext2/3/4
        EXPECT_EQ(dos::GetDriveType('C'), dos::DriveType::Hard);
    }
}

// A directory larger than one read of the kernel's entries: every entry, in
// readdir's order, with its type, whether read by path, from a descriptor
// never read, or from one read to its end before.
TEST(DosViewListing, ReadsABigDirectoryAsReaddirDoes) {
    Fixture fx;
    fx.Dir("big/sub");
    for (int i = 0; i < 4000; ++i) fx.File("big/entry number " + std::to_string(i) + ".txt");
    const std::string dir = fx.Host("big");
    std::vector<std::pair<std::string, unsigned char>> expected;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    // The order and type bytes are taken as readdir gives them. The dot entries are left out,
    // since the listing does not hold them.
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            expected.emplace_back(e->d_name, e->d_type);
    closedir(d);
    // Four thousand files and the directory "sub"; a short count here would make the comparison
    // below worthless.
    ASSERT_EQ(expected.size(), 4001u);

    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    for (const char* how : {"path", "fresh descriptor", "descriptor read before"}) {
        const std::string way = how;
        int fd = -1;
        if (way != "path") fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (way == "descriptor read before") {
            char buf[4096];
            // Reads to the end, so the descriptor's position stands behind the last entry.
            // ReadListing has to go back to the start or it would see an empty directory.
            while (syscall(SYS_getdents64, fd, buf, sizeof buf) > 0) {
            }
        }
        int err = 0;
        // Either a path or a descriptor is given, never both. The last argument is false only for
        // the descriptor whose position is still at the start.
        const auto listing = dos::internal::ReadListing(
            fd, way == "path" ? dir : std::string(), st, err, way != "fresh descriptor");
        // Closing stays with the caller: ReadListing leaves the descriptor open.
        if (fd >= 0) close(fd);
        ASSERT_NE(listing, nullptr) << how;
        std::vector<std::pair<std::string, unsigned char>> got;
        for (const auto& e : listing->entries) got.emplace_back(e.host, e.type);
        EXPECT_EQ(got, expected) << how;
    }
}

// ---- the directory cache -------------------------------------------------

namespace {

using dos::internal::Listing;
using dos::internal::PackedListing;

// The status the listings below are of.
struct stat ListedStatus() {
    struct stat st {};
    st.st_dev = 7;
    st.st_ino = 42;
    st.st_size = 4096;
    st.st_mtim = {1700000000, 123};
    st.st_ctim = {1700000001, 456};
    return st;
}

Listing MakeListing(const std::vector<std::pair<std::string, std::string>>& names,
                    unsigned char type = DT_REG) {
    Listing l;
    l.reading = platform::Reading::ForTests(ListedStatus(), true);
    for (const auto& [host, dosName] : names) l.entries.push_back({host, dosName, type});
    l.byDos.resize(l.entries.size());
    for (uint32_t i = 0; i < l.byDos.size(); ++i) l.byDos[i] = i;
    std::sort(l.byDos.begin(), l.byDos.end(),
              [&l](uint32_t a, uint32_t b) { return l.entries[a].dos < l.entries[b].dos; });
    return l;
}

// A listing of n entries named from `stem`, about 14 bytes each when packed.
Listing Numbered(const std::string& stem, int n) {
    std::vector<std::pair<std::string, std::string>> names;
    for (int i = 0; i < n; ++i) {
        // The stem is only text: the cache tests pass a whole key such as "/t/d0", which gives
        // "/t/d00.txt" and so on.
        const std::string host = stem + std::to_string(i) + ".txt";
        names.emplace_back(host, dos::internal::Upper(host));
    }
    return MakeListing(names);
}

void ExpectSame(const Listing& a, const Listing& b) {
    EXPECT_TRUE(a.reading == b.reading);
    EXPECT_EQ(a.contested, b.contested);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t i = 0; i < a.entries.size(); ++i) {
        EXPECT_EQ(a.entries[i].host, b.entries[i].host) << i;
        EXPECT_EQ(a.entries[i].dos, b.entries[i].dos) << i;
        EXPECT_EQ(a.entries[i].type, b.entries[i].type) << i;
    }
    EXPECT_EQ(a.byDos, b.byDos);
}

// The cache with a budget of `listings` numbered listings of 1000 entries,
// and a clock moved by hand; the real one again afterwards.
struct SmallCache {
    explicit SmallCache(double listings) {
        // The budget is measured from a real packed listing plus 300 bytes for each one kept, so
        // it follows changes in the packing. A value of 3.5 leaves room for three listings and not
        // for a fourth.
        const auto one = PackedListing::Pack(Numbered("f", 1000));
        dos::internal::SetCacheForTests(static_cast<size_t>(listings * (one->Bytes() + 300)), 0,
                                        true);
    }
    // Puts the normal budget and the real clock back, also when a check fails and the test returns
    // early.
    ~SmallCache() { dos::internal::SetCacheForTests(); }
    static void Keep(const std::string& key) {
        dos::internal::KeepListing(key, PackedListing::Pack(Numbered(key, 1000)));
    }
    // A lookup counts as a use of the listing, so asking can change which one has to go later.
    static bool Has(const std::string& key) { return dos::internal::CachedListing(key) != nullptr; }
    // One walk's pass: each directory looked up, and kept when missing; the
    // ones found.
    static std::string Pass(const std::vector<std::string>& keys) {
        // Found keys are joined in walk order, each followed by a blank, so a single string shows
        // the whole outcome of a pass; an empty one means that nothing was cached.
        std::string found;
        for (const auto& k : keys) {
            if (Has(k)) {
                found += k + " ";
            } else {
                Keep(k);
            }
        }
        return found;
    }
};

}  // namespace

TEST(DosViewCache, PackedListingsUnpackAsTheyWere) {
    const std::string longest(255, 'x');
    struct Case {
        const char* what;
        Listing listing;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", MakeListing({})});
    cases.push_back({"plain, long, shared beginnings and odd bytes",
                     MakeListing({{"readme.txt", "README.TXT"},
                                  {"READ.ME", "READ.ME"},
                                  {"readme.txt.bak", "README~1.BAK"},
                                  {"a long name.txt", "ALONGN~1.TXT"},
                                  {"a long name.TXT", "ALONGN~2.TXT"},
                                  {"\xe9t\xe9.txt", "_T_~1.TXT"},
                                  {longest, "XXXXXX~1"},
                                  {longest.substr(1) + "y", "XXXXXX~2"},
                                  {"x", "X"}})});
    cases.push_back({"300 entries", Numbered("file", 300)});
    cases.push_back({"70000 entries", Numbered("f", 70000)});
    Listing contested = MakeListing({{"Notes.txt", "NOTES~1.TXT"}, {"notes.txt", "NOTES.TXT"}});
    contested.contested = true;
    contested.reading = platform::Reading::ForTests(ListedStatus(), false);
    contested.entries[0].type = DT_DIR;
    contested.entries[1].type = DT_UNKNOWN;
    cases.push_back({"contested, untrusted, other types", contested});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto packed = PackedListing::Pack(c.listing);
        ASSERT_TRUE(packed);
        ExpectSame(*packed->Unpack(), c.listing);
        // Each entry is found where it lies, by either name; names between
        // and beyond them are not.
        dos::internal::Listing::Entry got;
        for (const auto& e : c.listing.entries) {
            ASSERT_TRUE(packed->FindDos(e.dos, got)) << e.dos;
            EXPECT_EQ(got.host, e.host);
            EXPECT_EQ(got.type, e.type);
            ASSERT_TRUE(packed->FindHost(e.host, got)) << e.host;
            EXPECT_EQ(got.dos, e.dos);
            EXPECT_FALSE(packed->FindDos(e.dos + "0", got));
            EXPECT_FALSE(packed->FindHost(e.host + "0", got));
        }
        for (const std::string missing : {"", "!", "0", "ZZZZZZZZ.ZZZ", "\xff"}) {
            EXPECT_FALSE(packed->FindDos(missing, got)) << missing;
            EXPECT_FALSE(packed->FindHost(missing, got)) << missing;
        }
        // A few bytes an entry where the listing takes over seventy.
        if (c.listing.entries.size() >= 300) {
            EXPECT_LT(packed->Bytes(), c.listing.entries.size() * 16);
        }
    }
    // Names no host gives: not packed, so not kept.
    EXPECT_FALSE(PackedListing::Pack(MakeListing({{std::string(256, 'x'), "XXXXXX~1"}})));
}

TEST(DosViewCache, PackedListingHoldsForTheSameStatusOnly) {
    const Listing l = MakeListing({{"a.txt", "A.TXT"}});
    const struct stat st = ListedStatus();
    const auto packed = PackedListing::Pack(l);
    EXPECT_TRUE(packed->StillValid(st));
    struct stat other = st;
    other.st_mtim.tv_nsec++;
    EXPECT_FALSE(packed->StillValid(other));
    other = st;
    other.st_ctim.tv_sec++;
    EXPECT_FALSE(packed->StillValid(other));
    other = st;
    other.st_ino++;
    EXPECT_FALSE(packed->StillValid(other));
    other = st;
    other.st_size++;
    EXPECT_FALSE(packed->StillValid(other));
    Listing early = l;
    early.reading = platform::Reading::ForTests(st, false);  // read in the tick of its last change
    EXPECT_FALSE(PackedListing::Pack(early)->StillValid(st));
}

// Walks over a tree larger than the cache: the first directories stay for
// the next walk, not thrown out one by one before they are needed again.
TEST(DosViewCache, RepeatedWalksOfALargerTreeKeepTheirFirstDirectories) {
    const SmallCache cache(3.5);
    const std::vector<std::string> tree = {"/t/d0", "/t/d1", "/t/d2", "/t/d3", "/t/d4", "/t/d5"};
    // The first three directories fill the budget; the other three are looked up, found missing
    // and not kept.
    EXPECT_EQ(SmallCache::Pass(tree), "");
    // Throwing out the least recently used would fail here: d3 to d5 would have replaced d0 to d2,
    // each miss would push out the next one needed, and no pass would find anything.
    EXPECT_EQ(SmallCache::Pass(tree), "/t/d0 /t/d1 /t/d2 ");
    EXPECT_EQ(SmallCache::Pass(tree), "/t/d0 /t/d1 /t/d2 ");
    // After a pause, a new directory early in the walk takes the place of the
    // one the walk needs last; the others are still found.
    dos::internal::AdvanceCacheClockForTests(60);
    // d0 is found and so in use again. The new one then takes the place of d2, the last of the
    // stale ones in the walk; d1 is still found, and d2 and d3 are missing with no room left.
    EXPECT_EQ(SmallCache::Pass({"/t/d0", "/t/new", "/t/d1", "/t/d2", "/t/d3"}), "/t/d0 /t/d1 ");
    EXPECT_EQ(SmallCache::Pass({"/t/d0", "/t/new", "/t/d1", "/t/d2", "/t/d3"}),
              "/t/d0 /t/new /t/d1 ");
}

TEST(DosViewCache, ListingsNeverUsedAgainMakeRoomFirst) {
    const SmallCache cache(3.5);
    EXPECT_EQ(SmallCache::Pass({"/t/a", "/t/b"}), "");
    // The second pass marks both listings as used more than once, which sets them apart from the
    // next one.
    EXPECT_EQ(SmallCache::Pass({"/t/a", "/t/b"}), "/t/a /t/b ");  // used again
    SmallCache::Keep("/t/once");
    // While every listing is in use, a new one is not kept.
    SmallCache::Keep("/t/more");
    // a, b and once fill the budget and no time has passed, so none of them may be pushed out.
    EXPECT_FALSE(SmallCache::Has("/t/more"));
    // Once they are all stale, the one never used again goes first, though
    // it was used last.
    dos::internal::AdvanceCacheClockForTests(60);
    // Sixty seconds on, the clock having been moved by hand, all three may go, and one place is
    // enough for the new listing.
    SmallCache::Keep("/t/later");
    EXPECT_FALSE(SmallCache::Has("/t/once"));
    EXPECT_TRUE(SmallCache::Has("/t/a"));
    EXPECT_TRUE(SmallCache::Has("/t/b"));
    EXPECT_TRUE(SmallCache::Has("/t/later"));
    // One larger than the whole budget is never kept.
    dos::internal::KeepListing("/t/huge", PackedListing::Pack(Numbered("f", 5000)));
    // Five thousand entries exceed a budget of about 3500. Such a listing must be turned away and
    // not empty the cache in a vain search for room.
    EXPECT_FALSE(SmallCache::Has("/t/huge"));
}

// A directory the view itself looks names up in again and again (the target
// root of a bulk copy) is kept even while every listing is in use: refused,
// it would be read afresh at each lookup. The least recently used makes room.
TEST(DosViewCache, ListingsTheViewUsesAreKeptWhenEveryOneIsInUse) {
    Fixture fx;
    for (int i = 0; i < 100; ++i) fx.File("big/f" + std::to_string(i) + ".txt", "x");
    usleep(100'000);  // old enough for its listing to be trusted
    const SmallCache cache(3.5);
    EXPECT_EQ(SmallCache::Pass({"/t/a", "/t/b"}), "");
    EXPECT_EQ(SmallCache::Pass({"/t/a", "/t/b"}), "/t/a /t/b ");
    SmallCache::Keep("/t/once");
    std::string host;
    ASSERT_EQ(dos::ToHost("C:\\BIG\\F7.TXT", host), 0);
    EXPECT_TRUE(SmallCache::Has(fx.Host("big")));
    EXPECT_FALSE(SmallCache::Has("/t/once"));
    EXPECT_TRUE(SmallCache::Has("/t/b"));
    // A walk's read-ahead still gives way to listings in use.
    SmallCache::Keep("/t/more");
    EXPECT_FALSE(SmallCache::Has("/t/more"));
}

// Listings the view holds whole beyond their budget are packed again; a
// directory reads the same whichever way its listing is held, and changes
// this process makes in it are seen.
TEST(DosViewCache, WholeAndPackedListingsReadAlike) {
    Fixture fx;
    const std::vector<std::string> dirs = {"A", "B", "C"};
    for (const auto& d : dirs) {
        // Each directory holds one plain name and two long names that differ only in case, so
        // aliases have to survive the packing as well.
        fx.File(d + "/one.txt", "1");
        fx.File(d + "/a long name.txt", "2");
        fx.File(d + "/A Long Name.TXT", "3");
    }
    usleep(100'000);  // old enough for their listings to be reused
    const auto names = [](const std::string& dir) {
        std::vector<std::string> out;
        for (const auto& e : List("C:\\" + dir).entries) out.push_back(e.name);
        return out;
    };
    // A file this process adds may stand last rather than where a new
    // reading puts it: the names are compared, not their order.
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // The names as read before the budget is cut down, to compare the cached readings with.
    std::map<std::string, std::vector<std::string>> uncached;
    for (const auto& d : dirs) uncached[d] = names(d);
    // No room for more than one whole listing: each read packs the one before.
    dos::internal::SetCacheForTests(0, 1);
    // The first pass makes the directories push one another out of the whole listings; the second
    // then reads them from their packed form. Here the order must agree as well.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& d : dirs) EXPECT_EQ(names(d), uncached[d]) << d << pass;
    // The copies and the deletion go through the view itself, so its held listings have to be
    // brought up to date whether they are whole or packed at that moment.
    EXPECT_EQ(dos::CopyFile("C:\\B\\ONE.TXT", "C:\\A\\TWO.TXT"), 0);
    EXPECT_EQ(dos::CopyFile("C:\\A\\ONE.TXT", "C:\\C\\TWO.TXT"), 0);
    EXPECT_EQ(dos::DeleteFile("C:\\B\\ONE.TXT"), 0);
    std::map<std::string, std::vector<std::string>> cached;
    for (const auto& d : dirs) cached[d] = names(d);
    // The normal cache settings come back before the final comparison, and before the next test.
    dos::internal::SetCacheForTests();
    for (const auto& d : dirs) EXPECT_EQ(sorted(cached[d]), sorted(names(d))) << d;
    // A holds its three files, the copied one and the two dot entries, 6 in all. B has lost one of
    // three: 2 + 2 = 4.
    EXPECT_EQ(cached["A"].size(), 6u);  // with . and ..
    EXPECT_EQ(cached["B"].size(), 4u);
}

// A change of our own folded in with a status "before" taken too early: one
// another process made in between shows in no stamp, and is seen once the
// granularity is over.
TEST(DosViewCache, AChangeHiddenByOurOwnIsSeenAfterTheGrain) {
    Fixture fx;
    fx.File("d/a.txt", "a");
    usleep(100'000);  // old enough for the listing to be reused
    const auto names = [] {
        std::set<std::string> out;
        for (const auto& e : List("C:\\D", 0x27).entries) out.insert(e.name);
        return out;
    };
    EXPECT_EQ(names(), (std::set<std::string>{"A.TXT"}));
    struct stat before;
    ASSERT_EQ(stat(fx.Host("d").c_str(), &before), 0);
    fx.File("d/theirs.txt", "t");  // another's, while ours was being made
    fx.File("d/ours.txt", "o");
    dos::internal::NoteAdded(fx.Host("d/ours.txt"), before);
    usleep(100'000);
    EXPECT_EQ(names(), (std::set<std::string>{"A.TXT", "OURS.TXT", "THEIRS.TXT"}));
}

// A kept packed listing answers one name, either way round, where it lies:
// it is neither read again nor unpacked and held whole for it.
TEST(DosViewCache, OneNameIsLookedUpInThePackedListing) {
    Fixture fx;
    for (int i = 0; i < 300; ++i) fx.File("big/Entry Number " + std::to_string(i) + ".txt", "x");
    fx.File("big/plain.txt", "p");
    usleep(100'000);  // old enough for the listing to be reused
    const std::string dir = fx.Host("big");
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    int err = 0;
    const auto read = dos::internal::ReadListing(fd, dir, st, err);
    close(fd);
    ASSERT_TRUE(read);
    const auto packed = PackedListing::Pack(*read);
    dos::internal::KeepListing(dir, packed);
    const std::string alias = dos::DosName(dir, "Entry Number 77.txt");
    EXPECT_EQ(HostOf("C:\\BIG\\" + alias), fx.Host("big/Entry Number 77.txt"));
    EXPECT_EQ(HostOf("C:\\BIG\\PLAIN.TXT"), fx.Host("big/plain.txt"));
    std::string dosPath;
    ASSERT_TRUE(dos::ToDos(fx.Host("big/Entry Number 299.txt"), dosPath));
    EXPECT_EQ(dosPath, "C:\\BIG\\" + dos::DosName(dir, "Entry Number 299.txt"));
    EXPECT_EQ(List("C:\\BIG", 0x37, "PLAIN.TXT").entries.size(), 1u);
    EXPECT_EQ(dos::internal::CachedListing(dir), packed);
}

// Files deleted one by one: the directory's cached listing loses each name
// and reads as a fresh reading gives it, order included; where twins shared
// a name, the one left takes it back.
TEST(DosViewCache, DeletionsReadAsAFreshReading) {
    Fixture fx;
    for (int i = 0; i < 40; ++i) fx.File("many/file" + std::to_string(i) + ".txt", "x");
    fx.File("many/a long name.txt", "y");
    fx.File("twins/notes.txt", "old");
    NextTick();
    fx.File("twins/NOTES.TXT", "new");
    usleep(100'000);  // old enough for the listings to be reused
    const auto names = [](const std::string& dir) {
        std::vector<std::string> out;
        for (const auto& e : List(dir).entries) out.push_back(e.name);
        return out;
    };
    // Forty numbered files, the long name and the two dot entries. This listing also puts the
    // directory into the cache before the deletions begin.
    ASSERT_EQ(names("C:\\MANY").size(), 43u);
    // Every third file from 0 to 39 goes, which makes 14, spread from the beginning of the
    // numbering to its end.
    for (int i = 0; i < 40; i += 3)
        ASSERT_EQ(dos::DeleteFile("C:\\MANY\\FILE" + std::to_string(i) + ".TXT"), 0) << i;
    ASSERT_EQ(dos::DeleteFile("C:\\MANY\\" + dos::DosName(fx.Host("many"), "a long name.txt")), 0);
    const std::vector<std::string> cached = names("C:\\MANY");
    EXPECT_EQ(cached.size(), 43u - 14u - 1u);
    // The name must be gone for lookups too, not only from the listing.
    EXPECT_EQ(dos::DeleteFile("C:\\MANY\\FILE0.TXT"), dos::ErrFileNotFound);

    // Which twin holds the plain name depends on the file system: the older with birth times,
    // otherwise NOTES.TXT, which comes first in byte order.
    const std::string older = RecordsBirthTimes(fx.Root()) ? "twins/notes.txt" : "twins/NOTES.TXT";
    const std::string younger = older == "twins/notes.txt" ? "twins/NOTES.TXT" : "twins/notes.txt";
    ASSERT_EQ(HostOf("C:\\TWINS\\NOTES.TXT"), fx.Host(older));
    ASSERT_EQ(dos::DeleteFile("C:\\TWINS\\NOTES.TXT"), 0);
    // The same DOS name now leads to the other host file, so a program that deletes by name twice
    // would remove both twins.
    EXPECT_EQ(HostOf("C:\\TWINS\\NOTES.TXT"), fx.Host(younger));

    dos::ReloadDrives();  // a fresh reading
    // The order is compared too: removing a name from the cached listing must leave the others
    // where a new reading puts them.
    EXPECT_EQ(names("C:\\MANY"), cached);
    EXPECT_EQ(HostOf("C:\\TWINS\\NOTES.TXT"), fx.Host(younger));
}

// A temporary directory under no drive root gets a drive of its own (the
// highest letter [Drives] leaves free) that holds only the program's
// temporary files and that no drive list offers.
TEST(DosViewDrives, ATemporaryDirectoryOnNoDriveGetsADriveOfItsOwn) {
    Fixture fx;
    const std::string temp = fx.Dir(fx.Outside("temp"));
    const char* old = getenv("TEMP");
    const std::string saved = old ? old : "";
    setenv("TEMP", temp.c_str(), 1);
    for (const char other : {'\0', 'Z'}) {
        if (other) fx.AddDrive(other);
        dos::ReloadDrives();
        const char letter = other ? 'Y' : 'Z';
        const std::string root = std::string(1, letter) + ":\\";
        EXPECT_EQ(platform::GetTempDirectory(), root) << letter;
        const std::vector<char> drives = dos::Drives();
        EXPECT_EQ(std::count(drives.begin(), drives.end(), letter), 0) << letter;
        EXPECT_TRUE(dos::DriveExists(letter));
        EXPECT_FALSE(dos::DriveOffered(letter));
        EXPECT_TRUE(dos::DriveOffered('C'));
        EXPECT_EQ(dos::SetCurrentDrive(letter), dos::ErrPathNotFound);
        // The program's own files go there, and nothing else.
        dos::File f;
        EXPECT_EQ(f.Open(root + "QUARN001.TMP", dos::File::ForNew), 0);
        f.Close();
        // No action reaches one.
        EXPECT_EQ(dos::SetAttributes(root + "QUARN001.TMP", dos::AttrReadOnly), dos::ErrAccess);
        EXPECT_EQ(f.Open(root + "OTHER.TXT", dos::File::ForNew), dos::ErrAccess);
        fx.File("src.txt", "x");
        EXPECT_EQ(dos::CopyFile("C:\\SRC.TXT", root + "SRC.TXT"), dos::ErrAccess);
        // A search of its directory never shows the program's temporary files.
        dos::DirSearch s;
        EXPECT_EQ(s.First(root, "*.*", 0x37), dos::ErrNoMoreFiles);
        unlink((temp + "/quarn001.tmp").c_str());
    }
    if (old) {
        setenv("TEMP", saved.c_str(), 1);
    } else {
        unsetenv("TEMP");
    }
    dos::ReloadDrives();
}
