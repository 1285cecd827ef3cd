// SPDX-License-Identifier: GPL-3.0-or-later
// FileList1: the main window's file list. Shows the logic's list model with
// its tab columns and multi-selection; a change of its top row (scrolling,
// keys, the movement buttons) runs the paging's scroll handling.
#pragma once

#include <QAbstractListModel>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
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
    // Whether the name column shows each file's host name instead of its DOS name.
    static bool& ShowHostNames();
    // A list line as a screen reader says it: "REPORT.TXT, 06-01-2021 10:00,
    // 1,234 bytes, archive, C:\DATA"; other lines by their columns.
    static QString SpokenLine(const QString& line);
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
    // The selected entries as a file manager takes them: their host files as
    // text/uri-list, and as lines of text. Null when none has a file.
    QMimeData* SelectedFilesData() const;
    // The column titles above the rows; a click on one sorts by it.
    QHeaderView* Header() const { return header_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // While paging, the records out of view carry selections too: a plain
    // click starts a new selection for them as well, and Shift is refused.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ScheduleRefresh();
    void Press(QMouseEvent* event);
    // Drags the selected entries out as their host files (text/uri-list).
    void DragOut();
    void StepAboveBottomLines(QItemSelectionModel::SelectionFlags how);
    void OnScrolled(int value);
    void ApplyScroll();
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnCurrentChanged(const QModelIndex& current);

    void PlaceHeader();

    FileListRows rows_;
    QHeaderView* header_ = nullptr;
    TabColumnsDelegate delegate_;
    bool syncing_ = false;
    bool pending_ = false;
    bool scrolling_ = false;
    bool scrollQueued_ = false;
    // A plain press on a selected entry waits: a move drags the selection out,
    // a release makes it the press it would have been.
    bool dragArmed_ = false;
    QPoint dragFrom_;
};

// Connects the controls around the list, found by object name under `form`:
// GotoTop, GotoPageUp, GotoPageDown, GotoBottom, PagingPicture (click, and its
// visibility), the List menu's six sort items, the column titles and the
// Options menu's "Show host names".
void BindFileListControls(QWidget* form);

}  // namespace windows
