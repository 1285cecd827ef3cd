// SPDX-License-Identifier: GPL-3.0-or-later
// The timer's windows on the offscreen platform: the Timer menu and Timer1
// reach the logic, the history and set-up windows show their models.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "program/actions/actiondefs.h"
#include "program/timer/timer.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnsch.h"
#include "program/windows/quarntim.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/qtapp.h"

namespace {

using Sched = timer::SchedFormModel;

QApplication& App() { return testing_support::TestApplication(); }

// Each test gets fresh form, run and timer state and a main window of its own. Those states live
// outside the fixture, so whatever a test leaves in them would reach the next one if SetUp did not
// put them back.
class TimerWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        timer::ResetTimerState();
        actions::SetBuiltInUserActions();
        // Built after the resets and the built-in actions, so that the window starts from the
        // state set just above.
        form = std::make_unique<windows::QuarnForm>();
        // The history window is a child of the main window: it goes when form is reset, and this
        // pointer must not be used after that.
        history = form->findChild<windows::TimerHistoryWindow*>("TimerForm");
        ASSERT_NE(history, nullptr);
    }
    void TearDown() override {
        // Stops the timer while the window that holds Timer1 still exists; the timer's state
        // itself outlives the form.
        timer::SwitchOff();
        ui::Run() = ui::RunState{};
        form.reset();
    }
    // Sets the three settings together so that they agree: 20 gives seconds 20, intervalMs 20000
    // and the tick that TickFor returns for 20000. The LL makes the product 64 bits wide.
    static void Interval(int seconds) {
        timer::Settings().seconds = seconds;
        timer::Settings().intervalMs = seconds * 1000LL;
        timer::Settings().tickMs = timer::TickFor(seconds * 1000LL);
    }
    std::unique_ptr<windows::QuarnForm> form;
    windows::TimerHistoryWindow* history = nullptr;
};

TEST_F(TimerWindows, MenuSwitchesOnTheHistoryShowsTheRunAndStopEndsIt) {
    testing_support::ScriptedUi ui;
    Interval(20);
    form->MenuItem("SetupTimerMenu")->trigger();
    ASSERT_TRUE(timer::TimerOn());
    EXPECT_TRUE(form->Timer1()->isActive());
    // The tick expected here is the whole interval, 20 * 1000 ms.
    EXPECT_EQ(form->Timer1()->interval(), 20000);
    QAction* status = form->MenuItem("TimerStatus");
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Running");
    EXPECT_FALSE(form->findChild<QMenu*>("FileMenu")->menuAction()->isEnabled());

    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(history->TimerIntText()->text(), "00:00:00:20");
    EXPECT_EQ(history->TimerRunText()->text(), "Always");
    EXPECT_EQ(history->TimerActionText()->text(), " No Action");
    EXPECT_TRUE(history->TimerStop()->isEnabled());

    // A tick that finds work under way reaches the list on the screen.
    ui::Run().actionRunning = true;
    // Called directly, as the clock would take 20 seconds to come round.
    timer::Timer1_Timer();
    ASSERT_EQ(history->TimerList()->count(), 1);
    EXPECT_TRUE(history->TimerList()->item(0)->text().endsWith(" : Event not done"));
    ui::Run().actionRunning = false;

    QTest::mouseClick(history->TimerStop(), Qt::LeftButton);
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_FALSE(history->isVisible());
    EXPECT_FALSE(form->Timer1()->isActive());
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(form->findChild<QMenu*>("FileMenu")->menuAction()->isEnabled());

    // Opened from the menu while off; its OK hides it, and so does its frame.
    form->MenuItem("TimerHistMenu")->trigger();
    EXPECT_TRUE(history->isVisible());
    EXPECT_FALSE(history->TimerStop()->isEnabled());
    QTest::mouseClick(history->Command1(), Qt::LeftButton);
    EXPECT_FALSE(history->isVisible());
    form->MenuItem("TimerHistMenu")->trigger();
    // Closing by the frame takes another path than Command1, and the model's Visible() has to
    // follow it too.
    history->close();
    EXPECT_FALSE(timer::TimerForm().Visible());
}

TEST_F(TimerWindows, TheClockCallsTheTickHandler) {
    testing_support::ScriptedUi ui;
    // Milliseconds, so the real clock is seen at work without a wait; the
    // busy flag keeps the event itself from running a search.
    timer::Settings().intervalMs = 3;
    // With a tick of 1 ms and an interval of 3 ms, several ticks must add up before the event is
    // due; elapsed is checked against that 3 below.
    timer::Settings().tickMs = 1;
    timer::SetupTimerMenu_Click();
    // Ticks are delivered by the event loop, which next turns in the wait below, so the flag is up
    // before they arrive.
    ui::Run().searchInProgress = true;
    // Runs the event loop until an entry appears. On a timeout the macro leaves the test, so
    // front() is not called on an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!timer::TimerForm().TimerList.empty(), 5000);
    EXPECT_TRUE(timer::TimerForm().TimerList.front().ends_with(" : Event not done"));
    EXPECT_GE(timer::State().elapsed, 3);
}

TEST_F(TimerWindows, SetUpWindowPassesClicksAndTypingToItsModel) {
    testing_support::ScriptedUi ui;
    Sched model;
    // The 5 and the 59 are the minutes and seconds, chosen so that one step up has to carry.
    model.Load({0, 0, 5, 59, 3, 0});
    windows::SchedFormWindow window(model);
    window.show();
    EXPECT_EQ(window.Text(Sched::Seconds)->text(), "59");
    EXPECT_EQ(window.TextofAction()->text(), "notepad.exe %a");

    // 05:59 plus one second is 06:00: the seconds wrap to "00" and the minutes take the carry.
    QTest::mouseClick(window.Spin(Sched::Seconds)->Up(), Qt::LeftButton);
    EXPECT_EQ(window.Text(Sched::Seconds)->text(), "00");
    EXPECT_EQ(window.Text(Sched::Minutes)->text(), "06");

    QTest::mouseDClick(window.Text(Sched::Action), Qt::LeftButton);
    EXPECT_EQ(window.Text(Sched::Action)->text(), "0");
    EXPECT_EQ(window.TextofAction()->text(), "No Action");

    window.Text(Sched::Count)->setFocus();
    window.Text(Sched::Count)->clear();
    // Announced before the typing, because the message comes up while the keys are being handled.
    // "100" is within range; the fourth key makes 1000, over 999, and the field goes back to 100.
    ui.Expect("Count needs to be a number from 0 (continuous) to 999");
    QTest::keyClicks(window.Text(Sched::Count), "1000");
    EXPECT_TRUE(ui.ScriptDone());
    EXPECT_EQ(window.Text(Sched::Count)->text(), "100");
    EXPECT_EQ(model.fields[Sched::Count].value, 100);

    QTest::mouseClick(window.ZeroTimer(), Qt::LeftButton);
    EXPECT_EQ(window.Text(Sched::Minutes)->text(), "00");
    EXPECT_EQ(window.Text(Sched::Count)->text(), "0");

    QTest::mouseClick(window.OKTimer(), Qt::LeftButton);
    EXPECT_EQ(model.result, 1);
    EXPECT_FALSE(window.isVisible());
}

// The set-up window is modal, so trigger() returns when it has been closed. The answer must
// therefore be queued beforehand and run inside the window's own event loop.
TEST_F(TimerWindows, SetUpMenuOpensTheWindowAndOkSetsTheTimer) {
    windows::QtUi port(true);
    ui::SetUi(&port);
    bool seen = false;
    // A std::function rather than auto, since the lambda names itself to queue another try when
    // the window is not up yet.
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<windows::SchedFormWindow*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(0, answer);
            return;
        }
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Timer Set Up");
        QLineEdit* seconds = dialog->Text(Sched::Seconds);
        seconds->setFocus();
        // Selected first, so that "45" replaces the old digits instead of joining them.
        seconds->selectAll();
        QTest::keyClicks(seconds, "45");
        QTest::mouseClick(dialog->OKTimer(), Qt::LeftButton);
    };
    QTimer::singleShot(0, answer);
    form->MenuItem("TimeBetweenMenu")->trigger();
    // Taken out before port goes out of scope, or the global pointer would outlast it.
    ui::SetUi(nullptr);
    // The checks inside the lambda count for nothing if it never met the window.
    EXPECT_TRUE(seen);
    EXPECT_EQ(timer::Settings().seconds, 45);
    EXPECT_EQ(timer::Settings().intervalMs, 45000);
    EXPECT_EQ(form->Timer1()->interval(), 45000);
    // OK stores the interval and hands it to Timer1, but does not start the clock.
    EXPECT_FALSE(form->Timer1()->isActive());
}

}  // namespace
