// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/dates/calendar.h"

#include "tests/dates/fixture.h"

namespace dates_test {
namespace {

// Opens the calendar and lets `choose` play the person; returns the values
// the calendar opened with.
struct Opened {
    int month = 0, day = 0, year = 0;
};

class Calendar : public SinceDate {
  protected:
    // The handler refers to locals of this call, so ShowCalendar has to run before Open returns.
    // The opening values are read before the callback can change them; if no calendar appears they
    // stay zero and the comparisons fail.
    Opened Open(std::function<void(dates::CalendarForm&)> choose) {
        Opened opened;
        ui.OnModal("CalendarForm", [&](ui::ModalForm& form) {
            auto& cal = static_cast<dates::CalendarForm&>(form);
            opened = {cal.Month(), cal.DayOfMonth(), cal.Year()};
            EXPECT_EQ(cal.caption, "Select Search Date");
            choose(cal);
            return cal.result;
        });
        dates::ShowCalendar();
        return opened;
    }
};

TEST_F(Calendar, OpensAtTheEntryOrToday) {
    // CalOKButton takes 1 for Cancel and 0 for OK.
    const auto cancel = [](dates::CalendarForm& c) { c.CalOKButton(1); };
    Type("02-29-1996 10:00:00");
    Opened o = Open(cancel);
    EXPECT_EQ(o.month, 2);
    EXPECT_EQ(o.day, 29);
    EXPECT_EQ(o.year, 1996);

    Type("");
    o = Open(cancel);
    // Packs the date into one number, 1995 * 10000 + 12 * 100 + 21 = 19951221, so a single
    // comparison covers all three parts.
    EXPECT_EQ(o.year * 10000 + o.month * 100 + o.day, 19951221);

    // A relative entry is converted on the way and the calendar starts at today.
    Type("-40:00:00:00");
    o = Open(cancel);
    EXPECT_EQ(o.year * 10000 + o.month * 100 + o.day, 19951221);
    // 40 days back from 12-21 is 11-11, and the clock's 15:00:00 is kept.
    EXPECT_EQ(Offset(), "11-11-1995 15:00:00");

    // A rejected entry shows its message and also starts at today.
    Type("12-01-1995 25:00:00");
    ui.ExpectContaining("Hour values are 00 to 23.");
    o = Open(cancel);
    EXPECT_EQ(o.year * 10000 + o.month * 100 + o.day, 19951221);
}

TEST_F(Calendar, OkTakesTheDayAndKeepsTheTime) {
    Type("12-01-1995 10:00:00");
    // Validation puts 10:00:00 into the state; the calendar then replaces only the day. The 14th
    // lies seven days before the 21st, hence the week.
    ASSERT_TRUE(dates::ValidateEntry(true));
    Open([](dates::CalendarForm& c) {
        c.Pick(1995, 12, 14);
        c.CalOKButton(0);
        EXPECT_TRUE(c.hidden);
    });
    EXPECT_EQ(Result(), "12-14-1995 10:00:00");
    EXPECT_EQ(dates::State().SinceDay, D(1995, 12, 14));
    EXPECT_EQ(dates::State().SinceDateSet, 1);
    EXPECT_EQ(Offset(), " Week ago");
}

TEST_F(Calendar, CancelChangesNothing) {
    Type("12-01-1995 10:00:00");
    ASSERT_TRUE(dates::ValidateEntry(true));
    // This is a copy, not a reference, so later changes to the live state would show up in the
    // comparison.
    const dates::SinceState before = dates::State();
    Open([](dates::CalendarForm& c) {
        c.Pick(1990, 1, 1);
        c.CalOKButton(1);
    });
    EXPECT_EQ(Result(), "12-01-1995 10:00:00");
    EXPECT_EQ(dates::State().SinceDay, before.SinceDay);
    EXPECT_EQ(dates::State().SinceDateText, before.SinceDateText);
}

TEST_F(Calendar, ImpossibleDayIsRefusedOnOk) {
    ui.Expect(
        "Format is mm-dd-yyyy\r\n\r\nExample: 08-01-1993\r\nis August 1 1993\r\n\r\nFound "
        "'02-30-1995'",
        ui::AnswerOk, "Date is invalid");
    Open([](dates::CalendarForm& c) {
        // Month and day are checked on their own: 2 and 30 are both accepted, and only OK finds
        // that together they make no date. Month 13 and year 0 are refused at once and leave the
        // values alone, as the 02-30-1995 in the message shows.
        EXPECT_TRUE(c.SetMonth(2));
        EXPECT_TRUE(c.SetDay(30));
        EXPECT_FALSE(c.SetMonth(13));
        EXPECT_FALSE(c.SetYear(0));
        c.CalOKButton(0);
    });
    EXPECT_EQ(Result(), "12-21-1995 00:00:00");
    EXPECT_EQ(dates::State().SinceDay, D(1995, 12, 21));
}

TEST_F(Calendar, TodayButtonSetsTodaysValues) {
    Type("06-15-1990 00:00:00");
    Open([](dates::CalendarForm& c) {
        EXPECT_EQ(c.Year(), 1990);
        c.SetToToday();
        EXPECT_EQ(c.Year() * 10000 + c.Month() * 100 + c.DayOfMonth(), 19951221);
        c.CalOKButton(0);
    });
    EXPECT_EQ(Result(), "12-21-1995 00:00:00");
    EXPECT_EQ(Offset(), " Today");
}

}  // namespace
}  // namespace dates_test
