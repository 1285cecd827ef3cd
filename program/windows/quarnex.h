// SPDX-License-Identifier: GPL-3.0-or-later
// QuarnForm: the main window. It shows the main window's model, turns clicks
// into calls of the logic, and keeps its one stored size. Controls carry the
// names of the model as object names; control arrays are "Name_<index>".
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <array>
#include <map>

namespace ui {
struct MenuCheck;
}

namespace windows {

// A label or picture that reports clicks.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A list of one row whose text may hold tabs (stops every `tabStop` pixels).
class OneRowList : public QFrame {
    Q_OBJECT
  public:
    explicit OneRowList(QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const { return text_; }
    void SetTabStop(int pixels);
  signals:
    void doubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QString text_;
    int tabStop_ = 48;
};

// After a search: the directory, file box and directory total read the disk again.
void ReadBoxesAgain();

class QuarnForm : public QMainWindow {
    Q_OBJECT
  public:
    explicit QuarnForm(QWidget* parent = nullptr);
    ~QuarnForm() override;

    // Redraws every control from the main window's model.
    void RefreshFromModel();

    // Replaces the placeholder file list by the file-list unit's own widget,
    // which takes its place, size and name.
    void SetFileListWidget(QWidget* list);

    QAction* MenuItem(const QString& name) const;
    QLineEdit* Result() const { return result_; }
    QLabel* LabelSince() const { return labelSince_; }
    QLineEdit* DateOffset() const { return dateOffset_; }
    QLineEdit* FilesToGet() const { return filesToGet_; }
    QWidget* FileList1() const { return fileList_; }
    QPushButton* GetFileButton() const { return getFileButton_; }
    QPushButton* ExitButton() const { return exitButton_; }
    QCheckBox* FindTextCheck() const { return findTextCheck_; }
    QCheckBox* AddCheck() const { return addCheck_; }
    QCheckBox* ArchCheck() const { return archCheck_; }
    QPushButton* Button1(int i) const { return button1_.at(static_cast<size_t>(i)); }
    QPushButton* ActionButton(int i) const { return actionButton_.at(static_cast<size_t>(i)); }
    QToolButton* Perm2(int i) const { return perm2_.at(static_cast<size_t>(i)); }
    QRadioButton* DriveSelect(int i) const { return driveSelect_.at(static_cast<size_t>(i)); }
    OneRowList* PList() const { return pList_; }
    OneRowList* Show1File() const { return show1File_; }
    QTimer* Timer1() const { return timer1_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Everything that is not locked by the timer stays usable, above the panel.
    void RaiseAboveLockPanel();
    void BuildControls();
    void BuildMenus();
    void SetTabOrder();
    void ApplyStoredSize();
    // Places every control for the window's size: at the stored size as
    // designed, in a larger window with the lists and boxes taking the room.
    void Relayout();
    static int WholeRowsHeight(QWidget* list, int height, bool scrollBar);
    // The free-space lines in a popup below `below` when the list cannot hold them.
    void ShowDriveReport(QWidget* below);
    void OnExit();
    void OnCheckToggled(QAction* action, bool checked);
    void ApplyTimerLock(bool lock);

    QWidget* central_ = nullptr;
    QLineEdit* result_ = nullptr;
    QLabel* labelSince_ = nullptr;
    QLineEdit* dateOffset_ = nullptr;
    QLineEdit* filesToGet_ = nullptr;
    QLabel* filesFound_ = nullptr;
    QLabel* sinceFound_ = nullptr;
    QWidget* fileList_ = nullptr;
    QListWidget* driveList_ = nullptr;
    QFrame* driveReportPopup_ = nullptr;
    QListWidget* driveReport_ = nullptr;
    QPushButton* getFileButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QCheckBox* findTextCheck_ = nullptr;
    QCheckBox* addCheck_ = nullptr;
    QCheckBox* archCheck_ = nullptr;
    QLabel* warningLabel_ = nullptr;
    QLabel* warnPicture_ = nullptr;
    OneRowList* pList_ = nullptr;
    OneRowList* show1File_ = nullptr;
    QTimer* timer1_ = nullptr;
    QAction* timerStatus_ = nullptr;
    std::array<QPushButton*, 12> button1_{};
    std::array<QPushButton*, 10> actionButton_{};
    std::array<QToolButton*, 10> perm2_{};
    std::array<QRadioButton*, 3> driveSelect_{};
    std::map<QAction*, ui::MenuCheck*> checks_;
    bool refreshing_ = false;
    bool locked_ = false;
    QSize appliedSize_;
    QSize appliedShown_;
    QPoint appliedPlace_{-1, -1};
    bool sizing_ = false;
    QWidget* lockPanel_ = nullptr;
    // Menu states from before the timer lock, restored when it ends.
    std::map<QObject*, bool> enabledBeforeLock_;
};

}  // namespace windows
