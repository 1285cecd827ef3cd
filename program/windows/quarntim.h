// SPDX-License-Identifier: GPL-3.0-or-later
// TimerForm, "Timer History": the timer's start, interval, runs and action and
// the list of its events, shown from the history model without blocking.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

namespace windows {

class TimerHistoryWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TimerHistoryWindow(QWidget* parent = nullptr);
    ~TimerHistoryWindow() override;

    QLineEdit* TimerStartText() const { return start_; }
    QLineEdit* TimerIntText() const { return interval_; }
    QLineEdit* TimerRanText() const { return ran_; }
    QLineEdit* TimerRunText() const { return toRun_; }
    QLineEdit* TimerActionText() const { return action_; }
    QListWidget* TimerList() const { return list_; }
    QPushButton* Command1() const { return ok_; }
    QPushButton* TimerStop() const { return stop_; }

    // Redraws from the model.
    void Refresh();

  protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLineEdit* start_;
    QLineEdit* interval_;
    QLineEdit* ran_;
    QLineEdit* toRun_;
    QLineEdit* action_;
    QListWidget* list_;
    QPushButton* ok_;
    QPushButton* stop_;
    int openings_ = 0;
    int frontRequests_ = 0;
    bool refreshing_ = false;
};

}  // namespace windows
