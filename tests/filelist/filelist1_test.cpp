// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/filelist1.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "tests/filelist/fixture.h"

namespace filelist_test {
namespace {

using namespace filelist;

class FileList1WindowTest : public FileListTest {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "filelist1_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

TEST_F(FileList1WindowTest, ShowsTheModelAndScrollingRunsThePaging) {
    windows::FileList1Widget view;
    view.resize(400, 11 * view.fontMetrics().height() + 8);
    view.show();
    LoadNumbered(720);
    QApplication::processEvents();
    ASSERT_EQ(view.model()->rowCount(), 602);
    EXPECT_EQ(view.model()->index(3, 0).data().toString().toStdString(), Numbered(3));

    view.verticalScrollBar()->setValue(550);  // as the person scrolls
    QApplication::processEvents();
    EXPECT_EQ(Array().Section1Block, 2);
    EXPECT_EQ(view.verticalScrollBar()->value(), FileList1().TopRow());
    EXPECT_EQ(view.model()->index(500, 0).data().toString().toStdString(), Numbered(550));

    // Dragging the scroll bar to its end shows the last blocks.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(Array().Section3Block, Array().BlockCount);
    EXPECT_EQ(view.model()->rowCount(), 622);
    EXPECT_EQ(view.model()->index(619, 0).data().toString().toStdString(), Numbered(719));

    // A selection made on screen reaches the model.
    view.selectionModel()->select(view.model()->index(7, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(FileList1().Selected(7));
    // And one made by the logic reaches the screen.
    FileList1().SetSelected(9, true);
    QApplication::processEvents();
    EXPECT_TRUE(view.selectionModel()->isSelected(view.model()->index(9, 0)));
}

TEST_F(FileList1WindowTest, PlainClickWhilePagingStartsANewSelection) {
    windows::FileList1Widget view;
    view.resize(400, 11 * view.fontMetrics().height() + 8);
    view.show();
    LoadNumbered(720);
    FileList1().SetSelected(460, true);
    SyncSelections();
    QApplication::processEvents();
    ASSERT_EQ(Array().records[460].Selected, -1);

    QRect row = view.visualRect(view.model()->index(2, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, row.center());
    EXPECT_EQ(Array().records[460].Selected, -1);  // Ctrl keeps the others
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(Array().records[460].Selected, 0);
    EXPECT_TRUE(FileList1().Selected(2));

    // Shift itself and the key pressed with it.
    ui_.ExpectContaining("Use the Ctrl key rather than the Shift key");
    ui_.ExpectContaining("Use the Ctrl key rather than the Shift key");
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(FileList1().Selected(3));
}

// Every key press moves the highlight one step, whether the list must scroll
// and whether paging has to move its blocks under the view.
TEST_F(FileList1WindowTest, EveryKeyPressMovesTheHighlight) {
    for (int entries : {40, 720}) {
        SCOPED_TRACE(entries);
        windows::FileList1Widget view;
        view.resize(400, 11 * view.fontMetrics().height() + 8);
        view.show();
        LoadNumbered(entries);
        QApplication::processEvents();
        ASSERT_EQ(Paging(), entries > 600);
        view.setFocus();
        auto press = [&](Qt::Key key, int times = 1) {
            for (int i = 0; i < times; ++i) {
                QTest::keyClick(&view, key);
                QApplication::processEvents();
            }
        };
        // The entry under the highlight, as the person sees it and as the model has it.
        auto shown = [&] { return view.currentIndex().data().toString().toStdString(); };
        auto current = [&] {
            EXPECT_EQ(view.currentIndex().row(), FileList1().CurrentRow());
            return FileList1().CurrentRow() < 0 ? std::string()
                                                : FileList1().Text(FileList1().CurrentRow());
        };
        press(Qt::Key_Home);
        EXPECT_EQ(shown(), Numbered(0));
        press(Qt::Key_Down, 30);
        EXPECT_EQ(shown(), Numbered(30));
        EXPECT_EQ(current(), Numbered(30));
        press(Qt::Key_PageDown);
        const int afterPage = view.currentIndex().row();
        EXPECT_GT(afterPage, 30);
        press(Qt::Key_Up, afterPage - 30);
        EXPECT_EQ(shown(), Numbered(30));
        // Past the end: the last rows are the separator and the total line.
        press(Qt::Key_Down, entries + 40);
        EXPECT_EQ(shown().substr(0, 5), "Total");
        EXPECT_EQ(current().substr(0, 5), "Total");
        press(Qt::Key_Home);
        EXPECT_EQ(shown(), Numbered(0));
        EXPECT_EQ(current(), Numbered(0));
        EXPECT_EQ(view.verticalScrollBar()->value(), 0);
        // End stops on the last file, above the bottom lines.
        press(Qt::Key_End);
        EXPECT_EQ(shown(), Numbered(entries - 1));
        EXPECT_EQ(current(), Numbered(entries - 1));
        press(Qt::Key_Home);
        EXPECT_EQ(shown(), Numbered(0));
        ClearAll();
    }
}

TEST_F(FileList1WindowTest, MovementButtonsAndSortItemsReachTheLogic) {
    QWidget form;
    auto* bottom = new QToolButton(&form);
    bottom->setObjectName("GotoBottom");
    auto* top = new QToolButton(&form);
    top->setObjectName("GotoTop");
    auto* picture = new QLabel(&form);
    picture->setObjectName("PagingPicture");
    auto* sortName = new QAction(&form);
    sortName->setObjectName("SortFileMenu");
    windows::BindFileListControls(&form);
    EXPECT_FALSE(picture->isEnabled());

    LoadNumbered(720);
    EXPECT_TRUE(picture->isEnabled());
    bottom->click();
    EXPECT_EQ(Array().Section3Block, 5);
    top->click();
    EXPECT_EQ(Array().Section1Block, 1);

    ClearAll();
    EXPECT_FALSE(picture->isVisible() && picture->isEnabled());
    Load({Entry("B.TXT"), Entry("A.TXT")});
    sortName->trigger();
    EXPECT_EQ(FileList1().Text(0).substr(0, 5), "A.TXT");
}  // the controls go; later changes of the paging state must not reach them

}  // namespace
}  // namespace filelist_test
