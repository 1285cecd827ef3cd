// SPDX-License-Identifier: GPL-3.0-or-later
// SchedForm, "Timer Set Up": the time between events, the action and the
// number of runs, each a text field with a spin button, shown modally. Every
// check and change is the set-up model's; the window passes typing, leaving,
// double clicks and spins on and shows the model.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <array>

#include "program/timer/timer.h"

namespace windows {

// The spin button: two arrows, up and down, beside its text field.
class SpinButton : public QWidget {
    Q_OBJECT
  public:
    explicit SpinButton(QWidget* parent = nullptr);
    QToolButton* Up() const { return up_; }
    QToolButton* Down() const { return down_; }
  signals:
    void spinUp();
    void spinDown();

  private:
    QToolButton* up_;
    QToolButton* down_;
};

class SchedFormWindow : public QDialog {
    Q_OBJECT
  public:
    explicit SchedFormWindow(timer::SchedFormModel& model, QWidget* parent = nullptr);
    ~SchedFormWindow() override;
    // Shows the window modally; returns the model's result (1 = OK, 0 = Cancel).
    static int ShowModal(timer::SchedFormModel& model, QWidget* parent = nullptr);

    // TextDays, TextHours, TextMinutes, TextSeconds, TextAction, TextCount.
    QLineEdit* Text(int field) const { return texts_.at(static_cast<size_t>(field)); }
    // SpinDays ... SpinCount.
    SpinButton* Spin(int field) const { return spins_.at(static_cast<size_t>(field)); }
    QLineEdit* TextofAction() const { return textofAction_; }
    QPushButton* OKTimer() const { return ok_; }
    QPushButton* CancelTimer() const { return cancel_; }
    QPushButton* ZeroTimer() const { return zero_; }

    void Refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    timer::SchedFormModel& model_;
    std::array<QLineEdit*, timer::SchedFormModel::kFields> texts_{};
    std::array<SpinButton*, timer::SchedFormModel::kFields> spins_{};
    QLineEdit* textofAction_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* zero_ = nullptr;
};

// Makes the set-up window known to the UI port.
void RegisterTimerWindows();

}  // namespace windows
