// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation and "Action in Progress" windows, and the main window's
// action buttons, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "program/actions/actiondefs.h"
#include "program/actions/actionrun.h"
#include "program/filelist/filearray.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/actionrun_bind.h"
#include "program/windows/qtui.h"
#include "program/windows/quarncan.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnye2.h"
#include "program/windows/quarnyes.h"
#include "program/windows/sincecontrols.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/qtapp.h"

namespace {

// Each test here reaches this before it builds a widget, directly or through SetUp, because Qt
// needs its application object to exist before the first QWidget is constructed.
QApplication& App() { return testing_support::TestApplication(); }

// Shows a modal form through the Qt port and clicks button `index` of the dialog.
int Answer(ui::ModalForm& form, int index) {
    // ShowModal returns only when the dialog has closed, so the click has to be queued before the
    // call. The zero timer fires once the dialog's own event loop is running.
    windows::QtUi port(true);
    QTimer::singleShot(0, [index] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<windows::YesFormDialog*>(w);
            // The list of top-level widgets also holds other kinds of window and hidden ones. A
            // click may go only to the confirmation now on screen.
            if (!d || !d->isVisible()) continue;
            EXPECT_EQ(d->windowTitle(), "Action Warning");
            EXPECT_EQ(d->Label1()->text(), "Run it ?");
            QTest::mouseClick(d->Command1(index), Qt::LeftButton);
        }
    });
    return port.ShowModal(form);
}

TEST(ActionWindows, EachConfirmationButtonStoresItsAnswer) {
    App();
    windows::RegisterYesForm();
    const QString four[] = {"Yes", "Yes to All", "No", "Cancel"};
    for (int i = 0; i < 4; ++i) {
        actions::YesFormModel form;
        form.Label1 = "Run it ?";
        // On the four-button form the stored answer equals the button's index: 0 Yes, 1 Yes to
        // All, 2 No, 3 Cancel.
        EXPECT_EQ(Answer(form, i), i);
        // This dialog is not shown. It is built only to read the captions back, after the modal
        // one has closed.
        windows::YesFormDialog probe("YesForm", "", {0, 1, 2, 3},
                                     {"Yes", "Yes to All", "No", "Cancel"}, 0, 0);
        EXPECT_EQ(probe.Command1(i)->text(), four[i]);
    }
    windows::RegisterYesForm2();
    // The two-button form keeps the numbering of the larger one: its second button, index 1,
    // stores 2. A caller can therefore read 2 as No from either form.
    const int two[] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        actions::YesForm2Model form;
        form.Label1 = "Run it ?";
        EXPECT_EQ(Answer(form, i), two[i]);
    }
}

// Escape or the window's close button on a confirmation: Cancel (No on the
// two-button form), never Yes.
TEST(ActionWindows, ClosingAConfirmationIsCancel) {
    App();
    windows::RegisterYesForm();
    windows::RegisterYesForm2();
    windows::QtUi port(true);
    for (bool escape : {true, false}) {
        auto close = [escape] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<windows::YesFormDialog*>(w);
                if (!d || !d->isVisible()) continue;
                if (escape)
                    QTest::keyClick(d, Qt::Key_Escape);
                else
                    d->close();
            }
        };
        actions::YesFormModel four;
        four.Label1 = "Run it ?";
        QTimer::singleShot(0, close);
        EXPECT_EQ(port.ShowModal(four), 3) << escape;
        actions::YesForm2Model two;
        two.Label1 = "Run it ?";
        QTimer::singleShot(0, close);
        EXPECT_EQ(port.ShowModal(two), 2) << escape;
    }
}

TEST(ActionWindows, ProgressWindowShowsTheModelAndCancelStopsTheRun) {
    App();
    QWidget parent;
    windows::CancelFormWindow* w = windows::BindCancelForm(&parent);
    actions::CancelFormModel& m = actions::CancelForm();
    // The flag is shared by the whole process. Clearing it here and at the end keeps a press left
    // by one test out of another.
    actions::CancelPressed() = 0;
    m.Label1 = "Deleting c:\\a.txt";
    m.Show();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Action in Progress");
    EXPECT_EQ(w->Label1()->text(), "Deleting c:\\a.txt");
    // One click has three effects, checked below: the flag is set for the run to see, the model
    // becomes hidden, and the window follows the model.
    QTest::mouseClick(w->ClickCancel(), Qt::LeftButton);
    EXPECT_EQ(actions::CancelPressed(), 1);
    EXPECT_FALSE(m.Visible());
    EXPECT_FALSE(w->isVisible());
    actions::CancelPressed() = 0;
}

class ActionButtons : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        // The form, run state, file list and action table are globals, so each test resets them
        // before the main window is built on top of them.
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        filelist::ClearAll();
        for (int i = 0; i < actions::kAllActions; ++i) actions::ActionAt(i) = actions::Action{};
        // Replaces the launching of programs: the command line is only recorded in starts, so no
        // process is run.
        actions::SetProgramStarter([this](const std::string& line, int) {
            starts.push_back(line);
            return 33;
        });
        form = std::make_unique<windows::QuarnForm>();
    }
    void TearDown() override {
        form.reset();
        // The starter captured this fixture object. It has to be removed before the fixture is
        // destroyed, or a later start would call into freed memory.
        actions::SetProgramStarter(nullptr);
    }
    std::unique_ptr<windows::QuarnForm> form;
    std::vector<std::string> starts;
};

TEST_F(ActionButtons, ClicksAndDropsReachTheRun) {
    testing_support::ScriptedUi ui;
    // Messages count buttons from 1, so index 3 is reported as button 4. Its table entry was
    // blanked in SetUp.
    ui.Expect(
        "There is no action defined for button 4.\r\n\r\n"
        "Use the Edit menu to modify the Action button.");
    QTest::mouseClick(form->ActionButton(3), Qt::LeftButton);

    actions::ActionAt(12).ActionDefinition = "notepad.exe";
    actions::ActionAt(12).ActionIsWindows = 1;
    // The permanent buttons use the table entries from 10 on: Perm2(2) runs entry 10 + 2 = 12,
    // which was filled just above.
    QTest::mouseClick(form->Perm2(2), Qt::LeftButton);
    EXPECT_EQ(starts, std::vector<std::string>{"notepad.exe"});

    actions::ActionAt(0).ActionDefinition = "notepad.exe %a";
    actions::ActionAt(0).ActionIsWindows = 1;
    QMimeData data;
    // The drag data is three lines of text: a date, the tab-separated list row and the full DOS
    // path. The path reaches the command in lower case in place of %a.
    data.setData(windows::kFileBoxDragFormat,
                 "06-01-2020  10:00:00\nnew.txt     \t06-01-2020  10:00:00\t5\tA     \t"
                 "C:\\INBOX\\NEW.TXT");
    windows::DropOnActionButton(0, &data, true, true);
    EXPECT_EQ(starts.back(), "notepad.exe c:\\inbox\\new.txt");
    // The same drop with its first flag false starts nothing, so the count stays at two: one start
    // from the click and one from the earlier drop.
    windows::DropOnActionButton(0, &data, false, true);
    EXPECT_EQ(starts.size(), 2u);
}

}  // namespace
