// SPDX-License-Identifier: GPL-3.0-or-later
// The timer against a started program: the real search on a fixture drive, a
// fake action run, and a clock that advances in virtual time.
#include "program/timer/timer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "program/filelist/listbox.h"
#include "program/filelist/tempfile.h"
#include "program/search/searchrun.h"
#include "program/ui/driveform.h"
#include "tests/settings/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

using testing_support::ScriptedUi;
using Sched = timer::SchedFormModel;

// Runs the timer through its menu handlers against a real search, with time that moves only when a
// test moves it. FakeClock takes the place of the window's clock: it follows Timer1's interval and
// enabled flag, sets the program's time and calls the tick handler. The test class starts the
// program, records action runs in `runs` instead of carrying them out, and answers windows through
// ScriptedUi. The timer's state is global, so tests read it from the timer's own accessors and
// from the log. The later tests turn to the set-up window's fields.
constexpr std::time_t kStart = 1773478800;  // 03-14-2026 09:00:00 UTC

// Timer1 in virtual milliseconds: calls the tick handler whenever its period
// has passed; a changed period restarts it, as the window's clock does.
class FakeClock {
  public:
    // Follow is called once by hand to take over the interval and state Timer1 already has; after
    // that the hook reports changes. The hook holds this object's address, which is why the clock
    // cannot be copied and the destructor clears it.
    FakeClock() {
        timer::Timer1().onChange = [this] { Follow(); };
        Follow();
    }
    ~FakeClock() { timer::Timer1().onChange = nullptr; }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Runs until `ms` after the start; the calls' times are kept.
    void RunUntil(int64_t ms) {
        // The condition is read afresh each round, because a tick may shorten the period or switch
        // the timer off. With an interval of 130 s the ticks come at 60000 and 120000, and then,
        // the period now being 10 s, at 130000.
        while (timer::Timer1().enabled && start_ + period_ <= ms) {
            now_ = start_ + period_;
            // Both times move before the handler runs: if the handler changes the period, Follow
            // restarts it from now_, which must already be the time of this tick.
            start_ = now_;
            // Program time is the start plus whole virtual seconds, so the tick at 130000 ms
            // happens at 09:02:10.
            qlog::SetNowForTests(kStart + now_ / 1000);
            calls.push_back(now_);
            timer::Timer1_Timer();
        }
        // Time also moves on when no tick is due or the timer is off, but never backwards.
        now_ = std::max(now_, ms);
        qlog::SetNowForTests(kStart + now_ / 1000);
    }
    // One call now, as the clock would make it at the end of its period.
    void TickNow() { RunUntil(start_ + period_); }
    std::vector<int64_t> calls;

  private:
    // The comparison matters: a notice that leaves interval and enabled as they were must not
    // restart the running period. Switching on at 100000 with a 30 s interval sets start_ to
    // 100000, so the first tick comes at 130000.
    void Follow() {
        const timer::ClockModel& c = timer::Timer1();
        if (c.interval != period_ || c.enabled != enabled_) {
            start_ = now_;
            period_ = c.interval;
            enabled_ = c.enabled;
        }
    }
    int64_t now_ = 0, start_ = 0;
    int period_ = 0;
    bool enabled_ = false;
};

class Timer : public SettingsWorld {
  protected:
    // The scripted port is in place before start-up, so a message during start-up is caught as
    // unexpected. The runner notes the action's index and how many list entries are selected at
    // that moment.
    void SetUp() override {
        SettingsWorld::SetUp();
        File("a.txt");
        File("b.txt");
        ui.emplace();
        settings::ProgramCommandLine() = "/nosearch";
        ASSERT_EQ(settings::RunStartup(), settings::StartupOutcome::Interactive);
        timer::SetActionRunner([this](int index) {
            runs.push_back({index, filelist::FileList1().SelCount()});
        });
    }
    // The runner captures this object, so it is taken out first. Resetting the port reports
    // expected messages that never came, and happens while the base world is still there.
    void TearDown() override {
        timer::SetActionRunner(nullptr);
        ui::Form().onChange = nullptr;
        ui.reset();
        qlog::Close();
        filelist::DeleteTempFiles();
        SettingsWorld::TearDown();
    }

    // A file in the searched directory, changed after the since-date.
    void File(const std::string& name) {
        const fs::path p = drive / name;
        WriteFile(p, "x");
        // Both stamps are set to 08:00, an hour before the virtual start; otherwise the file would
        // carry the real clock's time.
        const timespec ts[2] = {{kStart - 3600, 0}, {kStart - 3600, 0}};
        utimensat(AT_FDCWD, p.c_str(), ts, 0);
    }
    // Logs live out of the searched directory.
    void OpenLog() { ASSERT_EQ(qlog::Open("C:\\TEMP\\TIMER.LOG", false), 0); }
    // The log opened as C:\TEMP\TIMER.LOG is found on the host under lower-case names.
    std::string Log() const { return ReadFile(drive / "temp" / "timer.log"); }

    // Sets the timer up through its set-up window, as a person would.
    void SetUpTimer(int d, int h, int m, int s, int action = 0, int count = 0) {
        // The values are captured by copy because the handler stays registered with the port after
        // this function has returned.
        ui->OnModal("SchedForm", [=](ui::ModalForm& form) {
            auto& sched = static_cast<Sched&>(form);
            // The order must match the field numbers of the window's model, since the position in
            // this array is used as the field index.
            const int values[] = {d, h, m, s, action, count};
            for (int i = 0; i < Sched::kFields; ++i) {
                // Typing and then leaving a field are separate checks in the model, so both are
                // made, as they would be by hand.
                sched.FieldChange(i, std::to_string(values[i]));
                sched.FieldLeave(i, std::to_string(values[i]));
            }
            sched.OKTimer();
            return sched.result;
        });
        timer::TimeBetweenMenu_Click();
    }
    static std::vector<std::string> History() { return timer::TimerForm().TimerList; }

    // The index counts from zero: action 3 in the set-up window is recorded as 2.
    struct Run {
        int index;
        int selected;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;
    // Optional, so that the port can be made after the base world is set up and destroyed before
    // it is torn down.
    std::optional<ScriptedUi> ui;
};

// An interval of 2:10 is not a multiple of the one-minute tick, so it shows whether the remainder
// is counted: events are due at 130, 260 and 390 s, which are the three history lines. The 20 s
// case ticks once per event.
TEST_F(Timer, TicksOfAtMostAMinuteCountEveryIntervalExactly) {
    struct Case {
        int minutes, seconds;
        std::vector<int64_t> firstCalls;
        std::vector<std::string> history;  // newest first, after 400 s
    };
    const Case cases[] = {
        {2,
         10,
         {60000, 120000, 130000, 140000, 150000},
         {"09:06:30   03-14-2026", "09:04:20   03-14-2026", "09:02:10   03-14-2026"}},
        {0, 20, {20000, 40000, 60000}, {}},
    };
    for (const Case& c : cases) {
        SetUpTimer(0, 0, c.minutes, c.seconds);
        EXPECT_EQ(timer::Timer1().interval, std::min(60000, (c.minutes * 60 + c.seconds) * 1000));
        // A new clock for each case starts again at virtual time 0; the program's time is put back
        // to kStart at the end of the loop to match.
        FakeClock clock;
        timer::SetupTimerMenu_Click();
        clock.RunUntil(400000);
        ASSERT_GE(clock.calls.size(), c.firstCalls.size());
        EXPECT_EQ(
            std::vector<int64_t>(clock.calls.begin(),
                                 clock.calls.begin() + static_cast<long>(c.firstCalls.size())),
            c.firstCalls);
        // Whole intervals within 400 s: 400 / 130 gives 3 and 400 / 20 gives 20. The second case
        // must not include the three events of the first, so switching on has to start the count
        // and the history anew.
        const long long expectedEvents = 400 / (c.minutes * 60 + c.seconds);
        EXPECT_EQ(timer::State().events, expectedEvents);
        EXPECT_EQ(static_cast<long long>(History().size()), expectedEvents);
        if (!c.history.empty()) {
            EXPECT_EQ(History(), c.history);
        }
        EXPECT_EQ(timer::TimerForm().TimerRanText, ui::Str(expectedEvents));
        // The same menu item switches off again. Left on, the timer would be stopped, not started,
        // by the next case's click.
        timer::SetupTimerMenu_Click();
        EXPECT_FALSE(timer::TimerOn());
        qlog::SetNowForTests(kStart);
    }
}

// No FakeClock is made here, so no tick ever comes and the run count stays 0; time changes just
// where the test sets it.
TEST_F(Timer, SwitchingOnLocksLogsAndShowsTheHistoryAndOffUndoesIt) {
    OpenLog();
    SetUpTimer(0, 1, 30, 0, 3);
    timer::SetupTimerMenu_Click();
    const auto& form = ui::Form();
    EXPECT_TRUE(timer::TimerOn());
    EXPECT_TRUE(form.timerLock);
    EXPECT_EQ(form.TimerStatus.caption, "Running");
    EXPECT_TRUE(form.TimerStatus.visible && form.TimerStatus.enabled);
    const ui::DriveBox& box = ui::DriveForm().DriveBoxes[0];
    EXPECT_TRUE(box.visible);
    EXPECT_FALSE(box.enabled);
    EXPECT_TRUE(timer::Timer1().enabled);
    // The interval is 90 minutes, yet the clock ticks once a minute, the longest tick used.
    EXPECT_EQ(timer::Timer1().interval, 60000);

    const auto& h = timer::TimerForm();
    EXPECT_TRUE(h.Visible());
    EXPECT_TRUE(h.TimerStopEnabled);
    EXPECT_EQ(h.TimerStartText, "09:00:00   03-14-2026");
    // Days, hours, minutes and seconds, in that order.
    EXPECT_EQ(h.TimerIntText, "00:01:30:00");
    EXPECT_EQ(h.TimerRanText, " 0");
    EXPECT_EQ(h.TimerRunText, "Always");
    EXPECT_EQ(h.TimerActionText, " 3 : notepad.exe %a");
    EXPECT_EQ(h.leftTwips, form.StartX + 3684);
    EXPECT_EQ(h.topTwips, form.StartY + 3350);

    // 65 s after the start is the 09:01:05 of the first switch-off in the log below.
    qlog::SetNowForTests(kStart + 65);
    timer::SetupTimerMenu_Click();
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_FALSE(form.timerLock);
    EXPECT_FALSE(form.TimerStatus.visible || form.TimerStatus.enabled);
    EXPECT_EQ(form.TimerStatus.caption, "");
    EXPECT_TRUE(ui::DriveForm().DriveBoxes[0].enabled);
    EXPECT_FALSE(timer::Timer1().enabled);
    EXPECT_FALSE(h.Visible());

    // Opened again while off: the last run's figures, no Stop, no status in the log.
    timer::TimerHistMenu_Click();
    EXPECT_TRUE(h.Visible());
    EXPECT_FALSE(h.TimerStopEnabled);
    timer::Command1_Click();
    EXPECT_FALSE(h.Visible());

    qlog::SetNowForTests(kStart + 70);
    timer::SetupTimerMenu_Click();
    timer::TimerStop_Click();
    EXPECT_FALSE(timer::TimerOn());
    // The whole log is compared, so an extra entry fails as well. Each switch-on gives two
    // entries, the second with the timer's figures; the history window opened in between, with the
    // timer off, adds none.
    EXPECT_EQ(testing_support::Visible(Log()),
              testing_support::Visible(
                  "\r\n> 03-14-2026 09:00:00: Timer turned on\r\n"
                  "\r\n> 03-14-2026 09:00:00: Timer is on\r\n"
                  "> Interval:   00:01:30:00\r\n"
                  "> Run so far:  0\r\n"
                  "> To run:     Always\r\n"
                  "> Action:      3 : notepad.exe %a\r\n"
                  "\r\n> 03-14-2026 09:01:05: Timer turned off\r\n"
                  "\r\n> 03-14-2026 09:01:10: Timer turned on\r\n"
                  "\r\n> 03-14-2026 09:01:10: Timer is on\r\n"
                  "> Interval:   00:01:30:00\r\n"
                  "> Run so far:  0\r\n"
                  "> To run:     Always\r\n"
                  "> Action:      3 : notepad.exe %a\r\n"
                  "\r\n> 03-14-2026 09:01:10: Timer turned off with Stop button\r\n"));
}

// Nothing has set an interval yet, so the first click must be refused with the message and leave
// no trace of a started timer.
TEST_F(Timer, NoIntervalIsRefusedAndTheMenuIsDeadWhileAnActionRuns) {
    ui->Expect(
        "Time between file searches needs to be set.\r\n\r\n"
        "Use the Set up Timer and Action menu.");
    timer::SetupTimerMenu_Click();
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_FALSE(ui::Form().timerLock);
    EXPECT_FALSE(timer::TimerForm().Visible());

    // A valid interval is set first, so that the running action is the one reason left for the
    // clicks below to do nothing.
    SetUpTimer(0, 0, 0, 20);
    ui::Run().actionRunning = true;
    const size_t shown = ui->shown.size();
    timer::SetupTimerMenu_Click();
    timer::TimeBetweenMenu_Click();
    timer::TimerHistMenu_Click();
    EXPECT_FALSE(timer::TimerOn());
    // Message boxes and modal windows both add to `shown`, so an unchanged size proves that
    // neither the refusal nor the set-up window appeared.
    EXPECT_EQ(ui->shown.size(), shown);
    EXPECT_FALSE(timer::TimerForm().Visible());

    // A batch run whose timer cannot start does not wait for it forever.
    ui::Run().actionRunning = false;
    ui->Expect(
        "Time between file searches needs to be set.\r\n\r\n"
        "Use the Set up Timer and Action menu.");
    // The zero interval on the command line replaces the 20 s set above. Start-up must then report
    // Ended; with Interactive the program would stay open for a timer that never ticks.
    settings::ProgramCommandLine() = "/exit /nosearch /timer=0:00:00:00";
    EXPECT_EQ(settings::RunStartup(), settings::StartupOutcome::Ended);
    EXPECT_FALSE(timer::TimerOn());
}

// The same timer goes off twice, first with two files to find and then with none, to separate the
// event from its action.
TEST_F(Timer, ActionRunsOnEveryFileFoundAndOnlyWhenFilesWereFound) {
    OpenLog();
    SetUpTimer(0, 0, 0, 30, 3);
    FakeClock clock;
    timer::SetupTimerMenu_Click();
    clock.RunUntil(30000);
    ASSERT_EQ(search::FoundFiles(), 2);
    // Both files selected; the separator and total lines are no entries.
    EXPECT_EQ(runs, (std::vector<Run>{{2, 2}}));
    EXPECT_NE(Log().find("\r\n> 03-14-2026 09:00:30: Timer went off. Event # 1\r\n"),
              std::string::npos);

    // With both files gone the second search finds nothing. The event still counts and is logged,
    // but `runs` keeps its single entry.
    fs::remove(drive / "a.txt");
    fs::remove(drive / "b.txt");
    clock.RunUntil(60000);
    EXPECT_EQ(search::FoundFiles(), 0);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(timer::State().events, 2);
    EXPECT_NE(Log().find("Event # 2\r\n"), std::string::npos);
}

TEST_F(Timer, CountReachedSwitchesOffAndABatchRunExits) {
    // Interactive: off after two events, the program goes on.
    OpenLog();
    // Every 10 s, no action, two events.
    SetUpTimer(0, 0, 0, 10, 0, 2);
    {
        // Each clock has a scope of its own: the destructor clears Timer1's hook, so a first clock
        // outliving the second's start would later cut the second one off.
        FakeClock clock;
        timer::SetupTimerMenu_Click();
        clock.RunUntil(60000);
        // Time runs to 60 s, but the second tick reaches the count and switches the timer off,
        // which ends the clock's loop at 20000.
        EXPECT_EQ(clock.calls, (std::vector<int64_t>{10000, 20000}));
    }
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_EQ(timer::State().events, 2);
    EXPECT_FALSE(ui::Form().timerLock);
    EXPECT_FALSE(settings::ProgramEnding());
    const std::string log = Log();
    EXPECT_NE(log.find("\r\n> 03-14-2026 09:00:20: Timer turned off by Timer\r\n"),
              std::string::npos);
    // The search resumes just past the first match, so finding nothing means the line was logged
    // once.
    EXPECT_EQ(log.find("Timer turned off by Timer", log.find("by Timer") + 1), std::string::npos);
    EXPECT_TRUE(runs.empty());
    // The interactive part's log is closed before the batch run opens one of its own.
    qlog::Close();

    // From the command line in batch mode: the timer is on at the end of
    // start-up, and the program ends after the count.
    qlog::SetNowForTests(kStart);
    File("c.txt");
    settings::ProgramCommandLine() =
        "/exit /nosearch /timer=0:00:00:30 /timercount=2 /action=13 /log=c:\\temp\\batch.log";
    {
        // Made before start-up, since start-up itself switches the timer on and the period must
        // begin at virtual time 0.
        FakeClock clock;
        ASSERT_EQ(settings::RunStartup(), settings::StartupOutcome::Interactive);
        EXPECT_TRUE(timer::TimerOn());
        EXPECT_EQ(timer::TimerForm().TimerActionText, " 13 : Copy files down");
        EXPECT_EQ(timer::TimerForm().TimerRunText, " 2");
        clock.RunUntil(120000);
    }
    EXPECT_TRUE(settings::ProgramEnding());
    // Action 13 is index 12, and three files are found now that c.txt has joined the other two.
    // The two events fall at 30 and 60 s.
    EXPECT_EQ(runs, (std::vector<Run>{{12, 3}, {12, 3}}));
    const std::string batch = ReadFile(drive / "temp" / "batch.log");
    // The position found here is where the next search begins, which proves that the log is closed
    // after the timer's switch-off line and not before.
    const size_t off = batch.find("\r\n> 03-14-2026 09:01:00: Timer turned off by Timer\r\n");
    ASSERT_NE(off, std::string::npos);
    EXPECT_NE(batch.find("Closed log file on 03-14-2026 09:01:00", off), std::string::npos);
}

// The interval is 130 s, with ticks at 60, 120 and 130 s. Work is marked as under way from the
// start until the event has been missed once.
TEST_F(Timer, TickWhileWorkIsUnderWayIsListedAndTheEventFollows) {
    OpenLog();
    SetUpTimer(0, 0, 2, 10);
    FakeClock clock;
    timer::SetupTimerMenu_Click();
    // Before the event is due a busy tick only counts: nothing to report yet.
    ui::Run().searchInProgress = true;
    clock.RunUntil(120000);
    EXPECT_TRUE(History().empty());
    // After 120 s there are 10 s left to the event, so the tick has been shortened to match.
    EXPECT_EQ(timer::Timer1().interval, 10000);
    // Due while the work goes on: listed, logged, and tried again.
    clock.RunUntil(130000);
    EXPECT_EQ(History(), (std::vector<std::string>{"09:02:10   03-14-2026 : Event not done"}));
    EXPECT_NE(Log().find("\r\n> 09:02:10 Timer went off but previous event not complete\r\n"),
              std::string::npos);
    EXPECT_EQ(timer::State().events, 0);
    ui::Run().searchInProgress = false;
    // The missed event is made up at the next tick, 10 s later, and its line goes above the missed
    // one.
    clock.RunUntil(140000);
    EXPECT_EQ(History(), (std::vector<std::string>{"09:02:20   03-14-2026",
                                                   "09:02:10   03-14-2026 : Event not done"}));
    EXPECT_EQ(timer::State().events, 1);
    // The next event again a whole interval later.
    clock.RunUntil(270000);
    EXPECT_EQ(History().front(), "09:04:30   03-14-2026");

    // The history keeps its newest hundred lines.
    ui::Run().actionRunning = true;
    // The handler is called directly, so the program's time stands still and the new lines share
    // one stamp. The first calls come before the next event is due and list nothing, so it takes
    // more than a hundred to fill the history.
    for (int i = 0; i < 120; ++i) timer::Timer1_Timer();
    ui::Run().actionRunning = false;
    EXPECT_EQ(History().size(), timer::kHistoryLines);
    // The oldest line kept is a missed event too: the lines of the earlier events have dropped off
    // the end.
    EXPECT_EQ(History().back(), "09:04:30   03-14-2026 : Event not done");
}

TEST_F(Timer, StoppedOrExitedDuringTheTimedEventEndsThatEvent) {
    OpenLog();
    SetUpTimer(0, 0, 0, 30, 3);
    FakeClock clock;

    // Stop pressed while the search runs: no action, no count, one log line.
    bool pressed = false;
    // The main window's change notice serves as a way into the middle of the search. The flag
    // keeps it to one press, as further notices may follow while the search winds down.
    ui::Form().onChange = [&] {
        if (ui::Run().searchInProgress && !pressed) {
            pressed = true;
            timer::TimerStop_Click();
        }
    };
    timer::SetupTimerMenu_Click();
    clock.RunUntil(30000);
    ui::Form().onChange = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(timer::State().events, 0);

    // Exit asked for while the timed action runs: the timer goes off, the program stays.
    clock.RunUntil(100000);
    // Asking to exit from inside the action must be answered with false. This runner replaces the
    // recording one, so `runs` stays as it was.
    timer::SetActionRunner([](int) { EXPECT_FALSE(settings::ExitProcedure()); });
    ui->Expect("Timer now turned off but event has started");
    timer::SetupTimerMenu_Click();
    clock.RunUntil(160000);
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_FALSE(timer::TimedEventInProgress());
    EXPECT_FALSE(settings::ProgramEnding());
    // An event that was broken off is not counted.
    EXPECT_EQ(timer::State().events, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("\r\n> 03-14-2026 09:00:30: Timer turned off with Stop button\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("\r\n> 03-14-2026 09:02:10: Timer turned off when exiting\r\n"),
              std::string::npos);
    // The search starts at the words "when exiting", which stand after "Timer turned off" in their
    // own line, so a match could only be a second switch-off.
    EXPECT_EQ(log.find("Timer turned off", log.find("when exiting")), std::string::npos);

    // An exit with the timer on but idle switches it off and ends.
    timer::SetupTimerMenu_Click();
    EXPECT_TRUE(settings::ExitProcedure());
    EXPECT_FALSE(timer::TimerOn());
    EXPECT_TRUE(settings::ProgramEnding());
}

// ---- the set-up window's model -----------------------------------------------------

TEST_F(Timer, SetUpFieldsRefuseBadValuesAndKeepThePreviousOne) {
    // Each case starts from an accepted 7 in its field, so 7 afterwards means the text was refused
    // or left alone. Empty text is tolerated while typing, when the field may be on its way to a
    // new number, but refused on leaving.
    struct Case {
        int field;
        std::string text;
        bool leaving;
        std::string message;  // empty: accepted or left alone
        int value;
    };
    const Case cases[] = {
        {Sched::Count, "999", false, "", 999},
        {Sched::Count, "1000", false, "Count needs to be a number from 0 (continuous) to 999", 7},
        {Sched::Days, "99", true, "", 99},
        {Sched::Days, "1x", false, "Day needs to be a number from 0 to 99", 7},
        {Sched::Hours, "24", true, "Hours needs to be a number from 00 to 23", 7},
        {Sched::Minutes, "-1", false, "Minutes needs to be a number from 0 to 59", 7},
        {Sched::Seconds, "5.5", true, "Seconds needs to be a number from 0 to 59", 7},
        {Sched::Action, "21", false, "Action needs to be a number from 0 to 20", 7},
        {Sched::Action, "20", false, "", 20},
        {Sched::Seconds, "", false, "", 7},
        {Sched::Seconds, "", true, "Seconds needs to be a number from 0 to 59", 7},
    };
    for (const Case& c : cases) {
        Sched form;
        form.Load({});
        form.FieldChange(c.field, "7");
        if (!c.message.empty()) ui->Expect(c.message);
        if (c.leaving) {
            form.FieldLeave(c.field, c.text);
        } else {
            form.FieldChange(c.field, c.text);
        }
        // Checked within the loop, so a missing message is reported with its own case and does not
        // wait in the script for the next one.
        EXPECT_TRUE(ui->ScriptDone()) << c.text;
        EXPECT_EQ(form.fields[c.field].value, c.value) << c.text;
        if (!c.message.empty()) {
            // A refusal also puts the focus back on the field and restores its text to the
            // formatted old value.
            EXPECT_EQ(form.focusField, c.field) << c.text;
            EXPECT_EQ(form.fields[c.field].text, Sched::Format(c.field, 7)) << c.text;
        }
    }
}

// A step past 59 seconds, 59 minutes or 23 hours goes to zero and carries into the next field,
// through several if need be: 3:59:59 becomes 4:00:00. At 99 days 23:59:59 there is nowhere to
// carry to, so nothing changes at all, and a step down from zero stays at zero.
TEST_F(Timer, SpinButtonsStepCarryAndStopAtTheirLimits) {
    struct Case {
        std::array<int, 4> before;  // days, hours, minutes, seconds
        int field;
        bool up;
        std::array<int, 4> after;
    };
    const Case cases[] = {
        {{0, 0, 5, 59}, Sched::Seconds, true, {0, 0, 6, 0}},
        {{0, 0, 59, 0}, Sched::Minutes, true, {0, 1, 0, 0}},
        {{3, 23, 0, 0}, Sched::Hours, true, {4, 0, 0, 0}},
        {{0, 3, 59, 59}, Sched::Seconds, true, {0, 4, 0, 0}},
        {{99, 23, 59, 59}, Sched::Seconds, true, {99, 23, 59, 59}},
        {{99, 0, 0, 0}, Sched::Days, true, {99, 0, 0, 0}},
        {{0, 0, 0, 0}, Sched::Minutes, false, {0, 0, 0, 0}},
        {{1, 1, 1, 1}, Sched::Hours, false, {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Sched form;
        form.Load({c.before[0], c.before[1], c.before[2], c.before[3]});
        c.up ? form.SpinUp(c.field) : form.SpinDown(c.field);
        std::array<int, 4> after{};
        for (int i = 0; i < 4; ++i) {
            after[static_cast<size_t>(i)] = form.fields[i].value;
            // Text and value are kept separately in a field, so a carry has to update both.
            EXPECT_EQ(form.fields[i].text, Sched::Format(i, form.fields[i].value));
        }
        EXPECT_EQ(after, c.after) << c.field << (c.up ? " up" : " down");
    }
    Sched form;
    form.Load({0, 0, 5, 59});
    form.SpinUp(Sched::Seconds);
    EXPECT_EQ(form.fields[Sched::Seconds].text, "00");
    EXPECT_EQ(form.fields[Sched::Minutes].text, "06");
    // 25 steps from 0 go past the highest action, 20, where the value must stop.
    for (int i = 0; i < 25; ++i) form.SpinUp(Sched::Action);
    EXPECT_EQ(form.fields[Sched::Action].value, 20);
    EXPECT_EQ(form.TextofAction, "Delete files");
    form.fields[Sched::Count] = {"999", 999};
    form.SpinUp(Sched::Count);
    EXPECT_EQ(form.fields[Sched::Count].text, "999");
}

// The name follows the text in the field: emptied, it shows no name, while 0 shows "No Action".
TEST_F(Timer, ActionNameFollowsTheActionFieldAndZeroingClearsIt) {
    Sched form;
    form.Load({});
    EXPECT_EQ(form.TextofAction, "No Action");
    form.FieldChange(Sched::Action, "3");
    EXPECT_EQ(form.TextofAction, "notepad.exe %a");
    form.FieldChange(Sched::Action, "");
    EXPECT_EQ(form.TextofAction, "");
    form.FieldChange(Sched::Action, "19");
    EXPECT_EQ(form.TextofAction, "Set files to Read-Only");
    // A double click zeroes the one field; ZeroTimer below clears the whole window.
    form.FieldDoubleClick(Sched::Action);
    EXPECT_EQ(form.fields[Sched::Action].text, "0");
    EXPECT_EQ(form.TextofAction, "No Action");

    // Days, hours, minutes, seconds, action and count. The four time fields are padded to two
    // digits, action and count are not.
    form.Load({12, 5, 6, 7, 4, 9});
    EXPECT_EQ(form.fields[Sched::Days].text, "12");
    EXPECT_EQ(form.fields[Sched::Hours].text, "05");
    EXPECT_EQ(form.TextofAction, "%del %a");
    form.FieldDoubleClick(Sched::Minutes);
    EXPECT_EQ(form.fields[Sched::Minutes].text, "00");
    form.ZeroTimer();
    for (int i = 0; i < Sched::kFields; ++i) {
        EXPECT_EQ(form.fields[i].value, 0);
        EXPECT_EQ(form.fields[i].text, i < Sched::Action ? "00" : "0");
    }
    EXPECT_EQ(form.TextofAction, "No Action");
}

// OK turns the fields into an interval in milliseconds: 1 day, 2 hours, 3 minutes and 4 seconds
// are 93784 s, or 93784000 ms.
TEST_F(Timer, SetUpOkTakesTheValuesAndCancelKeepsThem) {
    SetUpTimer(1, 2, 3, 4, 5, 6);
    const timer::TimerSettings& s = timer::Settings();
    EXPECT_EQ(s.intervalMs, (4 + 60 * 3 + 3600 * 2 + 86400) * 1000LL);
    // The tick is the interval itself up to a minute and 60000 beyond that; the 20 s set at the
    // end gives 20000.
    EXPECT_EQ(s.tickMs, 60000);
    EXPECT_EQ(s.action, 5);
    EXPECT_EQ(s.count, 6);
    EXPECT_FALSE(timer::TimerOn());

    // Opened again: the values as they stand, placed beside the main window;
    // Cancel after changes keeps them.
    ui->OnModal("SchedForm", [](ui::ModalForm& form) {
        auto& sched = static_cast<Sched&>(form);
        EXPECT_EQ(sched.fields[Sched::Days].text, "01");
        EXPECT_EQ(sched.fields[Sched::Seconds].text, "04");
        EXPECT_EQ(sched.fields[Sched::Action].text, "5");
        EXPECT_EQ(sched.fields[Sched::Count].text, "6");
        EXPECT_EQ(sched.leftTwips, ui::Form().StartX + 3684);
        EXPECT_EQ(sched.topTwips, ui::Form().StartY + 3350);
        // The fields are zeroed before Cancel, so a window that wrote its values back anyway would
        // show up as an interval of 0.
        sched.ZeroTimer();
        sched.CancelTimer();
        return sched.result;
    });
    timer::TimeBetweenMenu_Click();
    EXPECT_EQ(s.intervalMs, (4 + 60 * 3 + 3600 * 2 + 86400) * 1000LL);
    EXPECT_EQ(s.count, 6);

    SetUpTimer(0, 0, 0, 20);
    EXPECT_EQ(s.tickMs, 20000);
    EXPECT_EQ(timer::Timer1().interval, 20000);
}

}  // namespace
