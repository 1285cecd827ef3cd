// SPDX-License-Identifier: GPL-3.0-or-later
// The search exports on fixture trees, through the real libquarn.so.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>
#include <thread>

#include "library/quarndays.h"
#include "platform/cores.h"
#include "platform/dosview.h"
#include "tests/library/quarn_fixture.h"

namespace quarntest {
namespace {

// A blank takes the place of the minus sign, so numbers joined in a row stay apart: 1, 1 and 0
// give " 1 1 0", and -3 gives "-3".
std::string Str(long n) {
    return (n < 0 ? "" : " ") + std::to_string(n);
}

// Fills a record up to one whole block of 128 bytes, as the List File holds it. Longer text would
// be cut, so this fits only records whose directory needs no continuation block.
std::string Padded(std::string text) {
    text.resize(128, ' ');
    return text;
}

// The month must be 1 to 12, as it indexes the table directly. February has 29 days in 2000, which
// divides by 400, and 28 in 2100, which divides by 100 only.
int DaysIn(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The day number is not a plain count of days. February 29 and March 1 of 1996 share 35123, while
// December 31, 1995 and January 1, 1996 are two apart (35062 and 35064). Months 0 and 13 both give
// 34702 for the fifth of 1995.
TEST(DayNumber, FollowsTheRuleAndNeverDecreases) {
    struct Case {
        int y, m, d;
        int32_t n;
    } cases[] = {
        {1900, 1, 1, 0},      {1980, 1, 1, 29220},   {1995, 3, 5, 34761}, {1996, 2, 29, 35123},
        {1996, 3, 1, 35123},  {1995, 12, 31, 35062}, {1996, 1, 1, 35064}, {2107, 12, 31, 75970},
        {1995, 13, 5, 34702}, {1995, 0, 5, 34702},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quarn::DayNumber(c.y, c.m, c.d), c.n) << c.m << "-" << c.d << "-" << c.y;
    int32_t last = 0;
    for (int y = 1980; y <= 2107; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysIn(y, m); ++d) {
                const int32_t n = quarn::DayNumber(y, m, d);
                // Equal neighbours are allowed, because a leap day has the number of the day after
                // it; only a step backwards would break the since-date comparison.
                ASSERT_GE(n, last) << m << "-" << d << "-" << y;
                last = n;
            }
}

class Search : public QuarnFixture {};

// Pins the record layout byte by byte. Seconds come out even: 59 is listed as 58 and 9 as 08. The
// size is right-aligned in eight places, so the nine digits of BIG.DAT push its attributes and
// directory one column to the right, the directory from offset 50 to 51.
TEST_F(Search, RecordBytes) {
    MakeFile("docs/read.me", 1234, Utc(1995, 3, 5, 14, 7, 22));
    MakeFile("docs/readme", 12345678, Utc(2001, 12, 31, 23, 59, 59));
    MakeFile("docs/big.dat", 123456789, Utc(2001, 1, 2, 3, 4, 6), 0444);
    MakeFile("root.txt", 0, Utc(1999, 9, 9, 9, 9, 9));
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    EXPECT_EQ(count, 4);
    std::vector<std::string> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    // The order in which the host lists the files of DOCS is not fixed, so the blocks are compared
    // as a set.
    std::set<std::string> got(blocks.begin(), blocks.end());
    const std::set<std::string> want = {
        Padded("READ    .ME  03-05-1995  14:07:22     1234 A      C:\\DOCS"),
        Padded("README  .    12-31-2001  23:59:58 12345678 A      C:\\DOCS"),
        Padded("BIG     .DAT 01-02-2001  03:04:06 123456789 AR     C:\\DOCS"),
        Padded("ROOT    .TXT 09-09-1999  09:09:08        0 A      C:"),
    };
    EXPECT_EQ(got, want);
    // The root's own file comes before the files of the directory below it.
    EXPECT_EQ(blocks[0], *want.rbegin());
}

// Directories of every length around the end of the record and of a block:
// the directory always ends before a blank; TAB blocks carry what the record
// has no room for.
TEST_F(Search, LongDirectoriesGoOnInContinuationBlocks) {
    // The directory starts at offset 50 and leaves 78 bytes in the first block; a continuation
    // block carries 127 after its TAB. With the closing blank, 77 just fills one block and 204
    // just fills two (78 + 127 = 205), while 78 and 205 each need one block more.
    for (size_t length : {77u, 78u, 79u, 200u, 204u, 205u}) {
        SCOPED_TRACE(length);
        // Files of the length before would match "*.txt" as well and add records of their own, so
        // the drive is emptied first.
        for (const auto& entry : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(entry.path());
        std::string dos = "C:", host;
        while (dos.size() < length) {
            const size_t left = length - dos.size();
            // A component is a backslash and up to eight letters, so one round uses at most nine
            // of the characters still wanted.
            size_t n = std::min<size_t>(8, left - 1);
            // With 10 characters left, n drops from 8 to 7. That leaves two for the next round,
            // enough for a backslash and one letter; a single one would end the path in a bare
            // backslash and the host path in an empty name.
            if (left - 1 - n == 1) --n;  // never leave room for a backslash alone
            // The letter follows from the length so far, so neighbouring components differ and a
            // lost or swapped piece shows. Adding 32 makes it lower case for the host, and its DOS
            // name is then the same word in upper case.
            const char letter = static_cast<char>('A' + dos.size() % 26);
            dos += "\\" + std::string(n, letter);
            host += "/" + std::string(n, static_cast<char>(letter + 32));
        }
        ASSERT_EQ(dos.size(), length);
        MakeFile(host.substr(1) + "/f.txt", 5, Utc(2000, 1, 1));
        ASSERT_EQ(Sub("*.txt", "C:"), 1);
        const std::vector<std::string> blocks = Blocks();
        const std::string head = "F       .TXT 01-01-2000  00:00:00        5 A      ";
        // Joining the rest of the first block with the later blocks less their TABs gives back the
        // directory and the blanks after it.
        std::string joined = blocks.at(0).substr(head.size());
        EXPECT_EQ(blocks[0].substr(0, head.size()), head);
        for (size_t i = 1; i < blocks.size(); ++i) {
            ASSERT_EQ(blocks[i][0], '\t');
            joined += blocks[i].substr(1);
        }
        // Rounds up the bytes beyond the first 78, closing blank included, to blocks of 127. For
        // 204 that is 1 + (205 - 78 + 126) / 127 = 1 + 253 / 127 = 2, and for 205 it is 1 + 254 /
        // 127 = 3.
        const size_t wantBlocks = length <= 77 ? 1 : 1 + (length + 1 - 78 + 126) / 127;
        EXPECT_EQ(blocks.size(), wantBlocks);
        // The first blank must come right after the directory, and from there on nothing but
        // blanks may follow, so no bytes of an earlier record are left in the last block.
        EXPECT_EQ(joined.substr(0, joined.find(' ')), dos);
        EXPECT_EQ(joined.find_first_not_of(' ', length), std::string::npos);
    }
}

// A name is matched in its DOS form, in which a name without extension ends in a dot. Text between
// a star and the dot does not count, so "AB*CD.TXT" takes ABC.TXT too. A blank after a semicolon
// belongs to the next pattern, so " *.doc" finds nothing.
TEST_F(Search, FileMatchTable) {
    for (const char* name : {"readme", "read.me", "report.doc", "abc.txt", "ac.txt", "abzcd.txt",
                             "x.t", "notes.txt", "aXc.doc"})
        MakeFile(name);
    struct Case {
        const char* patterns;
        std::set<std::string> names;
    } cases[] = {
        {"*.txt;*.doc", {"REPORT.DOC", "ABC.TXT", "AC.TXT", "ABZCD.TXT", "NOTES.TXT", "AXC.DOC"}},
        {"*", {}},
        {"*.", {"README."}},
        {"*.*",
         {"README.", "READ.ME", "REPORT.DOC", "ABC.TXT", "AC.TXT", "ABZCD.TXT", "X.T", "NOTES.TXT",
          "AXC.DOC"}},
        {"a?c.*", {"ABC.TXT", "AXC.DOC"}},
        {"AB*CD.TXT", {"ABC.TXT", "ABZCD.TXT"}},
        {"*.txt; *.doc", {"ABC.TXT", "AC.TXT", "ABZCD.TXT", "NOTES.TXT"}},
        {";;", {}},
        {"", {}},
        {"read.me;", {"READ.ME"}},
        {";;readme.", {"README."}},
        {"readme", {}},  // the name under test is README. with its dot
        {"README.;*.", {"README."}},
        {"*.???",
         {"README.", "READ.ME", "REPORT.DOC", "ABC.TXT", "AC.TXT", "ABZCD.TXT", "X.T", "NOTES.TXT",
          "AXC.DOC"}},
        {"?.t", {"X.T"}},
        {"??.t", {}},  // the second "?" takes the dot
        {"r*.m?", {"READ.ME"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Sub(c.patterns, "C:"), 1);
        const std::vector<std::string> names = Names();
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.names)
            << "patterns \"" << c.patterns << "\"";
        // The names are compared as a set, which would hide a file listed twice. The count shows
        // it: README. fits both patterns of "README.;*." and must still count once.
        EXPECT_EQ(count, static_cast<int32_t>(c.names.size())) << c.patterns;
    }
}

// Patterns see the whole host name and ignore case. "*.txt" must not take x.txtold or notes.txt~,
// and "*.doc" must not take report.docx, although a DOS name has room for just three characters of
// extension.
TEST_F(Search, LongPatternsMatchHostNames) {
    const std::vector<std::string> hosts = {
        "data.json",   "data.jsonl",       "report.docx",    "report.docm",     "notes.txt",
        "notes.txt~",  "x.txtold",         "backup.tar.gz",  "My Report 2026.docx",
        "Release Notes 2026.txt", "verylongname.txt", "README.JSON", "old.doc"};
    for (const auto& h : hosts) MakeFile(h);
    // The expected names are asked of the same view that the library's names are compared with, so
    // the table can speak of host names and need not spell out how long ones are shortened.
    const auto dosName = [&](const std::string& h) { return dos::DosName(root, h); };
    struct Case {
        const char* patterns;
        std::set<std::string> hosts;
    } cases[] = {
        {"*.txt", {"notes.txt", "Release Notes 2026.txt", "verylongname.txt"}},
        {"*.json", {"data.json", "README.JSON"}},
        {"*.docx", {"report.docx", "My Report 2026.docx"}},
        {"*.doc", {"old.doc"}},
        {"*.tar.gz", {"backup.tar.gz"}},
        {"verylongname*.*", {"verylongname.txt"}},
        {"*.json;*.doc", {"data.json", "README.JSON", "old.doc"}},
        {"data.json?", {"data.json", "data.jsonl"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Sub(c.patterns, "C:"), 1);
        const std::vector<std::string> names = Names();
        std::set<std::string> want;
        for (const auto& h : c.hosts) {
            std::string n = dosName(h);
            // A record shows the dot even when there is no extension, so a DOS name without one
            // gets it here before the comparison.
            if (n.find('.') == std::string::npos) n += ".";
            want.insert(n);
        }
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want)
            << "patterns \"" << c.patterns << "\"";
    }
}

// Semicolons alone stand for empty patterns and match nothing, so they serve as filler that moves
// "*.txt" towards the limit. With 94 of them the five characters end exactly at 99; with 95 the
// last "t" is lost. With 96 just "*.t" remains, which does not fit A.TXT.
TEST_F(Search, PatternListIsCutAt99Characters) {
    MakeFile("a.txt");
    struct Case {
        std::string patterns;
        int32_t count;
    } cases[] = {
        {std::string(94, ';') + "*.txt", 1},  // ends at character 99
        {std::string(95, ';') + "*.txt", 0},  // cut to "*.tx"
        {std::string(96, ';') + "*.t" + std::string(100, 'x'), 0},
        {std::string(200, ';'), 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Sub(c.patterns, "C:"), 1);
        EXPECT_EQ(count, c.count) << c.patterns.size();
    }
}

// The since date works on day numbers, so the time of day has no say: 23:59:58 on March 4 is
// dropped and 00:00:00 on March 5 is kept. LEAP.TXT, of February 29, also passes a since date of
// March 1, whose number is the same, and fails first at March 2. Zero and negative values drop
// nothing.
TEST_F(Search, SinceDateKeepsWholeDaysAndCountsWhatItDrops) {
    MakeFile("late.txt", 1, Utc(1995, 3, 4, 23, 59, 58));
    MakeFile("sub/first.txt", 1, Utc(1995, 3, 5, 0, 0, 0));
    MakeFile("sub/deep/last.txt", 1, Utc(1995, 3, 5, 23, 59, 58));
    MakeFile("sub/deep/old.txt", 1, Utc(1989, 12, 31));
    MakeFile("leap.txt", 1, Utc(1996, 2, 29, 8));
    struct Case {
        int32_t since;
        std::set<std::string> kept;
    } cases[] = {
        {quarn::DayNumber(1995, 3, 5), {"FIRST.TXT", "LAST.TXT", "LEAP.TXT"}},
        {quarn::DayNumber(1995, 3, 6), {"LEAP.TXT"}},
        {quarn::DayNumber(1996, 3, 1), {"LEAP.TXT"}},
        {quarn::DayNumber(1996, 3, 2), {}},
        {quarn::DayNumber(1990, 1, 1), {"LATE.TXT", "FIRST.TXT", "LAST.TXT", "LEAP.TXT"}},
        {0, {"LATE.TXT", "FIRST.TXT", "LAST.TXT", "LEAP.TXT", "OLD.TXT"}},
        {-5, {"LATE.TXT", "FIRST.TXT", "LAST.TXT", "LEAP.TXT", "OLD.TXT"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Sub("*.txt", "C:", " ", c.since), 1);
        const std::vector<std::string> names = Names();
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.kept) << c.since;
        // The count is of files that match the patterns, so it stays 5 even where no record is
        // written. Callers cannot use it as the number of records.
        EXPECT_EQ(count, 5) << "date-rejected files are counted too";
    }
}

TEST_F(Search, WalkOrderAndScope) {
    // Host order, not sorted: compare with the order the host lists them.
    for (int i = 0; i < 12; ++i) MakeFile("top/f" + std::to_string(i * 7 % 12) + ".txt");
    MakeFile("top/sub/inner.txt");
    MakeFile("top/sub/deeper/deep.txt");
    MakeFile("top/other/o.txt");
    MakeDir("top/empty");
    MakeFile("top/.hidden.txt");
    MakeFile("top/.dotdir/in.txt");
    // The FIFO's name fits "*.txt", so just its type keeps it out of the list.
    ASSERT_EQ(mkfifo(Host("top/pipe.txt").c_str(), 0644), 0);

    std::vector<std::string> hostOrder;
    DIR* d = opendir(Host("top").c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Leaves the twelve f*.txt files: "sub", "other", "empty" and "pipe.txt" start with other
        // letters, and the hidden entries start with a dot.
        if (n.size() > 4 && n[0] == 'f') {
            std::transform(n.begin(), n.end(), n.begin(), ::toupper);
            hostOrder.push_back(n);
        }
    }
    closedir(d);

    ASSERT_EQ(Sub("*.txt", "C:\\TOP"), 1);
    std::vector<std::string> names = Names();
    // The 15 are the twelve files in TOP, then INNER, DEEP and O. The two dot entries and the FIFO
    // are not even counted.
    EXPECT_EQ(count, 15);
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 12), hostOrder);
    // Depth first: a directory's files, then each subdirectory's whole tree.
    const auto at = [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) - names.begin();
    };
    // SUB holds one file of its own, so the file of its subdirectory DEEPER must follow directly.
    EXPECT_EQ(at("DEEP.TXT"), at("INNER.TXT") + 1);
    // The host may list "sub" or "other" first. O.TXT is then at 14, behind INNER at 12 and DEEP
    // at 13, or at 12, ahead of both.
    EXPECT_TRUE(at("O.TXT") == 12 || at("O.TXT") == 14);
    // The directory runs from offset 50 to the next blank; rfind with position 0 is a test for a
    // leading "C:\TOP".
    for (const std::string& b : Blocks())
        EXPECT_EQ(b.substr(50, b.find(' ', 50) - 50).rfind("C:\\TOP", 0), 0u) << b;

    // "1" (or anything starting with it) keeps to the start directory.
    for (const char* flag : {"1", "1xyz"}) {
        ASSERT_EQ(Sub("*.txt", "C:\\TOP", flag), 1);
        EXPECT_EQ(count, 12) << flag;
        EXPECT_EQ(Blocks().size(), 12u) << flag;
    }
    // The first character alone decides, so "x1" searches the subdirectories as an empty flag
    // does.
    for (const char* flag : {"", " ", "0", "x1"}) {
        ASSERT_EQ(Sub("*.txt", "C:\\TOP", flag), 1);
        EXPECT_EQ(count, 15) << '"' << flag << '"';
    }
}

// Unlike files that fail the since date, files with a stored hidden or system flag are left out of
// the count as well. The flags live in extended attributes, which not every file system keeps,
// hence the skip.
TEST_F(Search, StoredHiddenAndSystemFilesAreNeverListed) {
    MakeFile("shown.txt");
    MakeFile("hid.txt");
    MakeFile("sys.txt");
    if (dos::SetAttributes("C:\\HID.TXT", dos::AttrHidden | dos::AttrArchive) != 0 ||
        dos::SetAttributes("C:\\SYS.TXT", dos::AttrSystem | dos::AttrArchive) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"SHOWN.TXT"});
    EXPECT_EQ(count, 1);
}

TEST_F(Search, HiddenEntriesOnRequestForTheNextSearchOnly) {
    MakeFile("shown.txt");
    MakeFile(".bashrc");
    MakeFile(".config/app/deep.txt");
    MakeFile("hid.txt");
    MakeFile("sys.txt");
    ASSERT_EQ(mkfifo(Host(".pipe").c_str(), 0644), 0);
    const bool stored = dos::SetAttributes("C:\\HID.TXT", dos::AttrHidden | dos::AttrArchive) == 0 &&
                        dos::SetAttributes("C:\\SYS.TXT", dos::AttrSystem | dos::AttrArchive) == 0;
    // The request is used up by one search, which is why the same search is made again at the end
    // without it.
    quarn->QuarnHidden(1);
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    // Asking for hidden entries also opens hidden directories, so DEEP.TXT below .config is found.
    // The FIFO stays out as it is no regular file, and SYS.TXT stays out when its system flag is
    // stored.
    std::set<std::string> want = {"SHOWN.TXT", dos::DosName(root, ".bashrc") + ".", "DEEP.TXT"};
    if (stored) want.insert("HID.TXT");
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
    // Offset 43 is the attribute field. The H belongs to the entry itself and is not inherited:
    // DEEP.TXT lies in a hidden directory and still shows a plain "A".
    for (const std::string& b : Blocks())
        EXPECT_EQ(b.substr(43, 6), b.rfind("SHOWN", 0) == 0 || b.rfind("DEEP", 0) == 0 ? "A     " : "A H   ")
            << b;
    // The next search is back to what DOS shows.
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"SHOWN.TXT"});
}

// The letters are taken in the order given, not sorted: "dc" lists drive D: before C:. The List
// File itself lies on D: too, but LIST.TMP does not fit "*.txt".
TEST_F(Search, QuarnAllWalksEachDriveInOrder) {
    MakeFile("c.txt");
    MakeFile("dir/c2.txt");
    std::ofstream(listRoot + "/d.txt") << "x";
    ASSERT_EQ(All("*.txt", "dc"), 1);
    EXPECT_EQ(count, 3);
    std::vector<std::string> names = Names();
    EXPECT_EQ(names, (std::vector<std::string>{"D.TXT", "C.TXT", "C2.TXT"}));
    // The root is named as it was passed in.
    EXPECT_EQ(Blocks()[1].substr(50, 3), "c: ");

    // Letters that are no drive, or no letter at all, contribute nothing.
    ASSERT_EQ(All("*.txt", "QZ1 C"), 1);
    EXPECT_EQ(count, 2);

    // At most 29 drive letters are used.
    ASSERT_EQ(All("c.txt", std::string(40, 'C')), 1);
    EXPECT_EQ(count, 29);
    EXPECT_EQ(Blocks().size(), 29u);

    ASSERT_EQ(All("*.txt", ""), 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Blocks().empty());
}

// Two kinds of failure are kept apart. A start directory that is missing, or is a file like A.TXT,
// is a successful search with result 1, count 0 and an empty list; a List File that cannot be
// created gives result 0.
TEST_F(Search, FailuresOfTheWalkAndOfTheListFile) {
    MakeFile("a.txt");
    // An existing List File is emptied; a missing start directory finds nothing.
    std::ofstream(listHost) << std::string(300, 'x');
    ASSERT_EQ(Sub("*.*", "C:\\NOWHERE"), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadHost(listHost), "");
    ASSERT_EQ(Sub("*.*", "C:\\A.TXT"), 1);
    EXPECT_EQ(count, 0);

    // A List File that cannot be created: 0, no search, count untouched.
    int32_t since = 0, untouched = -3;
    for (const char* list : {"D:\\NODIR\\LIST.TMP", "Q:\\LIST.TMP", ""}) {
        EXPECT_EQ(quarn->QuarnSub("*.*", "C:", " ", list, &since, &untouched), 0) << list;
        EXPECT_EQ(quarn->QuarnAll("*.*", " ", "C", list, &since, &untouched), 0) << list;
        EXPECT_EQ(untouched, -3);
    }
}

// Runs `work` in a child process and returns what it wrote to its pipe, or
// fails the test when the child did not end normally.
std::string InChild(const std::function<std::string()>& work) {
    // The child works on a copy of this process's memory, so members it sets, such as count, do
    // not change here. Whatever the test needs must come back in the returned text or through
    // files on disk.
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        const std::string out = work();
        // _exit ends the child without running destructors or exit handlers; a normal exit could
        // tidy up things the parent still uses. Status 97 marks an answer that was not written
        // whole.
        _exit(write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0
                                                                                            : 97);
    }
    // While the parent holds the write end open, read would never report the end of the data and
    // the loop below would hang.
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after reading. An answer larger than the pipe's buffer blocks the child until
    // someone reads, so waiting first could leave both processes stuck.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child ended with status " << status << " after: " << out;
    return out;
}

// The directories the last search could not read, one "path : reason" each.
std::string UnreadList(const quarnlib::Exports& quarn) {
    std::string out;
    // The list belongs to the last search in this process, so it must be read in the same child
    // that ran the search.
    const int32_t n = quarn.QuarnUnread();
    for (int32_t i = 0; i < n; ++i) {
        char dir[512], error[128];
        // The result is the full length of the path, even when it was cut. Less than 512 means
        // that it fitted with its closing zero.
        EXPECT_LT(quarn.QuarnUnreadDir(i, dir, sizeof dir, error, sizeof error), 512);
        out += std::string(dir) + " : " + error + "\n";
    }
    // The index one past the end gives -1, and no buffers are needed to ask.
    EXPECT_EQ(quarn.QuarnUnreadDir(n, nullptr, 0, nullptr, 0), -1);
    return out;
}

TEST_F(Search, UnreadableDirectoryIsToldAndContributesNothing) {
    MakeFile("a/one.txt");
    MakeFile("b/locked/two.txt");
    MakeFile("b/locked/deeper/four.txt");
    MakeFile("c/three.txt");
    MakeFile("shut/five.txt");
    ASSERT_EQ(chmod(Host("b/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod(Host("shut").c_str(), 0), 0);
    // Permissions do not bind root: search as an ordinary user, who owns the tree.
    if (geteuid() == 0) {
        // The whole tree changes hands, parent of the drive included, so that the ordinary user
        // can reach and write the List File too.
        const std::string top = std::filesystem::path(root).parent_path().string();
        ASSERT_EQ(system(("chown -R 65534:65534 " + top).c_str()), 0);
    }
    // Giving up root cannot be undone, so it happens in a child. Groups go first and the user
    // last, because after setuid the process may no longer change its groups. The text "no user"
    // matches no expected result and so fails the test.
    const auto asUser = [&](const std::function<std::string()>& work) {
        return InChild([&] {
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                return std::string("no user");
            return work();
        });
    };
    // One search and what it could not read.
    const auto search = [&](const std::function<int16_t()>& call) {
        const int16_t rc = call();
        return Str(rc) + " " + UnreadList(*quarn);
    };
    // The directory below LOCKED is not reported, since the walk cannot learn of it. The search
    // itself still succeeds with 1.
    EXPECT_EQ(asUser([&] { return search([&] { return Sub("*.txt", "C:"); }); }),
              " 1 C:\\B\\LOCKED : Permission denied\nC:\\SHUT : Permission denied\n");
    // The child wrote the List File on disk, so the parent can read the records here; its own
    // count member says nothing about that search.
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"ONE.TXT", "THREE.TXT"}));

    // An unreadable start directory is told; a missing one, or a drive that
    // is not there, is not.
    EXPECT_EQ(asUser([&] {
                  // Three searches share one child, and each answer lists just its own unread
                  // directories: the last one ends in " 1 " with nothing after it, although the
                  // search before it reported two.
                  return search([&] { return Sub("*.txt", "C:\\SHUT"); }) +
                         search([&] { return All("*.txt", "QC"); }) +
                         search([&] { return Sub("*.txt", "C:\\NOWHERE"); });
              }),
              " 1 C:\\SHUT : Permission denied\n"
              " 1 C:\\B\\LOCKED : Permission denied\nC:\\SHUT : Permission denied\n"
              " 1 ");
    // A path cut to the caller's room still says how long it is.
    ASSERT_EQ(asUser([&] {
                  Sub("*.txt", "C:");
                  // Five bytes hold "C:\B" and the closing zero, three hold "Pe". The returned 11
                  // is the length of "C:\B\LOCKED", so a caller can see that it was cut and how
                  // much room to bring.
                  char dir[5], error[3];
                  const int32_t n = quarn->QuarnUnreadDir(0, dir, sizeof dir, error, sizeof error);
                  return Str(n) + " " + dir + " " + error;
              }),
              " 11 C:\\B Pe");
}

// Builds `depth` nested directories "d" below host directory `top` with the
// file `name` at the bottom, through descriptors: the paths are longer than
// the host lets a path be.
void MakeDeep(const std::string& top, int depth, const char* name) {
    // One descriptor at a time is held and each step names just "d", so neither the path limit nor
    // the handle limit is met. The next level is opened before the current one is closed, as it is
    // reached through it.
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int below = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(below, 0);
        fd = below;
    }
    // Creates the file empty; the test looks for its name, not its contents.
    close(openat(fd, name, O_CREAT | O_WRONLY, 0644));
    close(fd);
}

// Removes such a tree from the bottom up, climbing through "..".
void RemoveDeep(const std::string& top, int depth, const char* name) {
    // Goes down first, again one level at a time, to reach the file at the bottom.
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const int below = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = below;
    }
    ASSERT_GE(fd, 0);
    unlinkat(fd, name, 0);
    // A directory can be removed only when empty, so the file goes first and then one "d" per step
    // from its parent. After the last step the descriptor is back at the top directory, which
    // stays.
    for (int i = 0; i < depth; ++i) {
        const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(up, 0);
        ASSERT_EQ(unlinkat(up, "d", AT_REMOVEDIR), 0);
        fd = up;
    }
    close(fd);
}

// However deep a tree goes, the walk finds its files, with few handles open
// and memory that grows with the depth only.
TEST_F(Search, DeepTreesLoseNothing) {
    // On a memory file system where there is one: deep trees are slow to
    // remove from a disk's.
    std::string memory = "/dev/shm/quarn-deep-XXXXXX";
    // mkdtemp replaces the six X characters in the string itself, so on success the string holds
    // the new directory's name. On failure it returns null, and the scratch directory is used
    // instead.
    const std::string deep = mkdtemp(memory.data()) ? memory : top + "/deep";
    std::filesystem::create_directories(deep);
    fx->AddDrive('E', deep);
    // 1100 levels are more than the 1024 handles allowed below, so a walk holding one handle per
    // level would fail. 20000 levels make a DOS path of 2 + 2 * 20000 = 40002 characters and put
    // memory use to the test.
    for (const int depth : {1100, 20000}) {
        SCOPED_TRACE(depth);
        MakeDeep(deep, depth, "bottom.txt");
        // The handle limit stays in the child, and so does the memory peak that is measured.
        const std::string got = InChild([&] {
            const struct rlimit files = {1024, 1024};
            setrlimit(RLIMIT_NOFILE, &files);
            struct rusage before {}, after {};
            getrusage(RUSAGE_SELF, &before);
            const int16_t rc = Sub("*.txt", "E:");
            getrusage(RUSAGE_SELF, &after);
            // ru_maxrss is a peak given in kilobytes on Linux, so the difference is what the
            // search added to it. Text is appended only from 100 MB up, which keeps the expected
            // string the same on every machine.
            const long grownMb = (after.ru_maxrss - before.ru_maxrss) / 1024;
            return Str(rc) + Str(count) + Str(quarn->QuarnUnread()) +
                   (grownMb < 100 ? "" : " grew by " + std::to_string(grownMb) + " MB");
        });
        // Result 1, one file counted, no unread directory, and no note about memory.
        EXPECT_EQ(got, " 1 1 0");
        std::vector<std::string> blocks = Blocks();
        ASSERT_FALSE(blocks.empty());
        // Rebuilds the directory from its blocks. At 1100 levels it has 2202 characters, 2203 with
        // the closing blank: 78 in the first block and the rest in 17 more.
        std::string joined = blocks[0].substr(50);
        for (size_t i = 1; i < blocks.size(); ++i) joined += blocks[i].substr(1);
        std::string want = "E:";
        for (int i = 0; i < depth; ++i) want += "\\D";
        EXPECT_EQ(blocks[0].substr(0, 12), "BOTTOM  .TXT");
        EXPECT_EQ(joined.substr(0, joined.find(' ')), want);
        // The next depth starts with mkdirat of the same "d", which would fail if this tree were
        // still there. The top directory must also be empty for the remove after the loop.
        RemoveDeep(deep, depth, "bottom.txt");
    }
    std::filesystem::remove(deep);
}

// The walk with 0, 1 and 4 read-ahead workers writes the same List File,
// byte for byte, over trees of every shape.
class ReadAhead : public QuarnFixture {
  protected:
    // As Walk, as an ordinary user who owns the tree (permissions do not bind root).
    std::string asUserWalk(int workers, const std::string& patterns) {
        if (geteuid() == 0) {
            const std::string base = std::filesystem::path(root).parent_path().string();
            EXPECT_EQ(system(("chown -R 65534:65534 " + base).c_str()), 0);
        }
        return InChild([&] {
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                return std::string("no user");
            return Walk(workers, patterns);
        });
    }
    // The List File, the count and the unread directories of one search with
    // `workers` (-1: as many as the library picks for this process).
    std::string Walk(int workers, const std::string& patterns = "*.*") {
        if (workers >= 0) setenv("QUARN_WALK_THREADS", std::to_string(workers).c_str(), 1);
        const int16_t rc = Sub(patterns, "C:");
        unsetenv("QUARN_WALK_THREADS");
        return Str(rc) + Str(count) + " " + UnreadList(*quarn) + ReadHost(listHost);
    }
};

TEST_F(ReadAhead, SameListFileWithAnyNumberOfWorkers) {
    struct Tree {
        const char* what;
        std::function<void()> make;
    };
    // 300 directories side by side with three small files each; the sizes differ so that records
    // mixed up between directories show.
    const auto wide = [this] {
        for (int d = 0; d < 300; ++d)
            for (int i = 0; i < 3; ++i)
                MakeFile("w" + std::to_string(d) + "/f" + std::to_string(i) + ".txt", d + i);
    };
    // More directories at two levels than the read-ahead has room for: the
    // workers stop, and go on where the walk frees room.
    const auto wideTwice = [this] {
        for (int d = 0; d < 40; ++d)
            for (int s = 0; s < 40; ++s)
                MakeFile("v" + std::to_string(d) + "/u" + std::to_string(s) + "/c.txt", d + s);
    };
    // 120 levels, each with a file and a side directory, so the walk must come back from a branch
    // at every level and go on in the right order.
    const auto deep = [this] {
        std::string dir = "x";
        for (int d = 0; d < 120; ++d, dir += "/x") {
            MakeFile(dir + "/a.txt", d);
            MakeFile(dir + "/b" + std::to_string(d) + "/c.txt");
        }
    };
    // These names differ in case alone or share their first characters, so they compete for the
    // same DOS names. The names given out must not depend on which thread read the directory.
    const auto clashing = [this] {
        for (const char* n : {"Notes.txt", "notes.txt", "NOTES.TXT", "a long name.txt",
                              "a long name.TXT", "x.txtold", "x.txt~"})
            MakeFile(std::string("twins/") + n);
        MakeDir("twins/Sub Dir");
        MakeFile("twins/sub dir/in.txt");
    };
    // Following the links would walk in circles, through "." and "..", or leave the drive through
    // "outside", where NEVER.TXT waits.
    const auto links = [this] {
        MakeFile("real/r.txt");
        fx->Symlink("real/loop", ".");
        fx->Symlink("real/up", "..");
        fx->Symlink("real/tofile.txt", "r.txt");
        fx->Symlink("real/broken.txt", "nowhere");
        fx->Symlink("outside", top);
        fx->Fifo("real/pipe.txt");
        MakeFile("real/after/z.txt");
    };
    // SHUT lies between readable directories. The report of the unread directory is part of the
    // compared string, so it too must be the same for each number of workers.
    const auto unreadable = [this] {
        MakeFile("open/o.txt");
        MakeFile("shut/s.txt");
        MakeFile("shut/deeper/t.txt");
        MakeFile("open2/p.txt");
        fx->SetMode("shut", 0);
    };
    // Directories that stored flags hide or mark as system: never entered.
    bool flagged = false;
    const auto stored = [&] {
        MakeFile("flags/seen/a.txt");
        MakeFile("flags/hid/b.txt");
        MakeFile("flags/sys/c.txt");
        // True only if both flags could be stored. Without them the two directories are ordinary
        // ones, and the checks for their absence are left out.
        flagged = dos::SetAttributes("C:\\FLAGS\\HID", dos::AttrHidden) == 0 &&
                  dos::SetAttributes("C:\\FLAGS\\SYS", dos::AttrSystem) == 0;
    };
    const Tree trees[] = {{"wide", wide}, {"wide at two levels", wideTwice}, {"deep", deep},
                          {"directories with stored flags", stored}, {"clashing names", clashing},
                          {"links and a FIFO", links}, {"an unreadable directory", unreadable}};
    std::ofstream(top + "/never.txt") << "beside the drive, behind a link: never walked";
    for (const Tree& t : trees) {
        SCOPED_TRACE(t.what);
        t.make();
        for (const char* patterns : {"*.*", "*.txt;b*.*", "c.txt"}) {
            SCOPED_TRACE(patterns);
            // Only the unreadable tree needs a process without root rights; the others are walked
            // in this process.
            const auto walk = [&](int workers) {
                return t.what == std::string("an unreadable directory")
                           ? asUserWalk(workers, patterns)
                           : Walk(workers, patterns);
            };
            // The walk without workers is the yardstick. The checks on it matter because the
            // comparisons below would also pass if all three walks were wrong in the same way.
            const std::string sequential = walk(0);
            EXPECT_EQ(sequential.rfind(" 1", 0), 0u) << sequential;
            EXPECT_EQ(sequential.find("NEVER"), std::string::npos);
            if (flagged) {
                EXPECT_EQ(sequential.find("FLAGS\\HID"), std::string::npos) << sequential;
                EXPECT_EQ(sequential.find("FLAGS\\SYS"), std::string::npos) << sequential;
            }
            if (patterns == std::string("*.*")) {
                // More than one block's worth of text means that records were listed, so the walks
                // are not just equal by being empty.
                EXPECT_GT(sequential.size(), 128u);
            }
            EXPECT_EQ(walk(1), sequential);
            EXPECT_EQ(walk(4), sequential);
        }
        // The mode is put back before the clean-up, which could not enter the directory otherwise
        // unless it ran as root.
        if (std::filesystem::exists(Host("shut"))) fx->SetMode("shut", 0755);
        flagged = false;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(entry.path());
    }
}

// One directory wide enough that its names, its status calls and the ages
// of names that meet are shared out among the workers: the same List File
// with 0, 1 and 4 of them, walked as a tree and on its own, read afresh each
// time; and the names it gives are those it always gave (the digest below
// was taken before the work was shared). Aliases meet by the hundred at
// 100,000 entries, case twins by design; QUARN_TEST_HUGE=1 makes it a
// million entries.
TEST_F(ReadAhead, WideDirectorySameListFileWithAnyNumberOfWorkers) {
    const char* huge = std::getenv("QUARN_TEST_HUGE");
    const bool million = huge && std::string(huge) == "1";
    const int n = million ? 1000000 : 100000;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("Report number " + std::to_string(i) + (i % 10 == 0 ? ".txt" : ".dat"));
    for (int i = 0; i < 500; ++i) {
        names.push_back("note" + std::to_string(i) + ".txt");
        names.push_back("NOTE" + std::to_string(i) + ".TXT");
        names.push_back("Note" + std::to_string(i) + ".Txt");
    }
    // Made oldest first in byte order of their names, so that the age that
    // settles a shared name is the same with birth times or without, in any
    // clock tick.
    std::sort(names.begin(), names.end());
    const time_t newer = Utc(2024, 3, 1, 8, 0, 0);
    for (size_t i = 0; i < names.size(); ++i)
        MakeFile("wide/" + names[i], i % 7, i % 97 == 0 ? newer : 0);
    MakeFile("wide/Sub Dir/in.txt", 3, newer);
    MakeFile("wide/SUB2/in.txt", 4, newer);
    fx->Symlink("wide/to report.txt", "Report number 10.txt");
    fx->Symlink("wide/broken.txt", "nowhere");
    fx->Fifo("wide/pipe.txt");
    MakeFile("wide/.hidden.txt");
    int reloads = 0;
    const auto walk = [&](int workers, const std::string& patterns, bool alone, int32_t since) {
        // Another drive table each time: nothing is taken from the cache.
        WriteWinIni("[Reload]\r\nn=" + std::to_string(++reloads) + "\r\n");
        setenv("QUARN_WALK_THREADS", std::to_string(workers).c_str(), 1);
        const int16_t rc = Sub(patterns, alone ? "C:\\WIDE" : "C:", alone ? "1" : " ", since);
        unsetenv("QUARN_WALK_THREADS");
        return Str(rc) + Str(count) + " " + UnreadList(*quarn) + ReadHost(listHost);
    };
    const auto digest = [](const std::string& text) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (const unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
        return std::string(out);
    };
    const int32_t since = quarn::DayNumber(2024, 1, 1);
    for (const bool alone : {false, true}) {
        for (const char* patterns : {"*.*", "*.txt", "rep*.dat;note1*.*"}) {
            SCOPED_TRACE(std::string(patterns) + (alone ? ", on its own" : ", as a tree"));
            const std::string sequential = walk(0, patterns, alone, 0);
            ASSERT_EQ(sequential.rfind(" 1", 0), 0u) << sequential.substr(0, 200);
            if (patterns == std::string("*.*") && !alone) {
                // Every entry once, under a name of its own (IN.TXT twice,
                // in two subdirectories).
                const std::vector<std::string> listed = Names();
                EXPECT_EQ(listed.size(), names.size() + 3);
                EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(),
                          listed.size() - 1);
                EXPECT_EQ(digest(sequential), million ? "a21289db199aae4f" : "ec9f7b49993d4ca4");
            }
            EXPECT_EQ(walk(1, patterns, alone, 0), sequential);
            EXPECT_EQ(walk(4, patterns, alone, 0), sequential);
            EXPECT_EQ(walk(4, patterns, alone, since), walk(0, patterns, alone, since));
        }
    }
}

// Names planted so that they all hash alike (here: into the first of the
// parts that a wide directory's table of names is cut into) slow the
// search down, but it ends, with the same List File at any number of workers.
TEST_F(ReadAhead, NamesThatAllHashAlikeStillEnd) {
    std::vector<std::string> names;
    for (int k = 0; names.size() < 12000; ++k) {
        const std::string name = "C" + std::to_string(k) + ".TXT";
        if ((std::hash<std::string>{}(name) >> 58) == 0) names.push_back(name);
    }
    for (const std::string& n : names) MakeFile("crowd/" + n);
    const std::string sequential = Walk(0);
    EXPECT_EQ(Names().size(), names.size());
    EXPECT_EQ(Walk(4), sequential);
}

// A wide directory whose entries go, or turn into links to a file outside
// the drive, while its pieces are read side by side: the records of the
// files still there and none other, never a crash. (Plain 8.3 names: no
// entry's name depends on which others are there.)
TEST_F(ReadAhead, WideDirectoryChangingUnderTheWalk) {
    const std::string outside = "a file outside the drive, seen through links";
    std::ofstream(top + "/outside.txt") << outside;
    char outsideSize[16];
    std::snprintf(outsideSize, sizeof outsideSize, "%8zu", outside.size());
    const auto make = [&] {
        for (int i = 0; i < 20000; ++i) MakeFile("wide/e" + std::to_string(i) + ".txt", i % 5);
    };
    make();
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    const std::vector<std::string> all = Blocks();
    const std::set<std::string> known(all.begin(), all.end());
    ASSERT_EQ(known.size(), 20000u);
    for (int round = 0; round < 4; ++round) {
        std::atomic<bool> stop{false};
        std::thread changer([&] {
            for (int i = round; i < 20000 && !stop; i += 7) {
                const std::string path = Host("wide/e" + std::to_string(i) + ".txt");
                std::filesystem::remove(path);
                if (i % 3 == 0) std::filesystem::create_symlink(top + "/outside.txt", path);
            }
        });
        setenv("QUARN_WALK_THREADS", "4", 1);
        const int16_t rc = Sub("*.*", round % 2 ? "C:\\WIDE" : "C:", round % 2 ? "1" : " ");
        unsetenv("QUARN_WALK_THREADS");
        stop = true;
        changer.join();
        EXPECT_EQ(rc, 1);
        for (const std::string& b : Blocks())
            if (known.count(b) == 0) {
                // A link that took a file's place is seen as the file outside.
                EXPECT_EQ(b.substr(34, 8), outsideSize) << b;
            }
        std::filesystem::remove_all(Host("wide"));
        make();
    }
}

// A tree that changes while it is read ahead: the same records or fewer, none
// from outside the tree, never a crash.
TEST_F(ReadAhead, TreeChangingUnderTheWalk) {
    std::ofstream(top + "/never.txt") << "outside the drive";
    // MakeFile gives size 0 and a fixed time, so a rebuilt tree yields the very same record bytes.
    // That is why the records of the first search can serve all five rounds.
    const auto make = [&] {
        for (int d = 0; d < 60; ++d)
            for (int i = 0; i < 5; ++i)
                MakeFile("t" + std::to_string(d) + "/s/f" + std::to_string(i) + ".txt");
    };
    make();
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    const std::vector<std::string> all = Blocks();
    // The yardstick is a set because a changed tree may list fewer files; each record found later
    // must still be one of these.
    const std::set<std::string> known(all.begin(), all.end());
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> stop{false};
        std::thread changer([&] {
            for (int d = 0; d < 60 && !stop; ++d) {
                const std::string dir = Host("t" + std::to_string(d));
                // Works with the walk in progress: one file goes from each directory, and in every
                // third one "s" is replaced by a link to the scratch directory. A walk that
                // trusted an earlier look at "s" would follow the link and list NEVER.TXT, which
                // is not among the known records.
                std::filesystem::remove(dir + "/s/f0.txt");
                if (d % 3 == 0) {
                    std::filesystem::remove_all(dir + "/s");
                    std::filesystem::create_directory_symlink(top, dir + "/s");
                }
            }
        });
        setenv("QUARN_WALK_THREADS", "4", 1);
        const int16_t rc = Sub("*.*", "C:");
        unsetenv("QUARN_WALK_THREADS");
        // Ends the changer early if the search was faster. The join must come before the clean-up,
        // or both would alter the tree at once.
        stop = true;
        changer.join();
        EXPECT_EQ(rc, 1);
        for (const std::string& b : Blocks()) EXPECT_EQ(known.count(b), 1u) << b;
        // remove_all deletes a link and not what it points to, so the scratch directory and
        // never.txt last through all rounds.
        for (const auto& entry : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(entry.path());
        make();
    }
}

// A search after a change made outside the view, with the listings of the
// searches before it cached, lists what a search with nothing cached lists.
TEST_F(ReadAhead, RepeatedSearchesSeeEveryChange) {
    for (int d = 0; d < 6; ++d)
        for (int i = 0; i < 3; ++i)
            MakeFile("d" + std::to_string(d) + "/s/f" + std::to_string(i) + ".txt");
    MakeFile("twins/notes.txt");
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    namespace fs = std::filesystem;
    // The changes go straight to the host's files, so the library gets no word of them and has to
    // notice by itself that a cached listing is out of date.
    const Change changes[] = {
        {"a file added", [&] { MakeFile("d1/s/new.txt"); }},
        {"a file removed", [&] { fs::remove(Host("d2/s/f0.txt")); }},
        {"a directory renamed", [&] { fs::rename(Host("d3"), Host("d3x")); }},
        {"a directory made anew", [&] {
             fs::remove_all(Host("d4/s"));
             MakeFile("d4/s/other.txt");
         }},
        {"a case twin added", [&] { MakeFile("twins/Notes.txt"); }},
        {"a directory replaced by a link", [&] {
             fs::remove_all(Host("d5/s"));
             fs::create_directory_symlink("../d0/s", Host("d5/s"));
         }},
    };
    // Listings read in the clock tick of a change are not reused: let the
    // tree age so that these are.
    usleep(100'000);
    // The first walk fills the cache and the second may draw on it; with no change between them
    // both must agree.
    const std::string first = Walk(4);
    EXPECT_EQ(Walk(4), first);
    // Goes into win.ini as a new value each time, so the file's text differs from that of the
    // round before.
    int reloads = 0;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        // Must run before win.ini is rewritten, as this is the walk that still has the old
        // listings at hand.
        const std::string cached = Walk(4);
        // Another drive table: the library forgets every listing.
        WriteWinIni("[Reload]\r\nn=" + std::to_string(++reloads) + "\r\n");
        EXPECT_EQ(cached, Walk(4));
        // Lets the changed tree age too, then fills the cache again, so that the next change meets
        // listings fit for reuse.
        usleep(100'000);
        Walk(4);
    }
}

// A walk whose workers cannot be started reads alone, to the same result.
TEST_F(ReadAhead, NoThreadToStartMeansTheSequentialWalk) {
    for (int d = 0; d < 20; ++d) MakeFile("d" + std::to_string(d) + "/e/f.txt");
    for (int d = 0; d < 30; ++d)
        for (int s = 0; s < 30; ++s)
            MakeFile("w" + std::to_string(d) + "/" + std::to_string(s) + "/g.txt");
    const std::string sequential = Walk(0);
    EXPECT_EQ(asUserWalk(4, "*.*"), sequential);
    const std::string limited = InChild([&] {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return std::string("no user");
        const struct rlimit none = {0, 0};  // no new process or thread for this user
        setrlimit(RLIMIT_NPROC, &none);
        std::thread probe;
        try {
            probe = std::thread([] {});
            probe.join();
            return std::string("a thread started");
        } catch (const std::system_error&) {
        }
        return Walk(4) + Walk(-1);
    });
    EXPECT_EQ(limited, sequential + sequential);
}

// The walk on a machine of one core, or in a cgroup with half a core's
// quota (a real one, v1 or v2, made here), with the workers the library
// picks: the List File of the walk without workers, byte for byte.
TEST_F(ReadAhead, SameListFileOnOneCoreOrHalfACore) {
    for (int d = 0; d < 40; ++d)
        for (int s = 0; s < 40; ++s)
            MakeFile("v" + std::to_string(d) + "/u" + std::to_string(s) + "/c" +
                         (s % 3 ? ".txt" : ".dat"),
                     d + s);
    std::string dir = "x";
    for (int d = 0; d < 60; ++d, dir += "/x") MakeFile(dir + "/b" + std::to_string(d) + "/c.txt");
    // The cores the walk is given, and what it then wrote.
    const auto walks = [&] {
        return std::to_string(dos::UsableCores()) + " cores:" + Walk(-1, "*.*") + Walk(-1, "*.txt");
    };
    const std::string sequential = Walk(0, "*.*") + Walk(0, "*.txt");
    EXPECT_EQ(Walk(-1, "*.*") + Walk(-1, "*.txt"), sequential);
    EXPECT_EQ(InChild([&] {
                  cpu_set_t one;
                  CPU_ZERO(&one);
                  CPU_SET(0, &one);
                  if (sched_setaffinity(0, sizeof one, &one) != 0)
                      return std::string("no affinity");
                  return walks();
              }),
              "1 cores:" + sequential);
    // Half a core: cgroup v2's cpu.max, or v1's cfs quota.
    struct Kind {
        std::string base, file, text;
    };
    const Kind kinds[] = {{"/sys/fs/cgroup", "cpu.max", "50000 100000"},
                          {"/sys/fs/cgroup/cpu", "cpu.cfs_quota_us", "50000"}};
    bool halved = false;
    for (const Kind& kind : kinds) {
        // Only a cgroup file system: /sys/fs/cgroup of a v1 machine is a tmpfs.
        struct statfs fs {};
        if (statfs(kind.base.c_str(), &fs) != 0 ||
            (fs.f_type != CGROUP_SUPER_MAGIC && fs.f_type != CGROUP2_SUPER_MAGIC))
            continue;
        const std::string group = kind.base + "/quarn-walk-" + std::to_string(getpid());
        if (mkdir(group.c_str(), 0755) != 0) continue;
        std::ofstream(group + "/" + kind.file) << kind.text;
        const std::string got = InChild([&] {
            std::ofstream(group + "/cgroup.procs") << getpid();
            return walks();
        });
        rmdir(group.c_str());
        // A hierarchy without the cpu controller takes the group and no quota.
        if (got.rfind("1 cores:", 0) != 0 && std::thread::hardware_concurrency() > 1) continue;
        EXPECT_EQ(got, "1 cores:" + sequential) << kind.base;
        halved = true;
        break;
    }
    if (!halved) GTEST_SKIP() << "no cgroup with a cpu controller to make a group in";
}

// A List File that cannot be written whole (here: past the file size limit,
// as on a full disk) is no successful search and leaves no cut record.
TEST_F(Search, WriteFailureIsNoSuccess) {
    // 1000 records take 128000 bytes. The limit of 70000 falls inside record 547 (546 * 128 =
    // 69888), so a write that simply stopped there would leave a cut record.
    for (int i = 0; i < 1000; ++i) MakeFile("f" + std::to_string(i) + ".txt");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write fail with an error that
    // the library can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, since an ordinary process may raise that again up to the
    // hard limit.
    small.rlim_cur = 70000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int16_t rc = Sub("*.*", "C:");
    // Put back before the checks, so that what they write is not under the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(rc, 0);
    // The value set before the call is still there: a failed search stores no count.
    EXPECT_EQ(count, -7);
    EXPECT_TRUE(Blocks().empty());
}

// A cancel from another thread stops the walk between directories: the List
// File is a whole-record prefix of the full one, and the next walk runs whole.
TEST_F(Search, CancelStopsTheWalkAtAWholeRecord) {
    for (int i = 0; i < 3000; ++i) MakeFile("d" + std::to_string(i) + "/f.txt");
    quarn->QuarnCancel();  // an old request: cleared when the walk starts
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    ASSERT_EQ(count, 3000);
    const std::string full = ReadHost(listHost);
    ASSERT_EQ(full.size(), 3000u * 128);
    // The count of records found, which the List File holds once the walk returns.
    EXPECT_EQ(quarn->QuarnWritten(), 3000);

    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done) {
            quarn->QuarnCancel();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const int16_t rc = Sub("*.*", "C:");
    done = true;
    canceller.join();
    EXPECT_EQ(rc, 1);
    const std::string part = ReadHost(listHost);
    EXPECT_EQ(part.size() % 128, 0u);
    EXPECT_LT(part.size(), full.size());
    EXPECT_EQ(full.compare(0, part.size(), part), 0);
    EXPECT_LT(count, 3000);
    EXPECT_GE(static_cast<size_t>(count), part.size() / 128);
    // Not a count of the writer's buffers: each record as it is found.
    EXPECT_EQ(static_cast<size_t>(quarn->QuarnWritten()), part.size() / 128);

    ASSERT_EQ(Sub("*.*", "C:"), 1);
    EXPECT_EQ(ReadHost(listHost), full);
}

TEST_F(Search, QuarnX) {
    MakeFile("docs/read.me", 1234, Utc(1995, 3, 5, 14, 7, 22), 0444);
    MakeFile("docs/.secret", 77, Utc(2003, 4, 5, 6, 7, 8));
    MakeDir("docs/sub");
    struct Out {
        // No result uses -1, and the texts are filled with '#', so a value the call did not write
        // can be told from one it did.
        int16_t day = -1, month = -1, year = -1, hour = -1, min = -1, sec = -1;
        int16_t ro = -1, hid = -1, sys = -1, lab = -1, dir = -1, arc = -1;
        int64_t size = -1;
        char desc[QUARN_FILEDESC_CHARS + 1];
        char date[QUARN_FILEDATE_CHARS + 1];
        Out() {
            std::fill(std::begin(desc), std::end(desc), '#');
            std::fill(std::begin(date), std::end(date), '#');
        }
    };
    // The day comes before the month in the parameters, although the texts show the month first.
    // The second argument is the text for the first column of the description.
    auto call = [&](const std::string& path, const char* ext, Out& o) {
        return quarn->QuarnX(path.c_str(), &o.day, &o.month, &o.year, &o.hour, &o.min, &o.sec,
                             &o.ro, &o.hid, &o.sys, &o.lab, &o.dir, &o.arc, o.desc, ext, &o.size,
                             o.date);
    };

    Out o;
    ASSERT_EQ(call("C:\\DOCS\\READ.ME", "READ.ME", o), 1);
    EXPECT_EQ(std::vector<int>({o.month, o.day, o.year, o.hour, o.min, o.sec}),
              std::vector<int>({3, 5, 1995, 14, 7, 22}));
    // The flags hold their DOS bit values and not just 1: read-only 1, hidden 2, system 4,
    // directory 16, archive 32.
    EXPECT_EQ(std::vector<int>({o.ro, o.hid, o.sys, o.lab, o.dir, o.arc}),
              std::vector<int>({1, 0, 0, 0, 0, 32}));
    EXPECT_EQ(o.size, 1234);
    EXPECT_STREQ(o.date, "03-05-1995  14:07:22");
    // The first column is filled up to 14 characters and the size takes nine more, so READ.ME and
    // its size end at 23.
    EXPECT_STREQ(o.desc, "READ.ME            1234  03-05-1995  14:07:22  C:\\DOCS\\READ.ME");

    // A first column wider than 14, and a description cut at 76 characters.
    Out w;
    ASSERT_EQ(call("c:\\docs\\read.me", "A-VERY-LONG-NAME.TXT", w), 1);
    // The 20 characters of the name are kept whole and push the rest to the right. The path is
    // shown as it was passed in, here in lower case.
    EXPECT_STREQ(w.desc, "A-VERY-LONG-NAME.TXT     1234  03-05-1995  14:07:22  c:\\docs\\read.me");
    Out cut;
    const std::string longExt(70, 'e');
    ASSERT_EQ(call("C:\\DOCS\\READ.ME", longExt.c_str(), cut), 1);
    // 70 letters leave room for six characters, five blanks and the "1" of 1234; the rest is
    // dropped.
    EXPECT_EQ(std::string(cut.desc), (longExt + "     1234").substr(0, 76));

    // A hidden file is found by opening it.
    Out h;
    const std::string hiddenName = dos::DosName(Host("docs"), ".secret");
    ASSERT_EQ(call("C:\\DOCS\\" + hiddenName, " ", h), 1);
    EXPECT_EQ(h.hid, 2);
    EXPECT_EQ(h.size, 77);
    EXPECT_STREQ(h.date, "04-05-2003  06:07:08");

    // A directory is seen by the search.
    Out s;
    ASSERT_EQ(call("C:\\DOCS\\SUB", " ", s), 1);
    EXPECT_EQ(s.dir, 16);

    // Missing files, wildcards and empty names: 0, nothing written.
    for (const char* missing :
         {"C:\\DOCS\\NONE.TXT", "C:\\NODIR\\A.B", "C:\\DOCS\\*.ME", "", "Q:\\A.TXT"}) {
        // A fresh set of sentinels for each name. "*.ME" would fit READ.ME, so its failure shows
        // that wildcards are not searched for here.
        Out m;
        EXPECT_EQ(call(missing, " ", m), 0) << missing;
        EXPECT_EQ(m.size, -1);
        EXPECT_EQ(m.day, -1);
        EXPECT_EQ(m.desc[0], '#');
    }
}

// The command-line driver loads the library as the program does.
TEST_F(Search, DriverRunsOneSearch) {
    MakeFile("docs/read.me", 1234, Utc(1995, 3, 5, 14, 7, 22));
    MakeFile("docs/old.me", 1, Utc(1990, 1, 1));
    const auto run = [](const std::string& args, std::string& out) {
        // Error output is joined to normal output, so the checks see the records and the messages
        // in one text.
        const std::string command = std::string(QUARN_BIN_DIR) + "/quarnfind " + args + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        out.clear();
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        return WEXITSTATUS(pclose(p));
    };
    std::string out;
    // One record is printed but two files are reported: OLD.ME is older than the since date and
    // counts all the same.
    EXPECT_EQ(run("-print -since 03-05-1995 '*.me' 'C:\\' 'D:\\LIST.TMP'", out), 0);
    EXPECT_EQ(out,
              "READ    .ME  03-05-1995  14:07:22     1234 A      C:\\DOCS\n"
              "quarnfind: 2 files matched\n");
    // Exit status 1 stands for a search that failed, with the library's 0 in the message; 2 stands
    // for arguments that cannot be used, such as February 30 or a missing List File.
    EXPECT_EQ(run("'*.me' C: 'D:\\NODIR\\LIST.TMP'", out), 1);
    EXPECT_NE(out.find("unable to find files, error :0"), std::string::npos) << out;
    EXPECT_EQ(run("-since 02-30-19 '*.me' C: 'D:\\LIST.TMP'", out), 2);
    EXPECT_EQ(run("'*.me' C:", out), 2);
    EXPECT_NE(out.find("usage: quarnfind"), std::string::npos);
}

// The drive table follows every edit of win.ini, one that keeps its size and
// puts its modification time back too (its change time still moves).
TEST_F(Search, DriveTableFollowsAWinIniEditWithItsTimePutBack) {
    namespace fs = std::filesystem;
    for (const char* d : {"aaaa", "bbbb"}) {
        fs::create_directories(top + "/" + d);
        std::ofstream(top + "/" + d + "/" + d + ".txt") << d;
    }
    const std::string ini = windir + "/win.ini";
    const auto drives = [&](const char* c) {
        std::ofstream(ini, std::ios::trunc)
            << "[Drives]\r\nC=" << top << "/" << c << "\r\nD=" << listRoot << "\r\n";
        const timespec old[2] = {{1577880000, 0}, {1577880000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, ini.c_str(), old, 0), 0);
    };
    drives("aaaa");
    usleep(100'000);  // read well after its last change, the reading is kept
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"AAAA.TXT"});
    drives("bbbb");
    ASSERT_EQ(Sub("*.*", "C:"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"BBBB.TXT"});
}

// "C:" alone is the drive's current directory; a whole-drive walk and a root
// file's lookup must still start at the root when the process works below it.
TEST_F(Search, DriveRootIsTheRootWhateverTheWorkingDirectory) {
    MakeFile("top.txt", 5, Utc(1999, 1, 2, 3, 4, 6));
    MakeFile("docs/inner.txt");
    const std::string before = std::filesystem::current_path();
    // From inside DOCS, a search of the bare "C:" would see INNER.TXT and miss TOP.TXT.
    std::filesystem::current_path(Host("docs"));
    ASSERT_EQ(All("*.txt", "C"), 1);
    int16_t day = 0, month = 0, year = 0, hour = 0, min = 0, sec = 0;
    int16_t ro, hid, sys, lab, dir, arc;
    int64_t size = -1;
    char desc[QUARN_FILEDESC_CHARS + 1] = {}, date[QUARN_FILEDATE_CHARS + 1] = {};
    const int16_t found = quarn->QuarnX("C:\\TOP.TXT", &day, &month, &year, &hour, &min, &sec,
                                        &ro, &hid, &sys, &lab, &dir, &arc, desc, " ", &size, date);
    // The working directory belongs to the whole process, so it is put back for whatever runs
    // next.
    std::filesystem::current_path(before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"TOP.TXT", "INNER.TXT"}));
    // The second record names its directory from the root, not relative to where the process was.
    EXPECT_EQ(Blocks()[1].substr(50, 8), "C:\\DOCS ");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(size, 5);

    std::string dirPart, name;
    dos::SplitPath("C:\\TOP.TXT", dirPart, name);
    // For a file in the root the backslash stays with the directory part. Without it "C:" would
    // mean the current directory, as it does for "C:TOP.TXT" below.
    EXPECT_EQ(dirPart + "|" + name, "C:\\|TOP.TXT");
    dos::SplitPath("C:TOP.TXT", dirPart, name);
    EXPECT_EQ(dirPart + "|" + name, "C:|TOP.TXT");
}

}  // namespace
}  // namespace quarntest
