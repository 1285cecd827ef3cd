// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "program/actions/actiondefs.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/search/searchrun.h"
#include "program/timer/timer.h"
#include "program/ui/waitform.h"
#include "program/windows/filelist1.h"
#include "program/windows/quarnwai.h"
#include "program/settings/settingsfile.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/helpwin.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnex.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/qtapp.h"

namespace {

// Drives the main window, its help window and the QtUi port with real Qt widgets and compares them
// with the global model behind ui::Form() and ui::Run(). Fixture tests get a new window over
// freshly reset globals; the QtUi tests build a port of their own. Data is followed in both
// directions: a click or a key must reach the model, and an edit of the model must reach the
// widgets after Changed(). Calls that block in a modal loop are answered by a ScriptedUi or by a
// timer queued before the call. App() runs first because widgets need a living QApplication.
QApplication& App() { return testing_support::TestApplication(); }

// A caption as drawn: without its access key's "&", "&&" as "&".
QString Drawn(const QString& caption) {
    QString shown;
    for (int i = 0; i < caption.size(); ++i) {
        // Skips the marker and takes the next character as it is, so "Cop&y" gives "Copy" and
        // "a&&b" gives "a&b". The bounds check leaves a lone "&" at the very end in the text.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

// The window works on process-wide state, so the fixture resets that state before building the
// form. What SetUp does not reset, such as the file list or the timer, has to be put back by the
// test that changes it.
class QuarnFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        // The model is replaced before the window exists, so the widgets are built from default
        // values and not from what an earlier test left.
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        settings::ResetProgramEnding();
        // Makes the loaded button names equal to the current ones, so a test starts with no
        // unsaved button types. AbandonedExitKeepsTheWindowOpen breaks this equality on purpose to
        // bring up the save question.
        settings::LoadedButtonNames() = ui::Form().Button1;
        actions::ActionsChanged() = 0;
        form = std::make_unique<windows::QuarnForm>();
    }
    void TearDown() override {
        form.reset();
        // The handlers that tests install capture local counters by reference. Those locals are
        // gone once the test body returns, so no handler may stay installed for the next test.
        settings::SetEndProgramHandler(nullptr);
    }
    std::unique_ptr<windows::QuarnForm> form;
};

// Every item of a menu as "name=caption", separators as "name=-".
QStringList Items(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        // Separators have object names too, so "blank1=-" pins both which separator it is and
        // where it stands.
        out << a->objectName() + "=" + (a->isSeparator() ? QString("-") : a->text());
    }
    return out;
}

// Whole lists are compared, so a missing, extra, renamed or moved item fails the test. Access keys
// and blanks count as well: ExeOnOwn is expected with its trailing blank.
TEST_F(QuarnFormTest, MenuBarHoldsEveryItemInOrder) {
    QStringList titles;
    for (QAction* a : form->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Options", "&List", "&Search", "&Timer", "",
                                   "&Help"}));
    auto menu = [&](const char* name) { return form->findChild<QMenu*>(name); };
    EXPECT_EQ(
        Items(menu("FileMenu")),
        QStringList({"SaveActions=&Save Actions to Quarn.ini",
                     "LoadActions=&Load Actions from Quarn.ini", "blank1=-",
                     "Save_Buttons=Sa&ve File Buttons to Quarn.ini",
                     "Load_Buttons=L&oad File Buttons from Quarn.ini", "blank2=-",
                     "PrintList=&Print List of Files", "PrintSelMenu=Print L&ist of Selected Files",
                     "Blank3=-", "CopyFileMenu=Cop&y File", "CreateDirMenu=Cr&eate Directory",
                     "RemoveDirMenu=&Remove Directory", "Blank5=-", "LogFileMenu=Lo&g File",
                     "CommLineValues=&Command Line Values", "TempFile=&Temporary File Location",
                     "Blank4=-", "ExitQuarn=E&xit"}));
    // A submenu is a QMenu of its own, found under the name of the item that opens it plus
    // "Popup". The list for FileMenu holds only that item, not what is inside it.
    EXPECT_EQ(Items(menu("LogFileMenuPopup")),
              QStringList({"OpenLogMenu=&Open Log File", "CloseLogMenu=&Close Log File",
                           "LogLocMenu=Lo&g File Information"}));
    EXPECT_EQ(Items(menu("EditMenu")),
              QStringList({"EditActionMenu=&Edit Actions",
                           "CopyFilesClip=&Copy selected Paths to Clipboard",
                           "CopyHostPathsClip=Copy selected &host paths",
                           "CopyClipMenu=C&opy selected Entries to Clipboard"}));
    EXPECT_EQ(
        Items(menu("OptionsMenu")),
        QStringList({"GetStart=&Get file information when start up",
                     "WarnBefore=&Warn before run double click",
                     "WarnClear=War&n before clear File List",
                     "ExeOnOwn=&Run program on own when double click ", "Blank6=-",
                     "NoWarnMenu=&Suppress warning before Action ( ! )",
                     "AllFilesMenu=&All files selected after each search", "blank23=-",
                     "IgnoreCopyMenu=&Ignore non-fatal file copying errors",
                     "CopyDiffMenu=Copy only if &Different date or size",
                     "CopyNewerMenu=Copy only if Source file is N&ewer",
                     "AttribIgnoreMenu=Ignore A&ttribute setting errors",
                     "IncludeHiddenMenu=Include &hidden files", "DeleteToTrash=Delete to &Trash",
                     "BlankView=-", "ShowHostNames=Show host na&mes"}));
    EXPECT_EQ(Items(menu("ListMenu")),
              QStringList({"SizeMenu=&Size of selected files", "blank19=-",
                           "ClearListMenu=&Clear File List",
                           "RemSelMenu=&Remove selected files from File List", "blank20=-",
                           "SortFileMenu=Sort by &File Name", "SortPathMenu=Sort by &Path",
                           "SortExtMenu=Sort by &Extension", "SortAttrMenu=Sort by &Attribute",
                           "SortDateMenu=Sort by &Date", "SortSizeMenu=Sort by Si&ze"}));
    EXPECT_EQ(Items(menu("SearchMenu")),
              QStringList({"TextMenu=Text to &Find", "CaseSensMenu=&Case Sensitive search",
                           "IgnoreFindWarn=&Ignore warning for locked files",
                           "FindNextMenu=Find &Text on next search for files",
                           "SearchHistoryMenu=Search &History"}));
    EXPECT_EQ(Items(menu("TimerMenu")), QStringList({"SetupTimerMenu=&Start or Stop Timer",
                                                     "TimeBetweenMenu=S&et up Timer and Action",
                                                     "TimerHistMenu=Timer &History"}));
    EXPECT_EQ(Items(menu("HelpMenu")),
              QStringList({"ContentsMenu=&Contents", "AboutQuarn=&About Quarnex"}));
    QAction* status = form->MenuItem("TimerStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());
    // The same QAction is looked at before and after the change, so the window has to update the
    // existing item and not put another in its place.
    ui::Form().TimerStatus.caption = "Running";
    ui::Form().TimerStatus.visible = true;
    ui::Form().Changed();
    EXPECT_EQ(status->text(), "Running");
    EXPECT_TRUE(status->isVisible());
}

// Each item goes full circle: trigger() must flip the model and the mark together, then a write to
// the model followed by Changed() must take the mark back.
TEST_F(QuarnFormTest, CheckMarksAndTheModelFollowEachOther) {
    const char* names[] = {"GetStart",      "WarnBefore",       "WarnClear",      "ExeOnOwn",
                           "NoWarnMenu",    "AllFilesMenu",     "IgnoreCopyMenu", "CopyDiffMenu",
                           "CopyNewerMenu", "AttribIgnoreMenu", "CaseSensMenu",   "IgnoreFindWarn",
                           "FindNextMenu",  "IncludeHiddenMenu"};
    auto& f = ui::Form();
    // Runs parallel to names: entry i here must be the model of names[i], since the loop pairs
    // them by index. A new item goes into both arrays at the same position.
    ui::MenuCheck* models[] = {
        &f.GetStart,     &f.WarnBefore,     &f.WarnClear,    &f.ExeOnOwn,      &f.NoWarnMenu,
        &f.AllFilesMenu, &f.IgnoreCopyMenu, &f.CopyDiffMenu, &f.CopyNewerMenu, &f.AttribIgnoreMenu,
        &f.CaseSensMenu, &f.IgnoreFindWarn, &f.FindNextMenu, &f.IncludeHiddenMenu};
    for (size_t i = 0; i < std::size(names); ++i) {
        QAction* a = form->MenuItem(names[i]);
        ASSERT_NE(a, nullptr) << names[i];
        ASSERT_TRUE(a->isCheckable()) << names[i];
        // Starting values may differ from item to item, so the check is that the value flips, not
        // that it becomes true.
        const bool before = models[i]->checked;
        a->trigger();
        EXPECT_NE(models[i]->checked, before) << names[i];
        EXPECT_EQ(a->isChecked(), models[i]->checked) << names[i];
        models[i]->checked = before;
        f.Changed();
        EXPECT_EQ(a->isChecked(), before) << names[i];
    }
}

// One setting is shown in two places and held in two model fields. It is changed from the menu
// first and from the box afterwards, and each time the other side has to follow.
TEST_F(QuarnFormTest, FindTextMenuAndBoxStayInStep) {
    QAction* menu = form->MenuItem("FindNextMenu");
    QCheckBox* box = form->FindTextCheck();
    menu->trigger();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(ui::Form().FindTextCheck.checked);
    menu->trigger();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(menu->isChecked());
    // Clicks near the left edge, on the indicator. A check box reacts only within its indicator
    // and caption, so a click in the middle of a wide box with a short caption could miss.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_TRUE(menu->isChecked());
    EXPECT_TRUE(ui::Form().FindNextMenu.checked);
}

// The other tests find widgets by object name, so a renamed control shows up here with the name
// that is no longer there.
TEST_F(QuarnFormTest, ControlsCarryTheirNamesAndCaptions) {
    const std::pair<const char*, const char*> buttons[] = {{"WeekBack", "<<"},
                                                           {"DayBack", "<"},
                                                           {"Today", "Today"},
                                                           {"DayForward", ">"},
                                                           {"WeekForward", ">>"},
                                                           {"ClearDate", "Clear Date"},
                                                           {"SetTypes", "Set Type"},
                                                           {"GetFileButton", "Find Files"},
                                                           {"FreeBytes", "Free Bytes"},
                                                           {"ExitButton", "Exit"},
                                                           {"AllFiles", "All"},
                                                           {"NoFiles", " None"},
                                                           {"ShowListFile", "L"},
                                                           {"Button1_5", "*.frm"},
                                                           {"Button1_11", "*.zip"},
                                                           {"ActionButton_0", "Action 1"},
                                                           {"ActionButton_9", "Action 10"}};
    for (const auto& [name, caption] : buttons) {
        auto* b = form->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        // Drawn takes out the access keys, so moving an "&" to another letter passes while a
        // changed word fails.
        EXPECT_EQ(Drawn(b->text()), caption) << name;
    }
    const std::pair<const char*, const char*> labels[] = {
        {"LabelSince", "Files changed since 01-01-1991 :"},
        {"Label3", "Directory total:"},
        {"FileType", "File Type:"},
        {"Label2", "Find Since"},
        {"WarningLabel", "Warning off"}};
    for (const auto& [name, caption] : labels) {
        auto* l = form->findChild<QLabel*>(name);
        ASSERT_NE(l, nullptr) << name;
        // A label may hold words together with no-break spaces (0xA0); they are turned into plain
        // ones for the comparison. text() returns a copy, so the label itself keeps them.
        EXPECT_EQ(l->text().replace(QChar(0xA0), ' '), caption) << name;
    }
    // Only presence is checked for these. The search asks for QObject and not QWidget, so a name
    // that belongs to an object other than a widget is found too.
    for (const char* name :
         {"Result",        "DateOffset",    "FilesToGet",    "Drive1",     "Dir1",
          "File1",         "DriveList",     "FileList1",     "PList",      "Show1File",
          "SavePlace",     "GoBack",        "ShowCalendar",  "SaveDate",   "ResetDate",
          "GotoTop",       "GotoPageUp",    "GotoPageDown",  "GotoBottom", "PagingPicture",
          "Picture1",      "WarnPicture",   "FindTextCheck", "AddCheck",   "ArchCheck",
          "DriveSelect_0", "DriveSelect_2", "Perm2_0",       "Perm2_9",    "Timer1",
          "FilesFound",    "SinceFound"}) {
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    }
    auto* hidden = form->findChild<QPushButton*>("ShowListFile");
    EXPECT_FALSE(hidden->isEnabled());
    // isHidden() tells that the button itself was hidden. isVisible() would be false for any
    // control here, because the form has not been shown.
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(Drawn(form->DriveSelect(2)->text()), "Subdirectories");
}

TEST_F(QuarnFormTest, ModelChangesReachTheScreen) {
    auto& f = ui::Form();
    f.Button1[0] = "*.c&h";
    f.ActionButton[2] = "Edit";
    f.Result.text = "12-21-1995";
    f.ArchCheck.checked = true;
    f.DriveSelect = 2;
    // One Changed() carries all five edits above to their widgets.
    f.Changed();
    EXPECT_EQ(form->Button1(0)->text(), "*.c&&h");  // shown literally, not as an access key
    EXPECT_EQ(form->ActionButton(2)->text(), "Edit");
    EXPECT_EQ(form->Result()->text(), "12-21-1995");
    EXPECT_TRUE(form->ArchCheck()->isChecked());
    EXPECT_TRUE(form->DriveSelect(2)->isChecked());
    // Selecting everything first makes the typed keys replace the field's content instead of
    // adding to it. This part runs the other way, from the widget to the model, and needs no
    // Changed().
    form->FilesToGet()->selectAll();
    QTest::keyClicks(form->FilesToGet(), "*.txt");
    EXPECT_EQ(f.FilesToGet.text, "*.txt");
}

TEST_F(QuarnFormTest, TimerLockDisablesWhatATimedRunNeedsAndRestoresIt) {
    auto* goBack = form->findChild<QToolButton*>("GoBack");
    ASSERT_FALSE(goBack->isEnabled());  // nothing remembered yet
    ui::Form().timerLock = true;
    ui::Form().Changed();
    for (const char* name :
         {"GetFileButton", "Button1_0", "ActionButton_9", "Perm2_4", "DriveSelect_1", "Result",
          "FindTextCheck", "ClearDate", "FileList1"}) {
        EXPECT_FALSE(form->findChild<QWidget*>(name)->isEnabled()) << name;
    }
    // The lock is not a blanket one: leaving, reading the help and stopping the timer must stay
    // possible while it is set.
    EXPECT_TRUE(form->ExitButton()->isEnabled());
    // menuAction() is the menu's entry in the menu bar; with it disabled the whole menu cannot be
    // opened, whatever the state of its items.
    EXPECT_FALSE(form->findChild<QMenu*>("FileMenu")->menuAction()->isEnabled());
    EXPECT_TRUE(form->findChild<QMenu*>("HelpMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(form->MenuItem("TimeBetweenMenu")->isEnabled());
    EXPECT_TRUE(form->MenuItem("SetupTimerMenu")->isEnabled());
    ui::Form().timerLock = false;
    ui::Form().Changed();
    EXPECT_TRUE(form->GetFileButton()->isEnabled());
    EXPECT_TRUE(form->Result()->isEnabled());
    EXPECT_TRUE(form->findChild<QMenu*>("FileMenu")->menuAction()->isEnabled());
    // Releasing the lock must give each control back its own state and not simply enable
    // everything. GoBack was off before the lock, so it has to be off after it.
    EXPECT_FALSE(goBack->isEnabled());
}

TEST_F(QuarnFormTest, PermanentButtonShowsItsDescriptionWhenThePointerIsOver) {
    // The event is sent straight to the button, so the test needs neither a shown window nor a
    // real pointer. The description must then be in the model and in the PList widget alike.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(form->Perm2(1), &enter);
    EXPECT_EQ(ui::Form().PList.text, actions::PermanentDescription(1));
    EXPECT_EQ(form->PList()->Text().toStdString(), actions::PermanentDescription(1));
}

TEST_F(QuarnFormTest, WindowKeepsItsStoredSize) {
    form->show();
    // 96 dpi: 15 twips to the pixel.
    ASSERT_EQ(windows::TwipsPerPixel(), 15);
    // The width comes from 9612 twips: at 15 to the pixel that is 640.8, rounded to 641.
    EXPECT_EQ(form->size(), QSize(641, 464));
    // The stored size is also the smallest one: a request for 300 by 200 leaves the window at 641
    // by 464.
    form->resize(300, 200);
    EXPECT_EQ(form->size(), QSize(641, 464));
    // 7308 twips are 487.2 pixels, hence the 487 below. A larger stored height takes effect on a
    // window that is already open.
    ui::Form().heightTwips = 7308;
    ui::Form().Changed();
    EXPECT_EQ(form->height(), 487);

    // Larger: the lists and boxes take the room, the button rows stretch, the
    // rest keeps its place; the size is not the stored one.
    auto geometry = [&](const char* name) { return form->findChild<QWidget*>(name)->geometry(); };
    // Taken before the window grows; every expectation below is a difference from these
    // rectangles.
    const QRect list = geometry("FileList1"), dir = geometry("Dir1"), file = geometry("File1"),
                lastType = geometry("Button1_11"), exit = geometry("ExitButton"),
                result = geometry("Result"), bottom = geometry("GotoBottom");
    // Adds 300 pixels of width and 120 of height. FileList1 takes 200 of the width and Dir1 the
    // other 100. Dir1 and File1 stand one above the other and share the height at 60 each, so
    // File1 also starts 60 lower.
    form->resize(641 + 300, 487 + 120);
    // Lets pending resize and layout events run, so that the rectangles read next are the final
    // ones.
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(941, 607));
    EXPECT_EQ(geometry("FileList1").width(), list.width() + 200);
    // The tolerance is for the list's height being cut to whole rows, which can take off up to a
    // row.
    EXPECT_NEAR(geometry("FileList1").height(), list.height() + 120, 20);
    EXPECT_EQ(geometry("FileList1").topLeft(), list.topLeft());
    EXPECT_EQ(geometry("Dir1").width(), dir.width() + 100);
    EXPECT_EQ(geometry("Dir1").height(), dir.height() + 60);
    EXPECT_EQ(geometry("File1").top(), file.top() + 60);
    EXPECT_NEAR(geometry("File1").height(), file.height() + 60, 20);  // whole rows
    EXPECT_EQ(geometry("Button1_11").right(), lastType.right() + 300);
    // The buttons of the row widen in proportion as 633 pixels become 933. A button 60 pixels wide
    // would get 60 * 933 / 633 = 88.4, rounded to 88.
    EXPECT_EQ(geometry("Button1_11").width(), std::lround(lastType.width() * (633 + 300) / 633.0));
    // GotoBottom keeps its distance to the list's lower right corner: it moves by the 200 the list
    // gains in width and by the full 120 of height.
    EXPECT_EQ(geometry("GotoBottom").topLeft(), bottom.topLeft() + QPoint(200, 120));
    EXPECT_EQ(geometry("ExitButton"), exit);
    EXPECT_EQ(geometry("Result"), result);
    EXPECT_EQ(ui::Form().heightTwips, 7308);
    EXPECT_EQ(ui::Form().widthTwips, 9612);
    // The list shows whole rows.
    auto* view = qobject_cast<QAbstractItemView*>(form->FileList1());
    ASSERT_NE(view, nullptr);
    // sizeHintForRow(0) gives a height only when row 0 exists; for an empty list it returns -1,
    // and the remainder taken below would mean nothing.
    for (int i = 0; i < 60; ++i) filelist::FileList1().AddItem("F" + std::to_string(i));
    QApplication::processEvents();
    for (QSize size : {QSize(941, 607), QSize(641, 487), QSize(700, 533)}) {
        form->resize(size);
        QApplication::processEvents();
        // No part of a row may be left over at the bottom. With rows of 16 pixels a viewport of
        // 320 passes, while one of 330 leaves 10 and fails. Three window heights are tried because
        // a single one could fit by chance.
        EXPECT_EQ(view->viewport()->height() % view->sizeHintForRow(0), 0) << size.height();
    }
    filelist::FileList1().Clear();
    // A look at the window: QUARNEX_SCREENSHOT=<file.png> keeps one.
    const QPixmap shot = form->grab();
    EXPECT_FALSE(shot.isNull());
    if (const char* path = std::getenv("QUARNEX_SCREENSHOT")) shot.save(path);
}

TEST_F(QuarnFormTest, AbandonedExitKeepsTheWindowOpen) {
    int ended = 0;
    // Counts the call in place of ending the program, so an exit that went through shows as a
    // count above zero.
    settings::SetEndProgramHandler([&](int) { ++ended; });
    form->show();
    // Now differs from the loaded names set in SetUp, which is why each attempt to leave asks
    // about saving.
    ui::Form().Button1[0] = "*.new";
    {
        // Answers the questions in place of message boxes; each Expect is queued just before the
        // step that asks. Three ways out are tried, each answered with Cancel: closing the window,
        // the menu item and the Exit button.
        testing_support::ScriptedUi ui;
        ui.Expect("         Save Button Types to Quarn.ini ?", ui::AnswerCancel);
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        ui.Expect("         Save Button Types to Quarn.ini ?", ui::AnswerCancel);
        form->MenuItem("ExitQuarn")->trigger();
        ui.Expect("         Save Button Types to Quarn.ini ?", ui::AnswerCancel);
        QTest::mouseClick(form->ExitButton(), Qt::LeftButton);
    }
    EXPECT_EQ(ended, 0);
    // While an action runs, the exit commands do nothing at all.
    ui::Run().actionRunning = true;
    {
        // No answer is scripted here, because no question may come up, although Button1[0] is
        // still changed and unsaved.
        testing_support::ScriptedUi ui;
        form->MenuItem("ExitQuarn")->trigger();
        QTest::mouseClick(form->ExitButton(), Qt::LeftButton);
        EXPECT_FALSE(form->close());
    }
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(QuarnFormTest, HelpOpensAtItsContents) {
    windows::ShowHelpWindow();
    QTextBrowser* help = nullptr;
    // The help is a window of its own and not a child of the form, so it is looked up by object
    // name among the application's top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "HelpWindow") help = qobject_cast<QTextBrowser*>(w);
    }
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->toPlainText().startsWith("Quarnex Help: Contents"));
    EXPECT_TRUE(help->toPlainText().contains("Choosing the since-date"));
    // Its example of a time back from now is one the field takes.
    EXPECT_TRUE(help->toPlainText().contains("-2:00:00:00 is two"));
    EXPECT_FALSE(help->toPlainText().contains("such as -2."));
    // The fixture does not own the help window, so the test closes it itself.
    help->close();
}

// The help names every item of every menu as the menu shows it, and every
// macro of the action language; each link of its contents leads somewhere.
TEST_F(QuarnFormTest, HelpCoversEveryMenuItemAndMacro) {
    windows::ShowHelpWindow();
    QTextBrowser* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "HelpWindow") help = qobject_cast<QTextBrowser*>(w);
    }
    ASSERT_NE(help, nullptr);
    // Line breaks and runs of blanks become single spaces, so a caption that is split over two
    // lines in the help still matches. The captions get the same treatment, which also drops
    // trailing blanks.
    const QString text = help->toPlainText().simplified();
    // Gaps are collected and reported together, so one run shows the whole list instead of the
    // first one.
    QStringList missing;
    // Held in a std::function because it calls itself for submenus, which a lambda stored with
    // auto cannot do by name. It captures itself by reference and so has to stay in scope during
    // the walk.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            const QString caption = a->text().remove('&').simplified();
            if (a->isSeparator() || caption.isEmpty()) continue;
            if (!text.contains(caption)) missing << caption;
            if (a->menu()) walk(a->menu());
        }
    };
    for (QAction* a : form->menuBar()->actions()) {
        const QString title = a->text().remove('&');
        // A title has to be followed by the word "menu" in the help: "&File" is looked for as
        // "File menu", since "File" alone would match in many places.
        if (!title.isEmpty() && !text.contains(title + " menu")) missing << title + " menu";
        if (a->menu()) walk(a->menu());
    }
    for (const char* macro : {"%a", "%d", "%p", "%f", "%n", "%e", "%curdrv", "%curdir", "%copy",
                              "%del", "%attrib", "[Programs]", "[Drives]", "~/.config/quarnex/",
                              "Save Date", "Reset Date"})
        if (!text.contains(macro)) missing << macro;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(" | ").toStdString();

    // Anchors and link targets do not appear in the browser's plain text, so the links are checked
    // in the file itself.
    QFile file(windows::HelpFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromLatin1(file.readAll());
    // Goes from link to link; starting one past the last hit keeps the loop moving, and indexOf
    // returns -1 when there are no more.
    for (qsizetype at = source.indexOf("href=\"#"); at >= 0; at = source.indexOf("href=\"#", at + 1)) {
        // The searched text is 7 characters long, so the name begins at at + 7 and runs to the
        // closing quote. For href="#menus" found at 100 the name begins at 107 and the quote is at
        // 112, which gives a length of 112 - 100 - 7 = 5.
        const QString name = source.mid(at + 7, source.indexOf('"', at + 7) - at - 7);
        EXPECT_TRUE(source.contains("name=\"" + name + "\"")) << name.toStdString();
    }
    help->close();
}

TEST_F(QuarnFormTest, ClosingDuringATimedSearchTurnsTheTimerOffAndStays) {
    int ended = 0;
    settings::SetEndProgramHandler([&](int) { ++ended; });
    form->show();
    // The fixture does not reset the timer, so the test does it both before and after.
    timer::ResetTimerState();
    // A full minute for both, far longer than the test takes, so no timed event starts by itself
    // while it runs.
    timer::Settings().intervalMs = 60000;
    timer::Settings().tickMs = 60000;
    {
        testing_support::ScriptedUi ui;
        // The timer has to be on before the search is marked as running; only then does close()
        // meet a timed event already under way.
        ASSERT_TRUE(timer::SwitchOn());
        ui::Run().searchInProgress = true;
        ui.Expect("Timer now turned off but event has started");
        EXPECT_FALSE(form->close());
        // Proves that the message was really shown. Without this check a close that was refused in
        // silence would pass as well.
        EXPECT_TRUE(ui.ScriptDone());
    }
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ended, 0);
    ui::Run().searchInProgress = false;
    timer::ResetTimerState();
}

TEST_F(QuarnFormTest, TextSearchHistoryOpensBesideTheMainWindow) {
    // The argument makes the port act as one with a display. Without it a modal window is not
    // opened at all, as the offscreen test shows.
    windows::QtUi port(true);
    ui::SetUi(&port);
    form->move(120, 90);
    form->show();
    QPoint at;
    // Queued before the trigger, because trigger() does not return while the box is open and the
    // timer fires inside the box's own event loop. Closing the box there lets the test go on.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        at = box->pos();
        box->close();
    });
    form->MenuItem("SearchHistoryMenu")->trigger();
    // The port is a local variable, so the global pointer to it has to be cleared before the test
    // returns.
    ui::SetUi(nullptr);
    // 96 dpi: 3684 and 3350 twips are 246 and 223 pixels.
    EXPECT_EQ(at, form->frameGeometry().topLeft() + QPoint(246, 223));
}

TEST_F(QuarnFormTest, DesktopKeysAndTheWindowIcon) {
    EXPECT_EQ(form->GetFileButton()->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(form->MenuItem("ExitQuarn")->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(form->MenuItem("ContentsMenu")->shortcut(),
              QKeySequence(QKeySequence::HelpContents));
    // Drawn, not scaled up from a small picture: sharp at any size.
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // QIcon may return a smaller picture than asked for but does not enlarge one, so a width equal
    // to the request shows that the icon can supply that size.
    for (int side : {16, 48, 256}) EXPECT_EQ(icon.pixmap(side, side).width(), side) << side;

    // Ctrl+A in the file list is "All": the bottom lines stay unselected.
    form->show();
    form->activateWindow();
    // Shortcuts are delivered in the active window only, so Ctrl+A would be lost if it came before
    // the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    filelist::ClearAll();
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        // Names are padded to 12 characters: "A.TXT" has 5 and gets 7 blanks.
        filelist::AppendLine(filelist::ListLine(std::string(name) + std::string(12 - strlen(name), ' '),
                                                "01-02-1995  10:00:00", 10, "A     ", "C:"));
    }
    filelist::AppendTotalLines(30);
    // Three files and the two lines that AppendTotalLines adds. Ctrl+A handled as a plain
    // select-all would mark 5 of them; the "All" command marks 3.
    ASSERT_EQ(filelist::FileList1().Count(), 5);
    form->FileList1()->setFocus();
    QTest::keyClick(form->FileList1(), Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(300);  // a button's key presses it visibly first
    EXPECT_EQ(filelist::FileList1().SelCount(), 3);
    EXPECT_FALSE(filelist::FileList1().Selected(4));
    filelist::ClearAll();

    // Escape closes the help window.
    windows::ShowHelpWindow();
    QWidget* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Takes only a visible window, so that its being hidden at the end is the work of the
        // Escape key.
        if (w->objectName() == "HelpWindow" && w->isVisible()) help = w;
    }
    ASSERT_NE(help, nullptr);
    QApplication::setActiveWindow(help);
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
}

// What a control shows wider than the room it gives, one "name: text" a line.
std::string CutOff(QWidget* top) {
    QStringList cut;
    // Measures with the font metrics of the widget itself, since controls may have different
    // fonts. Text exactly as wide as its room passes: 70 in 70 is fine, while 74 in 70 is reported
    // as "needs 74, has 70".
    auto check = [&](QWidget* w, const QString& text, int room, const QFontMetrics& fm) {
        const int need = fm.horizontalAdvance(text);
        if (!text.isEmpty() && need > room)
            cut << QString("%1: '%2' needs %3, has %4").arg(w->objectName(), text).arg(need).arg(room);
    };
    // A list whose lines are also shown where they fit.
    bool reported = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        reported = reported || (w->objectName() == "DriveListReport" && w->isVisible());
    QList<QWidget*> controls = top->findChildren<QWidget*>();
    controls.prepend(top);  // a window may be a control itself
    for (QWidget* w : controls) {
        if (reported && w->objectName() == "DriveList") continue;
        // Leaves out children that are windows of their own, hidden controls and unnamed inner
        // parts. isVisibleTo asks whether a control would show if top were shown, so top need not
        // be on the screen.
        if (w->window() != top || !w->isVisibleTo(top) || w->objectName().isEmpty()) continue;
        // Each control is measured by the first type it matches. The style is asked for the inner
        // rectangle, because frame, padding or an indicator take room that the widget's plain
        // width does not reveal.
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            check(b, Drawn(b->text()), room.width(), b->fontMetrics());
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(c);
            opt.text = c->text();
            const QRect room = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
            check(c, Drawn(c->text()), room.width(), c->fontMetrics());
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(r);
            opt.text = r->text();
            const QRect room = r->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, r);
            check(r, Drawn(r->text()), room.width(), r->fontMetrics());
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // Rich text is skipped because its tags would be measured as if they were shown.
            if (l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
            const QRect room = l->contentsRect();
            // A wrapping label breaks its lines at spaces, so each word must fit the width by
            // itself, and the wrapped text as a whole must then fit the height.
            if (l->wordWrap()) {
                for (const QString& word : l->text().split(' ', Qt::SkipEmptyParts))
                    check(l, word, room.width(), l->fontMetrics());
                if (l->heightForWidth(room.width()) > room.height())
                    cut << l->objectName() + ": '" + l->text() + "' needs more lines";
                // A plain space before a colon or after a hyphen is a place where the line may
                // break. With a no-break space there the text does not match and passes.
                if (l->text().contains(" :") || l->text().contains("- "))
                    cut << l->objectName() + ": '" + l->text() + "' may leave ':' alone";
            } else {
                check(l, l->text(), room.width(), l->fontMetrics());
            }
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            QStyleOptionFrame opt;
            opt.initFrom(e);
            // initFrom fills in only what all widgets share, so the frame's width has to be set
            // here; a field without a frame gives that room to its text.
            opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
            const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
            check(e, e->text(), room.width() - 4, e->fontMetrics());  // its text margins
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            QStyleOptionViewItem opt;
            opt.initFrom(list);
            opt.widget = list;
            opt.font = list->font();
            for (int i = 0; i < list->count(); ++i) {
                const QModelIndex index = list->model()->index(i, 0);
                // Asks the delegate and not the font metrics, since the delegate decides how a
                // line is laid out and how much it needs beyond its characters.
                const int need = list->itemDelegate()->sizeHint(opt, index).width();
                if (need > list->viewport()->width())
                    cut << QString("%1: '%2' needs %3, has %4")
                               .arg(list->objectName(), list->item(i)->text())
                               .arg(need)
                               .arg(list->viewport()->width());
            }
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            // Only the part that shows the current text counts; the arrow's share of the width is
            // left out.
            const QRect room = box->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                            QStyle::SC_ComboBoxEditField, box);
            check(box, box->currentText(), room.width(), box->fontMetrics());
        } else if (auto* view = qobject_cast<windows::FileList1Widget*>(w)) {
            for (int i = 0; i < view->model()->rowCount(); ++i) {
                const QString line = view->model()->index(i, 0).data().toString();
                // Uses the delegate's own column layout at the present viewport width, so each
                // cell is held against the width that the delegate gives it.
                for (const auto& cell : windows::TabColumnsDelegate::Layout(
                         line, view->fontMetrics(), view->viewport()->width())) {
                    // Path cells are exempt: a path has no fixed greatest length, so it is the one
                    // column that may be too long.
                    if (!cell.path) check(view, cell.text, cell.width, view->fontMetrics());
                }
            }
        }
    }
    // Empty when everything fits, so callers compare with "" and a failure prints each control
    // that does not.
    return cut.join('\n').toStdString();
}

// Run at 96 dpi with the others, and at 120 and 144 dpi on its own.
TEST_F(QuarnFormTest, NothingIsCutOffAtThisScreenResolution) {
    // When a font resolution is asked for, makes sure that Qt took it. Otherwise the test could
    // pass for a resolution it was never run at.
    if (const char* dpi = std::getenv("QT_FONT_DPI")) {
        ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), std::atof(dpi));
    }
    testing_support::ScriptedUi scripted;
    scripted.AllowUnexpected();
    // The desktop's font differs from the window's: windows of their own must
    // not take the desktop's.
    const QFont desktopFont = QApplication::font();
    QFont larger = desktopFont;
    // Half as large again, so a 10 point font becomes 15. Text that wrongly takes the
    // application's font then needs clearly more room and is reported.
    larger.setPointSizeF(desktopFont.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    auto& f = ui::Form();
    // The widest texts each control is given.
    f.Button1 = {"*.*",   "*.bat", "*.com", "*.exe", "*.dll", "*.frm", "*.com;*.exe",
                 "*.dat", "*.ini", "*.sys", "*.txt;*.doc", "*.txt;*.docx"};
    for (size_t i = 0; i < f.ActionButton.size(); ++i) f.ActionButton[i] = "Backup Zip";
    f.ActionButton[9] = "Action 10";
    f.Result.text = "12-21-1995 10:20:30";
    f.DateOffset.text = "Day before yesterday";
    f.FilesFound.text = " 99999";
    f.SinceFound.text = " 99999";
    f.WarningLabel.visible = true;
    f.DriveList = {"c:\t    12345678901\tBytes free,    12.3\t%", "d:\tNot Available",
                   "all:\t    12345678901\tBytes free"};
    form->show();
    filelist::ClearAll();
    // Fills the columns: a name of 12 characters, a size of ten digits and four attribute letters.
    // The next line has a short name and a size of zero.
    filelist::AppendLine(filelist::ListLine("LONGNAME.TXT", "12-21-1995  10:20:30",
                                            1234567890LL, "ARHS  ", "C:\\SOME\\DIR"));
    filelist::AppendLine(filelist::ListLine("A.B         ", "01-02-1995  00:00:00", 0, "A     ",
                                            "C:"));
    filelist::AppendTotalLines(1234567890LL);
    // Scope, date and the other switches give captions of different lengths, and each of them has
    // to fit the same label.
    for (const std::string& caption :
         {search::LabelSinceCaption(search::ScopeSubdirectories, true, true, "12-21-1995"),
          search::LabelSinceCaption(search::ScopeSubdirectories, false, true, "12-21-1995"),
          search::LabelSinceCaption(search::ScopeDrives, true, false, ""),
          search::LabelSinceCaption(search::ScopeSubdirectories, true, false, ""),
          search::LabelSinceCaption(search::ScopeDirectory, true, false, ""),
          search::LabelSinceCaption(search::ScopeDirectory, false, true, "12-21-1995"),
          std::string("Files changed since 01-01-1991 :"),
          std::string(search::kPartialListCaption)}) {
        f.LabelSince.text = caption;
        f.Changed();
        QApplication::processEvents();
        EXPECT_EQ(CutOff(form.get()), "") << caption;
    }
    // The Free Bytes figures that the list beside the scope options cannot hold
    // are shown where they fit.
    QWidget* report = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "DriveListReport") report = w;
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(CutOff(report), "");
    // Sent to the window handle and not to the widget, so the key takes the route of a real key
    // press through the window.
    QTest::keyClick(report->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(report->isVisible());
    // Every picture is drawn for the screen: as large as its button allows.
    for (const char* name : {"GotoTop", "SavePlace", "ShowCalendar", "Perm2_0"}) {
        auto* b = form->findChild<QToolButton*>(name);
        const int side = std::min(b->width(), b->height());
        // The picture must fill at least two thirds of the button's shorter side: 24 pixels call
        // for 24 - 8 = 16 or more.
        EXPECT_GE(b->iconSize().height(), side - side / 3) << name;
    }
    // The wait window with its longest line and the Cancel button.
    auto* wait = new windows::WaitWindow(form.get());
    ui::WaitForm().text = "Searching for Files";
    ui::WaitForm().text2 = "Files written: 9999999  (99:59)";
    ui::WaitForm().cancelVisible = true;
    ui::WaitForm().Show();
    EXPECT_EQ(CutOff(wait), "");
    // WaitForm() is shared by the whole program, so it is left hidden and without its Cancel
    // button.
    ui::WaitForm().cancelVisible = false;
    ui::WaitForm().Hide();
    // The form is the parent, but a child deleted earlier takes itself off the parent's list, so
    // it is not deleted a second time with the form.
    delete wait;
    filelist::ClearAll();
    // The font belongs to the whole application; if it stayed, later tests would measure with the
    // larger one.
    QApplication::setFont(desktopFont);
}

TEST(QtUiOffscreen, MessagesTakeTheSafeAnswerWithoutADisplay) {
    App();
    // Built without the argument, the port has no display, so nothing may wait for a person. A
    // question gets No or Cancel, and OK is given only where it is the single choice.
    windows::QtUi port;
    EXPECT_FALSE(port.HasDisplay());
    EXPECT_EQ(port.MsgBox("q", ui::YesNo, "t"), ui::AnswerNo);
    EXPECT_EQ(port.MsgBox("q", ui::YesNoCancel, "t"), ui::AnswerCancel);
    EXPECT_EQ(port.MsgBox("q", ui::OkCancel, "t"), ui::AnswerCancel);
    EXPECT_EQ(port.MsgBox("q", ui::OkOnly, "t"), ui::AnswerOk);
    // Starts with a text so that the call must really clear it. The offered default "def" is not
    // taken either: the result is false and an empty string.
    std::string out = "x";
    EXPECT_FALSE(port.InputBox("p", "t", "def", out));
    EXPECT_EQ(out, "");
    struct Form : ui::ModalForm {
        const char* Name() const override { return "TestForm"; }
    } modal;
    bool opened = false;
    // Returns 1, so an opener that was called would be told from the 0 expected below. A
    // registered name alone is not enough to open a window without a display.
    windows::RegisterModal("TestForm", [&](ui::ModalForm&, QWidget*) {
        opened = true;
        return 1;
    });
    EXPECT_TRUE(windows::HasModal("TestForm"));
    EXPECT_EQ(port.ShowModal(modal), 0);
    EXPECT_FALSE(opened);
    port.SetClipboardText("a\tb");
    EXPECT_EQ(port.ClipboardText(), "a\tb");
}

// Presses the button `text` of the next modal message box once it is up.
void PressLater(const QString& text, QString* shownText, QString* shownTitle, bool* plain) {
    // Captures by value because PressLater has returned by the time the timer fires. The pointers
    // lead to variables of the caller, which stay alive while its MsgBox call blocks.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box is not up yet, so the same request is queued again. This repeats until a modal
        // box appears, so a caller has to open one right afterwards.
        if (!box) {
            PressLater(text, shownText, shownTitle, plain);
            return;
        }
        *shownText = box->text();
        *shownTitle = box->windowTitle();
        *plain = box->textFormat() == Qt::PlainText;
        for (QAbstractButton* b : box->buttons()) {
            // Button texts may contain an access key, so "&Yes" has to match "Yes".
            if (b->text().remove('&') == text) b->click();
        }
    });
}

TEST(QtUiDialogs, MessageBoxesMapButtonsAndAnswers) {
    App();
    windows::QtUi port(true);
    struct Case {
        int style;
        const char* press;
        int answer;
    };
    const Case cases[] = {{ui::YesNo, "Yes", ui::AnswerYes},
                          {ui::YesNo, "No", ui::AnswerNo},
                          {ui::YesNoCancel, "Cancel", ui::AnswerCancel},
                          {ui::OkCancel, "OK", ui::AnswerOk},
                          {ui::RetryCancel, "Retry", ui::AnswerRetry},
                          {ui::AbortRetryIgnore, "Ignore", ui::AnswerIgnore},
                          {ui::OkOnly, "OK", ui::AnswerOk}};
    for (const Case& c : cases) {
        QString text, title;
        bool plain = false;
        PressLater(c.press, &text, &title, &plain);
        // The icon flag is added to the style to show that it does not disturb the choice of
        // buttons. The CR LF pair in the text must arrive in the box as a single line feed.
        EXPECT_EQ(
            port.MsgBox("is too long :<name>\r\nnext", c.style | ui::IconStop, "Quarnex Error"),
            c.answer)
            << c.press;
        EXPECT_EQ(text, "is too long :<name>\nnext");
        EXPECT_EQ(title, "Quarnex Error");
        EXPECT_TRUE(plain) << "a name in angle brackets must not be read as markup";
    }
}

// Escape or the close button on a question: Cancel where it is offered, else
// the answer that stops (No, Abort); OK when it is the only button.
TEST(QtUiDialogs, ClosingAMessageBoxIsCancel) {
    App();
    windows::QtUi port(true);
    const std::pair<int, int> cases[] = {{ui::YesNo, ui::AnswerNo},
                                         {ui::YesNoCancel, ui::AnswerCancel},
                                         {ui::OkCancel, ui::AnswerCancel},
                                         {ui::RetryCancel, ui::AnswerCancel},
                                         {ui::AbortRetryIgnore, ui::AnswerAbort},
                                         {ui::OkOnly, ui::AnswerOk}};
    for (bool escape : {true, false}) {
        for (const auto& [style, answer] : cases) {
            std::function<void()> close = [&] {
                QWidget* box = QApplication::activeModalWidget();
                // Tries again until the box is up. The function refers to itself, so it must live
                // until MsgBox returns, which it does as a local of the loop body.
                if (!box) return QTimer::singleShot(0, close);
                // Escape and a close event reach the box by different routes, and both have to
                // give the same answer.
                if (escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->close();
            };
            QTimer::singleShot(0, close);
            EXPECT_EQ(port.MsgBox("q", style, "t"), answer) << style << " escape " << escape;
        }
    }
}

// A batch run on a display: a message goes to standard error instead of
// waiting for someone to click OK; a question still asks the person there.
TEST(QtUiDialogs, BatchRunWritesMessagesToStandardErrorWithoutWaiting) {
    App();
    windows::QtUi port(true);
    ui::Run() = ui::RunState{};
    ui::Run().exitMode = true;
    int boxesShown = 0;
    std::function<void()> close = [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return QTimer::singleShot(0, close);
        ++boxesShown;
        box->close();
    };
    // Watches both calls below. A box opened by the first would be closed and counted, so the test
    // would fail and not hang. As none opens, the request is still pending when the second call
    // asks its question.
    QTimer::singleShot(0, close);
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        port.MsgBox("Unable to write to log file c:\\x.log\r\nDisk full", ui::OkOnly, "Quarnex"),
        ui::AnswerOk);
    // The line break becomes a blank and the program's name goes in front, so a message takes up
    // exactly one line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quarnex: Unable to write to log file c:\\x.log Disk full\n");
    EXPECT_EQ(boxesShown, 0);
    EXPECT_EQ(port.MsgBox("Continue ?", ui::YesNo, "t"), ui::AnswerNo);
    EXPECT_EQ(boxesShown, 1);
    // This test has no fixture, so it clears the global run state itself; exitMode left on would
    // change how later messages are shown.
    ui::Run() = ui::RunState{};
}

TEST(QtUiDialogs, PrintingWritesEveryLineToThePrinter) {
    App();
    windows::QtUi port(true);
    // A folder of its own: other runs of this test may print at the same time.
    std::string folder = std::filesystem::temp_directory_path() / "quarnex-print-XXXXXX";
    // mkdtemp writes the real name over the X characters in place, so the path of the PDF can be
    // put together only after this call.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string pdf = folder + "/print.pdf";
    std::function<void()> acceptDialog = [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(0, acceptDialog);
            return;
        }
        // The person types the file name into the dialog's print-to-file field.
        auto* file = dialog->findChild<QLineEdit*>("filename");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->text().endsWith("Quarnex.pdf")) << file->text().toStdString();
        file->setText(QString::fromStdString(pdf));
        dialog->accept();
    };
    QTimer::singleShot(0, acceptDialog);
    int next = 0;
    // Enough lines for a second page.
    EXPECT_TRUE(port.PrintLines("Quarnex", [&](std::string& line) {
        // PrintLines asks for lines until this returns false. next counts the lines handed over,
        // numbered 0 to 149, so 150 at the end shows that none was left out.
        if (next == 150) return false;
        line = "REPORT  .TXT\t12-21-1995 14:35:06\t" + std::to_string(next++);
        return true;
    }));
    EXPECT_EQ(next, 150);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    std::filesystem::remove_all(folder);
}

TEST(QtUiDialogs, ModalFormsOpenTheirRegisteredWindow) {
    App();
    windows::QtUi port(true);
    struct Form : ui::ModalForm {
        const char* Name() const override { return "PickForm"; }
        std::string picked;
    } form;
    // The opener gets the base type and casts it back to the form that goes with this name. The
    // value in picked shows that it worked on the caller's own object.
    windows::RegisterModal("PickForm", [](ui::ModalForm& f, QWidget*) {
        static_cast<Form&>(f).picked = "second";
        return 2;
    });
    EXPECT_EQ(port.ShowModal(form), 2);
    // The opener's return value comes back from ShowModal and is kept in the form as well.
    EXPECT_EQ(form.result, 2);
    EXPECT_EQ(form.picked, "second");
    struct Unknown : ui::ModalForm {
        const char* Name() const override { return "NoSuchForm"; }
    } unknown;
    // A name without a registered opener gives 0, the same result as a port without a display.
    EXPECT_EQ(port.ShowModal(unknown), 0);
}

}  // namespace

namespace {

// A click at a control's middle reaches that control: nothing lies over it.
TEST_F(QuarnFormTest, EveryButtonIsOnTopWhereItIsClicked) {
    // The window must be shown first: before that isVisible() is false for each button and the
    // loop would check none of them.
    form->show();
    QWidget* central = form->centralWidget();
    QStringList covered;
    for (QAbstractButton* b : central->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        // A button may sit inside another container, so its middle is converted to the coordinates
        // of the central widget, which childAt expects.
        const QPoint mid = b->mapTo(central, b->rect().center());
        QWidget* hit = central->childAt(mid);
        // A hit on a child of the button counts as the button. With no widget at that point, as
        // when a button lies outside the window, it is listed as under "nothing".
        if (hit != b && !b->isAncestorOf(hit))
            covered << b->objectName() + " under " + (hit ? hit->objectName() : QString("nothing"));
    }
    EXPECT_TRUE(covered.isEmpty()) << covered.join(", ").toStdString();
}

}  // namespace

namespace {

// The since-date entry shows a whole date and time.
TEST_F(QuarnFormTest, SinceDateEntryHoldsAWholeDateAndTime) {
    auto* result = form->findChild<QLineEdit*>("Result");
    ASSERT_NE(result, nullptr);
    // Digits have the same width in common fonts, so zeros stand in for any date. The 8 pixels
    // leave room for what the field draws around its text.
    EXPECT_GE(result->width(), result->fontMetrics().horizontalAdvance("00-00-0000 00:00:00") + 8);
}

}  // namespace
