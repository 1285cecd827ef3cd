// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/dates/sincedate.h"

#include "tests/dates/fixture.h"

namespace dates_test {
namespace {

const std::string CRLF = "\r\n";
// The relative and absolute heads are complete messages in themselves; a specific reason, where
// there is one, follows after a blank line.
const std::string kRelHead =
    "Format is -ddd:hh:mm:ss\r\n\r\nExample: -0:10:30:00\r\nis 10 hours 30 minutes ago";
const std::string kAbsHead =
    "Format is mm-dd-yyyy hh:mm:ss\r\n\r\nExample: 08-01-1993 20:30:00\r\nis August 1 1993 8:30 pm";
// Differs from the absolute head by the eight spaces before "is", and no reason is added to it, so
// the two can't be merged.
const std::string kUnreadable =
    "Format is mm-dd-yyyy hh:mm:ss\r\n\r\nExample: 08-01-1993 20:30:00\r\n        is August 1 1993 "
    "8:30 pm";

TEST_F(SinceDate, StartUpIsTodayAtMidnightRememberedAndDescribed) {
    const auto& s = dates::State();
    EXPECT_EQ(Result(), "12-21-1995 00:00:00");
    EXPECT_EQ(s.SinceDateSet, 1);
    EXPECT_EQ(s.SinceDay, D(1995, 12, 21));
    // The remembered date text has no time part, unlike the text in the box.
    EXPECT_EQ(s.SavedSinceDate.dateText, "12-21-1995");
    EXPECT_EQ(Offset(), " Today");
    EXPECT_EQ(ui::Form().LabelSince.text, "Files changed since selected date:");
}

struct RelativeCase {
    std::string entry;
    std::string converted;  // empty: fails with `reason`
    std::string reason;
};

TEST_F(SinceDate, RelativeEntriesConvertOrGiveTheirReason) {
    // Days come before the first colon and are subtracted from the clock. An empty count means 0,
    // and a second minus turns the direction, so --2 lands on 12-23. With 15:00:01 the result
    // slips one second past midnight to 12-20 23:59:59. In -10:30:00 the 10 is taken as days,
    // which leaves 30:00 as a time that is too short. Very large day counts pass the numeric check
    // and fail in the conversion, with a different error number for each of the two sizes.
    const RelativeCase cases[] = {
        {"-0:10:30:00", "12-21-1995 04:30:00", ""},
        {"-1:00:00:00", "12-20-1995 15:00:00", ""},
        {"--2:00:00:00", "12-23-1995 15:00:00", ""},
        {"-:10:30:00", "12-21-1995 04:30:00", ""},
        {"-0:15:00:01", "12-20-1995 23:59:59", ""},
        {"-366:00:00:00", "12-20-1994 15:00:00", ""},
        {"-5", "", ""},
        {"-10:30:00", "", "Time portion has incorrect length."},
        {"-0:10:30:000", "", "Time portion has incorrect length."},
        {"-x:10:30:00", "",
         "Number of days not numeric.\r\nMay be missing the colon after the days."},
        {"-1-2:00:00:00", "",
         "Number of days not numeric.\r\nMay be missing the colon after the days."},
        {"-0:10-30:00", "", "Colon between hours and\r\nminutes not in position."},
        {"-0:10:30-00", "", "Colon between minutes and\r\nseconds not in position."},
        {"-0:10:3a:00", "", "Expect to find 6 digits in the time."},
        {"-0:24:00:00", "", "Hour values are 00 to 23."},
        {"-0:10:60:00", "", "Minute values are 00 to 59."},
        {"-0:10:00:60", "", "Second values are 00 to 59."},
        {"-99999999:00:00:00", "", "Error determining matching absolute date : 5"},
        {"-99999999999999999999999:00:00:00", "", "Error determining matching absolute date : 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Planted values: a refused entry must leave both as they are, and an accepted one must
        // replace both.
        dates::State().RelativeSinceText = "unchanged";
        dates::State().SinceDateSet = 0;
        Type(c.entry);
        const int before = focusCount;
        if (c.converted.empty()) {
            // The entry -5 has no reason text, so its message is the head alone without the blank
            // line.
            ui.Expect(kRelHead + (c.reason.empty() ? "" : CRLF + CRLF + c.reason), ui::AnswerOk,
                      "Relative Date is invalid");
            EXPECT_FALSE(dates::ValidateEntry(false));
            EXPECT_EQ(dates::State().RelativeSinceText, "unchanged");
            EXPECT_EQ(dates::State().SinceDateSet, 0);
            EXPECT_EQ(focusCount, before + 1);
        } else {
            EXPECT_TRUE(dates::ValidateEntry(false));
            EXPECT_EQ(dates::State().RelativeSinceText, c.converted);
            EXPECT_EQ(Offset(), c.converted);
            EXPECT_EQ(Result(), c.entry);  // a relative entry stays as typed
            EXPECT_EQ(dates::State().SinceDateSet, 1);
        }
        // Asked inside the loop so that a message that never came is reported under the entry that
        // should have caused it.
        EXPECT_TRUE(ui.ScriptDone());
    }
}

TEST_F(SinceDate, CommandLineConversionReturnsItsMessageInsteadOfShowingIt) {
    // The argument works both ways: on failure the function returns 0 and overwrites the value
    // with the message text. The head names the /since= form here, unlike the one shown for the
    // entry box.
    std::string value = "-0:24:00:00";
    EXPECT_EQ(dates::RelativeToAbsolute(value), 0);
    EXPECT_EQ(
        value,
        "Format is /since=-ddd:hh:mm:ss\r\n\r\nExample: -0:10:30:00\r\nis 10 hours 30 minutes "
        "ago\r\n\r\nHour values are 00 to 23.");
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(focusCount, 0);
}

struct AbsoluteCase {
    std::string entry;
    std::string shown;   // Result afterwards when accepted
    std::string reason;  // "?" for the unreadable-date message
};

TEST_F(SinceDate, AbsoluteEntriesAreCheckedInOrder) {
    // The length is counted on the raw text: 1/5/1995 with three spaces and a time is 19
    // characters, so it passes and is then rewritten with two-digit parts and one space. A colon
    // between date and time is also accepted and becomes a space. 12-21-1995 8:00:00 has 18
    // characters and stops at the length check.
    const AbsoluteCase cases[] = {
        {"12-21-1995:08:00:00", "12-21-1995 08:00:00", ""},
        {"1/5/1995   23:59:59", "01-05-1995 23:59:59", ""},
        {"02-29-1996 10:00:00", "02-29-1996 10:00:00", ""},
        {"12-21-1995 8:00:00", "", "Length of date to be 19 characters."},
        {"12-21-1995 08:00:00 12-21-1995 0", "", "Length of date to be 19 characters."},
        {"13-45-1995 08:00:00", "", "?"},
        {"02-30-1995 10:00:00", "", "?"},
        {"02-29-1995 10:00:00", "", "?"},
        {"01-01-0000 10:00:00", "", "?"},
        {"12-20-1995-08:00:00", "", "Missing the space before the time."},
        {"12-20-1995 08-00:00", "", "The first colon is not in position."},
        {"12-20-1995 08:00-00", "", "The second colon is not in position."},
        {"12-20-1995 08:0 :00", "", "Expect to find 6 digits in the time."},
        {"12-20-1995 24:00:00", "", "Hour values are 00 to 23."},
        {"12-20-1995 23:60:00", "", "Minute values are 00 to 59."},
        {"12-20-1995 23:00:60", "", "Second values are 00 to 59."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto& s = dates::State();
        // Every case starts from 12-01 at 07:00:00, which is 7 * 3600 = 25200 seconds. The day
        // differs from the 12-20 in the bad-time entries, so it is plain whether the new date was
        // taken.
        s.SinceDay = D(1995, 12, 1);
        s.SinceDateText = "12-01-1995 07:00:00";
        s.SinceTimeText = " 07:00:00";
        s.SinceSeconds = 25200;
        Type(c.entry);
        if (c.shown.empty()) {
            ui.Expect(c.reason == "?" ? kUnreadable : kAbsHead + CRLF + CRLF + c.reason,
                      ui::AnswerOk, "Date is invalid");
            EXPECT_FALSE(dates::ValidateEntry(true));
            EXPECT_TRUE(ui.ScriptDone());
            // A bad time still takes the new date; the time stays as it was.
            if (c.reason.find("time") != std::string::npos ||
                c.reason.find("values") != std::string::npos ||
                c.reason.find("colon") != std::string::npos) {
                EXPECT_EQ(s.SinceDay, D(1995, 12, 20));
                EXPECT_EQ(s.SinceDateText, "12-20-1995");
            } else {
                EXPECT_EQ(s.SinceDay, D(1995, 12, 1));
                EXPECT_EQ(s.SinceDateText, "12-01-1995 07:00:00");
            }
            EXPECT_EQ(s.SinceTimeText, " 07:00:00");
            EXPECT_EQ(s.SinceSeconds, 25200);
            EXPECT_EQ(Result(), c.entry);
        } else {
            EXPECT_TRUE(dates::ValidateEntry(true));
            EXPECT_EQ(Result(), c.shown);
            EXPECT_EQ(s.SinceDateText, c.shown);
            // The stored time text keeps its leading space, so it starts at position 10, the
            // space, and not at 11.
            EXPECT_EQ(s.SinceTimeText, c.shown.substr(10));
            // For 23:59:59 this gives 82800 + 3540 + 59 = 86399. std::stoi reads base 10 by
            // default, so 08 is eight.
            EXPECT_EQ(s.SinceSeconds, std::stoi(c.shown.substr(11, 2)) * 3600 +
                                          std::stoi(c.shown.substr(14, 2)) * 60 +
                                          std::stoi(c.shown.substr(17, 2)));
        }
    }
    // Of the 16 entries 3 are accepted; each of the other 13 sends the focus back once.
    EXPECT_EQ(focusCount, 13);
}

TEST_F(SinceDate, EmptyEntryMeansNoSinceDate) {
    Type("");
    EXPECT_TRUE(dates::ValidateEntry(false));
    EXPECT_EQ(dates::State().SinceDateSet, 0);
    EXPECT_EQ(Offset(), "No Since Date");
    EXPECT_FALSE(dates::HandOver().SinceDateSet);
    // Day number 0 is also what 01-01-1900 gives, so the flag has to tell whether there is a date
    // at all.
    EXPECT_EQ(dates::HandOver().SinceDayNumber, 0);
    EXPECT_EQ(dates::FindingSinceLine(), "Date cleared; ignoring file creation date");
}

TEST_F(SinceDate, EnterTakesTheDateAndLeavesTheTimeForLater) {
    dates::ClearDate();
    // The 99 is no valid time, yet Enter neither complains nor rewrites the box; it takes only the
    // date in front.
    Type("12-19-1995 99");
    dates::ResultEnter();
    EXPECT_EQ(Result(), "12-19-1995 99");
    EXPECT_EQ(dates::State().SinceDay, D(1995, 12, 19));
    EXPECT_EQ(dates::State().SinceDateSet, 1);
    EXPECT_EQ(Offset(), "Day before yesterday");

    // An empty box is refused on Enter, although ValidateEntry accepts it as no since-date.
    ui.Expect(kUnreadable, ui::AnswerOk, "Date is invalid");
    Type("");
    dates::ResultEnter();
    EXPECT_EQ(focusCount, 1);

    // A relative entry is converted and in effect at once.
    dates::ClearDate();
    Type("-1:00:00:00");
    dates::ResultEnter();
    EXPECT_EQ(Offset(), "12-20-1995 15:00:00");
    EXPECT_EQ(dates::State().SinceDateSet, 1);
    // The search gets the converted day even though the box still holds the relative text.
    EXPECT_EQ(dates::HandOver().SinceDay, D(1995, 12, 20));
}

TEST_F(SinceDate, DoubleClickGoesBackToMidnight) {
    Type("12-19-1995 08:30:00");
    dates::ResultDoubleClick();
    EXPECT_EQ(Result(), "12-19-1995 00:00:00");
    EXPECT_EQ(dates::State().SinceSeconds, 0);
    EXPECT_EQ(Offset(), " Today");  // the description is not recomputed

    Type("-3:04:05:06");
    dates::ResultDoubleClick();
    // The day count goes to zero along with the time, so a relative entry comes to mean the
    // present moment.
    EXPECT_EQ(Result(), "-0:00:00:00");

    Type("");
    dates::ResultDoubleClick();
    EXPECT_EQ(Result(), "");
}

TEST_F(SinceDate, DayButtonsWorkFromTheStoredDateAfterClearAndRelative) {
    Type("12-21-1995 10:15:00");
    ASSERT_TRUE(dates::ValidateEntry(true));
    dates::DayBack();
    EXPECT_EQ(Result(), "12-20-1995 10:15:00");
    EXPECT_EQ(Offset(), " Yesterday");

    dates::ClearDate();
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Offset(), "No Since Date");
    EXPECT_EQ(dates::State().SinceDateSet, 0);
    EXPECT_EQ(dates::State().SinceDateText, "");
    // Clearing empties the texts and the flag but keeps the day and the time of day underneath.
    // The step therefore starts from 12-20 and gives 12-19 at 10:15:00.
    dates::DayBack();
    EXPECT_EQ(Result(), "12-19-1995 10:15:00");
    EXPECT_EQ(dates::State().SinceDateSet, 1);
    EXPECT_EQ(Offset(), "Day before yesterday");

    Type("-1:00:00:00");
    dates::ResultEnter();
    EXPECT_EQ(Offset(), "12-20-1995 15:00:00");
    // The relative entry converted to 12-20, but the button steps from the stored 12-19 and
    // reaches 12-18. Conversions do not move the stored date.
    dates::DayBack();
    EXPECT_EQ(Result(), "12-18-1995 10:15:00");
    EXPECT_EQ(Offset(), " 3 days ago");

    // From 12-18 a week forward is 12-25, four days after today. Two weeks back then pass 12-18
    // again and stop at 12-11.
    dates::WeekForward();
    EXPECT_EQ(Result(), "12-25-1995 10:15:00");
    EXPECT_EQ(Offset(), " 4 days from now !");
    dates::WeekBack();
    dates::WeekBack();
    EXPECT_EQ(Result(), "12-11-1995 10:15:00");
    dates::DayForward();
    EXPECT_EQ(Result(), "12-12-1995 10:15:00");
    dates::ClearDate();
    dates::TodayButton();
    // The Today button replaces the day only; 10:15:00 has survived both clears and all the moves.
    EXPECT_EQ(Result(), "12-21-1995 10:15:00");
    EXPECT_EQ(Offset(), " Today");
}

TEST_F(SinceDate, MovesAcrossMonthYearAndLeapDay) {
    // 1996 is a leap year, so the day before March 1 is February 29.
    Type("03-01-1996 00:00:00");
    ASSERT_TRUE(dates::ValidateEntry(true));
    dates::DayBack();
    EXPECT_EQ(Result(), "02-29-1996 00:00:00");
    Type("12-29-1995 00:00:00");
    ASSERT_TRUE(dates::ValidateEntry(true));
    dates::WeekForward();
    EXPECT_EQ(Result(), "01-05-1996 00:00:00");
}

TEST_F(SinceDate, ResetDateRestoresWhatSaveDateKept) {
    Type("11-02-1995 06:07:08");
    ASSERT_TRUE(dates::ValidateEntry(true));
    dates::SaveDate();
    // Both the stored date and the box are changed after the save, so the reset has to restore the
    // two of them.
    dates::WeekBack();
    Type("-1:00:00:00");
    dates::ResultEnter();
    dates::ResetDate();
    EXPECT_EQ(Result(), "11-02-1995 06:07:08");
    EXPECT_EQ(dates::State().SinceSeconds, 6 * 3600 + 7 * 60 + 8);
    EXPECT_EQ(dates::State().SinceDay, D(1995, 11, 2));
    // From 11-02 to 12-21 is 28 + 21 = 49 days, an exact 7 weeks.
    EXPECT_EQ(Offset(), " 7 weeks ago");

    // A remembered cleared date comes back as no date, not as a hidden filter.
    dates::ClearDate();
    dates::SaveDate();
    dates::TodayButton();
    dates::ResetDate();
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(dates::State().SinceDateSet, 0);
    EXPECT_EQ(Offset(), "No Since Date");
}

TEST_F(SinceDate, DescriptionTable) {
    // The number is days before today, so negative values lie in the future and their texts end in
    // an exclamation mark. 0, 1, 2 and 7 have wordings of their own in either direction. Other
    // multiples of 7 are given in weeks, as 14 is 2 weeks, and the rest in days, as 8 and 15 are.
    // The two texts for a distance of 2 have no leading space.
    const std::pair<int, std::string> cases[] = {
        {0, " Today"},
        {1, " Yesterday"},
        {-1, " Tomorrow !"},
        {2, "Day before yesterday"},
        {-2, "Day after tomorrow !"},
        {7, " Week ago"},
        {-7, " Week from now !"},
        {3, " 3 days ago"},
        {-3, " 3 days from now !"},
        {8, " 8 days ago"},
        {14, " 2 weeks ago"},
        {-21, " 3 weeks from now !"},
        {700, " 100 weeks ago"},
        {-15, " 15 days from now !"},
    };
    for (const auto& [d, text] : cases) {
        SCOPED_TRACE(d);
        // Calendar dates have no day arithmetic of their own, so the step goes through sys_days
        // and back.
        dates::State().SinceDay = dates::Day{sys_days{D(1995, 12, 21)} - days{d}};
        dates::DayDiffCalc();
        EXPECT_EQ(Offset(), text);
    }
    // Typing into the box brings the description back; a relative entry keeps it.
    ui::Form().DateOffset.text = "typed";
    dates::DateOffsetChanged();
    // The text belongs to -15, the last row of the table, whose date is still stored; adding a row
    // at the end changes what is expected here.
    EXPECT_EQ(Offset(), " 15 days from now !");
    Type("-1:00:00:00");
    ui::Form().DateOffset.text = "typed";
    dates::DateOffsetChanged();
    EXPECT_EQ(Offset(), "typed");
}

TEST_F(SinceDate, DescriptionAnnouncesItselfInTestMode) {
    ui::Run().testMode = true;
    // Must be scripted before the call, because in test mode DayDiffCalc shows this message
    // itself.
    ui.Expect("Quarnex /test is successful: DayDiffCalc procedure has started.");
    dates::DayDiffCalc();
}

TEST_F(SinceDate, DayNumbersFollowTheLibraryRule) {
    // The numbers are years since 1900 * 365, plus the days before the month in an ordinary year,
    // plus the day, plus a quarter of the years rounded down, minus 1. For 12-21-1995 that is
    // 34675 + 334 + 21 + 23 - 1 = 35052. The leap day is thus counted from January 1 of the leap
    // year: the number jumps by 2 at the start of 1996, and February 29 shares its number with
    // March 1. Differences between these numbers are not reliable day counts.
    EXPECT_EQ(dates::SinceDayNumber(D(1900, 1, 1)), 0);
    EXPECT_EQ(dates::SinceDayNumber(D(1996, 1, 1)) - dates::SinceDayNumber(D(1995, 12, 31)), 2);
    EXPECT_EQ(dates::SinceDayNumber(D(1996, 2, 29)), dates::SinceDayNumber(D(1996, 3, 1)));
    EXPECT_EQ(dates::SinceDayNumber(D(1995, 12, 21)), 95 * 365 + 334 + 21 + 23 - 1);
    Type("12-21-1995 10:00:00");
    ASSERT_TRUE(dates::ValidateEntry(false));
    const dates::SearchSince h = dates::HandOver();
    EXPECT_TRUE(h.SinceDateSet);
    EXPECT_EQ(h.SinceDayNumber, 95 * 365 + 334 + 21 + 23 - 1);
    EXPECT_EQ(h.SinceSeconds, 36000);
    EXPECT_EQ(dates::FindingSinceLine(), "Finding files created since 12-21-1995 10:00:00");
}

TEST_F(SinceDate, RelativeEntryIsConvertedAgainByFindFilesButNotByTimedSearch) {
    Type("-0:01:00:00");
    ASSERT_TRUE(dates::ValidateEntry(false));
    EXPECT_EQ(dates::HandOver().SinceSeconds, 14 * 3600);

    // Three hours later: a timed search reads the last conversion.
    dates::SetNowForTests(local_days{D(1995, 12, 21)} + hours{18});
    dates::SearchSince timed = dates::HandOver();
    EXPECT_TRUE(timed.relative);
    EXPECT_EQ(timed.SinceDay, D(1995, 12, 21));
    EXPECT_EQ(timed.SinceSeconds, 14 * 3600);
    EXPECT_EQ(dates::FindingSinceLine(),
              "Finding files created since 12-21-1995 14:00:00 (-0:01:00:00)");

    // "Find Files" validates first and so converts again.
    ASSERT_TRUE(dates::ValidateEntry(false));
    EXPECT_EQ(dates::HandOver().SinceSeconds, 17 * 3600);
    EXPECT_EQ(Offset(), "12-21-1995 17:00:00");
}

TEST_F(SinceDate, TypingFilterRemovesOtherCharactersWithABeepEach) {
    std::string text = "12a-2b1-1995 10:00:00";
    // Starts at a value outside the text so that it must be overwritten. Once the a is gone the b
    // sits at position 4, and the caret is left there, where the last character was removed.
    int caret = 99;
    EXPECT_EQ(dates::FilterEntry(text, caret), 2);
    EXPECT_EQ(text, "12-21-1995 10:00:00");
    EXPECT_EQ(caret, 4);
    EXPECT_EQ(ui.beeps, 2);
    // A carriage return passes the filter. The beep count is a running total, so it stays at 2.
    text = "-0:10:30:00\r";
    EXPECT_EQ(dates::FilterEntry(text, caret), 0);
    EXPECT_EQ(text, "-0:10:30:00\r");
    EXPECT_EQ(ui.beeps, 2);
}

TEST_F(SinceDate, DroppedFileDateIsTakenOverLikeAnEntry) {
    // With false as the first argument the drop is ignored and the start-up date remains.
    dates::DropOnResult(false, "12-20-1995  08:30:00", "REPORT.TXT");
    EXPECT_EQ(Result(), "12-21-1995 00:00:00");

    // The dropped text has two spaces between date and time; the box gets the usual single one.
    dates::DropOnResult(true, "12-20-1995  08:30:00", "REPORT.TXT");
    EXPECT_EQ(Result(), "12-20-1995 08:30:00");
    EXPECT_EQ(dates::State().SinceSeconds, 8 * 3600 + 30 * 60);
    EXPECT_EQ(Offset(), " Yesterday");

    // The name in the message is cut to its first 12 characters, which drops .TXT here; shorter
    // names appear whole.
    ui.Expect("Date format not as expected for VERYLONGNAME", ui::AnswerOk, "Quarnex");
    dates::DropOnResult(true, "12-20-1995 08:30:00", "VERYLONGNAME.TXT");
    EXPECT_EQ(Result(), "12-20-1995 08:30:00");

    ui.Expect("Date format not valid for BAD.TXT", ui::AnswerOk, "Date is invalid");
    dates::DropOnResult(true, "13-40-1995  08:30:00", "BAD.TXT");
    ui.Expect(kAbsHead + CRLF + CRLF + "Hour values are 00 to 23.", ui::AnswerOk,
              "Date is invalid");
    dates::DropOnResult(true, "12-19-1995  28:30:00", "BAD.TXT");
    // As with a typed entry, the bad hour stops only the time, and the new date has already been
    // taken.
    EXPECT_EQ(dates::State().SinceDateText, "12-19-1995");
    // Three drops were refused with a message, but only two of them moved the focus.
    EXPECT_EQ(focusCount, 2);
}

struct OptionCase {
    std::string value;
    std::string result;   // Result afterwards when accepted
    std::string message;  // message when refused
    std::string title;
};

TEST_F(SinceDate, CommandLineValues) {
    const std::string cmdHead =
        "Format is mm-dd-yyyy:hh:mm:ss\r\n\r\nExample: 08-01-1993:20:30:00\r\nis August 1 1993 "
        "8:30 pm\r\n\r\n";
    // Added only to the length and missing-colon messages; the later time checks end without it.
    const std::string colonHint = "\r\n\r\nIe. on command line use an extra colon.";
    // A value that starts with a minus and has no colon is a plain day count taken from midnight,
    // so -5 gives 12-16 at 00:00:00. With colons it follows the relative form and uses the clock.
    // A bare date of 10 characters gets midnight, while one with an incomplete time, 16 characters
    // here, fails the length check.
    const OptionCase cases[] = {
        {"-5", "12-16-1995 00:00:00", "", ""},
        {"-0", "12-21-1995 00:00:00", "", ""},
        {"08-01-1993", "08-01-1993 00:00:00", "", ""},
        {"08-01-1993:20:30:00", "08-01-1993 20:30:00", "", ""},
        {"-0:10:30:00", "-0:10:30:00", "", ""},
        {"-5x", "",
         "Format is /since=-n\r\n\r\nExample: /since=-5 is 5 days ago.\r\n\r\nFound /since=-5x on "
         "command "
         "line.",
         "Quarnex"},
        {"-99999999", "",
         "Format is /since=-n\r\n\r\nExample: /since=-5 is 5 days ago.\r\n\r\nFound "
         "/since=-99999999 on "
         "command line.",
         "Quarnex"},
        {"-0:24:00:00", "",
         "Format is /since=-ddd:hh:mm:ss\r\n\r\nExample: -0:10:30:00\r\nis 10 hours 30 minutes "
         "ago\r\n\r\nHour values are 00 to 23.",
         "Quarnex"},
        {"13-01-1993", "",
         "Format is /since=mm-dd-yyyy:hh:mm:ss\r\n\r\nExample: /since=08-01-1993:20:30:00\r\nis "
         "August 1 "
         "1993 8:30 pm.\r\n\r\nFound /since=13-01-1993 on command line.",
         "Quarnex"},
        {"08-01-1993:20:30", "", cmdHead + "Length of date to be 19 characters." + colonHint,
         "Date is invalid"},
        {"08-01-1993x20:30:00", "", cmdHead + "Missing the colon before the time." + colonHint,
         "Date is invalid"},
        {"08-01-1993:20-30:00", "", cmdHead + "The first colon is not in position.",
         "Date is invalid"},
        {"08-01-1993:20:30:61", "", cmdHead + "Second values are 00 to 59.", "Date is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Accepted values stay in the shared state, so the fixture is set up again for each value;
        // SetUp only assigns and can be repeated.
        SetUp();
        const dates::OptionResult r = dates::ApplySinceOption(c.value);
        if (c.result.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(testing_support::Visible(r.message), testing_support::Visible(c.message));
            EXPECT_EQ(r.title, c.title);
            EXPECT_EQ(r.offendingOption, "/since");
        } else {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(Result(), c.result);
            EXPECT_EQ(dates::State().SinceDateSet, 1);
        }
        // Refusals travel back in the result, and nothing is shown on the screen.
        EXPECT_TRUE(ui.shown.empty());
    }
    // The absolute and day-count forms are remembered; the relative one shows its conversion.
    SetUp();
    ASSERT_TRUE(dates::ApplySinceOption("08-01-1993:20:30:00").ok);
    EXPECT_EQ(dates::State().SavedSinceDate.dateText, "08-01-1993");
    EXPECT_EQ(dates::State().SavedSinceDate.seconds, 20 * 3600 + 30 * 60);
    // Two years are 730 days, and August 1 to December 21 adds 142. 872 is no multiple of 7, so
    // the text counts days.
    EXPECT_EQ(Offset(), " 872 days ago");
    ASSERT_TRUE(dates::ApplySinceOption("-0:10:30:00").ok);
    EXPECT_EQ(Offset(), "12-21-1995 04:30:00");
    // The relative option changes the description but leaves the remembered date from the option
    // before it.
    EXPECT_EQ(dates::State().SavedSinceDate.dateText, "08-01-1993");
}

}  // namespace
}  // namespace dates_test
