// SPDX-License-Identifier: GPL-3.0-or-later
// The drive, directory and file boxes, the drive window and the file-button
// window on the offscreen platform: clicks reach the logic, the model shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/search/dircmds.h"
#include "program/search/filebox.h"
#include "program/search/drives.h"
#include "program/search/filetypes.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/dosboxes.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnbut.h"
#include "program/windows/quarndrv.h"
#include "program/windows/quarnex.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

// Runs the main window's drive, directory and file controls against the same global state the
// logic uses, and checks both sides after an action. The fixture fills the drives and resets the
// state before it builds QuarnForm, so the boxes start from known contents. A click on a widget
// calls the search code, which changes ui::Form(), and the widgets are then expected to show the
// change. Tests that open the drive window install a QtUi and answer from a timer, since the click
// does not return until the window is closed.
QApplication& App() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these have to be
    // static and not locals of a call.
    static int argc = 1;
    static char name[] = "drives_windows_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Must come before the constructor, which picks the platform. The last argument, 0, leaves
        // a value already in the environment alone.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

class DriveWindows : public ::testing::Test {
  protected:
    // The form is built last, after the files exist and the global state is reset, so that its
    // boxes fill from the finished fixture.
    void SetUp() override {
        App();
        fx.AddDrive('D');
        fx.File("a.txt", "x");
        fx.File("b.bat", "x");
        fx.Dir("sub");
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        search::ResetDriveSelection();
        search::ResetFileTypes();
        search::ResetDirectoryCommands();
        ui::DriveFormDefaults();
        ui::FillDriveBoxes();
        dos::SetCurrentDrive('C');
        dos::SetCurrentDirectory("C:\\");
        ui::Form().currentDirectory = "C:\\";
        form = std::make_unique<windows::QuarnForm>();
    }
    // Destroys the widgets while the fixture's drives still stand.
    void TearDown() override { form.reset(); }

    // Looks a control up by object name and type below the central widget. The result is null if
    // either does not fit, so callers check it before use.
    template <typename T>
    T* Child(const char* name) {
        return form->centralWidget()->findChild<T*>(name);
    }

    testing_support::Fixture fx;
    std::unique_ptr<windows::QuarnForm> form;
};

TEST_F(DriveWindows, BoxesListTheDosViewAndFollowTheDirectory) {
    auto* drive1 = Child<windows::DosDriveBox>("Drive1");
    auto* dir1 = Child<windows::DosDirBox>("Dir1");
    auto* file1 = Child<windows::DosFileBox>("File1");
    ASSERT_TRUE(drive1 && dir1 && file1);
    EXPECT_EQ(drive1->count(), 2);
    EXPECT_EQ(drive1->currentText(), "c:");
    ASSERT_EQ(file1->count(), 2);
    EXPECT_EQ(file1->item(0)->text(), "a.txt");

    QTreeWidgetItem* sub = dir1->topLevelItem(0)->child(0);
    ASSERT_TRUE(sub);
    EXPECT_EQ(windows::DosDirBox::PathOf(sub), "C:\\SUB");
    // Sends the signal Qt gives when the user activates an entry, without having to hit its place
    // on the screen.
    emit dir1->itemActivated(sub, 0);
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\SUB");
    EXPECT_EQ(file1->count(), 0);

    form->Button1(3)->click();  // "*.exe"
    // Called on the logic and not on the box, to show that the file box follows the model too. The
    // root holds a.txt and b.bat, so "*.exe" leaves it empty.
    search::Dir1_Change("C:\\");
    EXPECT_EQ(file1->count(), 0);
    form->Button1(1)->click();  // "*.bat"
    ASSERT_EQ(file1->count(), 1);
    EXPECT_EQ(file1->item(0)->text(), "b.bat");
    EXPECT_EQ(form->FilesToGet()->text(), "*.bat");
}

TEST_F(DriveWindows, BoxesAndTheFileListTipTheRealNames) {
    fx.File("Project Files/Release Notes 2026.txt", "x");
    std::string dir, file;
    ASSERT_TRUE(dos::ToDos(fx.Host("Project Files"), dir));
    ASSERT_TRUE(dos::ToDos(fx.Host("Project Files/Release Notes 2026.txt"), file));
    search::Dir1_Change(dir);
    auto* dir1 = Child<windows::DosDirBox>("Dir1");
    auto* file1 = Child<windows::DosFileBox>("File1");
    ASSERT_TRUE(dir1 && file1);
    // The shown names stay the DOS names; the tips are the host's.
    QTreeWidgetItem* current = dir1->currentItem();
    ASSERT_TRUE(current);
    // Skips the three characters of "C:\" to leave the bare directory name.
    EXPECT_EQ(current->text(0).toUpper().toStdString(), dir.substr(3));
    EXPECT_EQ(current->toolTip(0), "Project Files");
    ASSERT_EQ(file1->count(), 1);
    EXPECT_EQ(file1->item(0)->text().toUpper().toStdString(), file.substr(file.rfind('\\') + 1));
    EXPECT_EQ(file1->item(0)->toolTip(), "Release Notes 2026.txt");

    const std::string name = file.substr(file.rfind('\\') + 1);
    // Builds the name column by hand: the part before the dot is padded to 8 characters and the
    // extension follows, so A.TXT would become A, seven blanks and .TXT.
    filelist::FileList1().AddItem(
        filelist::ListLine(name.substr(0, name.find('.')) + std::string(8 - name.find('.'), ' ') +
                               name.substr(name.find('.')),
                           "06-01-2020  10:00:00", 5, "A     ", dir),
        true);
    auto* list = Child<QAbstractItemView>("FileList1");
    ASSERT_TRUE(list);
    const QModelIndex row = list->model()->index(0, 0);
    EXPECT_EQ(list->model()->data(row, Qt::ToolTipRole).toString().toStdString(),
              fx.Host("Project Files/Release Notes 2026.txt"));
    EXPECT_NE(list->model()->data(row, Qt::DisplayRole).toString().toStdString().find(name),
              std::string::npos);
    // The file list is global and SetUp does not clear it, so the added line is taken out here.
    filelist::ClearAll();
}

TEST_F(DriveWindows, TypingInTheFieldIsFiltered) {
    testing_support::ScriptedUi scripted;
    scripted.Expect("Multiple file names can be separated with a semicolon ';'");
    QLineEdit* edit = form->FilesToGet();
    edit->clear();
    edit->setFocus();
    // The comma is typed, refused and brings the hint once; the three characters before it stay,
    // with the cursor after them.
    QTest::keyClicks(edit, "*.a,");
    EXPECT_EQ(edit->text(), "*.a");
    EXPECT_EQ(edit->cursorPosition(), 3);
}

TEST_F(DriveWindows, DriveWindowChecksBoxesAndOkSelectsDrives) {
    windows::QtUi qt(true);
    ui::SetUi(&qt);
    // Set up before the click, because the click blocks in the window's own event loop. The timer
    // fires inside that loop, where the drive window is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<windows::DriveFormWindow*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->DriveBoxes[0]->text(), "c:");
        // Only two drives exist, so the third box is hidden.
        EXPECT_FALSE(w->DriveBoxes[2]->isVisibleTo(w));
        w->AllDrivesButton->click();
        EXPECT_TRUE(w->DriveBoxes[1]->isChecked());
        w->DriveBoxes[0]->click();  // unchecks c:
        w->DriveOKButton->click();
    });
    form->DriveSelect(1)->click();
    // The pointer refers to the local qt, so it is withdrawn before qt goes out of scope.
    ui::SetUi(nullptr);
    EXPECT_EQ(ui::Form().SelectedDrives, "D");
    EXPECT_TRUE(form->DriveSelect(1)->isChecked());
}

TEST_F(DriveWindows, CancelledDriveWindowPutsTheDirectoryOptionBack) {
    windows::QtUi qt(true);
    ui::SetUi(&qt);
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<windows::DriveFormWindow*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        // Ticks c: so that Cancel has something to throw away; SelectedDrives must still be empty
        // afterwards.
        w->DriveBoxes[0]->click();
        w->DriveCancelButton->click();
    });
    form->DriveSelect(1)->click();
    ui::SetUi(nullptr);
    EXPECT_EQ(ui::Form().DriveSelect, 0);
    // The click had already moved the radio button to option 1, so the restored scope must be
    // written back to the widgets as well as to the model.
    EXPECT_TRUE(form->DriveSelect(0)->isChecked());
    EXPECT_FALSE(form->DriveSelect(1)->isChecked());
    EXPECT_EQ(ui::Form().SelectedDrives, "");
}

TEST_F(DriveWindows, PressOnAFileShowsItsLine) {
    auto* file1 = Child<windows::DosFileBox>("File1");
    ASSERT_TRUE(file1 && file1->count() == 2);
    const QRect row = file1->visualItemRect(file1->item(0));
    // The item's rectangle is in viewport coordinates, so the mouse events go to the viewport. The
    // checks come before the release because the line has to show on the press alone.
    QTest::mousePress(file1->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(file1->CurrentFile(), "a.txt");
    EXPECT_NE(ui::Form().Show1File.text.find("C:\\A.TXT"), std::string::npos);
    EXPECT_NE(form->Show1File()->Text().indexOf("A.TXT"), -1);
    QTest::mouseRelease(file1->viewport(), Qt::LeftButton, {}, row.center());
}

TEST_F(DriveWindows, FileButtonWindowSetsACaption) {
    form->FilesToGet()->setText("*.doc");
    // QLineEdit::setText does not emit textEdited, so the model is given the same text directly.
    ui::Form().FilesToGet.text = "*.doc";
    Child<QPushButton>("SetTypes")->click();
    windows::SetbuttWindow* w = windows::FileButtonWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->FilesToSet->text(), "*.doc");
    w->Button2[11]->click();
    EXPECT_EQ(w->Button2[11]->text(), "*.doc");
    w->AcceptType->click();
    EXPECT_FALSE(w->isVisible());
    // The caption reaches the main window's button only after Accept; the click on Button2 changed
    // just the window's own.
    EXPECT_EQ(form->Button1(11)->text(), "*.doc");
}

}  // namespace
