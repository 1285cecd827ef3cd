// SPDX-License-Identifier: GPL-3.0-or-later
// CalendarForm, "Select Search Date": a month calendar that picks the date
// part of the since-date. It shows dates::CalendarForm and calls its handlers.
#pragma once

#include <QDialog>

#include "program/dates/calendar.h"

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace windows {

class CalendarDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CalendarDialog(dates::CalendarForm& form, QWidget* parent = nullptr);
    ~CalendarDialog() override;

    QCalendarWidget* Calendar1() const { return calendar_; }
    QPushButton* SetToToday() const { return today_; }
    QPushButton* CalOKButton(int index) const { return index == 0 ? ok_ : cancel_; }
    QLabel* Label1() const { return label_; }

    void reject() override;  // closing the window or Escape is Cancel

  private:
    void ShowModel();

    dates::CalendarForm& form_;
    QCalendarWidget* calendar_;
    QPushButton* today_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* label_;
    bool showing_ = false;  // the model is being shown: no pick back
};

// Shows the calendar modally for a dates::CalendarForm; returns form.result.
int ShowCalendarForm(ui::ModalForm& form, QWidget* parent);
// Makes ShowCalendarForm the window of the UI port's "CalendarForm".
void RegisterCalendarForm();

}  // namespace windows
