// SPDX-License-Identifier: GPL-3.0-or-later
// FileList1: the main window's file list. Shows the logic's list model with
// its tab columns and multi-selection; a change of its top row (scrolling,
// keys, the movement buttons) runs the paging's scroll handling.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

namespace windows {

class FileListRows : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Reset();
};

// Draws a row's tab-separated columns at fixed character positions.
class TabColumnsDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Column starts in characters: name, date and time, size (right-aligned
    // up to the attributes), attributes, path.
    static constexpr int kColumns[5] = {0, 13, 34, 46, 53};
    // Where each column of a line is drawn in a row `width` pixels wide.
    struct Cell {
        QString text;
        int left = 0, width = 0;
        bool right = false;  // right-aligned
        bool path = false;   // the last column: as wide as the row (scrolled for more)
    };
    static std::vector<Cell> Layout(const QString& line, const QFontMetrics& fm, int width);
};

class FileList1Widget : public QListView {
    Q_OBJECT
  public:
    explicit FileList1Widget(QWidget* parent = nullptr);
    ~FileList1Widget() override;
    // Redraws from the model at once (normally deferred to the event loop, so
    // a load of many lines redraws once).
    void RefreshNow();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // While paging, the records out of view carry selections too: a plain
    // click starts a new selection for them as well, and Shift is refused.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ScheduleRefresh();
    void OnScrolled(int value);
    void ApplyScroll();
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnCurrentChanged(const QModelIndex& current);

    FileListRows rows_;
    TabColumnsDelegate delegate_;
    bool syncing_ = false;
    bool pending_ = false;
    bool scrolling_ = false;
    bool scrollQueued_ = false;
};

// Connects the controls around the list, found by object name under `form`:
// GotoTop, GotoPageUp, GotoPageDown, GotoBottom, PagingPicture (click, and its
// visibility), and the List menu's six sort items.
void BindFileListControls(QWidget* form);

}  // namespace windows
