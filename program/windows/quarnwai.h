// SPDX-License-Identifier: GPL-3.0-or-later
// WaitForm: the small non-modal window that says what the program is doing
// ("Initializing", searching), shown from its model.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace windows {

class WaitWindow : public QWidget {
    Q_OBJECT
  public:
    explicit WaitWindow(QWidget* parent = nullptr);
    ~WaitWindow() override;
    QLabel* Text() const { return text_; }
    QLabel* Text2() const { return text2_; }
    QPushButton* CancelButton() const { return cancel_; }
    // Redraws from the model.
    void Refresh();

  private:
    void FitSize();
    QLabel* text_;
    QLabel* text2_;
    QPushButton* cancel_;
};

}  // namespace windows
