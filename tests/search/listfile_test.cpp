// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/listfile.h"

#include <gtest/gtest.h>

#include "tests/search/fixture.h"
#include "tests/search/records.h"

namespace search_test {
namespace {

using search::CutRecord;
using search::ListEntry;
using search::RecordStatus;

TEST(CutRecord, FieldsOfOrdinaryRecords) {
    struct Case {
        std::string record;
        std::string name, dateTime, attrs, dir;
        uint64_t size;
    };
    const Case cases[] = {
        {Record("READ", "ME", "03-05-1995", "14:07:22", 1234, "A     ", "C:\\DOCS"), "READ.ME     ",
         "03-05-1995  14:07:22", "A     ", "C:\\DOCS", 1234},
        // No extension: the name field ends with the dot.
        {Record("MAKEFILE", "", "12-31-2107", "23:59:58", 0, " R    ", "D:"), "MAKEFILE.   ",
         "12-31-2107  23:59:58", " R    ", "D:", 0},
        // Eight digits still fit; nine widen the field and move what follows.
        {Record("BIG", "DAT", "01-01-1980", "00:00:00", 99999999, "A     ", "C:\\X"),
         "BIG.DAT     ", "01-01-1980  00:00:00", "A     ", "C:\\X", 99999999},
        {Record("HUGE", "ISO", "01-01-1980", "00:00:00", 3221225472ULL, "AR    ", "C:\\X\\Y"),
         "HUGE.ISO    ", "01-01-1980  00:00:00", "AR    ", "C:\\X\\Y", 3221225472ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ListEntry e;
        ASSERT_EQ(CutRecord(c.record, e), RecordStatus::Ok);
        EXPECT_EQ(e.nameField, c.name);
        EXPECT_EQ(e.dateTime, c.dateTime);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.attributes, c.attrs);
        EXPECT_EQ(e.directory, c.dir);
        // The padded name goes into the path as it stands, so the READ.ME case expects
        // "C:\DOCS\READ.ME     " with its five trailing blanks.
        EXPECT_EQ(e.fullPath, c.dir + "\\" + c.name);
    }
}

TEST(ListFileReader, JoinsContinuationBlocksAndStopsAtACutRecord) {
    Tree tree;
    // 77 characters leave a blank at column 128; 78 fill the record exactly;
    // longer ones go on in TAB blocks, and one of them exactly fills its block.
    std::vector<std::string> dirs;
    std::string file;
    for (size_t len : {77u, 78u, 100u, 205u, 206u, 300u}) {
        // The fixed fields take 50 of the 128 bytes, which leaves 78 for the directory, and a TAB
        // block carries 127 more. So 205 is 78 + 127 and fills its block, while 206 needs a second
        // block for one character.
        std::string dir = "C:";
        while (dir.size() < len) dir += "\\ABCDEFGH";
        dir.resize(len);
        // A cut just after a separator would leave a directory ending in a backslash. Of these
        // lengths only 300 does so, since separators stand at 2 + 9k and 2 + 9 * 33 is 299, the
        // last index.
        if (dir.back() == '\\') dir.back() = 'Z';
        dirs.push_back(dir);
        file += Record("F", "TXT", "06-15-2020", "08:00:00", 7, "A     ", dir);
    }
    const std::string last = Record("G", "", "06-15-2020", "08:00:00", 1, "A     ", "C:");
    // The 60 bytes at the end start a record that never reaches 128, so the reader must report
    // Truncated there and not a plain End.
    file += last + last.substr(0, 60);
    tree.Write("list.tmp", file);

    search::ListFileReader reader;
    ASSERT_EQ(reader.Open("C:\\LIST.TMP"), 0);
    ListEntry e;
    for (const std::string& dir : dirs) {
        SCOPED_TRACE(dir.size());
        ASSERT_EQ(reader.Next(e), RecordStatus::Ok);
        EXPECT_EQ(e.directory, dir);
        EXPECT_EQ(e.fullPath, dir + "\\F.TXT       ");
    }
    ASSERT_EQ(reader.Next(e), RecordStatus::Ok);
    EXPECT_EQ(e.fullPath, "C:\\G.          ");
    EXPECT_EQ(reader.Next(e), RecordStatus::Truncated);
    reader.Close();

    // A continuation block with no record before it is no text of ours.
    tree.Write("orphan.tmp", "\t" + std::string(127, ' '));
    // The same reader is opened again after Close, so nothing of the earlier file may count as the
    // record that this TAB block continues.
    ASSERT_EQ(reader.Open("C:\\ORPHAN.TMP"), 0);
    EXPECT_EQ(reader.Next(e), RecordStatus::NotText);
    reader.Close();
    tree.Write("empty.tmp", "");
    ASSERT_EQ(reader.Open("C:\\EMPTY.TMP"), 0);
    EXPECT_EQ(reader.Next(e), RecordStatus::End);
}

TEST(CutRecord, BrokenRecordsAreRefused) {
    const std::string good = Record("A", "B", "01-02-2003", "04:05:06", 10, "A     ", "C:\\D");
    std::string nul = good;
    nul[3] = '\0';
    std::string tab = good;
    tab[60] = '\t';
    std::string letters = good;
    // Columns 34 to 41 hold the size when it has at most eight digits. Both size cases keep the
    // record at 128 bytes, so they fail on the digits and not on the length.
    letters.replace(34, 8, "    12x4");
    std::string noSize = good;
    noSize.replace(34, 8, "        ");
    ListEntry e;
    EXPECT_EQ(CutRecord(good.substr(0, 100), e), RecordStatus::Truncated);
    EXPECT_EQ(CutRecord(nul, e), RecordStatus::NotText);
    EXPECT_EQ(CutRecord(tab, e), RecordStatus::NotText);
    EXPECT_EQ(CutRecord(letters, e), RecordStatus::BadSize);
    EXPECT_EQ(CutRecord(noSize, e), RecordStatus::BadSize);
}

// Date and time are judged apart: 02-29-1995 is refused because 1995 is no leap year, yet its time
// still gives 23 * 3600 + 59 * 60 + 58 = 86398 seconds.
TEST(RecordDateTime, ReadsOnlyRealDatesAndTimes) {
    struct Case {
        std::string dateTime;
        bool dateOk, timeOk;
        long seconds;
    };
    const Case cases[] = {
        {"12-21-1995  15:00:00", true, true, 54000},  {"02-29-1996  00:00:00", true, true, 0},
        {"02-29-1995  23:59:58", false, true, 86398}, {"13-01-1995  24:00:00", false, false, 0},
        {"1a-01-1995  12:6x:00", false, false, 0},    {"04-31-2000  12:00:60", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dateTime);
        ListEntry e;
        e.dateTime = c.dateTime;
        int y, m, d;
        long s = -1;
        EXPECT_EQ(search::RecordDate(e, y, m, d), c.dateOk);
        EXPECT_EQ(search::RecordSeconds(e, s), c.timeOk);
        // The seconds are compared only after a successful read; what a refused time leaves in s
        // is not part of the check.
        if (c.timeOk) {
            EXPECT_EQ(s, c.seconds);
        }
    }
}

}  // namespace
}  // namespace search_test
