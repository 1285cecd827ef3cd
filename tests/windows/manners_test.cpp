// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a person drives it: keys and clicks only, through the
// windows' own event handling (QWindow events, so popups and modal windows
// take what they would take on a desktop).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dosview.h"
#include "program/actions/actiondefs.h"
#include "program/actions/actionedit.h"
#include "program/actions/actionrun.h"
#include "program/actions/fileops.h"
#include "program/dates/calendar.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/filelist/tempfile.h"
#include "program/search/drives.h"
#include "program/search/filebox.h"
#include "program/search/filetypes.h"
#include "program/search/textsearch.h"
#include "program/settings/settingsfile.h"
#include "program/timer/timer.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/waitform.h"
#include "program/windows/actionrun_bind.h"
#include "program/windows/filelist1.h"
#include "program/windows/helpwin.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnact.h"
#include "program/windows/quarnbut.h"
#include "program/windows/quarncal.h"
#include "program/windows/quarncan.h"
#include "program/windows/quarncop.h"
#include "program/windows/quarndrv.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnfnd.h"
#include "program/windows/quarnsch.h"
#include "program/windows/quarnsea.h"
#include "program/windows/quarntim.h"
#include "program/windows/quarnwai.h"
#include "program/windows/quarnyes.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/qtapp.h"
#include "tests/support/scripted_ui.h"

namespace {

// The one application object that the windows here share; asking for it early makes sure it exists
// before widgets do.
QApplication& App() {
    return testing_support::TestApplication();
}

// Each test drives a shown main window over a fixture with drives C and D and one file, a.txt, in
// C's root. Message and input boxes go through port, a real QtUi, unless a test puts a ScriptedUi
// in front. Members are destroyed in reverse order, so fx, declared first, outlasts the port and
// the window.
class Manners : public ::testing::Test {
  protected:
    // Before the fixture: the application keeps a Windows directory of its own.
    static void SetUpTestSuite() { App(); }
    // The order matters: drive and file exist before the drive boxes are filled, the models are
    // reset before the window reads them, and the port is in place before the window is made.
    void SetUp() override {
        fx.AddDrive('D');
        fx.File("a.txt", "x");
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        search::ResetDriveSelection();
        search::ResetFileTypes();
        ui::DriveFormDefaults();
        ui::FillDriveBoxes();
        dos::SetCurrentDrive('C');
        dos::SetCurrentDirectory("C:\\");
        ui::Form().currentDirectory = "C:\\";
        ui::SetUi(&port);
        form = std::make_unique<windows::QuarnForm>();
        form->show();
        // Key events need an active window to find their focus widget; the events are then run so
        // that showing is finished before the test begins.
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }
    // The window goes while the port is still installed, then the port is taken out, and last the
    // events still queued are run.
    void TearDown() override {
        form.reset();
        ui::SetUi(nullptr);
        QApplication::processEvents();
    }
    // A click where a person clicks: on the window, at a control's centre.
    // (Check boxes and options take a click on their box or caption only.)
    static void Click(QWidget* w) {
        // A check box can be much wider than its caption, and its centre may then lie on bare
        // ground. Six pixels in from the left edge falls on the box itself.
        const bool box = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
        const QPoint at = box ? QPoint(6, w->height() / 2) : w->rect().center();
        // Sent to the QWindow and not to the widget, so that Qt does the routing: an open popup or
        // modal window gets the click first. The point is in window coordinates, hence mapTo, and
        // the window must have been shown once to have a handle.
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {},
                          w->mapTo(w->window(), at));
    }
    static QWidget* Popup() { return QApplication::activePopupWidget(); }

    testing_support::Fixture fx;
    windows::QtUi port{true};
    std::unique_ptr<windows::QuarnForm> form;
};

TEST_F(Manners, FreeBytesPopupClosesAsAPopupDoesAndGivesTheWindowBack) {
    // Drives, tick c:, OK.
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<windows::DriveFormWindow*>(QApplication::activeModalWidget());
        // An ASSERT inside a lambda leaves the lambda and not the test.
        ASSERT_TRUE(w);
        Click(w->DriveBoxes[0]);
        Click(w->DriveBoxes[1]);
        Click(w->DriveOKButton);
    });
    // Opens the modal drive window and returns after the queued lambda has pressed OK. Boxes 0 and
    // 1 stand for C and D, so both ticked give "CD".
    Click(form->DriveSelect(1));
    ASSERT_EQ(ui::Form().SelectedDrives, "CD");
    auto* freeBytes = form->findChild<QPushButton*>("FreeBytes");
    for (const char* way : {"Escape", "click outside", "focus lost"}) {
        SCOPED_TRACE(way);
        // Emptied on each pass, so that the popup found below comes from this pass's click and not
        // from figures already there.
        ui::Form().DriveList.clear();
        ui::Form().Changed();
        Click(freeBytes);
        // Kept to be looked at after it closes: isVisible() below relies on closing hiding the
        // popup, not deleting it.
        QWidget* popup = Popup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->objectName(), "DriveListReport");
        if (std::string(way) == "Escape") {
            // The key goes to the main window's handle; while a popup is open Qt passes it on to
            // the popup.
            QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
        } else if (std::string(way) == "click outside") {
            Click(form->Result());
        } else {
            // Another program takes the focus (the desktop tells the application).
            emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        }
        QApplication::processEvents();
        EXPECT_EQ(Popup(), nullptr);
        EXPECT_FALSE(popup->isVisible());
        // The window takes the keyboard and the mouse again.
        form->FilesToGet()->clear();
        // A popup that still held the mouse or the keyboard would swallow this click or the
        // letters typed next, and the text would stay empty.
        Click(form->FilesToGet());
        for (char c : std::string("*.txt")) QTest::keyClick(form->windowHandle(), c);
        EXPECT_EQ(form->FilesToGet()->text(), "*.txt");
    }
}

TEST_F(Manners, WorkBesideTheWindowsRunsInPlaceWhenNoThreadCanStart) {
    // A user who may start no thread: the work still runs, once, and the
    // windows it locked are given back.
    QMainWindow main;
    auto* button = new QPushButton("Search", &main);
    main.setCentralWidget(button);
    main.show();
    // The process limit does not bind root, so the work must run as an ordinary user for the limit
    // to bite.
    testing_support::AsOrdinaryUser(fx.Root(), [&] {
        // Both the soft and the hard limit are 0: starting a thread fails from here on, and an
        // ordinary user cannot raise a hard limit again.
        const struct rlimit none = {0, 0};
        ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
        int runs = 0;
        bool lockedMeanwhile = false;
        EXPECT_NO_THROW(port.RunBeside(
            [&] {
                // Counted rather than flagged, so that work done twice, once in a failed start and
                // once in place, would show as well as work not done.
                ++runs;
                // Read during the work, the one moment when the button should be locked; after
                // RunBeside returns it must be enabled again.
                lockedMeanwhile = !button->isEnabled();
            },
            [] {}, nullptr));
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(lockedMeanwhile);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_FALSE(windows::WorkBesideRunning());
    });
}

TEST_F(Manners, WindowsOpenOnTheMainWindowsScreen) {
    const QRect screen = form->screen()->availableGeometry();
    // The main window near the screen's right edge: "Set File Button" opens
    // far right of it, yet whole on the screen.
    ui::Form().StartX = windows::PixelsToTwips(screen.right() - 200);
    ui::Form().StartY = windows::PixelsToTwips(screen.top() + 40);
    ui::Form().Changed();
    // Makes sure of the starting point: pixels turned to twips and back must land on the same
    // pixel, or the window is not where the test needs it.
    ASSERT_EQ(form->pos().x(), screen.right() - 200);
    Click(form->findChild<QPushButton*>("SetTypes"));
    windows::SetbuttWindow* w = windows::FileButtonWindow();
    ASSERT_TRUE(w && w->isVisible());
    // The frame geometry takes in the title bar and borders, so these must fit on the screen as
    // well as the contents.
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().x();
    Click(w->DiscardType);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Manners, MainWindowOpensAtTheSizeThePersonGaveIt) {
    // The size before anyone has resized the window, which must remain its minimum to the end.
    const QSize designed = form->size();
    const QSize larger = designed + QSize(120, 80);
    form->windowHandle()->resize(larger);  // as the desktop does for a drag of the frame
    QApplication::processEvents();
    ASSERT_EQ(form->size(), larger);
    // The resize is noted in the form model in twips; that is what SaveOptions can store.
    EXPECT_EQ(ui::Form().shownWidthTwips, windows::PixelsToTwips(larger.width()));
    settings::SaveOptions();
    // The old window goes before the model is replaced, and the model is then set to its defaults,
    // so that the larger size can come back only through LoadOptions.
    form.reset();
    ui::Form() = ui::MainForm{};
    settings::LoadOptions();
    form = std::make_unique<windows::QuarnForm>();
    form->show();
    EXPECT_EQ(form->size(), larger);
    // Still no smaller than designed: the stored size is the least.
    form->resize(QSize(200, 100));
    // 200 by 100 is asked for and the designed size is what remains: the restored, larger size
    // must not have become the minimum.
    QApplication::processEvents();
    EXPECT_EQ(form->size(), designed);
}

// What a screen reader would meet unnamed: every control a person can act
// on, as "class objectName (role)", one a line.
QStringList UnnamedControls(QWidget* window) {
    // Only roles that a person acts on are listed; labels, frames and plain panes are passed over.
    static const QList<QAccessible::Role> acting = {
        QAccessible::PushButton,   QAccessible::CheckBox,       QAccessible::RadioButton,
        QAccessible::EditableText, QAccessible::List,           QAccessible::Tree,
        QAccessible::ComboBox,     QAccessible::SpinBox,        QAccessible::Table,
        QAccessible::ButtonMenu,   QAccessible::ButtonDropDown, QAccessible::Slider,
        QAccessible::PageTabList,  QAccessible::ListItem,       QAccessible::TreeItem};
    QStringList unnamed;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren gives descendants only, and the window may itself have one of the roles.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // isVisibleTo asks whether the widget would show if the window did, so a hidden window can
        // be walked too. The second test leaves out children that are windows in their own right,
        // such as the timer history under the main window.
        if (!w->isVisibleTo(window) || w->window() != window) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->state().invisible || !acting.contains(a->role())) continue;
        // Trimmed, because a name of blanks tells a listener nothing.
        if (a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString("%1 %2 (role %3)")
                           .arg(w->metaObject()->className(), w->objectName())
                           .arg(a->role());
        // A list's rows are said as words, never as raw tabs.
        for (int i = 0; a->role() == QAccessible::List && i < a->childCount(); ++i) {
            // The row's accessible name, which can differ from the text painted: the painted line
            // has tabs between its columns.
            const QString row = a->child(i)->text(QAccessible::Name);
            if (row.contains('\t')) unnamed << w->objectName() + " row '" + row + "'";
        }
    }
    // Empty when all is well; callers compare the joined text with "", so that a failure prints
    // the culprits.
    return unnamed;
}

TEST_F(Manners, EveryControlOfEveryWindowHasAName) {
    // Rows with tabs in every list that has them.
    filelist::ClearAll();
    // Two file lines that differ in date, size, attributes and directory, for the spoken rows
    // compared further down.
    filelist::AppendLine(
        filelist::ListLine("REPORT.TXT", "06-01-2021  10:00:00", 1234, "A     ", "C:\\DATA"));
    filelist::AppendLine(filelist::ListLine("A.B", "01-02-1995  00:00:00", 0, "R H   ", "C:"));
    filelist::AppendTotalLines(1234);
    ui::Form().DriveList = {"c:\t    12345678901\tBytes free,    12.3\t%"};
    ui::Form().Changed();
    // The free-space figures come up beside the list; walked, then closed.
    QWidget* report = Popup();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(UnnamedControls(report).join('\n').toStdString(), "");
    // The popup must be gone before the other windows are opened, as it would take their clicks
    // and keys.
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    ASSERT_EQ(Popup(), nullptr);
    // own holds the windows made here and deletes them at the end; windows is the plain list to
    // walk and also names those that belong to the program, which must not be deleted here.
    std::vector<std::unique_ptr<QWidget>> own;
    std::vector<QWidget*> windows = {form.get()};
    auto add = [&](QWidget* w) {
        own.emplace_back(w);
        windows.push_back(w);
    };
    add(new windows::DriveFormWindow(ui::DriveForm()));
    // The models are static because the windows in own are built on them: a plain local declared
    // after own would be destroyed before them.
    static search::FindForm find;
    add(new FindFormWindow(find));
    static search::SearchForm searched;
    add(new SearchFormWindow(searched));
    static actions::CopyFormModel copy;
    add(new windows::CopyFormDialog(copy));
    static dates::CalendarForm calendar;
    add(new windows::CalendarDialog(calendar));
    static timer::SchedFormModel sched;
    add(new windows::SchedFormWindow(sched));
    add(new windows::YesFormDialog("YesForm", "Delete c:\\a.txt ?", {0, 1, 2, 3},
                                   {"Yes", "Yes to All", "No", "Cancel"}, 0, 0));
    add(new windows::WaitWindow);
    add(new windows::TimerHistoryWindow);
    add(new windows::CancelFormWindow);
    // The button window and the action editor are opened by the program first, and only then can
    // their pointers be asked for.
    Click(form->findChild<QPushButton*>("SetTypes"));
    windows.push_back(windows::FileButtonWindow());
    windows::EditActionMenu(form.get());
    windows.push_back(windows::ActionEditor());
    windows::ShowHelpWindow();
    // The help window is looked up by name among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HelpWindow") windows.push_back(w);
    for (QWidget* w : windows) {
        ASSERT_NE(w, nullptr);
        // Shown for the walk and hidden again after it, so that one window at a time is on the
        // screen.
        w->show();
        EXPECT_EQ(UnnamedControls(w).join('\n').toStdString(), "") << w->objectName().toStdString();
        // A look at every window: QUARNEX_SCREENSHOTS=<folder> keeps one picture each.
        if (const char* folder = std::getenv("QUARNEX_SCREENSHOTS")) {
            // Lets the layout and painting settle before the picture is taken.
            QApplication::processEvents();
            w->grab().save(QString("%1/%2.png").arg(folder, w->objectName()));
        }
        w->hide();
    }
    // The file list's rows, as a screen reader reads them.
    QApplication::processEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form->FileList1());
    ASSERT_NE(list, nullptr);
    QStringList rows;
    for (int i = 0; i < list->childCount(); ++i) rows << list->child(i)->text(QAccessible::Name);
    // The spoken form drops the seconds, groups the digits (1234 becomes 1,234), turns the letters
    // "R H" into words and gives the bare "C:" its backslash. The two total lines are read as
    // "Separator" and "Total".
    EXPECT_EQ(rows.join('\n').toStdString(),
              "REPORT.TXT, 06-01-2021 10:00, 1,234 bytes, archive, C:\\DATA\n"
              "A.B, 01-02-1995 00:00, 0 bytes, read-only, hidden, C:\\\n"
              "Separator\n"
              "Total, 1,234 bytes");
    filelist::ClearAll();
    // The port's own boxes: a question and an input box.
    for (bool input : {false, true}) {
        // Starts as a failure text: if no box comes up, the comparison below fails instead of
        // passing on an empty string.
        QString unnamed = "not shown";
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_TRUE(box);
            unnamed = UnnamedControls(box).join('\n');
            // Ends the box's own event loop; without it the call below would not return.
            QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
        });
        std::string typed;
        if (input)
            port.InputBox("Name of the new directory:", "Create Directory", "", typed);
        else
            port.MsgBox("Risk searching for files ?", ui::YesNo, "Little disk space");
        EXPECT_EQ(unnamed.toStdString(), "") << (input ? "input box" : "message box");
    }
    // A warning is an alert.
    windows::YesFormDialog warning("YesForm", "Delete c:\\a.txt ?", {0, 2}, {"Yes", "No"}, 0, 0);
    // Asked for without showing the dialog; role and name must be right before it appears.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&warning);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), "Action Warning");
}

TEST_F(Manners, TabGoesAsTheWindowReads) {
    // Starts from a known control, whose name also marks the end of the round.
    form->Result()->setFocus(Qt::TabFocusReason);
    QStringList stops;
    // 120 is a ceiling, in case Tab gets caught in a ring that never comes back to the start.
    for (int i = 0; i < 120; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Tested before the name is added, so the first stop is not listed twice.
        if (!stops.isEmpty() && focus->objectName() == stops.front()) break;
        stops << focus->objectName();
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    }
    // A position in the round, or -1 for a control that Tab never reached. "Result" is at 0, so a
    // missing neighbour (-1 + 1 = 0) cannot pass for the stop before the file list.
    const auto at = [&](const char* name) { return stops.indexOf(name); };
    EXPECT_EQ(at("Result"), 0);
    EXPECT_EQ(at("FileList1"), at("ArchCheck") + 1) << stops.join(' ').toStdString();
    EXPECT_EQ(at("GotoTop"), at("FileList1") + 1);
    EXPECT_LT(at("AllFiles"), at("Drive1"));
    EXPECT_EQ(at("File1") + 1, at("Button1_0"));
    EXPECT_EQ(at("ActionButton_9") + 1, at("Perm2_0"));
    // The last stop before the round closes on "Result".
    EXPECT_EQ(stops.back(), "Perm2_9");
}

TEST_F(Manners, AccessKeysAreUniqueAndReachTheirControls) {
    // Each Alt letter means one thing: the menu bar's titles and the window's controls.
    QMap<QChar, QString> owners;
    auto take = [&](const QString& text, const QString& who) {
        // A single & marks the access key, while && stands for a plain ampersand in the text.
        const int amp = text.indexOf(QRegularExpression("&[^&]"));
        if (amp < 0) return;
        // Lowered because Alt+F and Alt+f are the same key to the user.
        const QChar key = text[amp + 1].toLower();
        EXPECT_FALSE(owners.contains(key))
            << who.toStdString() << " and " << owners.value(key).toStdString();
        // Kept by letter, so that a clash can name both its owners.
        owners[key] = who;
    };
    for (QAction* a : form->menuBar()->actions()) take(a->text(), a->objectName());
    for (QAbstractButton* b : form->centralWidget()->findChildren<QAbstractButton*>())
        take(b->text(), b->objectName());
    // A floor of 18 keys: without it the test would also pass if no text had an access key at all.
    EXPECT_GE(owners.size(), 7 + 11);
    // Alt+A ticks "Add Files", Alt+R "If Archive set".
    QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::AltModifier);
    QTest::qWait(300);  // a key presses a button visibly first
    EXPECT_TRUE(ui::Form().AddCheck.checked);
    QTest::keyClick(form->windowHandle(), Qt::Key_R, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_TRUE(ui::Form().ArchCheck.checked);
}

TEST_F(Manners, ReturnOnAnEntryDoesWhatADoubleClickDoes) {
    testing_support::ScriptedUi scripted;
    // Messages are not announced beforehand here; they are collected and compared, whatever they
    // say.
    scripted.AllowUnexpected();
    auto* list = qobject_cast<QAbstractItemView*>(form->FileList1());
    auto* file1 = form->findChild<QAbstractItemView*>("File1");
    ASSERT_TRUE(list && file1);
    filelist::ClearAll();
    // A line without the columns of a real entry, so that acting on it brings up a message and
    // gives the two gestures something to be compared by.
    filelist::FileList1().AddItem("NOPATH");
    QApplication::processEvents();
    // The file box shows a.txt from the fixture, so row 0 exists in both views.
    ASSERT_GT(file1->model()->rowCount(), 0);
    for (QAbstractItemView* view : {list, file1}) {
        SCOPED_TRACE(view->objectName().toStdString());
        const QModelIndex first = view->model()->index(0, 0);
        // Item positions are relative to the viewport, but the click is sent to the main window.
        const QPoint at = view->viewport()->mapTo(form.get(), view->visualRect(first).center());
        scripted.shown.clear();
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, at);
        const std::vector<std::string> doubleClick = scripted.Messages();
        // Two empty lists would be equal, so the double click must first have said something.
        ASSERT_FALSE(doubleClick.empty());
        // Cleared between the two gestures, so that each list holds the messages of one of them.
        scripted.shown.clear();
        view->setCurrentIndex(first);
        view->setFocus();
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        EXPECT_EQ(scripted.Messages(), doubleClick);
    }
    filelist::ClearAll();
}

TEST_F(Manners, EndStopsOnTheLastFile) {
    filelist::ClearAll();
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
        filelist::AppendLine(filelist::ListLine(name, "06-01-2021  10:00:00", 1, "A     ", "C:"));
    // The rows are now 0 to 2 for the files and 3 and 4 for the totals. End must stop at 2, though
    // the list goes on to 4.
    filelist::AppendTotalLines(3);
    QApplication::processEvents();
    form->FileList1()->setFocus();
    // Home first, so that End has a way to go and does not pass by standing still.
    QTest::keyClick(form->windowHandle(), Qt::Key_Home);
    QTest::keyClick(form->windowHandle(), Qt::Key_End);
    QApplication::processEvents();
    EXPECT_EQ(filelist::FileList1().CurrentRow(), 2);
    EXPECT_TRUE(filelist::FileList1().Selected(2));
    EXPECT_FALSE(filelist::FileList1().Selected(4));
    filelist::ClearAll();
}

TEST_F(Manners, ReturnPressesOkInSelectDrives) {
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<windows::DriveFormWindow*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        // Box 1 alone is ticked, so the result is "D" and not the "CD" that both boxes give.
        Click(w->DriveBoxes[1]);
        // The key goes to the window with no button clicked or focused by the test: OK must answer
        // Return as the default.
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
    });
    Click(form->DriveSelect(1));
    EXPECT_EQ(ui::Form().SelectedDrives, "D");
    EXPECT_TRUE(form->DriveSelect(1)->isChecked());
}

TEST_F(Manners, EscapeClosesTheToolWindows) {
    // Takes a window that must be up, sends it Escape and expects it hidden. A null pointer fails
    // the first check instead of being followed.
    auto escape = [](QWidget* w) {
        ASSERT_TRUE(w && w->isVisible());
        QApplication::setActiveWindow(w);
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    };
    Click(form->findChild<QPushButton*>("SetTypes"));
    escape(windows::FileButtonWindow());
    // Hiding the widget is not enough: the model's Visible() must agree, here and for the two
    // windows below.
    EXPECT_FALSE(search::Setbutt().Visible());
    form->MenuItem("TimerHistMenu")->trigger();
    QWidget* history = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "TimerForm" && w->isVisible()) history = w;
    escape(history);
    EXPECT_FALSE(timer::TimerForm().Visible());
    form->MenuItem("EditActionMenu")->trigger();
    escape(windows::ActionEditor());
    EXPECT_FALSE(actions::QuarnAct().Visible());
}

TEST_F(Manners, PermanentDescriptionFollowsTheKeyboard) {
    // Focus alone, with no click, must bring up the description of the button.
    form->Perm2(3)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ui::Form().PList.text, actions::PermanentDescription(3));
    // The model and the control on the screen are checked separately, as one could change without
    // the other.
    EXPECT_EQ(form->PList()->Text().toStdString(), actions::PermanentDescription(3));
    // One Tab goes from button 3 to button 4, and the text goes with it.
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(ui::Form().PList.text, actions::PermanentDescription(4));
}

TEST_F(Manners, MessageBoxTitlesAreNotCut) {
    int width = 0, needed = 0;
    // Measured inside the lambda because the box exists only while MsgBox is running.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        QFont bold = box->font();
        // Measured in bold, so that a title drawn in the heavier face still fits.
        bold.setBold(true);
        needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        width = box->width();
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    });
    // Message and title are both 25 characters long, so a width that suits the message alone
    // leaves nothing for the bold title and the buttons beside it.
    port.MsgBox("No search date in effect.", ui::OkCancel, "Could find a lot of files");
    // The title and the frame's buttons beside it.
    EXPECT_GT(width, needed + 100);
}

TEST_F(Manners, ASearchReadsTheFileBoxAgain) {
    testing_support::ScriptedUi scripted;
    scripted.AllowUnexpected();
    auto* file1 = form->findChild<QListWidget*>("File1");
    // The fixture's a.txt is the one file there; this fixes the count that the search has to raise
    // to 2.
    ASSERT_EQ(file1->count(), 1);
    fx.File("b.txt", "x");  // written while the window shows the directory
    Click(form->GetFileButton());
    QApplication::processEvents();
    EXPECT_EQ(file1->count(), 2);
    // The leading blank is part of the text shown.
    EXPECT_EQ(ui::Form().FilesFound.text, " 2");
}

// Right-click menu and dragging out: what users of file managers expect.
TEST_F(Manners, FileListOffersItsEntriesToTheDesktop) {
    testing_support::ScriptedUi scripted;
    scripted.AllowUnexpected();
    fx.File("data/report.txt", "x");
    filelist::ClearAll();
    filelist::AppendLine(filelist::ListLine("A.TXT", "06-01-2021  10:00:00", 1, "A     ", "C:"));
    // The second entry names the file just written, in a subdirectory, so that host path and
    // folder differ and can be told apart.
    filelist::AppendLine(
        filelist::ListLine("REPORT.TXT", "06-01-2021  10:00:00", 1, "A     ", "C:\\DATA"));
    filelist::AppendTotalLines(2);
    QApplication::processEvents();
    auto* list = qobject_cast<windows::FileList1Widget*>(form->FileList1());
    ASSERT_NE(list, nullptr);
    // The centre of a row in main window coordinates; the row must be scrolled into view for a
    // click to hit it.
    const auto rowAt = [&](int r) {
        return list->viewport()->mapTo(form.get(),
                                       list->visualRect(list->model()->index(r, 0)).center());
    };
    // A right click on the second entry, then "Copy Host Path" by its key.
    QString folder;
    // Stands in for the desktop's file manager and notes the directory instead. It refers to a
    // local, so it is taken out again below.
    windows::SetFolderOpenerForTests([&](const QString& dir) { folder = dir; });
    // The lambda is queued before the right click because the menu runs its own event loop; it
    // presses one key in the menu and checks that the key closed it.
    auto choose = [&](int row, Qt::Key key) {
        QTimer::singleShot(0, [key] {
            QWidget* menu = QApplication::activePopupWidget();
            ASSERT_TRUE(menu && menu->objectName() == "FileListMenu");
            QTest::keyClick(menu, key);
            // A key that chose nothing leaves it open: closed, and told.
            EXPECT_FALSE(menu->isVisible()) << key;
            // A menu left open would keep the test waiting in its loop.
            if (menu->isVisible()) menu->close();
        });
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, rowAt(row));
        QApplication::processEvents();
    };
    choose(1, Qt::Key_H);
    // The host path of the second entry, ended by a newline.
    EXPECT_EQ(scripted.clipboard, fx.Host("data/report.txt") + "\n");
    choose(1, Qt::Key_F);
    // The folder that holds the file is opened, not the file.
    EXPECT_EQ(folder, QString::fromStdString(fx.Host("data")));
    windows::SetFolderOpenerForTests(nullptr);
    // "Delete" is the permanent Del action, with its question; No keeps the file.
    int asked = 0;
    // Entry 19 of the action table is given a delete command with a warning, so that choosing
    // "Delete" has to ask first.
    actions::ActionAt(19).ActionDefinition = "%del %a";
    actions::ActionAt(19).ActionWarn = 1;
    scripted.OnModal("YesForm2", [&](ui::ModalForm& f) {
        ++asked;
        // Sets the form's result and returns the same 2, the answer No.
        return f.result = 2;
    });
    choose(1, Qt::Key_D);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(std::filesystem::exists(fx.Host("data/report.txt")));
    // The action table outlives the test, so the entry is emptied again.
    actions::ActionAt(19) = actions::Action{};

    // Both entries selected: a drag takes their files.
    filelist::SelectAllFiles(false);
    QApplication::processEvents();
    // SelectedFilesData hands the data over to the caller, who has to delete it.
    std::unique_ptr<QMimeData> data(list->SelectedFilesData());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    // Two addresses from a list of four rows: the total lines are not files and must not be
    // dragged along.
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_EQ(data->urls()[1].toLocalFile().toStdString(), fx.Host("data/report.txt"));
    // A plain click on a selected entry that drags nothing still selects it alone.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, rowAt(0));
    QApplication::processEvents();
    EXPECT_TRUE(filelist::FileList1().Selected(0));
    EXPECT_FALSE(filelist::FileList1().Selected(1));
    filelist::ClearAll();
}

TEST_F(Manners, AClickOnAColumnTitleSortsAsTheListMenuDoes) {
    testing_support::ScriptedUi scripted;
    scripted.AllowUnexpected();
    ASSERT_TRUE(filelist::ChooseTempFile());  // the sort's own file goes beside it
    // B, C and A get the sizes 3, 2 and 1. By name the order becomes A, B, C and by size A, C, B:
    // both differ from the loaded order and from each other, so a column wired to the wrong sort
    // would show.
    auto load = [] {
        filelist::ClearAll();
        int size = 3;
        for (const char* name : {"B.TXT", "C.TXT", "A.TXT"})
            filelist::AppendLine(
                filelist::ListLine(name, "06-01-2021  10:00:00", size--, "A     ", "C:"));
        filelist::AppendTotalLines(6);
        QApplication::processEvents();
    };
    auto lines = [] {
        std::vector<std::string> out;
        for (int r = 0; r < filelist::FileList1().Count(); ++r)
            out.push_back(filelist::FileList1().Text(r));
        return out;
    };
    auto* list = qobject_cast<windows::FileList1Widget*>(form->FileList1());
    QHeaderView* header = list->Header();
    ASSERT_TRUE(header->isVisible());
    for (auto [column, item] : {std::pair{0, "SortFileMenu"}, std::pair{2, "SortSizeMenu"}}) {
        load();
        const std::vector<std::string> before = lines();
        form->MenuItem(item)->trigger();
        QApplication::processEvents();
        const std::vector<std::string> sorted = lines();
        // If the menu's sort changed nothing, a title click that did nothing would pass as well.
        ASSERT_NE(sorted, before) << item;
        // Back to the unsorted order, so that the click has the same work to do as the menu had.
        load();
        // The title's rectangle in the header's viewport, built from the section's position and
        // width, whatever widths the columns have.
        const QRect title(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                          header->height());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                          header->viewport()->mapTo(form.get(), title.center()));
        QApplication::processEvents();
        EXPECT_EQ(lines(), sorted) << item;
    }
    filelist::ClearAll();
    // Removes the temporary file chosen at the start.
    filelist::DeleteTempFiles();
}

TEST_F(Manners, HostNamesInTheNameColumnOnly) {
    fx.File("a long name.txt", "x");
    std::string alias;
    dos::DirSearch search;
    // First and Next return 0 while there is a match. The pattern fits A.TXT and the DOS name made
    // for the long one, so the entry that is not A.TXT is the alias wanted.
    for (int rc = search.First("C:\\", "A*.TXT", 0); rc == 0; rc = search.Next())
        if (search.Entry().name != "A.TXT") alias = search.Entry().name;
    ASSERT_FALSE(alias.empty());
    filelist::ClearAll();
    const std::string line = filelist::ListLine(alias, "06-01-2021  10:00:00", 1, "A     ", "C:");
    filelist::AppendLine(line);
    QApplication::processEvents();
    auto* list = qobject_cast<windows::FileList1Widget*>(form->FileList1());
    // Reads what the view displays for row 0, which may differ from the line the list holds.
    auto shown = [&] { return list->model()->index(0, 0).data().toString().toStdString(); };
    EXPECT_EQ(shown(), line);
    QAction* item = form->MenuItem("ShowHostNames");
    ASSERT_TRUE(item && item->isCheckable());
    item->trigger();
    // "a long name.txt" has 15 characters, and the tab that ends the column is the 16th, so the
    // name has replaced the alias and nothing else before the tab.
    EXPECT_EQ(shown().substr(0, 16), "a long name.txt\t");
    EXPECT_EQ(filelist::FileList1().Text(0), line);  // the list itself keeps the DOS name
    // A second trigger switches the names off and must bring back the very same line.
    item->trigger();
    EXPECT_EQ(shown(), line);
    filelist::ClearAll();
}

// The program's temporary files lie on a drive of their own when their
// directory is on none: no list of the window offers them, and "Temporary
// File Location" names the place a person can find.
TEST_F(Manners, TemporaryFilesAreOnNoListAndTheirPlaceIsNamed) {
    // Beside the fixture's drive directory and not inside it, so no drive covers it yet.
    const std::string temp = fx.Host("../quarntemp");
    std::filesystem::create_directories(temp);
    const char* old = std::getenv("TEMP");
    // Copied at once, because setenv below may invalidate the pointer from getenv. Afterwards old
    // only tells whether TEMP was set.
    const std::string kept = old ? old : "";
    setenv("TEMP", temp.c_str(), 1);
    // The drive table is read again after each change of TEMP, and the temporary file is chosen
    // after that.
    dos::ReloadDrives();
    ASSERT_TRUE(filelist::ChooseTempFile());
    const std::string name = filelist::TempFileName();
    ASSERT_GE(name.size(), 3u);
    // The cast to unsigned char keeps a negative char out of toupper, where it would be undefined.
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    EXPECT_NE(drive, 'C');
    // Not among the drives offered: the drive window's list and the drive box.
    ui::DriveFormDefaults();
    for (char listed : ui::DriveForm().listed) EXPECT_NE(listed, drive);
    auto* drive1 = form->findChild<QComboBox*>("Drive1");
    ASSERT_NE(drive1, nullptr);
    // Compared in upper case, since the box may write its drive letters small.
    for (int i = 0; i < drive1->count(); ++i)
        EXPECT_FALSE(drive1->itemText(i).toUpper().startsWith(QChar(drive)))
            << drive1->itemText(i).toStdString();
    // The message names the file and where it really is.
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        shown = box->text();
        // Closes the message box so that trigger() below can return.
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    form->MenuItem("TempFile")->trigger();
    std::string host;
    // ToHost returns 0 on success and puts the host path in its second argument.
    ASSERT_EQ(dos::ToHost(name, host), 0);
    EXPECT_TRUE(shown.contains(QString::fromStdString(name))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(host))) << shown.toStdString();
    // temp still contains "..", so it is normalised first: a/b/../quarntemp becomes a/quarntemp.
    EXPECT_EQ(std::filesystem::path(host).parent_path(),
              std::filesystem::path(temp).lexically_normal());
    // Deleted before TEMP is moved on and a new temporary file is chosen.
    filelist::DeleteTempFiles();
    // In a directory of a drive the file box shows the others' files, not these.
    fx.File("tmp/keep.txt", "x");
    setenv("TEMP", fx.Host("tmp").c_str(), 1);
    dos::ReloadDrives();
    ASSERT_TRUE(filelist::ChooseTempFile());
    // The first 7 characters are the directory, "c:\tmp\", which now lies on a drive the user can
    // see.
    EXPECT_EQ(filelist::TempFileName().substr(0, 7), "c:\\tmp\\");
    ui::Form().currentDirectory = "C:\\TMP";
    search::RefreshBoxes();
    auto* file1 = form->findChild<QListWidget*>("File1");
    QStringList names;
    for (int i = 0; i < file1->count(); ++i) names << file1->item(i)->text();
    // The temporary file lies in this same directory, yet the file box must list keep.txt alone.
    EXPECT_EQ(names, QStringList({"keep.txt"}));
    filelist::DeleteTempFiles();
    // A variable that was not set is removed again, as an empty TEMP is not the same as none.
    if (old)
        setenv("TEMP", kept.c_str(), 1);
    else
        unsetenv("TEMP");
    // Makes the drive table match the restored TEMP for the tests that follow.
    dos::ReloadDrives();
}

}  // namespace
