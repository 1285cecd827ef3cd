// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "program/windows/qtui.h"
#include "program/windows/quarncal.h"
#include "program/windows/quarnex.h"
#include "program/windows/sincecontrols.h"
#include "tests/dates/fixture.h"
#include "tests/support/qtapp.h"

namespace dates_test {
namespace {

// Drives the since-date row through real Qt widgets and compares what they show with the model in
// ui::Form(). SinceRow builds a small window, hands its controls to BindSinceControls, and the
// tests then type, click and drop on them. An edit goes from the widget to the logic, into
// ui::Form(), and back to the text of Result and DateOffset. The expected offsets count from the
// fixture's fixed day, 12-21-1995. The last test does the same on the whole QuarnForm. App() has
// to run before any widget is made.
QApplication& App() { return testing_support::TestApplication(); }

// The since-date row as the main window has it, bound to the logic.
class SinceRow : public SinceDate {
  protected:
    // The application comes first because Qt widgets need one. The window is shown and made active
    // last, since keyboard focus only settles on a widget in an active window and several tests
    // depend on focus.
    void SetUp() override {
        App();
        SinceDate::SetUp();
        window = std::make_unique<QWidget>();
        c.Result = new QLineEdit(window.get());
        c.DateOffset = new QLineEdit(window.get());
        c.LabelSince = new QLabel(window.get());
        c.DayBack = back = new QPushButton("<", window.get());
        c.ClearDate = clear = new QPushButton("Clear Date", window.get());
        other = new QLineEdit(window.get());
        windows::BindSinceControls(c);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    // Deleting the window deletes its child controls too, so c, back, clear and other dangle from
    // here on. The onChange hook sits in the global form and is emptied so that it does not carry
    // over into the next test.
    void TearDown() override {
        window.reset();
        ui::Form().onChange = nullptr;
        SinceDate::TearDown();
    }
    std::unique_ptr<QWidget> window;
    windows::SinceControls c;
    QPushButton* back = nullptr;
    QPushButton* clear = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(SinceRow, TypingLettersIntoResultRemovesThemWithABeep) {
    c.Result->clear();
    c.Result->setFocus();
    // The x and the y are the only characters refused, which gives the two beeps expected below.
    QTest::keyClicks(c.Result, "12-2x1-1995 1y0:00:00");
    EXPECT_EQ(c.Result->text().toStdString(), "12-21-1995 10:00:00");
    EXPECT_EQ(ui::Form().Result.text, "12-21-1995 10:00:00");
    EXPECT_EQ(ui.beeps, 2);
}

TEST_F(SinceRow, ModelAndButtonsReachTheScreen) {
    EXPECT_EQ(c.Result->text().toStdString(), "12-21-1995 00:00:00");
    EXPECT_EQ(c.DateOffset->text().toStdString(), " Today");
    EXPECT_EQ(c.LabelSince->text().toStdString(), "Files changed since selected date:");
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(c.Result->text().toStdString(), "12-20-1995 00:00:00");
    EXPECT_EQ(c.DateOffset->text().toStdString(), " Yesterday");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(c.Result->text().toStdString(), "");
    EXPECT_EQ(c.DateOffset->text().toStdString(), "No Since Date");
}

TEST_F(SinceRow, EnterAndDoubleClickReachTheLogic) {
    c.Result->setFocus();
    c.Result->clear();
    // Result also takes an offset of days and time. One day back shows as 12-20-1995 15:00:00, so
    // the fixture's clock stands at 15:00:00 on 12-21.
    QTest::keyClicks(c.Result, "-1:00:00:00");
    QTest::keyClick(c.Result, Qt::Key_Return);
    EXPECT_EQ(c.DateOffset->text().toStdString(), "12-20-1995 15:00:00");
    QTest::mouseDClick(c.Result, Qt::LeftButton);
    EXPECT_EQ(c.Result->text().toStdString(), "-0:00:00:00");
}

TEST_F(SinceRow, LeavingABadEntryComplainsAndReturnsTheFocus) {
    c.Result->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), c.Result);
    c.Result->clear();
    // The hour has one digit, so the entry is 18 characters long, one short of the 19 asked for.
    QTest::keyClicks(c.Result, "12-21-1995 8:00:00");
    // Queued before the focus moves, because the message comes up during setFocus itself.
    ui.ExpectContaining("Length of date to be 19 characters.");
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ui.ScriptDone());
    EXPECT_EQ(QApplication::focusWidget(), c.Result);
}

TEST_F(SinceRow, DropTakesOnlyTheFileBoxFormat) {
    QMimeData text;
    // A well-formed date is refused here because only the MIME format counts, not the text.
    text.setText("01-01-1990  00:00:00");
    EXPECT_FALSE(windows::DropOnResult(&text));
    EXPECT_EQ(c.Result->text().toStdString(), "12-21-1995 00:00:00");

    QMimeData file;
    // The first line is the date with two blanks, which Result shows with one; the file name after
    // the line break is left out.
    file.setData(windows::kFileBoxDragFormat, "12-19-1995  08:30:00\nREPORT.TXT");
    EXPECT_TRUE(windows::DropOnResult(&file));
    EXPECT_EQ(c.Result->text().toStdString(), "12-19-1995 08:30:00");
    EXPECT_EQ(c.DateOffset->text().toStdString(), "Day before yesterday");
}

TEST_F(SinceRow, CalendarShowsItsModelAndOkTakesThePickedDay) {
    dates::CalendarForm form;
    form.Pick(1995, 12, 21);
    windows::CalendarDialog dialog(form);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Search Date");
    EXPECT_EQ(dialog.Calendar1()->selectedDate(), QDate(1995, 12, 21));
    form.SetMonth(2);
    form.SetDay(29);
    // The year goes last: 1995 has no February 29, so the three parts form a real date only once
    // 1996 is set.
    form.SetYear(1996);
    EXPECT_EQ(dialog.Calendar1()->selectedDate(), QDate(1996, 2, 29));

    // Now the other direction: a day selected in the widget has to reach the model.
    dialog.Calendar1()->setSelectedDate(QDate(1995, 12, 14));
    EXPECT_EQ(form.DayOfMonth(), 14);
    QTest::mouseClick(dialog.CalOKButton(0), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ui::Form().Result.text, "12-14-1995 00:00:00");
    EXPECT_EQ(c.Result->text().toStdString(), "12-14-1995 00:00:00");
    EXPECT_EQ(c.DateOffset->text().toStdString(), " Week ago");

    QTest::mouseClick(dialog.SetToToday(), Qt::LeftButton);
    EXPECT_EQ(dialog.Calendar1()->selectedDate(), QDate(1995, 12, 21));
}

// The main window itself: its since-date row is bound at construction.
TEST_F(SinceDate, MainWindowResultDropsLettersAndButtonsMoveTheDate) {
    App();
    windows::QuarnForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    QLineEdit* result = form.Result();
    EXPECT_EQ(result->text().toStdString(), "12-21-1995 00:00:00");
    result->setFocus();
    result->clear();
    QTest::keyClicks(result, "1a2-1b9-1995 07:00:00");
    EXPECT_EQ(result->text().toStdString(), "12-19-1995 07:00:00");
    EXPECT_EQ(ui.beeps, 2);
    QTest::keyClick(result, Qt::Key_Return);
    EXPECT_EQ(form.DateOffset()->text().toStdString(), "Day before yesterday");

    auto* weekBack = form.findChild<QAbstractButton*>("WeekBack");
    ASSERT_NE(weekBack, nullptr);
    // Seven days back from 12-19 is 12-12, nine days before 12-21, and the time of day stays
    // 07:00:00.
    QTest::mouseClick(weekBack, Qt::LeftButton);
    EXPECT_EQ(result->text().toStdString(), "12-12-1995 07:00:00");
    EXPECT_EQ(form.DateOffset()->text().toStdString(), " 9 days ago");

    // The calendar button opens the registered calendar window.
    ui.OnModal("CalendarForm", [](ui::ModalForm& f) {
        auto& cal = static_cast<dates::CalendarForm&>(f);
        EXPECT_EQ(cal.DayOfMonth(), 12);
        cal.CalOKButton(1);
        return cal.result;
    });
    QTest::mouseClick(form.findChild<QAbstractButton*>("ShowCalendar"), Qt::LeftButton);
    EXPECT_EQ(ui.shown.back().text, "CalendarForm");
    EXPECT_TRUE(windows::HasModal("CalendarForm"));
}

}  // namespace
}  // namespace dates_test
