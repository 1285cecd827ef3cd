// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarncal.h"

#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "program/windows/qtui.h"

namespace windows {

// Shows a dates::CalendarForm as a modal month calendar and sends picks and button clicks to the
// form's handlers. The form answers through onChange, which redraws the date, and onHide, which
// hides the dialog and so ends exec. The dialog keeps only a reference, so the form must outlive
// it. ShowCalendarForm places and runs the dialog and returns the form's own result.
CalendarDialog::CalendarDialog(dates::CalendarForm& form, QWidget* parent)
    : QDialog(parent), form_(form) {
    setObjectName("CalendarForm");
    setWindowTitle(QString::fromStdString(form.caption));
    setModal(true);

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName("Calendar1");
    // The same year limits as the clamp in ShowModel, so each date set there is within the
    // calendar's range.
    calendar_->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    calendar_->setGridVisible(true);
    calendar_->setAccessibleName("Calendar");
    // The toolkit's own parts of the calendar, named as a person sees them.
    for (auto [part, name] : {std::pair{"qt_calendar_calendarview", "Days of the month"},
                              std::pair{"qt_calendar_prevmonth", "Previous month"},
                              std::pair{"qt_calendar_nextmonth", "Next month"}}) {
        // These object names are internal to Qt, so a part that is not found is passed over.
        if (auto* w = calendar_->findChild<QWidget*>(part)) w->setAccessibleName(name);
    }

    label_ = new QLabel(QString::fromStdString(form.Label1), this);
    label_->setObjectName("Label1");
    label_->setWordWrap(true);

    today_ = new QPushButton(QString::fromStdString(form.SetToTodayCaption), this);
    today_->setObjectName("SetToToday");
    ok_ = new QPushButton(QString::fromStdString(form.CalOKButtonCaption[0]), this);
    ok_->setObjectName("CalOKButton_0");
    ok_->setDefault(true);
    cancel_ = new QPushButton(QString::fromStdString(form.CalOKButtonCaption[1]), this);
    cancel_->setObjectName("CalOKButton_1");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(today_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addWidget(label_);
    layout->addLayout(buttons);

    // setSelectedDate in ShowModel sends this signal too. Without the check, a day clamped for
    // display would be written back to the form as a pick.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
        if (showing_) return;
        const QDate d = calendar_->selectedDate();
        form_.Pick(d.year(), d.month(), d.day());
    });
    connect(today_, &QPushButton::clicked, this, [this] { form_.SetToToday(); });
    connect(ok_, &QPushButton::clicked, this, [this] { form_.CalOKButton(0); });
    connect(cancel_, &QPushButton::clicked, this, [this] { form_.CalOKButton(1); });

    form_.onChange = [this] { ShowModel(); };
    form_.onHide = [this] { hide(); };
    ShowModel();
}

// Both callbacks captured this, and the form lives on after the dialog.
CalendarDialog::~CalendarDialog() {
    form_.onChange = nullptr;
    form_.onHide = nullptr;
}

void CalendarDialog::reject() {
    // A form that is already hidden has had its answer, so Cancel is not sent a second time.
    if (!form_.hidden) form_.CalOKButton(1);
    QDialog::reject();
}

void CalendarDialog::ShowModel() {
    // The three values may name no real day for a moment (02-31 while the
    // month is being set): show the nearest day of that month.
    const int y = std::clamp(form_.Year(), 1, 9999);
    const int m = std::clamp(form_.Month(), 1, 12);
    // For 31 February 2023 this is 28, so the 28th is shown while the form keeps its 31.
    const int last = QDate(y, m, 1).daysInMonth();
    showing_ = true;
    calendar_->setSelectedDate(QDate(y, m, std::clamp(form_.DayOfMonth(), 1, last)));
    showing_ = false;
}

int ShowCalendarForm(ui::ModalForm& form, QWidget* parent) {
    auto& cal = static_cast<dates::CalendarForm&>(form);
    CalendarDialog dialog(cal, parent);
    // The size must be settled before placing, because the limits below are worked out from it.
    dialog.adjustSize();
    PlaceChild(&dialog, dates::CalendarForm::kOffsetX, dates::CalendarForm::kOffsetY);
    // Kept on the screen when the offset would push it off.
    if (QScreen* screen = dialog.screen()) {
        // With a screen area from 0 to 1919 and a dialog 400 wide, x may go up to 1519. The inner
        // max keeps the upper limit from falling below the lower one, which std::clamp requires; a
        // dialog too large for the screen then sits at the left or top edge.
        const QRect room = screen->availableGeometry();
        QPoint at = dialog.pos();
        at.setX(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - dialog.width())));
        at.setY(
            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - dialog.height())));
        dialog.move(at);
    }
    dialog.exec();
    // The return value of exec is not used, as the form records which button ended it.
    return cal.result;
}

void RegisterCalendarForm() {
    // A temporary form supplies the name, so the registration always matches what the form calls
    // itself.
    RegisterModal(dates::CalendarForm{}.Name(), ShowCalendarForm);
}

}  // namespace windows
