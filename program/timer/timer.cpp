// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/timer/timer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "program/actions/actiondefs.h"
#include "program/filelist/listops.h"
#include "program/log/log.h"
#include "program/search/searchrun.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"

namespace timer {

namespace {

// The values the timer runs by, written by the set-up window and by StartFromCommandLine. The days
// to seconds parts are for display; intervalMs and tickMs are what the clock works with, so
// whoever changes the parts must recompute both.
TimerSettings settingsNow;
// What the current run has done so far. RunEvent and Timer1_Timer advance it; SwitchOn starts its
// counters again from zero.
TimerState state;
// Empty until SetActionRunner is called; RunEvent tests it and then does the search without an
// action.
ActionRunner actionRunner;
std::function<void()> exitProcedure;
bool eventInProgress = false;
// Changes with every switching on and off, so a timed event that outlives
// its timer (stopped while the search ran) leaves the next one alone.
unsigned generation = 0;

constexpr int kDialogRightTwips = 3684;
constexpr int kDialogDownTwips = 3350;

// Pads to at least two digits but never cuts: 7 gives "07", 123 gives "123".
std::string Two(long long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", n);
    return buf;
}

std::string Stamp(std::time_t t) {
    return qlog::DateText(t) + " " + qlog::TimeText(t);
}

// A search or an action under way, the timer's own event included.
bool WorkUnderWay() {
    return ui::Run().searchInProgress || ui::Run().actionRunning || eventInProgress;
}

void AddHistoryLine(const std::string& line) {
    auto& list = TimerForm().TimerList;
    try {
        // Newest line first, so the one dropped from the back when the list is too long is the
        // oldest.
        list.insert(list.begin(), line);
        if (list.size() > kHistoryLines) list.pop_back();
    } catch (...) {
        // A failed insertion costs the history, not the timed event that wanted to note it.
        list.clear();
    }
}

// The main window's controls that a timed run depends on, and the drive
// window's boxes of the drives present.
void LockMainWindow(bool lock) {
    auto& form = ui::Form();
    // ResetTimerState reads this mark to know whether there is a lock to release.
    form.timerLock = lock;
    for (ui::DriveBox& box : ui::DriveForm().DriveBoxes) {
        if (box.visible) box.enabled = !lock;
    }
    form.Changed();
}

void ShowStatus(bool on) {
    ui::MenuCheck& status = ui::Form().TimerStatus;
    status.caption = on ? "Running" : "";
    status.visible = on;
    status.enabled = on;
    ui::Form().Changed();
}

std::string IntervalText() {
    const TimerSettings& s = settingsNow;
    return Two(s.days) + ":" + Two(s.hours) + ":" + Two(s.minutes) + ":" + Two(s.seconds);
}

std::string ToRunText() {
    // A count of 0 means no limit, which is also why RunEvent tests for count > 0 before it
    // compares.
    return settingsNow.count == 0 ? "Always" : ui::Str(settingsNow.count);
}

std::string ActionText() {
    const int n = settingsNow.action;
    if (n == 0) return " No Action";
    return ui::Str(n) + " : " + ActionDescription(n).substr(0, 25);
}

// Fills the history window, logs the status while the timer is on, shows it.
void OpenHistory() {
    TimerFormModel& h = TimerForm();
    h.TimerStartText = state.startTime + "   " + state.startDate;
    h.TimerIntText = IntervalText();
    h.leftTwips = ui::Form().StartX + kDialogRightTwips;
    h.topTwips = ui::Form().StartY + kDialogDownTwips;
    // During SwitchOn the clock is still disabled here, so the Stop button comes out disabled and
    // SwitchOn enables it afterwards.
    h.TimerStopEnabled = Timer1().enabled;
    h.TimerRanText = ui::Str(state.events);
    h.TimerRunText = ToRunText();
    h.TimerActionText = ActionText();
    // The status goes to the log at each opening while the timer is on, from the menu as well as
    // from SwitchOn.
    if (state.on && qlog::IsOpen()) {
        qlog::Write("");
        qlog::Write("> " + Stamp(qlog::Now()) + ": Timer is on");
        qlog::Write("> Interval:   " + h.TimerIntText);
        qlog::Write("> Run so far: " + h.TimerRanText);
        qlog::Write("> To run:     " + h.TimerRunText);
        qlog::Write("> Action:     " + h.TimerActionText);
    }
    ++h.openings;
    // A run started minimised shows no window while it stays minimised.
    if (ui::Run().minMode && ui::Form().minimized) {
        h.Changed();
    } else {
        h.Show();
    }
}

void SetClockPeriod(int ms) {
    Timer1().interval = ms;
    Timer1().Changed();
}

// Clears the flag on every way out of the block, early returns and exceptions included; a flag
// left set would make WorkUnderWay hold back all later events.
struct EventScope {
    EventScope() { eventInProgress = true; }
    ~EventScope() { eventInProgress = false; }
};

// One timed event: the search, the action on what it found, the count.
void RunEvent() {
    const std::time_t now = qlog::Now();
    // Reset before the search, so ticks that arrive during the event already count towards the
    // next one.
    state.elapsed = 0;
    state.lastEventDate = qlog::DateText(now);
    state.lastEventTime = qlog::TimeText(now);
    if (qlog::IsOpen()) {
        qlog::Write("");
        qlog::Write("> " + state.lastEventDate + " " + state.lastEventTime +
                    ": Timer went off. Event #" + ui::Str(state.events + 1));
    }
    AddHistoryLine(state.lastEventTime + "   " + state.lastEventDate);
    BringHistoryToFront();

    // SwitchOff and SwitchOn both change generation. Comparing it as well as state.on catches a
    // timer that was stopped and started again meanwhile, when state.on is true but belongs to a
    // new run.
    const unsigned mine = generation;
    {
        EventScope scope;
        // The since-date is used as it stands: a relative one is not converted again.
        search::Show_Files();
        // Stopped (or stopped and started again) while the search ran: the
        // person no longer wants this event's action.
        if (!state.on || generation != mine) return;
        const int n = settingsNow.action;
        // Action 0 is "no action", and an empty search result skips the action too. The runner
        // counts from 0, so action 1 is passed as 0.
        if (n >= 1 && n <= NumberOfActions() && search::FoundFiles() >= 1 && actionRunner) {
            filelist::AllFiles();
            actionRunner(n - 1);
        }
        // The action may have outlasted the timer as well; the event must then not be added to a
        // newer run's count.
        if (!state.on || generation != mine) return;
        // Counts searches completed, whether or not an action ran.
        ++state.events;
        TimerForm().TimerRanText = ui::Str(state.events);
        TimerForm().Changed();
    }
    // The scope above has closed, so eventInProgress is already false when the timer is switched
    // off and the exit procedure runs.
    if (settingsNow.count > 0 && state.events >= settingsNow.count) {
        // Must come before SwitchOff, which writes the reason to the log and clears it. The
        // leading blank joins it to "Timer turned off".
        NoteStopReason(" by Timer");
        SwitchOff();
        // Without a display the timer is a service: its count ends it.
        if ((ui::Run().exitMode || !ui::Ui().HasDisplay()) && exitProcedure) exitProcedure();
    }
}

// Strips blanks only; a tab stays and makes WholeNumber refuse the text.
std::string Trimmed(const std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// Whole numbers only; false for anything else ("5.5", "1e2", "x").
bool WholeNumber(const std::string& text, long long& value) {
    std::string t = Trimmed(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    if (t.empty()) return false;
    value = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        // Beyond every range here; stop before it overflows.
        if (value < 1000000000LL) value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
}

std::string FieldMessage(int field) {
    switch (field) {
        case SchedFormModel::Days:
            return "Day needs to be a number from 0 to 99";
        case SchedFormModel::Hours:
            return "Hours needs to be a number from 00 to 23";
        case SchedFormModel::Minutes:
            return "Minutes needs to be a number from 0 to 59";
        case SchedFormModel::Seconds:
            return "Seconds needs to be a number from 0 to 59";
        case SchedFormModel::Action:
            return "Action needs to be a number from 0 to" + ui::Str(NumberOfActions());
        default:
            return "Count needs to be a number from 0 (continuous) to 999";
    }
}

}  // namespace

ClockModel& Timer1() {
    static ClockModel clock;
    return clock;
}

TimerSettings& Settings() {
    return settingsNow;
}
const TimerState& State() {
    return state;
}

int64_t IntervalMs(int days, int hours, int minutes, int seconds) {
    // Computed in 64 bits: the window's largest interval, 99:23:59:59, is 8639999 seconds or
    // 8639999000 ms, more than a 32-bit int holds.
    return (static_cast<int64_t>(seconds) + 60LL * minutes + 3600LL * hours + 86400LL * days) *
           1000;
}

int TickFor(int64_t intervalMs) {
    // The clamp makes the narrowing to int harmless. An interval above kMaxTickMs is spread over
    // several ticks, which Timer1_Timer adds up.
    return static_cast<int>(std::clamp<int64_t>(intervalMs, 0, kMaxTickMs));
}

int NumberOfActions() {
    return actions::kAllActions;
}

// Numbers count from 1: the user actions come first, then the permanent ones, so kUserActions + 1
// is permanent description 0. Any number out of range, 0 included, gives an empty text.
std::string ActionDescription(int n) {
    if (n < 1 || n > NumberOfActions()) return "";
    if (n > actions::kUserActions) {
        // Without the blanks and tabs that line it up above its button.
        const std::string d = actions::PermanentDescription(n - actions::kUserActions - 1);
        const size_t b = d.find_first_not_of(" \t");
        // A description of nothing but blanks must be caught here, since substr would throw on
        // npos.
        return b == std::string::npos ? "" : d.substr(b);
    }
    return actions::ActionAt(n - 1).ActionDefinition;
}

void SetActionRunner(ActionRunner runner) {
    actionRunner = std::move(runner);
}

void SetExitProcedure(std::function<void()> procedure) {
    exitProcedure = std::move(procedure);
}

// ---- history window ---------------------------------------------------------------

TimerFormModel& TimerForm() {
    static TimerFormModel form;
    return form;
}

void TimerHistMenu_Click() {
    if (ui::Run().actionRunning) return;
    OpenHistory();
}

void Command1_Click() {
    TimerForm().Hide();
}

void TimerStop_Click() {
    if (!state.on) return;
    NoteStopReason(" with Stop button");
    SwitchOff();
}

void BringHistoryToFront() {
    TimerFormModel& h = TimerForm();
    if (!h.Visible()) return;
    ++h.frontRequests;
    h.Changed();
}

// ---- set-up window ------------------------------------------------------------------

int SchedFormModel::Maximum(int field) {
    switch (field) {
        case Days:
            return 99;
        case Hours:
            return 23;
        case Minutes:
        case Seconds:
            return 59;
        case Action:
            return NumberOfActions();
        default:
            return 999;
    }
}

std::string SchedFormModel::Format(int field, int value) {
    // The time fields get two digits ("05"), action and count do not ("5"). Relies on the time
    // units having the lowest field numbers.
    return field <= Seconds ? Two(value) : std::to_string(value);
}

void SchedFormModel::Load(const TimerSettings& s) {
    // The order must match the field numbers, because the loop uses the position as the field.
    const long long values[kFields] = {s.days, s.hours, s.minutes, s.seconds, s.action, s.count};
    for (int i = 0; i < kFields; ++i) Set(i, static_cast<int>(values[i]));
    focusField = -1;
    result = 0;
}

void SchedFormModel::Set(int field, int value) {
    // Sets value and text together without a range check; callers keep the value in range, except
    // Load, which takes the settings as they are.
    fields[field].value = value;
    fields[field].text = Format(field, value);
    if (field == Action) ShowAction();
}

void SchedFormModel::ShowAction() {
    const int n = fields[Action].value;
    TextofAction = n == 0 ? "No Action" : ActionDescription(n);
}

bool SchedFormModel::Check(int field, const std::string& text) {
    Field& f = fields[field];
    // The value already held (a command-line interval may lie beyond the
    // window's range) is no new entry to refuse.
    if (text == Format(field, f.value)) return true;
    long long v = 0;
    if (!WholeNumber(text, v) || v < 0 || v > Maximum(field)) {
        // While the message is up, FieldChange and FieldLeave return at once, so a focus change
        // caused by the box cannot start a second check.
        checking_ = true;
        ui::Ui().MsgBox(FieldMessage(field));
        checking_ = false;
        // The entry falls back to the last good value: "24" typed over 7 hours shows "07" again.
        f.text = Format(field, f.value);
        focusField = field;
        Changed();
        return false;
    }
    // The text stays as typed: "7" is accepted as 7 and not rewritten to "07".
    f.value = static_cast<int>(v);
    if (field == Action) ShowAction();
    Changed();
    return true;
}

void SchedFormModel::FieldChange(int field, const std::string& text) {
    if (checking_ || field < 0 || field >= kFields) return;
    fields[field].text = text;
    // An emptied field is tolerated while typing and keeps its old value; if it is still empty on
    // leaving, FieldLeave has it refused and restored.
    if (text.empty()) {
        if (field == Action) {
            TextofAction.clear();
            Changed();
        }
        return;
    }
    Check(field, text);
}

void SchedFormModel::FieldLeave(int field, const std::string& text) {
    if (checking_ || field < 0 || field >= kFields) return;
    fields[field].text = text;
    Check(field, text);
}

void SchedFormModel::FieldDoubleClick(int field) {
    if (field < 0 || field >= kFields) return;
    Set(field, 0);
    Changed();
}

void SchedFormModel::ZeroTimer() {
    for (int i = 0; i < kFields; ++i) Set(i, 0);
    Changed();
}

// A field that wraps from its maximum to 0 carries 1 into the next larger
// unit, and that one may wrap in turn.
void SchedFormModel::Carry(int field) {
    // From 00:23:59:59, one second up sets seconds, minutes and hours to 0 in turn and ends with
    // days at 1. Days itself never wraps, so SpinUp must first make sure that some larger unit has
    // room.
    if (fields[field].value >= Maximum(field) && field > Days) {
        Set(field, 0);
        Carry(field - 1);
    } else {
        Set(field, fields[field].value + 1);
    }
}

void SchedFormModel::SpinUp(int field) {
    if (field < 0 || field >= kFields) return;
    const int v = fields[field].value;
    if (v < Maximum(field)) {
        Set(field, v + 1);
    } else if (field == Hours || field == Minutes || field == Seconds) {
        // At 99:23:59:59 there is nothing left to carry into: the interval
        // stays as it is rather than leave a field beyond its range.
        bool room = false;
        // Lower field numbers are the larger units; one of them below its maximum is enough to
        // stop the carry.
        for (int f = Days; f < field; ++f) room = room || fields[f].value < Maximum(f);
        if (!room) return;
        Carry(field);
    } else {
        return;
    }
    Changed();
}

void SchedFormModel::SpinDown(int field) {
    if (field < 0 || field >= kFields) return;
    // Going down does not borrow from the larger unit: a field at 0 stays there.
    if (fields[field].value <= 0) return;
    Set(field, fields[field].value - 1);
    Changed();
}

void TimeBetweenMenu_Click() {
    if (ui::Run().actionRunning || state.on) return;
    // The window works on its own copy, so any result other than 1 leaves the settings untouched.
    SchedFormModel form;
    form.Load(settingsNow);
    form.leftTwips = ui::Form().StartX + kDialogRightTwips;
    form.topTwips = ui::Form().StartY + kDialogDownTwips;
    if (ui::Ui().ShowModal(form) != 1) return;
    TimerSettings& s = settingsNow;
    s.days = form.fields[SchedFormModel::Days].value;
    s.hours = form.fields[SchedFormModel::Hours].value;
    s.minutes = form.fields[SchedFormModel::Minutes].value;
    s.seconds = form.fields[SchedFormModel::Seconds].value;
    s.action = form.fields[SchedFormModel::Action].value;
    s.count = form.fields[SchedFormModel::Count].value;
    s.intervalMs = IntervalMs(s.days, s.hours, s.minutes, s.seconds);
    // Also undoes a tick that Timer1_Timer shortened during an earlier run.
    s.tickMs = TickFor(s.intervalMs);
    SetClockPeriod(s.tickMs);
}

// ---- switching ----------------------------------------------------------------------

void SetupTimerMenu_Click() {
    if (ui::Run().actionRunning) return;
    if (state.on) {
        SwitchOff();
    } else {
        SwitchOn();
    }
}

bool SwitchOn() {
    // The set-up window accepts an all-zero interval, so it is refused here, before anything is
    // locked or changed.
    if (settingsNow.intervalMs <= 0) {
        ui::Ui().MsgBox("Time between file searches needs to be set." + ui::CRLF + ui::CRLF +
                        "Use the Set up Timer and Action menu.");
        return false;
    }
    LockMainWindow(true);
    SetClockPeriod(settingsNow.tickMs);
    const std::time_t now = qlog::Now();
    state.startDate = qlog::DateText(now);
    state.startTime = qlog::TimeText(now);
    ShowStatus(true);
    TimerForm().TimerList.clear();
    state.elapsed = 0;
    state.events = 0;
    ++generation;
    if (qlog::IsOpen()) {
        qlog::Write("");
        qlog::Write("> " + Stamp(now) + ": Timer turned on");
    }
    // Set before OpenHistory, which logs the status only while the timer is on; the clock itself
    // is enabled after that.
    state.on = true;
    OpenHistory();
    Timer1().enabled = true;
    Timer1().Changed();
    TimerForm().TimerStopEnabled = true;
    TimerForm().Changed();
    return true;
}

void NoteStopReason(const std::string& reason) {
    state.stopReason = reason;
}

void SwitchOff() {
    // With nothing to switch off, a noted reason is dropped, or it would turn up in the log line
    // of a later stop.
    if (!state.on && !Timer1().enabled) {
        state.stopReason.clear();
        return;
    }
    Timer1().enabled = false;
    Timer1().Changed();
    state.on = false;
    // Tells a RunEvent still waiting for its search or action that its timer is gone.
    ++generation;
    if (qlog::IsOpen()) {
        qlog::Write("");
        qlog::Write("> " + Stamp(qlog::Now()) + ": Timer turned off" + state.stopReason);
    }
    state.stopReason.clear();
    ShowStatus(false);
    TimerForm().TimerStopEnabled = false;
    TimerForm().Hide();
    LockMainWindow(false);
}

void Timer1_Timer() {
    if (!state.on) return;
    TimerSettings& s = settingsNow;
    // Time is measured by adding up tick periods, not by reading the clock.
    state.elapsed += s.tickMs;
    if (state.elapsed < s.intervalMs) {
        const int64_t remaining = s.intervalMs - state.elapsed;
        if (remaining < s.tickMs) {
            // The last tick is shortened to land on the interval. With 90000 ms and ticks of
            // 60000, the first tick leaves 30000, so the period becomes 30000 and the second tick
            // brings the event. The shorter period is kept, and three such ticks make up the next
            // interval.
            s.tickMs = static_cast<int>(std::max<int64_t>(remaining, 1));
            SetClockPeriod(s.tickMs);
        }
        return;
    }
    if (WorkUnderWay()) {
        // Elapsed stays as it is: the event happens at the first tick after the work.
        const std::time_t now = qlog::Now();
        if (qlog::IsOpen()) {
            qlog::Write("");
            qlog::Write("> " + qlog::TimeText(now) +
                        " Timer went off but previous event not complete");
        }
        AddHistoryLine(qlog::TimeText(now) + "   " + qlog::DateText(now) + " : Event not done");
        TimerForm().Changed();
        return;
    }
    RunEvent();
}

bool TimerOn() {
    return state.on;
}

bool TimedEventInProgress() {
    return eventInProgress;
}

void ResetTimerState() {
    // Only when locked: unlocking enables every visible drive box, which would otherwise override
    // their state for no reason.
    if (ui::Form().timerLock) LockMainWindow(false);
    settingsNow = TimerSettings{};
    state = TimerState{};
    eventInProgress = false;
    // An event still running when the state is reset sees the change and ends without acting or
    // counting.
    ++generation;
    Timer1().interval = kMaxTickMs;
    Timer1().enabled = false;
    Timer1().Changed();
    TimerFormModel& h = TimerForm();
    h.TimerStartText.clear();
    h.TimerIntText.clear();
    h.TimerRanText.clear();
    h.TimerRunText.clear();
    h.TimerActionText.clear();
    h.TimerList.clear();
    h.TimerStopEnabled = false;
    h.Hide();
    ShowStatus(false);
}

bool StartFromCommandLine(int64_t intervalMs, long long count, int action) {
    TimerSettings& s = settingsNow;
    // Splits the interval for display: 90061000 ms is 90061 seconds, or 1 day, 1 hour, 1 minute
    // and 1 second. Days take whatever is left over and may pass the window's 99.
    const int64_t secondsAll = intervalMs / 1000;
    s.days = static_cast<int>(secondsAll / 86400);
    s.hours = static_cast<int>(secondsAll / 3600 % 24);
    s.minutes = static_cast<int>(secondsAll / 60 % 60);
    s.seconds = static_cast<int>(secondsAll % 60);
    // Kept to the millisecond, although the parts above drop any fraction of a second: 1500 ms
    // shows as 1 second but runs as 1500.
    s.intervalMs = intervalMs;
    s.tickMs = TickFor(intervalMs);
    s.count = count;
    s.action = action;
    SetClockPeriod(s.tickMs);
    // False when the interval is zero or negative; the settings have been replaced even then.
    return SwitchOn();
}

}  // namespace timer
