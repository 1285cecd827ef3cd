// SPDX-License-Identifier: GPL-3.0-or-later
// The lines past the File Array's maximum: written and read back in order
// across the chunks they move in, changed in place, and compacted after
// deletions.
#include "program/filelist/beyond.h"

#include <gtest/gtest.h>

#include "program/filelist/filearray.h"
#include "program/filelist/listops.h"
#include "tests/filelist/fixture.h"

namespace filelist_test {
namespace {

class BeyondTest : public FileListTest {
  protected:
    void TearDown() override {
        filelist::Beyond().Clear();
        FileListTest::TearDown();
    }
    // Every line in order, read from the start.
    static std::vector<std::string> ReadAll() {
        filelist::BeyondLines& b = filelist::Beyond();
        std::vector<std::string> lines;
        EXPECT_EQ(b.Rewind(), 0);
        std::string line;
        int index = -1;
        while (b.Next(line, index)) {
            EXPECT_EQ(index, static_cast<int>(lines.size()));
            lines.push_back(line);
        }
        EXPECT_EQ(b.Error(), 0);
        return lines;
    }
};

TEST_F(BeyondTest, LinesComeBackInOrderChangedInPlaceAndWithoutTheDeleted) {
    filelist::BeyondLines& b = filelist::Beyond();
    // Enough lines for many chunks, of lengths that do not divide them.
    constexpr int n = 30000;
    std::vector<std::string> lines;
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        lines.push_back(Entry("F" + std::to_string(i) + ".TXT", "01-02-1995  10:00:00", i, "A     ",
                              "C:\\DATA\\D" + std::to_string(i % 7)));
        total += i;
        ASSERT_EQ(b.Add(lines.back()), 0);
    }
    ASSERT_EQ(b.Finish(), 0);
    EXPECT_EQ(b.Count(), n);
    EXPECT_EQ(b.Total(), total);
    EXPECT_EQ(ReadAll(), lines);

    // %ATTRIB's change of the entry just read, and a %DEL of every third.
    ASSERT_EQ(b.Rewind(), 0);
    std::string line;
    int index = -1;
    while (b.Next(line, index)) {
        if (index % 1000 == 999) {
            const size_t at = line.find("A     ");
            line.replace(at, 6, "R     ");
            ASSERT_EQ(b.Rewrite(index, line), 0);
            lines[static_cast<size_t>(index)] = line;
        }
        if (index % 3 == 0) b.MarkDeleted(index);
    }
    EXPECT_NE(b.Rewrite(0, lines[0]), 0) << "only the entry read last";
    EXPECT_EQ(ReadAll(), lines) << "nothing gone before the deletions are taken out";
    ASSERT_EQ(b.DropDeleted(), 0);
    std::vector<std::string> kept;
    int64_t keptTotal = 0;
    for (int i = 0; i < n; ++i)
        if (i % 3 != 0) {
            kept.push_back(lines[static_cast<size_t>(i)]);
            keptTotal += i;
        }
    EXPECT_EQ(b.Count(), static_cast<int>(kept.size()));
    EXPECT_EQ(b.Total(), keptTotal);
    EXPECT_EQ(ReadAll(), kept);

    // All deleted: nothing is left, and the file goes with Clear.
    ReadAll();
    for (int i = 0; i < b.Count(); ++i) b.MarkDeleted(i);
    ASSERT_EQ(b.DropDeleted(), 0);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_TRUE(ReadAll().empty());
}

// /add's question whether a file is listed among them: lines written and
// still pending, long ones, lines added after the first question, and after
// deletions moved the lines.
TEST_F(BeyondTest, HoldsFindsEveryListedPathAndNoOther) {
    filelist::BeyondLines& b = filelist::Beyond();
    const auto line = [](int i) {
        // Every 100th with a directory longer than one read of the index.
        const std::string dir = "C:\\DATA\\D" + std::to_string(i % 7) +
                                (i % 100 == 0 ? "\\" + std::string(600, 'X') : "");
        return Entry("F" + std::to_string(i) + ".TXT", "01-02-1995  10:00:00", i, "A     ", dir);
    };
    const auto key = [&](int i) { return filelist::PathKey(line(i)); };
    EXPECT_FALSE(b.Holds(key(0))) << "no lines";
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) ASSERT_EQ(b.Add(line(i)), 0);
    // The last lines are still pending, not written.
    for (int i : {0, 1, 100, 4321, n - 1}) EXPECT_TRUE(b.Holds(key(i))) << i;
    for (int i : {n, n + 1, -1}) EXPECT_FALSE(b.Holds(key(i))) << i;
    EXPECT_FALSE(b.Holds(key(5) + "x"));
    EXPECT_TRUE(b.Holds(filelist::PathKey("C:\\DATA\\D3\\F10.TXT"))) << "any case";
    ASSERT_EQ(b.Add(line(n)), 0);
    EXPECT_TRUE(b.Holds(key(n))) << "added after the index was made";
    ASSERT_EQ(b.Finish(), 0);
    EXPECT_TRUE(b.Holds(key(n)));
    ReadAll();
    for (int i = 0; i <= n; i += 2) b.MarkDeleted(i);
    ASSERT_EQ(b.DropDeleted(), 0);
    for (int i : {0, 100, 4320, n}) EXPECT_FALSE(b.Holds(key(i))) << i;
    for (int i : {1, 4321, n - 1}) EXPECT_TRUE(b.Holds(key(i))) << i;
    b.Clear();
    EXPECT_FALSE(b.Holds(key(1)));
}

// Lines that nothing reads back are only counted: no file, and a reading
// of them fails rather than finding none.
TEST_F(BeyondTest, LinesOnlyCountedAreNeverReadAsNone) {
    filelist::BeyondLines& b = filelist::Beyond();
    const std::string line = Entry("A.TXT", "01-02-1995  10:00:00", 5, "A     ", "C:\\DATA");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(b.Add(line, false), 0);
    ASSERT_EQ(b.Finish(), 0);
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.Total(), 15);
    ASSERT_FALSE(filelist::BeyondLines::FileName().empty());
    EXPECT_FALSE(dos::Exists(filelist::BeyondLines::FileName()));
    EXPECT_NE(b.Rewind(), 0);
    std::string got;
    int index = -1;
    EXPECT_FALSE(b.Next(got, index));
    EXPECT_NE(b.Error(), 0);
    EXPECT_FALSE(b.Holds(filelist::PathKey(line)));
}

TEST_F(BeyondTest, SelectedWithAllAndClearedWithTheArraysSelection) {
    filelist::BeyondLines& b = filelist::Beyond();
    LoadNumbered(700);
    ASSERT_EQ(b.Add(Numbered(700)), 0);
    filelist::SelectAllFiles(false);
    EXPECT_EQ(b.SelectedCount(), 1);
    filelist::UnSelectArray();
    EXPECT_EQ(b.SelectedCount(), 0);
    b.Clear();
    filelist::SelectAllFiles(false);
    EXPECT_EQ(b.SelectedCount(), 0) << "nothing there to select";
}

}  // namespace
}  // namespace filelist_test
