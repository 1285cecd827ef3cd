// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/listbox.h"

#include <algorithm>
#include <cctype>

namespace filelist {

// Keeps the rows, selection, scroll position and current row of a list, plus a separate sorted
// list of strings. Edits to rows pass through Changed(), which raises the revision and then calls
// Notify(); scrolling calls Notify() alone, so the revision stays as it was. While repainting is
// suspended, Notify() only notes that a redraw is due, and ResumeRepaint() delivers a single one
// when the count is back at zero.
void ListBox::AddItem(const std::string& text, bool selected) {
    rows_.push_back({text, selected});
    Changed();
}

void ListBox::AddItem(std::string&& text, bool selected) {
    rows_.push_back({std::move(text), selected});
    Changed();
}

void ListBox::InsertItem(int index, const std::string& text) {
    index = std::clamp(index, 0, Count());
    rows_.insert(rows_.begin() + index, ListRow{text, false});
    // A current row at or below the insertion point moves down with its text; -1 stays -1, since
    // index is at least 0 after the clamp.
    if (current_ >= index) ++current_;
    Changed();
}

void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= Count()) return;
    rows_.erase(rows_.begin() + index);
    if (current_ == index)
        current_ = -1;
    else if (current_ > index)
        --current_;
    ClampTop();
    Changed();
}

void ListBox::SetText(int index, const std::string& text) {
    rows_.at(static_cast<size_t>(index)).text = text;
    Changed();
}

void ListBox::SetSelected(int index, bool selected) {
    rows_.at(static_cast<size_t>(index)).selected = selected;
    Changed();
}

void ListBox::CopyRow(int from, int to) {
    rows_.at(static_cast<size_t>(to)) = rows_.at(static_cast<size_t>(from));
    Changed();
}

void ListBox::Truncate(int count) {
    if (count < 0) count = 0;
    if (count >= Count()) return;
    rows_.resize(static_cast<size_t>(count));
    if (current_ >= count) current_ = -1;
    ClampTop();
    Changed();
}

void ListBox::Clear() {
    rows_.clear();
    top_ = 0;
    current_ = -1;
    Changed();
}

int ListBox::SelCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const ListRow& r) { return r.selected; }));
}

void ListBox::SetVisibleRows(int n) {
    visibleRows_ = std::max(1, n);
    ClampTop();
}

int ListBox::MaxTop() const {
    // With 30 rows and 11 visible the last possible top row is 19; a list shorter than the view
    // gives 0, which keeps the clamp bounds in order.
    return std::max(0, Count() - visibleRows_);
}

void ListBox::ClampTop() {
    top_ = std::clamp(top_, 0, MaxTop());
}

void ListBox::SetTopRow(int top) {
    int clamped = std::clamp(top, 0, MaxTop());
    if (clamped == top_) return;
    top_ = clamped;
    Notify();
    if (onTopRowChange) onTopRowChange(top_);
}

void ListBox::SetTopRowSilently(int top) {
    int clamped = std::clamp(top, 0, MaxTop());
    if (clamped == top_) return;
    top_ = clamped;
    Notify();
}

void ListBox::SetCurrentRow(int row) {
    current_ = (row >= 0 && row < Count()) ? row : -1;
    Changed();
}

void ListBox::ResumeRepaint() {
    // Suspensions nest by this count; a resume without a matching suspension leaves it at zero.
    if (suspended_ > 0) --suspended_;
    if (suspended_ == 0 && pending_) {
        // Cleared before the call, so that a suspended change made by the handler can set it
        // again.
        pending_ = false;
        if (onChange) onChange();
    }
}

void ListBox::Changed() {
    ++revision_;
    Notify();
}

void ListBox::Notify() {
    if (suspended_ > 0) {
        pending_ = true;
        return;
    }
    if (onChange) onChange();
}

ListBox& FileList1() {
    static ListBox list;
    return list;
}

namespace {
std::string Lower(const std::string& s) {
    std::string out = s;
    // tolower() is undefined for negative values, so a char above 127 must go through unsigned
    // char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

void SortedList::Add(const std::string& item) {
    // Equal items keep their order of arrival.
    std::string key = Lower(item);
    // The binary search relies on items_ being in Lower() order, which holds because items enter
    // only here. The stored items keep their own case, so each comparison lowers them anew.
    auto pos =
        std::upper_bound(items_.begin(), items_.end(), key,
                         [](const std::string& k, const std::string& it) { return k < Lower(it); });
    items_.insert(pos, item);
}

SortedList& SortList() {
    static SortedList list;
    return list;
}

}  // namespace filelist
