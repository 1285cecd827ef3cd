// SPDX-License-Identifier: GPL-3.0-or-later
// The text-search windows and the search controls of the main window, on
// the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "program/dates/sincedate.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/tempfile.h"
#include "program/log/log.h"
#include "program/search/drivebox.h"
#include "program/search/searchrun.h"
#include "program/ui/waitform.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnwai.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnfnd.h"
#include "program/windows/quarnsea.h"
#include "tests/search/fixture.h"
#include "tests/search/records.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/qtapp.h"

namespace search_test {
namespace {

// Drives real Qt windows on the offscreen platform by clicking their buttons and reading their
// widgets back. The form tests hand a model or a drive tree to a window and check what it shows
// and returns. The two walk tests put a fake library behind search::GetFileButton: its walk
// function loops until walkCancelled is set, while a QTimer in the test samples the wait window
// and ends the run. The walk's flag and counters are globals because the fakes are plain functions
// and captureless lambdas, so a test has to set walkCancelled before it searches. Fake library and
// ui port are locals, installed before the search and taken out again at the end.
QApplication& App() { return testing_support::TestApplication(); }

class SearchWindows : public ::testing::Test {
  protected:
    // A QApplication must exist before any widget is built. Form and Run are global, so whatever
    // the previous test left there is replaced with default values.
    void SetUp() override {
        App();
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
    }
};

TEST_F(SearchWindows, FindFormShowsTheModelAndOkTakesTheChoice) {
    search::FindForm model;
    model.FindText = "old";
    model.FindCheck = true;
    // Cancel goes first on purpose: it leaves the model at "old", so the second window can be
    // checked against the same start values. With OK first, the second window would open with "new
    // text".
    for (bool ok : {false, true}) {
        FindFormWindow window(model);
        EXPECT_EQ(window.FindText->text(), "old");
        EXPECT_TRUE(window.FindCheck->isChecked());
        EXPECT_FALSE(window.FindTextCheck->isChecked());
        window.FindText->setText("new text");
        window.FindCheck->setChecked(false);
        window.FindTextCheck->setChecked(true);
        window.show();
        const char* button = ok ? "FindOKButton" : "FindCancelButton";
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_EQ(window.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        if (!ok) {
            EXPECT_EQ(model.FindText, "old");
        }
    }
    EXPECT_EQ(model.FindText, "new text");
    EXPECT_FALSE(model.FindCheck);
    EXPECT_TRUE(model.FindTextCheck);
}

TEST_F(SearchWindows, SearchFormShowsTheLastRun) {
    search::SearchForm model;
    model.SearchText = "'abc'";
    model.SearchCount = " 1 out of 3 files searched";
    model.SearchNot = " 1";
    model.SearchNotList = {"c:\\locked.txt"};
    model.CaseSensCheck = true;
    SearchFormWindow window(model);
    EXPECT_EQ(window.SearchText->text(), "'abc'");
    EXPECT_EQ(window.SearchCount->text(), " 1 out of 3 files searched");
    EXPECT_EQ(window.SearchNot->text(), " 1");
    ASSERT_EQ(window.SearchNotList->count(), 1);
    EXPECT_EQ(window.SearchNotList->item(0)->text(), "c:\\locked.txt");
    EXPECT_TRUE(window.CaseSensCheck->isChecked());
    EXPECT_FALSE(window.IgnoreCheck->isChecked());
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>("SearchOK"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SearchWindows, FreeBytesButtonFillsTheDriveList) {
    Tree tree;
    search::FillDriveBoxesAllChecked();
    testing_support::ScriptedUi ui;
    windows::QuarnForm form;
    QTest::mouseClick(form.findChild<QPushButton*>("FreeBytes"), Qt::LeftButton);
    auto* list = form.findChild<QListWidget*>("DriveList");
    ASSERT_NE(list, nullptr);
    // Fatal on purpose: item(2) returns null in a shorter list, and the lines below dereference
    // it.
    ASSERT_EQ(list->count(), 3);  // C:, D: and their sum
    EXPECT_TRUE(list->item(0)->text().startsWith("c:\t"));
    EXPECT_TRUE(list->item(2)->text().startsWith("all:\t"));
}

// A walk that writes a record every few milliseconds until it is cancelled.
std::atomic<bool> walkCancelled{false};
// Stored after the record's flush, so the number never runs ahead of what the list file holds.
std::atomic<int> walkWritten{0};
// Sleeps and writes without ever returning to an event loop, so the test's timer can only fire
// during it if the search runs it on another thread. That is why the flag and the counter are
// atomic.
int16_t SlowSub(const char*, const char*, const char*, const char* tempfile, const int32_t*,
                int32_t* count) {
    std::string host;
    dos::ToHost(tempfile, host);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    int n = 0;
    // The cap of 20000 records at 2 ms or more each means at least 40 s, twice the time the test
    // allows, so a walk that ignores the cancel fails the test instead of hanging it.
    for (; n < 20000 && !walkCancelled; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d", n);
        // Without the flush the records would wait in the stream's buffer and the file would grow
        // in jumps rather than record by record.
        out << Record(name, "TXT", "06-16-2020", "08:00:00", 10, "A     ", "C:") << std::flush;
        walkWritten = n + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    *count = n;
    return 1;
}
// Reports 1 TiB free (1 << 40 bytes) whatever disk the test runs on. The LL is needed because a
// shift by 40 does not fit a 32-bit int.
int16_t PlentyFree(const int16_t*, int64_t* bytes, int32_t* percent, float* exact) {
    *bytes = 1LL << 40;
    *percent = 50;
    *exact = 50.0f;
    return 1;
}

TEST_F(SearchWindows, LongWalkKeepsTheWindowAliveAndCanBeCancelled) {
    Tree tree;
    dates::State() = dates::SinceState{};
    filelist::ClearAll();
    ASSERT_TRUE(filelist::ChooseTempFile());
    windows::QtUi port;
    ui::SetUi(&port);
    quarnlib::Exports fake;
    fake.QuarnSub = SlowSub;
    fake.GetFreeBytes = PlentyFree;
    // Only raises the flag; the walk sees it before its next record, so it still finishes the
    // current one and sets its count.
    fake.QuarnCancel = [] { walkCancelled = true; };
    search::SetLibraryForTests(&fake);
    walkCancelled = false;
    ui::MainForm& f = ui::Form();
    f.currentDirectory = "C:\\";
    f.DriveSelect = search::ScopeSubdirectories;
    f.FilesToGet.text = "*.txt";
    windows::QuarnForm form;
    auto* wait = new windows::WaitWindow(&form);
    form.show();
    // Ended by Cancel, or by the program being told to end.
    for (bool pressCancel : {true, false}) {
        SCOPED_TRACE(pressCancel ? "Cancel" : "program ends");
        // The first pass leaves the flag set. Without this reset the second walk would stop before
        // its first record and the count could never rise.
        walkCancelled = false;
        ASSERT_EQ(qlog::Open("D:\\WALK.LOG", false), 0);

        // While the walk runs the window paints, counts and is locked; it
        // is stopped once the count has risen twice.
        std::vector<int> counts;
        // locked starts true and is only ever ANDed, so a single sample with an enabled control
        // spoils it for good.
        bool locked = true, cancelShown = false;
        QTimer watch;
        // Fires while search::GetFileButton below has not yet returned. Samples taken before the
        // wait window shows its count are skipped.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!wait->isVisible()) return;
            const QString text = wait->Text2()->text();
            if (!text.startsWith("Files written:")) return;
            // "Files written:" is 14 characters long, so mid(14) leaves what follows it, and
            // section 1 is the word after the first space: " 37" gives 37.
            const int n = text.mid(14).section(' ', 1, 1).toInt();
            // Only changes are kept: samples 0, 0, 48, 48, 95 become 0, 48, 95, and three entries
            // therefore mean two changes.
            if (counts.empty() || n != counts.back()) counts.push_back(n);
            locked = locked && !form.GetFileButton()->isEnabled() &&
                     !form.FileList1()->isEnabled() && !form.ExitButton()->isEnabled();
            cancelShown = wait->CancelButton()->isVisible();
            if (counts.size() >= 3 && counts.back() > 0) {
                if (pressCancel)
                    QTest::mouseClick(wait->CancelButton(), Qt::LeftButton);
                else
                    QCoreApplication::exit(0);
            }
        });
        // At 2 ms or more a record, one 100 ms tick sees at most about 50 new records.
        watch.start(100);
        const auto start = std::chrono::steady_clock::now();
        // Returns only when the search is over, so all the sampling and the cancelling happen
        // inside this call.
        search::GetFileButton();
        watch.stop();
        qlog::Close();

        ASSERT_GE(counts.size(), 3u);
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_TRUE(locked);
        EXPECT_TRUE(cancelShown);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        // The walk has ended by now, so the number is final and the checks below can all use this
        // one copy.
        const int written = walkWritten;
        EXPECT_GT(written, 0);
        EXPECT_LT(written, 20000);
        // The list keeps what was written before the walk stopped, and says so.
        EXPECT_EQ(search::FoundFiles(), written);
        EXPECT_EQ(f.SinceFound.text, std::to_string(written));
        // The list box holds two rows besides the files and shows at most 600 files: 150 written
        // give a Count of 152, 5000 give 602.
        EXPECT_EQ(filelist::FileList1().Count() - 2, std::min(written, 600));
        // Drive D: is the directory "d" beside the tree's root, and the name WALK.LOG is stored in
        // lower case there.
        std::ifstream logFile(tree.Root().parent_path() / "d" / "walk.log", std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(logFile)), {});
        EXPECT_NE(log.find(">> Search cancelled after " + std::to_string(written) + " files\r\n"),
                  std::string::npos);
        // The window says so too, under the list, until the next search.
        EXPECT_EQ(f.LabelSince.text, search::kPartialListCaption);
        // The label is drawn with no-break spaces (0xA0), which must become plain ones before the
        // texts can compare equal.
        EXPECT_EQ(form.LabelSince()->text().replace(QChar(0xA0), ' '), search::kPartialListCaption);
        // Afterwards the window is usable again.
        EXPECT_FALSE(wait->isVisible());
        EXPECT_FALSE(wait->CancelButton()->isVisible());
        EXPECT_TRUE(form.GetFileButton()->isEnabled());
        EXPECT_TRUE(form.FileList1()->isEnabled());
    }
    // The end of the program above stays in force for every later event loop
    // until the application's own loop has run once.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The quit is already queued, so this loop ends on its first turn.
    QCoreApplication::exec();
    // A search that runs to its end has the usual caption again.
    walkCancelled = true;  // the slow walk ends at once
    search::GetFileButton();
    EXPECT_EQ(f.LabelSince.text,
              search::LabelSinceCaption(search::ScopeSubdirectories, false, false, ""));
    // The library and the port are locals of this test; both global pointers are cleared before
    // those objects are destroyed.
    search::SetLibraryForTests(nullptr);
    ui::SetUi(nullptr);
    filelist::DeleteTempFiles();
}

// A walk whose List File grows in large blocks, as the library's writer
// fills it, but which counts every record it finds.
std::atomic<int> blockWalkFound{0};
std::atomic<bool> blockWalkGo{false};
// Creates the list file but writes nothing to it, reporting progress through blockWalkFound alone.
// A rising number in the wait window can therefore only come from QuarnWritten, not from the
// file's size. Left alone it would take at least 5 s (1000 times 5 ms).
int16_t BlockSub(const char*, const char*, const char*, const char* tempfile, const int32_t*,
                 int32_t* count) {
    std::string host;
    dos::ToHost(tempfile, host);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    int n = 0;
    for (; n < 1000 && !walkCancelled; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d", n);
        blockWalkFound = n + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *count = n;
    return 1;
}

TEST_F(SearchWindows, WaitWindowCountsTheRecordsTheLibraryHasFound) {
    Tree tree;
    dates::State() = dates::SinceState{};
    filelist::ClearAll();
    ASSERT_TRUE(filelist::ChooseTempFile());
    windows::QtUi port;
    ui::SetUi(&port);
    quarnlib::Exports fake;
    fake.QuarnSub = BlockSub;
    fake.GetFreeBytes = PlentyFree;
    fake.QuarnCancel = [] { walkCancelled = true; };
    fake.QuarnWritten = [] { return static_cast<int32_t>(blockWalkFound.load()); };
    search::SetLibraryForTests(&fake);
    blockWalkFound = 77;  // the last walk's count, until this one begins
    walkCancelled = false;
    ui::MainForm& f = ui::Form();
    f.currentDirectory = "C:\\";
    f.DriveSelect = search::ScopeSubdirectories;
    f.FilesToGet.text = "*.txt";
    windows::QuarnForm form;
    auto* wait = new windows::WaitWindow(&form);
    form.show();
    std::vector<int> counts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = wait->Text2()->text();
        if (!wait->isVisible() || !text.startsWith("Files written:")) return;
        const int n = text.mid(14).section(' ', 1, 1).toInt();
        if (counts.empty() || n != counts.back()) counts.push_back(n);
        // Four different values mean the number moved three times, which is enough to stop the
        // walk early.
        if (counts.size() >= 4) QTest::mouseClick(wait->CancelButton(), Qt::LeftButton);
    });
    watch.start(50);
    search::GetFileButton();
    watch.stop();
    // The count moves while the file stays empty, from 0, never the last walk's.
    ASSERT_GE(counts.size(), 4u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_GT(counts.back(), 0);
    // At 5 ms or more a record, a 50 ms tick adds at most about ten, so four values normally stay
    // well below 77, and a 77 here points to the stale count.
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 77), 0);
    search::SetLibraryForTests(nullptr);
    ui::SetUi(nullptr);
    filelist::DeleteTempFiles();
}

}  // namespace
}  // namespace search_test
