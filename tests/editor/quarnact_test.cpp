// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnact.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "program/actions/actiondefs.h"
#include "program/actions/actionedit.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnex.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/qtapp.h"

namespace {

// Qt allows one QApplication per process and needs it before any widget is created, so the tests
// share the instance owned by the test support code.
QApplication& App() { return testing_support::TestApplication(); }

// Runs the real main window and editor window, with clicks and key presses going through Qt, and
// checks that widgets, form model and action table agree.
class QuarnActTest : public ::testing::Test {
  protected:
    // The application comes before any widget, and the table, captions and start position are set
    // before the main window is built. Triggering the menu item then opens the editor, and the
    // pointer is fetched after that.
    void SetUp() override {
        App();
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        actions::SetBuiltInUserActions();
        actions::SetActionButtonCaptions();
        actions::ActionsChanged() = 0;
        actions::QuarnAct() = actions::QuarnActModel{};
        ui::Form().StartX = 600;
        ui::Form().StartY = 300;
        form = std::make_unique<windows::QuarnForm>();
        form->show();
        form->MenuItem("EditActionMenu")->trigger();
        editor = windows::ActionEditor();
    }
    void TearDown() override { form.reset(); }

    // Clicks the middle of the row as a person would. The rectangle is in viewport coordinates, so
    // the click goes to the viewport, and the row must be scrolled into view for it to hit.
    void ClickRow(int row) {
        QListWidget* list = editor->ActionList();
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    std::unique_ptr<windows::QuarnForm> form;
    // Borrowed, not owned by the fixture; it is set at the end of SetUp.
    windows::QuarnActWindow* editor = nullptr;
};

TEST_F(QuarnActTest, EditActionsOpensTheEditorBesideTheMainWindow) {
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Define Action Keys for Quarnex");
    EXPECT_EQ(editor->pos(),
              QPoint(windows::TwipsToPixels(600 + 2835), windows::TwipsToPixels(300)));
    ASSERT_EQ(editor->ActionList()->count(), 11);
    EXPECT_EQ(editor->ActionList()->item(3)->text(),
              "Action 3\tEdit\t( 1,win, , , ,warn)\tnotepad.exe %a");
    EXPECT_TRUE(editor->WindowOption(1)->isChecked());

    // While an action runs the menu item opens nothing.
    editor->Button("ExitAction")->click();
    EXPECT_FALSE(editor->isVisible());
    ui::Run().actionRunning = true;
    form->MenuItem("EditActionMenu")->trigger();
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(QuarnActTest, EditingARowReachesTheTableAndTheActionButton) {
    testing_support::ScriptedUi ui;
    ClickRow(3);
    EXPECT_EQ(editor->ActionText()->text(), "notepad.exe %a");
    EXPECT_EQ(editor->ActionCaption()->text(), "Edit");
    EXPECT_TRUE(editor->WinRunCheck()->isChecked());

    // Selecting the old caption makes the typed keys replace "Edit"; otherwise they would be
    // inserted into it.
    editor->ActionCaption()->selectAll();
    QTest::keyClicks(editor->ActionCaption(), "Notes");
    editor->Button("Accept")->click();
    EXPECT_EQ(actions::ActionAt(2).ActionName, "Notes");
    // The main window's buttons count from 0 like the table, so row 3 belongs to button 2.
    EXPECT_EQ(form->ActionButton(2)->text(), "Notes");
    EXPECT_EQ(editor->ActionList()->item(3)->text(),
              "Action 3\tNotes\t( 1,win, , , ,warn)\tnotepad.exe %a");
    EXPECT_EQ(editor->ActionText()->text(), "");
    EXPECT_EQ(actions::ActionsChanged(), 1);

    // A box clicked by the person runs its reaction on screen.
    ClickRow(7);
    EXPECT_TRUE(editor->BatchCheck()->isChecked());
    QTest::mouseClick(editor->WinRunCheck(), Qt::LeftButton);
    EXPECT_TRUE(editor->WinRunCheck()->isChecked());
    EXPECT_FALSE(editor->BatchCheck()->isChecked());
    EXPECT_FALSE(editor->MidCheck()->isChecked());
}

TEST_F(QuarnActTest, SummaryShortensTheWindowAndMinimisingTheMainWindowHidesIt) {
    const int full = editor->height();
    editor->Button("Detail_Button")->click();
    EXPECT_EQ(editor->height(), windows::TwipsToPixels(3430));
    EXPECT_EQ(editor->Button("Detail_Button")->text(), "Detail");
    EXPECT_EQ(editor->findChild<QLabel*>("ActHelpText")->text(), "");
    editor->Button("Detail_Button")->click();
    EXPECT_EQ(editor->height(), full);

    form->showMinimized();
    // Lets Qt deliver any pending window state events before the editor is checked. Both the
    // widget and the model must report it hidden, or the two would disagree at the next opening.
    QApplication::processEvents();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(actions::QuarnAct().Visible());
}

}  // namespace

namespace {

// In the detail view every control lies whole inside the window.
TEST_F(QuarnActTest, DetailViewShowsEveryControlWhole) {
    windows::EditActionMenu(form.get());
    ASSERT_TRUE(editor->isVisible());
    QStringList cut;
    for (QWidget* w : editor->findChildren<QWidget*>()) {
        // geometry() is relative to the parent, so it can be compared with the editor's rectangle
        // for direct children alone; nested widgets are skipped, as are hidden ones.
        if (!w->isVisible() || w->parentWidget() != editor) continue;
        if (!editor->rect().contains(w->geometry())) cut << w->objectName();
        // A button also needs 20 pixels beyond its caption: a text 60 pixels wide is reported on a
        // button narrower than 80. Names are collected rather than checked one by one, so a
        // failure lists every control concerned.
        if (auto* b = qobject_cast<QAbstractButton*>(w);
            b && b->fontMetrics().horizontalAdvance(b->text()) + 20 > b->width())
            cut << b->objectName() + " (caption)";
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
    // A look at the window: QUARNEX_SCREENSHOT=<file.png> keeps one.
    if (const char* path = std::getenv("QUARNEX_SCREENSHOT")) editor->grab().save(path);
}

}  // namespace
