// The main window as a person drives it: keys and clicks only, through the
// windows' own event handling (QWindow events, so popups and modal windows
// take what they would take on a desktop).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/dosview.h"
#include "program/search/drives.h"
#include "program/search/filetypes.h"
#include "program/settings/settingsfile.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnbut.h"
#include "program/windows/quarndrv.h"
#include "program/windows/quarnex.h"
#include "tests/support/fixture.h"
#include "tests/support/qtapp.h"

namespace {

QApplication& App() { return testing_support::TestApplication(); }

class Manners : public ::testing::Test {
  protected:
    // Before the fixture: the application keeps a Windows directory of its own.
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        fx.AddDrive('D');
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
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }
    void TearDown() override {
        form.reset();
        ui::SetUi(nullptr);
        QApplication::processEvents();
    }
    // A click where a person clicks: on the window, at a control's centre.
    // (Check boxes and options take a click on their box or caption only.)
    static void Click(QWidget* w) {
        const bool box = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
        const QPoint at = box ? QPoint(6, w->height() / 2) : w->rect().center();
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
        ASSERT_TRUE(w);
        Click(w->DriveBoxes[0]);
        Click(w->DriveBoxes[1]);
        Click(w->DriveOKButton);
    });
    Click(form->DriveSelect(1));
    ASSERT_EQ(ui::Form().SelectedDrives, "CD");
    auto* freeBytes = form->findChild<QPushButton*>("FreeBytes");
    for (const char* way : {"Escape", "click outside", "focus lost"}) {
        SCOPED_TRACE(way);
        ui::Form().DriveList.clear();
        ui::Form().Changed();
        Click(freeBytes);
        QWidget* popup = Popup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->objectName(), "DriveListReport");
        if (std::string(way) == "Escape") {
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
        Click(form->FilesToGet());
        for (char c : std::string("*.txt")) QTest::keyClick(form->windowHandle(), c);
        EXPECT_EQ(form->FilesToGet()->text(), "*.txt");
    }
}

TEST_F(Manners, WindowsOpenOnTheMainWindowsScreen) {
    const QRect screen = form->screen()->availableGeometry();
    // The main window near the screen's right edge: "Set File Button" opens
    // far right of it, yet whole on the screen.
    ui::Form().StartX = windows::PixelsToTwips(screen.right() - 200);
    ui::Form().StartY = windows::PixelsToTwips(screen.top() + 40);
    ui::Form().Changed();
    ASSERT_EQ(form->pos().x(), screen.right() - 200);
    Click(form->findChild<QPushButton*>("SetTypes"));
    windows::SetbuttWindow* w = windows::FileButtonWindow();
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().x();
    Click(w->DiscardType);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Manners, MainWindowOpensAtTheSizeThePersonGaveIt) {
    const QSize designed = form->size();
    const QSize larger = designed + QSize(120, 80);
    form->windowHandle()->resize(larger);  // as the desktop does for a drag of the frame
    QApplication::processEvents();
    ASSERT_EQ(form->size(), larger);
    EXPECT_EQ(ui::Form().shownWidthTwips, windows::PixelsToTwips(larger.width()));
    settings::SaveOptions();
    form.reset();
    ui::Form() = ui::MainForm{};
    settings::LoadOptions();
    form = std::make_unique<windows::QuarnForm>();
    form->show();
    EXPECT_EQ(form->size(), larger);
    // Still no smaller than designed: the stored size is the least.
    form->resize(QSize(200, 100));
    QApplication::processEvents();
    EXPECT_EQ(form->size(), designed);
}

}  // namespace
