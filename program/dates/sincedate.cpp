// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/dates/sincedate.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "library/quarndays.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"

namespace dates {

using namespace std::chrono;
using ui::CRLF;

namespace {

const std::string kDateTitle = "Date is invalid";
const std::string kRelativeTitle = "Relative Date is invalid";
const std::string kNoSinceDate = "No Since Date";
// Error numbers of the date arithmetic: a day count too large to hold, and a
// result outside the years 1 to 9999 that the text form can show.
constexpr int kErrOverflow = 6;
constexpr int kErrOutOfRange = 5;
// About ten thousand years: anything beyond cannot land on a showable date.
constexpr long long kMaxDayShift = 3'700'000;

// Empty means the system clock is used; a value set by SetNowForTests replaces it for every
// reading through Now.
std::optional<local_seconds> fixedNow;
std::function<void()> focusResult;

// Gives a zero character past the end, so CheckTime can probe fixed positions before it has tested
// the length of the text.
char At(const std::string& s, size_t i) {
    return i < s.size() ? s[i] : '\0';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Does not test its characters itself; CheckTime calls it only after it has made sure that both
// are digits.
int TwoDigits(const std::string& s, size_t i) {
    return (At(s, i) - '0') * 10 + (At(s, i + 1) - '0');
}

// The ok() test refuses days a month does not have, such as 02-30. The year limits keep FormatDay
// at four year digits.
bool Showable(const Day& d) {
    return d.ok() && int(d.year()) >= 1 && int(d.year()) <= 9999;
}

void FocusResult() {
    if (focusResult) focusResult();
}

// Writes the entry field without renewing the description, so a caller that changes the date in
// effect follows it with DayDiffCalc.
void SetResult(const std::string& text) {
    ui::Form().Result.text = text;
    ui::Form().Changed();
}

// The program writes DateOffset: like every change of that box, it runs the
// description, which keeps a relative conversion on show.
void ShowDateOffset(const std::string& text) {
    // DayDiffCalc leaves this text alone only while the entry starts with "-" and SinceDateSet is
    // not 0. Callers showing a relative conversion must therefore set SinceDateSet first, or the
    // text is replaced at once by "No Since Date".
    auto& box = ui::Form().DateOffset;
    if (box.text == text) return;
    box.text = text;
    ui::Form().Changed();
    DayDiffCalc();
}

// Decimal whole number with an optional sign and blanks around it; an empty
// text is not numeric. `overflow` tells a number too long to hold.
bool ReadCount(const std::string& text, long long& out, bool& overflow) {
    // Outer blanks are cut off here; a blank between digits fails the digit test below. A text of
    // blanks alone, or a sign alone, is not a number.
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    size_t e = text.find_last_not_of(' ');
    std::string t = text.substr(b, e - b + 1);
    bool negative = false;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    long long v = 0;
    overflow = false;
    for (; i < t.size(); ++i) {
        if (!IsDigit(t[i])) return false;
        // The value stops growing before a long long could overflow, but the loop runs on, so a
        // stray letter after a very long number is still reported as not numeric.
        if (v > 100'000'000'000'000LL)
            overflow = true;
        else
            v = v * 10 + (t[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}

std::string RelativeMessage(bool commandLine, const std::string& reason) {
    std::string m = commandLine ? "Format is /since=-ddd:hh:mm:ss" : "Format is -ddd:hh:mm:ss";
    m += CRLF + CRLF + "Example: -0:10:30:00" + CRLF + "is 10 hours 30 minutes ago";
    if (!reason.empty()) m += CRLF + CRLF + reason;
    return m;
}

std::string EntryMessage(const std::string& reason) {
    return "Format is mm-dd-yyyy hh:mm:ss" + CRLF + CRLF + "Example: 08-01-1993 20:30:00" + CRLF +
           "is August 1 1993 8:30 pm" + CRLF + CRLF + reason;
}

std::string UnreadableEntryMessage() {
    return "Format is mm-dd-yyyy hh:mm:ss" + CRLF + CRLF + "Example: 08-01-1993 20:30:00" + CRLF +
           "        is August 1 1993 8:30 pm";
}

std::string CommandLineMessage(const std::string& reason) {
    return "Format is mm-dd-yyyy:hh:mm:ss" + CRLF + CRLF + "Example: 08-01-1993:20:30:00" + CRLF +
           "is August 1 1993 8:30 pm" + CRLF + CRLF + reason;
}

// Relative skips the test of the leading separator, because its caller cuts the text at a colon.
// Entry and CommandLine run the same checks and differ only in the wording for a missing
// separator.
enum class TimeForm { Entry, Relative, CommandLine };

// Checks a nine-character time part (" hh:mm:ss", ":hh:mm:ss") and gives the
// reason it fails, or an empty text and the seconds past midnight. The
// entry forms take a leading colon as the blank.
std::string CheckTime(std::string& t, TimeForm form, int& seconds) {
    // Changes the caller's text: ":20:30:00" becomes " 20:30:00", the form that is stored and
    // appended to the date.
    if (form != TimeForm::Relative) {
        if (At(t, 0) == ':') t[0] = ' ';
        if (At(t, 0) != ' ') {
            if (form == TimeForm::CommandLine)
                return "Missing the colon before the time." + CRLF + CRLF +
                       "Ie. on command line use an extra colon.";
            return "Missing the space before the time.";
        }
    }
    if (At(t, 3) != ':')
        return form == TimeForm::Relative
                   ? "Colon between hours and" + CRLF + "minutes not in position."
                   : "The first colon is not in position.";
    if (At(t, 6) != ':')
        return form == TimeForm::Relative
                   ? "Colon between minutes and" + CRLF + "seconds not in position."
                   : "The second colon is not in position.";
    // Positions 0, 3 and 6 are known to hold separators by now. Six digits in nine characters
    // therefore means that each remaining position is a digit, which TwoDigits relies on.
    int digits = 0;
    for (char c : t) digits += IsDigit(c);
    if (digits != 6 || t.size() != 9) return "Expect to find 6 digits in the time.";
    const int h = TwoDigits(t, 1), m = TwoDigits(t, 4), s = TwoDigits(t, 7);
    if (h > 23) return "Hour values are 00 to 23.";
    if (m > 59) return "Minute values are 00 to 59.";
    if (s > 59) return "Second values are 00 to 59.";
    // For " 20:30:00" this gives 20 * 3600 + 30 * 60 = 73800.
    seconds = h * 3600 + m * 60 + s;
    return {};
}

// Takes over an absolute "mm-dd-yyyy hh:mm:ss": the date at once, then the
// time once it passes. Messages as for a typed entry; `unreadable` is the
// message for a date that cannot be read.
bool TakeOverAbsolute(const std::string& text, const std::string& unreadable) {
    auto& s = State();
    Day d;
    if (!ReadDate(text.substr(0, 10), d)) {
        ui::Ui().MsgBox(unreadable, ui::OkOnly, kDateTitle);
        FocusResult();
        return false;
    }
    s.SinceDay = d;
    s.SinceDateText = FormatDay(d);
    // The length test keeps substr from throwing on a text shorter than ten characters. An empty
    // time part then fails in CheckTime as a missing space.
    std::string t = text.size() > 10 ? text.substr(10, 9) : std::string();
    int seconds = 0;
    const std::string reason = CheckTime(t, TimeForm::Entry, seconds);
    if (!reason.empty()) {
        ui::Ui().MsgBox(EntryMessage(reason), ui::OkOnly, kDateTitle);
        FocusResult();
        return false;
    }
    s.SinceTimeText = t;
    s.SinceSeconds = seconds;
    s.SinceDateText += t;
    SetResult(s.SinceDateText);
    s.SinceDateSet = 1;
    DayDiffCalc();
    return true;
}

void SaveCurrent() {
    auto& s = State();
    // Date and time are remembered apart, and ResetDate joins them again. After ClearDate the date
    // text is empty, and that empty text is how a remembered "no date" is told from a real one.
    s.SavedSinceDate = {s.SinceDateText.substr(0, 10), s.SinceDay, s.SinceTimeText, s.SinceSeconds};
}

// Day and week buttons, Today: a new date with the time part kept.
void SetSinceDay(const Day& d) {
    auto& s = State();
    // A step beyond the years 1 to 9999 only beeps; the state and the entry field keep the old
    // date.
    if (!Showable(d)) {
        ui::Ui().Beep();
        return;
    }
    s.SinceDay = d;
    s.SinceDateText = FormatDay(d) + s.SinceTimeText;
    SetResult(s.SinceDateText);
    s.SinceDateSet = 1;
    DayDiffCalc();
}

void MoveDays(int n) {
    // Counting goes through a serial day, so month and year ends need no special case: one day
    // back from 03-01-1993 is 02-28-1993.
    SetSinceDay(Day{sys_days{State().SinceDay} + days{n}});
}

}  // namespace

SinceState& State() {
    // One state is shared by all callers, created at the first call, so it does not depend on the
    // order in which other statics are set up.
    static SinceState state;
    return state;
}

// ---- clock -------------------------------------------------------------

local_seconds Now() {
    if (fixedNow) return *fixedNow;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0. The result is wall-clock time without a zone,
    // so later arithmetic treats each day as 24 hours, even across a daylight saving change.
    const Day d{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)}, day{unsigned(tm.tm_mday)}};
    return local_days{d} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

void SetNowForTests(local_seconds now) {
    fixedNow = now;
}
void UseSystemClock() {
    fixedNow.reset();
}

Day Today() {
    return Day{floor<days>(Now())};
}

// ---- text forms ---------------------------------------------------------

std::string FormatDay(const Day& d) {
    // Zero padding makes the date ten characters long for years 1 to 9999. Other code cuts date
    // from time at that position.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%04d", unsigned(d.month()), unsigned(d.day()),
                  int(d.year()));
    return buf;
}

std::string FormatTime(int s) {
    char buf[48];
    // The leading blank belongs to the time part, so it can be appended straight to a date: 73800
    // gives " 20:30:00".
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

bool ReadDate(const std::string& text, Day& out) {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // Month and day may have one or two digits, the year must have four, and "-" and "/" both
    // separate: 8/1/1993 and 08-01-1993 give the same day. `out` is written only on success.
    int fields[3] = {0, 0, 0};
    size_t widths[3] = {0, 0, 0};
    int f = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (IsDigit(c)) {
            fields[f] = fields[f] * 10 + (c - '0');
            // The width limit also keeps the field values small, so the multiplication above
            // cannot overflow on a long run of digits.
            if (++widths[f] > (f == 2 ? 4u : 2u)) return false;
        } else if ((c == '-' || c == '/') && f < 2 && widths[f] > 0) {
            ++f;
        } else {
            return false;
        }
    }
    if (f != 2 || widths[0] == 0 || widths[1] == 0 || widths[2] != 4) return false;
    const Day d{year{fields[2]}, month{unsigned(fields[0])}, day{unsigned(fields[1])}};
    if (!Showable(d)) return false;
    out = d;
    return true;
}

int32_t SinceDayNumber(const Day& d) {
    return quarn::DayNumber(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())));
}

// ---- start-up -----------------------------------------------------------

void StartupClear() {
    auto& f = ui::Form();
    f.Result.text.clear();
    f.DateOffset.text.clear();
    f.LabelSince.text = "Files changed since selected date:";
    State().SinceDateSet = 0;
    f.Changed();
}

void RecordToday() {
    // DayDiffCalc counts from this stored day and not from the clock. A successful relative
    // conversion renews it too.
    State().TodayDay = Today();
}

void SetTodayMidnightAndSave() {
    auto& s = State();
    s.SinceDay = Today();
    s.SinceTimeText = " 00:00:00";
    s.SinceSeconds = 0;
    s.SinceDateText = FormatDay(s.SinceDay) + s.SinceTimeText;
    SetResult(s.SinceDateText);
    s.SinceDateSet = 1;
    // From here on ResetDate returns to today at midnight, until another save replaces it. The
    // description is not renewed here.
    SaveCurrent();
}

// ---- description --------------------------------------------------------

void DayDiffCalc() {
    ui::TestAnnounce("DayDiffCalc");
    auto& s = State();
    auto& f = ui::Form();
    std::string text;
    if (s.SinceDateSet == 0 || f.Result.text.empty()) {
        text = kNoSinceDate;
    } else if (f.Result.text[0] == '-') {
        return;  // the box keeps the converted date and time
    } else {
        // Positive means the since-date lies in the past. Whole weeks are shown as weeks, so 14
        // gives two weeks while 10 stays in days; 7 and -7 have their own cases for the singular
        // wording.
        const long long d = (sys_days{s.TodayDay} - sys_days{s.SinceDay}).count();
        switch (d) {
            case 0:
                text = " Today";
                break;
            case 1:
                text = " Yesterday";
                break;
            case -1:
                text = " Tomorrow !";
                break;
            case 2:
                text = "Day before yesterday";
                break;
            case -2:
                text = "Day after tomorrow !";
                break;
            case 7:
                text = " Week ago";
                break;
            case -7:
                text = " Week from now !";
                break;
            default:
                if (d % 7 != 0)
                    text = d > 0 ? ui::Str(d) + " days ago" : ui::Str(-d) + " days from now !";
                else
                    text = d > 0 ? ui::Str(d / 7) + " weeks ago"
                                 : ui::Str(-d / 7) + " weeks from now !";
        }
    }
    // Writing only on a difference lets a change notice that comes back through DateOffsetChanged
    // end here instead of going round again.
    if (f.DateOffset.text != text) {
        f.DateOffset.text = text;
        f.Changed();
    }
}

void DateOffsetChanged() {
    DayDiffCalc();
}

// ---- the entry field ------------------------------------------------------

int FilterEntry(std::string& text, int& caret) {
    std::string kept;
    int removed = 0;
    for (char c : text) {
        if (IsDigit(c) || c == '-' || c == ' ' || c == ':' || c == '\r') {
            kept += c;
        } else {
            ++removed;
            // The caret lands where the last removed character stood, counted in the kept text:
            // "12x-3y" becomes "12-3" with the caret at 4. When nothing is removed the caret is
            // untouched.
            caret = int(kept.size());
            ui::Ui().Beep();
        }
    }
    text = kept;
    return removed;
}

int RelativeToAbsolute(std::string& value) {
    // An empty `value` selects the entry field as source and message boxes for errors. Otherwise
    // `value` is the option text, and on failure it is overwritten with the message for the caller
    // to show.
    const bool commandLine = !value.empty();
    const std::string s = commandLine ? value : ui::Form().Result.text;
    auto fail = [&](const std::string& reason) {
        const std::string message = RelativeMessage(commandLine, reason);
        if (commandLine) {
            value = message;
        } else {
            ui::Ui().MsgBox(message, ui::OkOnly, kRelativeTitle);
            FocusResult();
        }
        return 0;
    };
    const size_t colon = s.find(':');
    if (colon == std::string::npos) return fail({});
    long long dayCount = 0;
    bool overflow = false;
    // Callers have checked that the text starts with "-", so the count starts at position 1:
    // "-5:10:30:00" gives "5", and "-:10:30:00" counts as zero days. ReadCount takes a further
    // sign, so "--2:00:00:00" lies two days ahead.
    const std::string count = colon > 1 ? s.substr(1, colon - 1) : std::string();
    if (!count.empty() && !ReadCount(count, dayCount, overflow))
        return fail("Number of days not numeric." + CRLF +
                    "May be missing the colon after the days.");
    // The colon stays in the time part, which makes it the nine characters CheckTime expects.
    std::string t = s.substr(colon);
    if (t.size() != 9) return fail("Time portion has incorrect length.");
    int offset = 0;
    const std::string reason = CheckTime(t, TimeForm::Relative, offset);
    if (!reason.empty()) return fail(reason);

    auto arithmeticFailure = [&](int error) {
        return fail("Error determining matching absolute date :" + ui::Str(error));
    };
    if (overflow) return arithmeticFailure(kErrOverflow);
    // Tested before the subtraction, so the day count cannot overflow the time arithmetic.
    // Showable then makes the final test on the resulting date.
    if (dayCount > kMaxDayShift || dayCount < -kMaxDayShift)
        return arithmeticFailure(kErrOutOfRange);
    const local_seconds now = Now();
    // With 08-02-1993 09:00:00 as now, "-0:10:30:00" gives 08-01-1993 22:30:00: the day is August
    // 1 and the seconds past midnight are 81000.
    const local_seconds at = now - days{dayCount} - seconds{offset};
    const local_days atDay = floor<days>(at);
    const Day d{atDay};
    if (!Showable(d)) return arithmeticFailure(kErrOutOfRange);

    auto& st = State();
    // Uses the same clock reading as the conversion, so the two cannot fall on different sides of
    // midnight. The result goes into the Relative fields, and the absolute date stays as it was.
    st.TodayDay = Day{floor<days>(now)};
    st.RelativeSinceDay = d;
    st.RelativeSinceSeconds = int((at - atDay).count());
    st.RelativeSinceText = FormatDay(d) + FormatTime(st.RelativeSinceSeconds);
    return 1;
}

bool ValidateEntry(bool validateOnly) {
    (void)validateOnly;  // the same checks either way; the caller decides whether to search
    auto& s = State();
    const std::string entry = ui::Form().Result.text;
    if (entry.empty()) {
        // An empty entry is valid and means no date, so this returns true with the date switched
        // off.
        s.SinceDateSet = 0;
        ShowDateOffset(kNoSinceDate);
        return true;
    }
    if (entry[0] == '-') {
        // Left empty on purpose: that makes RelativeToAbsolute read the entry field and show its
        // own messages.
        std::string interactive;
        if (!RelativeToAbsolute(interactive)) return false;
        s.SinceDateSet = 1;
        ShowDateOffset(s.RelativeSinceText);
        return true;
    }
    // Ten characters of date and nine of time, the blank included. This comes before
    // TakeOverAbsolute, so an entry of the wrong length changes nothing in the state.
    if (entry.size() != 19) {
        ui::Ui().MsgBox(EntryMessage("Length of date to be 19 characters."), ui::OkOnly,
                        kDateTitle);
        FocusResult();
        return false;
    }
    return TakeOverAbsolute(entry, UnreadableEntryMessage());
}

void ResultEnter() {
    auto& s = State();
    const std::string entry = ui::Form().Result.text;
    if (!entry.empty() && entry[0] == '-') {
        std::string interactive;
        if (!RelativeToAbsolute(interactive)) return;
        // In effect at once, so a timed search uses what the box shows.
        s.SinceDateSet = 1;
        ShowDateOffset(s.RelativeSinceText);
        return;
    }
    Day d;
    if (!ReadDate(entry.substr(0, 10), d)) {
        ui::Ui().MsgBox(UnreadableEntryMessage(), ui::OkOnly, kDateTitle);
        FocusResult();
        return;
    }
    s.SinceDay = d;
    // Only the date is checked and normalised here. Text after position 10 is carried over unread,
    // and SinceTimeText and SinceSeconds keep their values until ValidateEntry checks the time.
    s.SinceDateText = FormatDay(d) + (entry.size() > 10 ? entry.substr(10) : std::string());
    SetResult(s.SinceDateText);
    s.SinceDateSet = 1;
    DayDiffCalc();
}

void ResultLeave() {
    // The result is not needed: ValidateEntry itself shows the message, moves the focus back and
    // updates the state.
    ValidateEntry(true);
}

void ResultDoubleClick() {
    auto& s = State();
    const std::string entry = ui::Form().Result.text;
    if (entry.empty()) return;
    if (entry[0] == '-') {
        // Zero days and zero time ago, which is the moment of conversion. Nothing is converted
        // here; that happens when the entry is next validated.
        SetResult("-0:00:00:00");
        return;
    }
    s.SinceTimeText = " 00:00:00";
    s.SinceSeconds = 0;
    // Resets the time and keeps the date characters as typed: 08-01-1993 20:30:00 becomes
    // 08-01-1993 00:00:00. SinceDay is not recalculated here.
    s.SinceDateText = entry.substr(0, 10) + s.SinceTimeText;
    SetResult(s.SinceDateText);
}

void DropOnResult(bool fromFileBox, const std::string& dateText, const std::string& entry) {
    if (!fromFileBox || entry.empty()) return;
    const std::string name = entry.substr(0, 12);
    // A file's date text has two blanks between date and time, the entry form only one:
    // "08-01-1993  20:30:00" becomes "08-01-1993 20:30:00". The length test keeps the cut at
    // position 12 within the text.
    if (dateText.size() < 12 || dateText.compare(10, 2, "  ") != 0) {
        ui::Ui().MsgBox("Date format not as expected for " + name);
        return;
    }
    const std::string text = dateText.substr(0, 10) + " " + dateText.substr(12, 8);
    SetResult(text);
    TakeOverAbsolute(text, "Date format not valid for " + name);
}

void SetFocusResultHandler(std::function<void()> handler) {
    focusResult = std::move(handler);
}

// ---- buttons ------------------------------------------------------------

void WeekBack() {
    MoveDays(-7);
}
void DayBack() {
    MoveDays(-1);
}
void DayForward() {
    MoveDays(1);
}
void WeekForward() {
    MoveDays(7);
}
void TodayButton() {
    SetSinceDay(Today());
}

void ClearDate() {
    auto& s = State();
    s.SinceDateText.clear();
    // The box must be emptied before ShowDateOffset. That call runs DayDiffCalc while SinceDateSet
    // may still be 1, and the empty box alone makes it answer "No Since Date". SinceDay stays, so
    // the day and week buttons go on from the last date.
    SetResult({});
    ShowDateOffset(kNoSinceDate);
    s.SinceDateSet = 0;
    DayDiffCalc();
}

void SaveDate() {
    SaveCurrent();
    DayDiffCalc();
}

void ResetDate() {
    auto& s = State();
    const SavedSince& saved = s.SavedSinceDate;
    s.SinceDateText = saved.dateText;
    s.SinceDay = saved.day;
    s.SinceTimeText = saved.timeText;
    s.SinceSeconds = saved.seconds;
    // The saved date text has no time part, so it is appended here. Without a date the text stays
    // empty, even when a time was saved.
    if (!s.SinceDateText.empty()) s.SinceDateText += s.SinceTimeText;
    SetResult(s.SinceDateText);
    // A remembered "no date" stays no date: an empty entry never filters.
    s.SinceDateSet = s.SinceDateText.empty() ? 0 : 1;
    DayDiffCalc();
}

// ---- command line -------------------------------------------------------

OptionResult ApplySinceOption(const std::string& value) {
    auto& s = State();
    auto failure = [](const std::string& message, const std::string& title) {
        return OptionResult{false, message, title, "/since"};
    };
    // A leading "-" with a colon is a relative date and time, without a colon a plain count of
    // days. Anything else is read as an absolute date.
    if (!value.empty() && value[0] == '-') {
        if (value.find(':') != std::string::npos) {
            // A copy, because RelativeToAbsolute replaces its argument with the message on
            // failure, while `value` is still needed for the entry field.
            std::string v = value;
            if (!RelativeToAbsolute(v)) return failure(v, ui::kTitle);
            // The field gets the relative text itself, not the converted date, since HandOver
            // recognises a relative date by its leading "-".
            SetResult(value);
            s.SinceDateSet = 1;
            ShowDateOffset(s.RelativeSinceText);
            return {};
        }
        long long n = 0;
        bool overflow = false;
        const std::string message = "Format is /since=-n" + CRLF + CRLF +
                                    "Example: /since=-5 is 5 days ago." + CRLF + CRLF +
                                    "Found /since=" + value + " on command line.";
        // The minus is part of the number read: "-5" gives -5, and adding it to today goes five
        // days back. The range is tested before any date arithmetic.
        if (!ReadCount(value, n, overflow) || overflow || n > kMaxDayShift || n < -kMaxDayShift)
            return failure(message, ui::kTitle);
        const Day d{sys_days{Today()} + days{n}};
        if (!Showable(d)) return failure(message, ui::kTitle);
        s.SinceDay = d;
        s.SinceTimeText = " 00:00:00";
        s.SinceSeconds = 0;
        s.SinceDateText = FormatDay(d) + s.SinceTimeText;
        SetResult(s.SinceDateText);
        SaveCurrent();
        s.SinceDateSet = 1;
        DayDiffCalc();
        return {};
    }

    Day d;
    if (value.size() < 10 || !ReadDate(value.substr(0, 10), d)) {
        return failure("Format is /since=mm-dd-yyyy:hh:mm:ss" + CRLF + CRLF +
                           "Example: /since=08-01-1993:20:30:00" + CRLF +
                           "is August 1 1993 8:30 pm." + CRLF + CRLF + "Found /since=" + value +
                           " on command line.",
                       ui::kTitle);
    }
    s.SinceDay = d;
    s.SinceDateText = FormatDay(d);
    // A date without a time means midnight; these defaults stand when the value is just ten
    // characters long.
    std::string t = " 00:00:00";
    int seconds = 0;
    if (value.size() != 10) {
        if (value.size() != 19)
            return failure(CommandLineMessage("Length of date to be 19 characters." + CRLF + CRLF +
                                              "Ie. on command line use an extra colon."),
                           kDateTitle);
        // Starts with the extra colon, which CheckTime turns into the blank of the stored form.
        t = value.substr(10, 9);
        const std::string reason = CheckTime(t, TimeForm::CommandLine, seconds);
        if (!reason.empty()) return failure(CommandLineMessage(reason), kDateTitle);
    }
    s.SinceTimeText = t;
    s.SinceSeconds = seconds;
    s.SinceDateText += t;
    SetResult(s.SinceDateText);
    // Makes the command line date the one ResetDate returns to. It must follow the assignments
    // above, because SaveCurrent copies them from the state.
    SaveCurrent();
    s.SinceDateSet = 1;
    DayDiffCalc();
    return {};
}

// ---- hand-over ----------------------------------------------------------

SearchSince HandOver() {
    const auto& s = State();
    SearchSince h;
    h.entry = ui::Form().Result.text;
    h.relative = !h.entry.empty() && h.entry[0] == '-';
    h.SinceDateSet = s.SinceDateSet == 1;
    // Without a date in effect the day, seconds and text are not filled in, so a caller has to
    // test SinceDateSet first.
    if (!h.SinceDateSet) return h;
    // The two kinds of date live in separate fields, and the first character of the entry field
    // decides which set is handed over.
    if (h.relative) {
        h.SinceDay = s.RelativeSinceDay;
        h.SinceSeconds = s.RelativeSinceSeconds;
        h.SinceDateText = s.RelativeSinceText;
    } else {
        h.SinceDay = s.SinceDay;
        h.SinceSeconds = s.SinceSeconds;
        h.SinceDateText = s.SinceDateText;
    }
    h.SinceDayNumber = SinceDayNumber(h.SinceDay);
    return h;
}

std::string FindingSinceLine() {
    // Built from HandOver, so the line names the same date that a search would receive, and for a
    // relative date also the text as entered.
    const SearchSince h = HandOver();
    if (!h.SinceDateSet) return "Date cleared; ignoring file creation date";
    if (h.relative) return "Finding files created since " + h.SinceDateText + " (" + h.entry + ")";
    return "Finding files created since " + h.SinceDateText;
}

}  // namespace dates
