// SPDX-License-Identifier: GPL-3.0-or-later
// CancelForm, "Action in Progress": shows what a run without questions is
// doing; its Cancel button stops the run before the next entry.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace windows {

class CancelFormWindow : public QDialog {
    Q_OBJECT
  public:
    explicit CancelFormWindow(QWidget* parent = nullptr);
    ~CancelFormWindow() override;
    QLabel* Label1() const { return label_; }
    QPushButton* ClickCancel() const { return cancel_; }
    // Shows the model: text, place, visibility, and a request to come to the front.
    void Refresh();

  private:
    QLabel* label_;
    QPushButton* cancel_;
    int frontRequests_ = 0;
};

// The one window bound to actions::CancelForm(), made on first use.
CancelFormWindow* BindCancelForm(QWidget* parent);

}  // namespace windows
