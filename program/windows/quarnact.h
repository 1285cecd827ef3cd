// SPDX-License-Identifier: GPL-3.0-or-later
// QuarnAct: the non-modal action editor, "Define Action Keys for Quarnex".
// It shows the editor's model and turns clicks into its handlers; it hides
// itself when the main window is minimised.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QWidget>
#include <array>

namespace windows {

// Draws a summary line's tab-separated fields at fixed character positions.
class ActionColumnsDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Name, caption, flags, definition.
    static constexpr int kColumns[4] = {0, 11, 23, 49};
};

class QuarnActWindow : public QWidget {
    Q_OBJECT
  public:
    explicit QuarnActWindow(QWidget* mainWindow);
    ~QuarnActWindow() override;

    // Redraws every control from the model.
    void Refresh();

    QListWidget* ActionList() const { return actionList_; }
    QLineEdit* ActionText() const { return actionText_; }
    QLineEdit* ActionCaption() const { return actionCaption_; }
    QRadioButton* WindowOption(int i) const { return windowOption_.at(static_cast<size_t>(i)); }
    QCheckBox* WinRunCheck() const { return winRunCheck_; }
    QCheckBox* WarnCheck() const { return warnCheck_; }
    QCheckBox* BatchCheck() const { return batchCheck_; }
    QCheckBox* MidCheck() const { return midCheck_; }
    QCheckBox* EndCheck() const { return endCheck_; }
    QPushButton* Button(const char* name) const { return findChild<QPushButton*>(name); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();

    QWidget* main_;
    QListWidget* actionList_ = nullptr;
    ActionColumnsDelegate delegate_;
    QLineEdit* actionText_ = nullptr;
    QLineEdit* actionCaption_ = nullptr;
    std::array<QRadioButton*, 10> windowOption_{};
    QCheckBox* winRunCheck_ = nullptr;
    QCheckBox* warnCheck_ = nullptr;
    QCheckBox* batchCheck_ = nullptr;
    QCheckBox* midCheck_ = nullptr;
    QCheckBox* endCheck_ = nullptr;
    QPushButton* detailButton_ = nullptr;
    QLabel* actHelpText_ = nullptr;
    QLabel* actHelpText2_ = nullptr;
    bool refreshing_ = false;
    int openingsSeen_ = 0;
    int focusSeen_ = 0;
};

// "&Edit Actions": makes the editor for this main window on first use and opens it.
void EditActionMenu(QWidget* mainWindow);
// The editor made by EditActionMenu, if any.
QuarnActWindow* ActionEditor();

}  // namespace windows
