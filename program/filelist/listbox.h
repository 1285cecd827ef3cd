// SPDX-License-Identifier: GPL-3.0-or-later
// Plain models of the main window's file list and of the hidden sorted list
// that serves as path index and in-memory sorter. The Qt list shows
// FileList1() and reports top-row changes back to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace filelist {

struct ListRow {
    std::string text;
    bool selected = false;
};

class ListBox {
  public:
    int Count() const { return static_cast<int>(rows_.size()); }
    const std::string& Text(int i) const { return rows_.at(static_cast<size_t>(i)).text; }
    bool Selected(int i) const { return rows_.at(static_cast<size_t>(i)).selected; }
    const std::vector<ListRow>& Rows() const { return rows_; }

    void AddItem(const std::string& text, bool selected = false);
    void AddItem(std::string&& text, bool selected = false);
    void InsertItem(int index, const std::string& text);
    void RemoveItem(int index);
    void SetText(int index, const std::string& text);
    void SetSelected(int index, bool selected);
    // Moves row `from` (text and state) onto row `to`.
    void CopyRow(int from, int to);
    void Truncate(int count);
    void Clear();
    int SelCount() const;

    // Rows the list shows at once; the paging window is laid out for 11.
    int VisibleRows() const { return visibleRows_; }
    void SetVisibleRows(int n);
    int TopRow() const { return top_; }
    // Sets the top row (clamped to what can be scrolled) and, when it changed,
    // tells the scroll handler, as the list control's scroll event would.
    void SetTopRow(int top);
    // Sets the top row without the scroll handler: the paging code moves the
    // view as part of its own handling.
    void SetTopRowSilently(int top);
    // The row with the focus; -1 none.
    int CurrentRow() const { return current_; }
    void SetCurrentRow(int row);

    // Mass updates suspend repainting; the window redraws when the outermost
    // suspension ends.
    void SuspendRepaint() { ++suspended_; }
    void ResumeRepaint();
    bool RepaintSuspended() const { return suspended_ > 0; }
    // Tells the bound window to redraw (deferred while suspended).
    void Changed();
    // Counts the changes of rows, selections and the current row (not of the
    // top row), so a window can tell whether a scroll changed what it shows.
    unsigned Revision() const { return revision_; }

    std::function<void()> onChange;           // the window redraws from the model
    std::function<void(int)> onTopRowChange;  // the scroll handler (new top row)

  private:
    int MaxTop() const;
    void ClampTop();
    void Notify();

    std::vector<ListRow> rows_;
    int top_ = 0;
    int current_ = -1;
    int visibleRows_ = 11;
    int suspended_ = 0;
    bool pending_ = false;
    unsigned revision_ = 0;
};

// Repainting suspended for as long as this lives, however the procedure ends
// (a consistency stop that ends the program unwinds through it too).
// Resume() ends the suspension early.
class RepaintOff {
  public:
    explicit RepaintOff(ListBox& list) : list_(&list) { list.SuspendRepaint(); }
    ~RepaintOff() { Resume(); }
    RepaintOff(const RepaintOff&) = delete;
    RepaintOff& operator=(const RepaintOff&) = delete;
    void Resume() {
        if (list_) list_->ResumeRepaint();
        list_ = nullptr;
    }

  private:
    ListBox* list_;
};

// The main window's file list.
ListBox& FileList1();

// The hidden list kept in ascending order (lower-cased ordinal order, which
// is the control's case-insensitive order for file names).
class SortedList {
  public:
    void Add(const std::string& item);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Item(int i) const { return items_.at(static_cast<size_t>(i)); }
    const std::vector<std::string>& Items() const { return items_; }

  private:
    std::vector<std::string> items_;
};

SortedList& SortList();

}  // namespace filelist
