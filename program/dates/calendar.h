// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar window "Select Search Date": picks the date part of the
// since-date on a month calendar. The Qt window shows this model and calls
// its handlers.
#pragma once

#include <functional>
#include <string>

#include "program/ui/uiport.h"

namespace dates {

class CalendarForm : public ui::ModalForm {
  public:
    const char* Name() const override { return "CalendarForm"; }

    const std::string caption = "Select Search Date";
    const std::string Label1 =
        "Click on scroll bar arrows to change by a month, or between the arrows to change by a "
        "year. Click on a day, then press OK to set the Find Since Date.";
    const std::string SetToTodayCaption = "Today";
    const std::string CalOKButtonCaption[2] = {"OK", "Cancel"};
    // Placement from the main window's top-left corner, in twips.
    static constexpr int kOffsetX = 3684, kOffsetY = 3350;

    // Calendar1: month, day and year are separate values. A value out of its
    // own range (month 1-12, day 1-31, year 1-9999) is refused: false, and
    // the calendar keeps what it had.
    bool SetMonth(int m);
    bool SetDay(int d);
    bool SetYear(int y);
    int Month() const { return month_; }
    int DayOfMonth() const { return day_; }
    int Year() const { return year_; }
    // The person clicked a day.
    void Pick(int year, int month, int day);

    // "Today" button.
    void SetToToday();
    // "OK" (0) or "Cancel" (1): hides the window, then OK takes the date over.
    void CalOKButton(int index);

    bool hidden = false;
    // The window hides itself / redraws the calendar.
    std::function<void()> onHide;
    std::function<void()> onChange;

  private:
    void Changed() {
        if (onChange) onChange();
    }
    int month_ = 1, day_ = 1, year_ = 1980;
};

}  // namespace dates
