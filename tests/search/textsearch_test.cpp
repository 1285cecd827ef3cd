// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/textsearch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dosview.h"
#include "program/log/log.h"
#include "tests/search/fixture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/lockholder.h"

namespace search_test {
namespace {

using search::FileSearch;

// Checks text search from single-file lookups up to the counted run and the form that sets it up.
// Tests write files through the tree with host names such as big.txt and search for them as DOS
// paths such as C:\BIG.TXT. Results are 1-based positions, with 0 for text that is absent and -1
// for a file that could not be searched. The form, run state, search settings and history are
// reached through accessors that outlive a single test, so SetUp assigns fresh values before each
// body runs. Message boxes and modal forms are answered by the scripted ui, which a test must set
// up before the call that shows them.
class TextSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        search::TextSearch() = search::TextSearchState{};
        search::SearchHistory() = search::SearchForm{};
    }
    Tree tree;
    testing_support::ScriptedUi ui;
};

TEST_F(TextSearchTest, FindsTheFirstOccurrenceBlockByBlock) {
    // A 10000-byte file with texts placed around the 4096-byte block edges.
    std::string body(10000, '.');
    body.replace(4090, 12, "ACROSS-EDGE!");  // bytes 4091-4102: spans the first block's end
    body.replace(8186, 4, "tail");           // spans the second block's end
    // These are the last four bytes, at positions 9997-10000. A start of 9997 therefore still
    // matches, while 9998 leaves only "AST" and gives 0.
    body.replace(9996, 4, "LAST");
    tree.Write("big.txt", body);
    tree.Write("short.txt", "ab");
    tree.Write("empty.txt", "");
    tree.Write("mixed.txt", "xx ABC yy abc");
    struct Case {
        std::string file, text;
        int32_t start;
        bool caseSensitive;
        int32_t expected;
    };
    // Offsets given to replace are 0-based and expected results 1-based, so offset 4090 becomes
    // 4091. A start below 1 searches from the beginning, and one past the end gives 0 rather than
    // an error. In "xx ABC yy abc" the matches are at 4 and 11: ignoring case from 1 finds 4, but
    // from 5 the first match is already behind and the result is 11.
    const Case cases[] = {
        {"C:\\BIG.TXT", "ACROSS-EDGE!", 1, true, 4091},
        {"C:\\BIG.TXT", "across-edge!", 1, false, 4091},
        {"C:\\BIG.TXT", "across-edge!", 1, true, 0},
        {"C:\\BIG.TXT", "tail", 1, true, 8187},
        {"C:\\BIG.TXT", "LAST", 1, true, 9997},
        {"C:\\BIG.TXT", "LAST", 9997, true, 9997},
        {"C:\\BIG.TXT", "LAST", 9998, true, 0},
        {"C:\\BIG.TXT", "LAST", 20000, true, 0},
        {"C:\\BIG.TXT", "ACROSS", -5, true, 4091},
        {"C:\\SHORT.TXT", "abc", 1, false, 0},
        {"C:\\EMPTY.TXT", "a", 1, false, 0},
        {"C:\\MIXED.TXT", "abc", 1, false, 4},
        {"C:\\MIXED.TXT", "abc", 1, true, 11},
        {"C:\\MIXED.TXT", "ABC", 5, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.text);
        // Preset to a value that success does not produce, so the check for 0 proves that the call
        // stores a result even when the text is not found.
        int error = -1;
        EXPECT_EQ(FileSearch(c.file, c.text, c.start, c.caseSensitive, &error), c.expected);
        EXPECT_EQ(error, 0);
    }
}

TEST_F(TextSearchTest, TextLongerThanABlockIsStillFound) {
    std::string body(20000, 'x');
    // The text is 5001 bytes, more than one 4096-byte block, so no single block can hold the
    // match. It starts at offset 7000, hence position 7001. The error pointer may be null.
    const std::string text = std::string(5000, 'y') + "z";
    body.replace(7000, text.size(), text);
    tree.Write("long.txt", body);
    EXPECT_EQ(FileSearch("C:\\LONG.TXT", text, 1, true, nullptr), 7001);
    EXPECT_EQ(FileSearch("C:\\LONG.TXT", std::string(500, 'q'), 1, true, nullptr), 0);
}

TEST_F(TextSearchTest, PositionsBeyondTwoGigabytes) {
    // A sparse file with the text past the 32-bit range; the search starts near it.
    const auto p = tree.Write("huge.bin", "");
    // This is 2^31 + 100, too large for int32_t, while the start of 2147483600 still fits. The
    // result must therefore be carried in 64 bits although the start parameter is 32-bit.
    const int64_t at = 2147483748;  // 1-based
    // Opening with both in and out keeps the existing file but does not create one, which is why
    // it is written empty first. Seeking past the end before writing leaves a hole, and the close
    // flushes the text before the search reads it.
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at - 1);
    f << "needle";
    f.close();
    EXPECT_EQ(FileSearch("C:\\HUGE.BIN", "needle", 2147483600, true, nullptr), at);
}

TEST_F(TextSearchTest, ASparseFileIsSearchedByItsDataOnly) {
    // A terabyte of holes with a little data: read whole, it would take hours.
    const auto p = tree.Write("sparse.bin", "");
    const int64_t at = int64_t{600} << 30;
    {
        const int fd = open(p.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // Extends the file to 1 TiB without writing data. The two pwrite calls then supply its
        // only data, at the front and 600 GiB in.
        ASSERT_EQ(ftruncate(fd, int64_t{1} << 40), 0);
        ASSERT_EQ(pwrite(fd, "a needle", 8, at), 8);
        ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
        close(fd);
    }
    // The text "a needle" begins at 0-based offset at, so its "n" is at offset at + 2, which is
    // position at + 3.
    EXPECT_EQ(FileSearch("C:\\SPARSE.BIN", "needle", 1, true, nullptr), at + 3);
    EXPECT_EQ(FileSearch("C:\\SPARSE.BIN", "NEEDLE", 1, false, nullptr), at + 3);
    EXPECT_EQ(FileSearch("C:\\SPARSE.BIN", "head", 1, true, nullptr), 1);
    EXPECT_EQ(FileSearch("C:\\SPARSE.BIN", "absent", 1, true, nullptr), 0);
    // 600 GiB is a whole multiple of 2 GiB, so the mask leaves 0. The search thus begins at the
    // front of the file and must give the same position as a start of 1.
    EXPECT_EQ(FileSearch("C:\\SPARSE.BIN", "needle", static_cast<int32_t>(at & 0x7fffffff), true,
                         nullptr),
              at + 3);
}

TEST_F(TextSearchTest, WhatTakesAFilesPlaceAfterItsListingIsNeverOpened) {
    // The directory is listed (as beside the walk), then another user puts a
    // FIFO, a link and a device in the place of listed plain files.
    tree.Write("fifo.txt", "needle");
    tree.Write("link.txt", "needle");
    tree.Write("dev.txt", "needle");
    tree.Write("outside/secret.txt", "needle");
    tree.Write("plain.txt", "a needle");
    const std::shared_ptr<dos::Folder> folder = dos::Folder::Open("C:\\");
    // The listing has to be taken before the files are replaced, so that the folder still holds
    // them as plain files when they are searched.
    folder->Prepare();
    const fs::path root = tree.Root();
    fs::remove(root / "fifo.txt");
    ASSERT_EQ(mkfifo((root / "fifo.txt").c_str(), 0666), 0);
    fs::remove(root / "link.txt");
    fs::create_symlink(root / "outside/secret.txt", root / "link.txt");
    fs::remove(root / "dev.txt");
    // Creating a device node usually needs privileges. If it fails, the loop skips DEV.TXT and the
    // other two names are still tested.
    const bool device = mknod((root / "dev.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // An open of the FIFO or the device shows as an event here.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Added only after the replacements are in place, so that opens made during the set-up are not
    // reported.
    ASSERT_GE(inotify_add_watch(watch, root.c_str(), IN_OPEN), 0);
    const std::string needle = search::SearchNeedle("needle", true);
    for (const char* name : {"FIFO.TXT", "LINK.TXT", "DEV.TXT"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "DEV.TXT" && !device) continue;
        const search::FileVerdict v = search::SearchInFolder(*folder, name, needle, true);
        EXPECT_EQ(v.at, -1);
        EXPECT_EQ(v.error, dos::ErrAccess);
    }
    char events[4096];
    // With IN_NONBLOCK an empty queue makes read return -1 at once instead of waiting, so a
    // positive count means an open took place. PLAIN.TXT is searched only after this check,
    // because reading it would itself raise an event.
    EXPECT_LE(read(watch, events, sizeof events), 0) << "something was opened";
    EXPECT_EQ(search::SearchInFolder(*folder, "PLAIN.TXT", needle, true).at, 3);
    close(watch);
}

TEST_F(TextSearchTest, FilesThatCannotBeOpenedGiveMinusOne) {
    int error = 0;
    EXPECT_EQ(FileSearch("C:\\GONE.TXT", "a", 1, true, &error), -1);
    EXPECT_EQ(error, dos::ErrFileNotFound);
    // The code handed back through the pointer is also kept for a later query. It is read here
    // before the next FileSearch call, which fails with a different code.
    EXPECT_EQ(search::FileSearchError(), dos::ErrFileNotFound);
    EXPECT_EQ(search::SearchErrorText(error), "File not found");
    // What cannot be read as a plain file (here a directory) is refused, not opened.
    tree.Write("sub/x.txt", "x");
    EXPECT_EQ(FileSearch("C:\\SUB", "x", 1, true, &error), -1);
    EXPECT_EQ(error, dos::ErrAccess);
    EXPECT_EQ(search::SearchErrorText(dos::ErrLock), "Lock conflict: file open or locked");
    // A code without wording of its own is shown by its number, unlike the two errors above.
    EXPECT_EQ(search::SearchErrorText(dos::ErrAccess), "Error = 75");
}

using testing_support::LockHolder;

TEST_F(TextSearchTest, RunCountsReportsAndListsUnsearchableFiles) {
    tree.Write("has.txt", "the needle is here");
    tree.Write("hasnot.txt", "nothing");
    const auto locked = tree.Write("locked.txt", "needle");
    // Set before the run starts, because StartTextSearch puts the quoted text into the history.
    // The capital N still matches "needle" in has.txt, as case sensitivity is off after SetUp.
    search::TextSearch().text = "Needle";
    ui::Form().IgnoreFindWarn.checked = false;
    ASSERT_EQ(qlog::Open("C:\\RUN.LOG", false), 0);

    search::StartTextSearch();
    EXPECT_EQ(search::SearchHistory().SearchText, "'Needle'");
    EXPECT_TRUE(search::SearchFoundFile("C:\\HAS.TXT"));
    EXPECT_FALSE(search::SearchFoundFile("C:\\HASNOT.TXT"));
    const std::string lockMessage =
        "Unable to search C:\\LOCKED.TXT\r\n\r\nfor 'Needle'\r\n\r\nLock conflict: file open or "
        "locked";
    {
        // The lock is held to the end of this block, so both searches of the file fail while it is
        // in force.
        LockHolder hold(locked.string());
        ui.Expect(lockMessage);
        EXPECT_FALSE(search::SearchFoundFile("C:\\LOCKED.TXT"));
        // With the warning off: no message box, but counted, listed and logged.
        ui::Form().IgnoreFindWarn.checked = true;
        EXPECT_FALSE(search::SearchFoundFile("C:\\Locked.txt"));
    }
    search::FinishTextSearch();
    // Closed before the file is read back below, so that the whole log is on disk.
    qlog::Close();

    const search::SearchForm& h = search::SearchHistory();
    // Four calls were made and one matched, so the total includes the two that failed. The same
    // file failing twice is counted and listed twice, with its path in lower case whatever
    // spelling was passed.
    EXPECT_EQ(h.SearchCount, " 1 out of 4 files searched");
    EXPECT_EQ(h.SearchNot, " 2");
    EXPECT_EQ(h.SearchNotList, (std::vector<std::string>{"c:\\locked.txt", "c:\\locked.txt"}));
    std::ifstream log(tree.Root() / "run.log", std::ios::binary);
    const std::string logText((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(logText.find(">> " + lockMessage + "\r\n"), std::string::npos);
    EXPECT_NE(logText.find(">> Unable to search C:\\LOCKED.TXT"), std::string::npos);
}

TEST_F(TextSearchTest, MenuAndCheckBoxStayInStep) {
    ui::MainForm& f = ui::Form();
    search::FindNextMenu_Click();
    EXPECT_TRUE(f.FindNextMenu.checked);
    EXPECT_TRUE(f.FindTextCheck.checked);
    // The test changes the box itself before calling the handler, which brings the menu into line
    // with it. The menu handlers, by contrast, flip their own check mark.
    f.FindTextCheck.checked = false;
    search::FindTextCheck_Click();
    EXPECT_FALSE(f.FindNextMenu.checked);
    search::CaseSensMenu_Click();
    search::IgnoreFindWarn_Click();
    EXPECT_TRUE(f.CaseSensMenu.checked);
    EXPECT_TRUE(f.IgnoreFindWarn.checked);
}

TEST_F(TextSearchTest, FindFormOkTakesOverAndCancelChangesNothing) {
    ui::MainForm& f = ui::Form();
    f.StartX = 100;
    f.StartY = 200;
    f.CaseSensMenu.checked = true;
    search::TextSearch().text = "old";
    int answer = 1;
    // One script serves both openings, as answer is captured by reference and read when the form
    // closes. The checks on the initial values run each time, so the second opening also proves
    // that the cancelled edits were not kept.
    ui.OnModal("FindForm", [&](ui::ModalForm& m) {
        auto& form = static_cast<search::FindForm&>(m);
        EXPECT_EQ(form.FindText, "old");
        EXPECT_TRUE(form.FindCheck);
        EXPECT_FALSE(form.FindTextCheck);
        EXPECT_EQ(form.leftTwips, 3784);
        EXPECT_EQ(form.topTwips, 3550);
        form.FindText = "new text";
        form.FindCheck = false;
        form.IgnoreFindCheck = true;
        form.FindTextCheck = true;
        return answer;
    });
    answer = 0;
    search::TextMenu_Click();
    EXPECT_EQ(search::TextSearch().text, "old");
    EXPECT_TRUE(f.CaseSensMenu.checked);
    EXPECT_FALSE(f.FindTextCheck.checked);

    answer = 1;
    // An answer of 1 copies the edits back. FindCheck goes to the case menu, and FindTextCheck
    // sets both the menu item and the check box on the main form.
    search::TextMenu_Click();
    EXPECT_EQ(search::TextSearch().text, "new text");
    EXPECT_FALSE(f.CaseSensMenu.checked);
    EXPECT_TRUE(f.IgnoreFindWarn.checked);
    EXPECT_TRUE(f.FindNextMenu.checked);
    EXPECT_TRUE(f.FindTextCheck.checked);
}

}  // namespace
}  // namespace search_test
