// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/dates/calendar.h"

#include <cstdio>

#include "program/dates/sincedate.h"
#include "program/ui/mainform.h"

namespace dates {

namespace {

// Month, day and year of a mm-dd-yyyy text.
void Split(const std::string& t, int& m, int& d, int& y) {
    // Reads fixed positions, so it needs the padded form: 08-01-1993 gives 8, 1 and 1993, while
    // std::stoi throws when it finds no digits at the start of a piece.
    m = std::stoi(t.substr(0, 2));
    d = std::stoi(t.substr(3, 2));
    y = std::stoi(t.substr(6, 4));
}

}  // namespace

bool CalendarForm::SetMonth(int m) {
    if (m < 1 || m > 12) return false;
    month_ = m;
    Changed();
    return true;
}

bool CalendarForm::SetDay(int d) {
    // The day is not compared with the month, so 31 passes while the month is February. Such a
    // pair is caught when CalOKButton runs ReadDate on the joined text.
    if (d < 1 || d > 31) return false;
    day_ = d;
    Changed();
    return true;
}

bool CalendarForm::SetYear(int y) {
    if (y < 1 || y > 9999) return false;
    year_ = y;
    Changed();
    return true;
}

void CalendarForm::Pick(int year, int month, int day) {
    year_ = year;
    month_ = month;
    day_ = day;
    Changed();
}

void CalendarForm::SetToToday() {
    int m, d, y;
    Split(FormatDay(Today()), m, d, y);
    if (!(SetMonth(m) && SetDay(d) && SetYear(y)))
        ui::Ui().MsgBox("Unable to set calendar to today");
}

void CalendarForm::CalOKButton(int index) {
    // The window hides before the date is looked at, so the message for an impossible date such as
    // 02-31 appears after the calendar has gone.
    hidden = true;
    if (onHide) onHide();
    if (index != 0) {
        result = 0;
        return;
    }
    result = 1;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month_, day_, year_);
    const std::string text = buf;
    Day d;
    if (!ReadDate(text, d)) {
        ui::Ui().MsgBox("Format is mm-dd-yyyy" + ui::CRLF + ui::CRLF + "Example: 08-01-1993" +
                            ui::CRLF + "is August 1 1993" + ui::CRLF + ui::CRLF + "Found '" + text +
                            "'",
                        ui::OkOnly, "Date is invalid");
        return;
    }
    auto& s = State();
    // Only the date part is replaced; the time text and its seconds stay as they were. The box
    // must be filled before DayDiffCalc, which reads it.
    s.SinceDateText = text + s.SinceTimeText;
    ui::Form().Result.text = s.SinceDateText;
    ui::Form().Changed();
    s.SinceDay = d;
    s.SinceDateSet = 1;
    DayDiffCalc();
}

void ShowCalendar() {
    CalendarForm form;
    int m, d, y;
    Split(FormatDay(Today()), m, d, y);
    form.Pick(y, m, d);  // a fresh calendar shows today

    const std::string& entry = ui::Form().Result.text;
    bool useToday = true;
    if (!entry.empty() && ValidateEntry(true)) {
        // ValidateEntry may have rewritten the box in padded form, 8-1-1993 becoming 08-01-1993,
        // so the text is read again before Split cuts it. A relative entry has no date to cut, and
        // the calendar then stays on today.
        const std::string& accepted = ui::Form().Result.text;
        if (!accepted.empty() && accepted[0] != '-') {
            Split(accepted, m, d, y);
            useToday = false;
        }
    }
    if (useToday) Split(FormatDay(Today()), m, d, y);
    if (form.SetMonth(m) && form.SetDay(d)) form.SetYear(y);
    ui::Ui().ShowModal(form);
}

}  // namespace dates
