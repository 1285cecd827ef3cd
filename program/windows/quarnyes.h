// SPDX-License-Identifier: GPL-3.0-or-later
// YesForm and YesForm2, "Action Warning": the confirmations of an action
// run. Each button stores its answer code and hides the window.
#pragma once

#include <QDialog>
#include <vector>

#include "program/actions/actionrun.h"

class QLabel;
class QPushButton;

namespace windows {

class YesFormDialog : public QDialog {
    Q_OBJECT
  public:
    // `answers` are the codes the buttons store, in order; `captions` their texts.
    YesFormDialog(const char* name, const std::string& text, const std::vector<int>& answers,
                  const std::vector<const char*>& captions, int leftTwips, int topTwips,
                  QWidget* parent = nullptr);
    QLabel* Label1() const { return label_; }
    QPushButton* Command1(int index) const { return buttons_.at(static_cast<size_t>(index)); }
    // The pressed button's code; closing the window any other way (Escape,
    // its close button) gives the last button's, which stops: Cancel, or No.
    int Answer() const { return answer_; }

  protected:
    // Told to assistive technology as an alert, as a message box is.
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* label_;
    std::vector<QPushButton*> buttons_;
    int answer_ = -1;
};

// Makes YesForm (Yes, Yes to All, No, Cancel) known to the UI port.
void RegisterYesForm();

}  // namespace windows
