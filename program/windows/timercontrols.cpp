// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/timercontrols.h"

#include <QAction>
#include <QMainWindow>
#include <QMetaObject>
#include <QTimer>

#include "program/timer/timer.h"
#include "program/ui/mainform.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnsch.h"
#include "program/windows/quarntim.h"

namespace windows {

namespace {

// Keeps the clock model bound for the life of the main window.
class ClockBinding : public QObject {
  public:
    ClockBinding(QTimer* clock, QObject* parent) : QObject(parent), clock_(clock) {
        clock_->setTimerType(Qt::PreciseTimer);
        timer::Timer1().onChange = [this] { Apply(); };
        // The tick runs as an event of its own, not inside the clock's timer
        // event: a tick that comes while a timed search lets events run must
        // still be seen (and refused) as an event arriving during the work.
        connect(clock_, &QTimer::timeout, this, [this] {
            QMetaObject::invokeMethod(this, [this] { Tick(); }, Qt::QueuedConnection);
        });
        Apply();
    }
    ~ClockBinding() override { timer::Timer1().onChange = nullptr; }

  private:
    // While a search's walk runs beside the window, the tick waits for its
    // end, as the clock's call would wait for a busy single thread; ticks
    // that come meanwhile are one.
    void Tick() {
        if (!WorkBesideRunning()) {
            deferred_ = false;
            timer::Timer1_Timer();
            return;
        }
        if (deferred_) return;
        deferred_ = true;
        RetryLater();
    }
    void RetryLater() {
        QTimer::singleShot(50, this, [this] {
            if (WorkBesideRunning()) {
                RetryLater();
                return;
            }
            deferred_ = false;
            timer::Timer1_Timer();
        });
    }
    bool deferred_ = false;
    void Apply() {
        const timer::ClockModel& m = timer::Timer1();
        const int period = m.interval > 0 ? m.interval : 1;
        // Setting the period restarts a running clock: only when it changes.
        if (clock_->interval() != period) clock_->setInterval(period);
        if (m.enabled && !clock_->isActive()) clock_->start();
        if (!m.enabled && clock_->isActive()) clock_->stop();
    }
    QTimer* clock_;
};

}  // namespace

TimerHistoryWindow* BindTimerControls(QMainWindow* window, QTimer* timer1) {
    RegisterTimerWindows();
    auto* history = new TimerHistoryWindow(window);
    if (timer1) new ClockBinding(timer1, window);
    auto bind = [window](const char* name, void (*handler)()) {
        if (auto* a = window->findChild<QAction*>(name)) {
            QObject::connect(a, &QAction::triggered, window, [handler] {
                handler();
                ui::Form().Changed();
            });
        }
    };
    bind("SetupTimerMenu", &timer::SetupTimerMenu_Click);
    bind("TimeBetweenMenu", &timer::TimeBetweenMenu_Click);
    bind("TimerHistMenu", &timer::TimerHistMenu_Click);
    return history;
}

}  // namespace windows
