// SPDX-License-Identifier: GPL-3.0-or-later
// The timer: a search run repeated at a fixed interval, optionally followed by
// one action on every file found, a given number of times or until stopped.
// The main window's clock Timer1 calls Timer1_Timer(); the set-up window sets
// the interval, the action and the count; the history window shows the runs.
// While the timer is on the main window is locked (MainForm::timerLock).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program/ui/uiport.h"

namespace timer {

// ---- the clock ----------------------------------------------------------------

// Timer1: while enabled, the window's clock calls Timer1_Timer() every
// `interval` milliseconds. The Qt binding follows every change; tests call
// the handler themselves.
struct ClockModel {
    int interval = 60000;
    bool enabled = false;
    void Changed() const {
        if (onChange) onChange();
    }
    std::function<void()> onChange;
};
ClockModel& Timer1();

// The longest period the clock is given.
inline constexpr int kMaxTickMs = 60000;

// ---- settings and state ---------------------------------------------------------

// Set by the set-up window or the command line; not saved in the settings file.
struct TimerSettings {
    int days = 0, hours = 0, minutes = 0, seconds = 0;
    int action = 0;       // 0 = no action, 1 to NumberOfActions() = that action button
    long long count = 0;  // 0 = until stopped
    int64_t intervalMs = 0;
    int tickMs = kMaxTickMs;  // the clock's period: the interval, at most kMaxTickMs
};
TimerSettings& Settings();

// (seconds + 60 minutes + 3600 hours + 86400 days) x 1000, and its tick.
int64_t IntervalMs(int days, int hours, int minutes, int seconds);
int TickFor(int64_t intervalMs);

struct TimerState {
    bool on = false;
    int64_t elapsed = 0;  // milliseconds counted since the last event
    long long events = 0;
    std::string startDate, startTime;  // when it was switched on
    std::string lastEventDate, lastEventTime;
    std::string stopReason;  // appended to the "turned off" log line once
};
const TimerState& State();

// ---- actions --------------------------------------------------------------------

// The actions the timer can run: the ten action buttons and the ten permanent
// actions, numbered 1 to 20.
int NumberOfActions();
// What names action n (1 to NumberOfActions()) in the timer's windows: the
// description of a permanent action, the definition of a user action.
std::string ActionDescription(int n);

// Runs action `index` (0 to 19, as ActionButton does) on the selected entries
// of the file list. The action run sets this; until then no action runs. The
// timer selects every entry before calling it, and only when the run found
// files.
using ActionRunner = std::function<void(int index)>;
void SetActionRunner(ActionRunner runner);
// What ends the program when a timed service's count is done (no display, or
// /exit): the exit procedure, handed down by the start-up wiring.
void SetExitProcedure(std::function<void()> exitProcedure);

// ---- the history window ---------------------------------------------------------

class TimerFormModel : public ui::WindowModel {
  public:
    const char* Name() const override { return "TimerForm"; }
    std::string TimerStartText;          // start time + three blanks + start date
    std::string TimerIntText;            // dd:hh:mm:ss
    std::string TimerRanText;            // events so far, Str-form
    std::string TimerRunText;            // "Always" or the count in Str-form
    std::string TimerActionText;         // " No Action" or " n : description"
    std::vector<std::string> TimerList;  // newest first, at most kHistoryLines
    bool TimerStopEnabled = false;
    int leftTwips = 0, topTwips = 0;
    // Raised each time the window is opened (placed, restored, shown) and each
    // time it is to be brought to the front.
    int openings = 0;
    int frontRequests = 0;
};
TimerFormModel& TimerForm();
inline constexpr size_t kHistoryLines = 100;

// "Timer History": fills the window, writes the status to the log while the
// timer is on, and shows it (not in a run started minimised that still is).
void TimerHistMenu_Click();
// The window's "OK" hides it; "Stop" switches the timer off.
void Command1_Click();
void TimerStop_Click();
// When the history window is visible: redraw it and bring it to the front
// (the end of an action run does this too).
void BringHistoryToFront();

// ---- the set-up window ----------------------------------------------------------

// "Timer Set Up". The window calls the handlers; a handler that changes the
// texts calls Changed(). result: 1 = OK, 0 = Cancel.
struct SchedFormModel : ui::ModalForm {
    const char* Name() const override { return "SchedForm"; }

    enum FieldIndex { Days = 0, Hours, Minutes, Seconds, Action, Count, kFields };
    struct Field {
        std::string text;
        int value = 0;
    };
    Field fields[kFields];  // TextDays, TextHours, TextMinutes, TextSeconds, TextAction, TextCount
    std::string TextofAction;
    int leftTwips = 0, topTwips = 0;
    // The field the focus is to go back to after a refused value, else -1.
    int focusField = -1;

    // Fills the fields from the timer settings.
    void Load(const TimerSettings& s);
    // The field's text changed (typing) or the focus left it.
    void FieldChange(int field, const std::string& text);
    void FieldLeave(int field, const std::string& text);
    void FieldDoubleClick(int field);
    void SpinUp(int field);
    void SpinDown(int field);
    void ZeroTimer();
    void OKTimer() { result = 1; }
    void CancelTimer() { result = 0; }

    static int Maximum(int field);
    // "00" for the time fields, "0" for action and count.
    static std::string Format(int field, int value);

    void Changed() const {
        if (onChange) onChange();
    }
    std::function<void()> onChange;

  private:
    bool Check(int field, const std::string& text);
    void Set(int field, int value);
    void Carry(int field);
    void ShowAction();
    bool checking_ = false;
};

// "Set up Timer and Action": shows the set-up window; OK takes its values.
void TimeBetweenMenu_Click();

// ---- switching ------------------------------------------------------------------

// "Start or Stop Timer".
void SetupTimerMenu_Click();
// Switching on; false (with its message) when no interval is set.
bool SwitchOn();
// Switching off; the stop reason noted before goes into the log line.
void SwitchOff();
void NoteStopReason(const std::string& reason);

// The clock's call.
void Timer1_Timer();

bool TimerOn();
// A timed search or action is under way.
bool TimedEventInProgress();

// Start-up: the state, the settings and the clock as at a fresh start.
void ResetTimerState();
// End of start-up with /timer: the command line's interval (/timer=, in
// milliseconds) and count (/timercount=), `action` as the action; switched
// on. False when it could not be switched on.
bool StartFromCommandLine(int64_t intervalMs, long long count, int action);

}  // namespace timer
