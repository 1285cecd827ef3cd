// SPDX-License-Identifier: GPL-3.0-or-later
// "Set File Button": new captions for the twelve file-type buttons, shown
// without blocking over search::Setbutt().
#pragma once

#include <QWidget>
#include <array>

class QLineEdit;
class QPushButton;

namespace windows {

class SetbuttWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SetbuttWindow(QWidget* parent = nullptr);
    ~SetbuttWindow() override;
    // Redraws from the model and follows its visibility.
    void Show();

    QLineEdit* FilesToSet = nullptr;
    std::array<QPushButton*, 12> Button2{};
    QPushButton* AcceptType = nullptr;
    QPushButton* DiscardType = nullptr;
    QPushButton* ResetType = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool hiding_ = false;
};

// Creates the window for the main window `parent` and binds it to the model.
void RegisterFileButtonWindow(QWidget* parent);
SetbuttWindow* FileButtonWindow();

}  // namespace windows
