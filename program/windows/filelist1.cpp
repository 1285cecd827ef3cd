// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/filelist1.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/filelist/paging.h"
#include "program/filelist/sorting.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"

namespace windows {

int FileListRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : filelist::FileList1().Count();
}

QVariant FileListRows::data(const QModelIndex& index, int role) const {
    const filelist::ListBox& list = filelist::FileList1();
    if (!index.isValid() || index.row() >= list.Count()) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(list.Text(index.row()).c_str());
    if (role == Qt::ToolTipRole) {
        // The real name of the entry's file; the line itself where there is none.
        const std::string host = filelist::HostPathOfLine(list.Text(index.row()));
        return host.empty() ? QString::fromLatin1(list.Text(index.row()).c_str())
                            : QString::fromLocal8Bit(host.c_str());
    }
    return {};
}

void FileListRows::Reset() {
    beginResetModel();
    endResetModel();
}

std::vector<TabColumnsDelegate::Cell> TabColumnsDelegate::Layout(const QString& line,
                                                                 const QFontMetrics& fm,
                                                                 int width) {
    std::vector<Cell> cells;
    const int charWidth = fm.horizontalAdvance(QLatin1Char('0'));
    const QStringList columns = line.split(QLatin1Char('\t'));
    for (int c = 0; c < columns.size(); ++c) {
        Cell cell;
        const int start = kColumns[c < 5 ? c : 4] * charWidth + 2;
        const int end = c + 1 < 5 && c + 1 < columns.size() ? kColumns[c + 1] * charWidth : width;
        cell.left = start;
        cell.width = end - start;
        cell.path = c >= 4;
        cell.text = columns[c];
        if (c == 2) {
            // Sizes line up on their right end whatever blanks they carry.
            cell.text = columns[c].trimmed();
            cell.right = true;
            cell.width -= charWidth;
            // The separator's dashes are wider than the sizes: they reach into
            // the empty date column rather than being cut.
            const int need = fm.horizontalAdvance(cell.text);
            if (need > cell.width && columns[1].trimmed().isEmpty()) {
                const int grow = std::min(need - cell.width, cell.left - kColumns[1] * charWidth - 2);
                cell.left -= grow;
                cell.width += grow;
            }
        }
        cells.push_back(cell);
    }
    return cells;
}

void TabColumnsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->save();
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    for (const Cell& c : Layout(text, opt.fontMetrics, opt.rect.width())) {
        const QRect cell(opt.rect.left() + c.left, opt.rect.top(), c.width, opt.rect.height());
        painter->drawText(cell,
                          (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                              Qt::TextSingleLine,
                          c.text);
    }
    painter->restore();
}

FileList1Widget::FileList1Widget(QWidget* parent) : QListView(parent) {
    setObjectName("FileList1");
    setModel(&rows_);
    setItemDelegate(&delegate_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Not uniform: the first row (often a short one) would set every row's width, and
    // long paths could not be scrolled to.
    setUniformItemSizes(false);
    // Always there, so the rows above it are whole whatever the paths' length.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only the family is set, so the size follows the window's font.
    QFont fixed;
    fixed.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    fixed.setStyleHint(QFont::TypeWriter);
    setFont(fixed);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FileList1Widget::OnScrolled);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileList1Widget::OnSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
    filelist::FileList1().onChange = [this] { ScheduleRefresh(); };
    filelist::BindScrollHandling();
    RefreshNow();
}

FileList1Widget::~FileList1Widget() {
    filelist::FileList1().onChange = nullptr;
}

void FileList1Widget::ScheduleRefresh() {
    // Changes the list itself reported need no redraw of the list; those of a
    // scroll are judged once the paging has run (ApplyScroll).
    if (syncing_ || scrolling_ || pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) RefreshNow();
    });
}

void FileList1Widget::RefreshNow() {
    pending_ = false;
    const filelist::ListBox& list = filelist::FileList1();
    syncing_ = true;
    rows_.Reset();
    QItemSelection selection;
    int start = -1;
    for (int r = 0; r <= list.Count(); ++r) {
        bool on = r < list.Count() && list.Selected(r);
        if (on && start < 0) start = r;
        if (!on && start >= 0) {
            selection.select(rows_.index(start), rows_.index(r - 1));
            start = -1;
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (list.CurrentRow() >= 0)
        selectionModel()->setCurrentIndex(rows_.index(list.CurrentRow()),
                                          QItemSelectionModel::NoUpdate);
    verticalScrollBar()->setValue(list.TopRow());
    syncing_ = false;
}

void FileList1Widget::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    int rowHeight = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height();
    filelist::FileList1().SetVisibleRows(
        std::max(1, viewport()->height() / std::max(1, rowHeight)));
}

void FileList1Widget::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    if (!filelist::Paging() || (event->modifiers() & Qt::ControlModifier)) return;
    const filelist::ListBox& list = filelist::FileList1();
    if (list.CurrentRow() < 0 || list.SelCount() == 1) filelist::UnSelectArray();
}

void FileList1Widget::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (!filelist::Paging() || (event->modifiers() & Qt::ControlModifier)) return;
    // The list here narrows a plain click on a selected row to that row only
    // on release: the new selection starts then.
    const filelist::ListBox& list = filelist::FileList1();
    if (list.CurrentRow() < 0 || list.SelCount() == 1) filelist::UnSelectArray();
}

void FileList1Widget::keyPressEvent(QKeyEvent* event) {
    if (filelist::Paging() && (event->modifiers() & Qt::ShiftModifier)) {
        const std::string& n = ui::CRLF;
        ui::Ui().MsgBox(
            "Use the Ctrl key rather than the Shift key" + n +
                "when selecting files in Paging mode." + n + n +
                "By holding down the Ctrl key you can" + n +
                "click and drag to select many files." + n + n +
                "The Ctrl key reverses the selected state" + n +
                "of the current file, and copies that state to" + n +
                "other files dragged over as you move the" + n + "mouse down the screen." + n + n +
                "Remember to press the Ctrl key before you" + n +
                "make each set of selections, to retain" + n + "the previous selections.",
            ui::OkOnly, "Use Ctrl key in Paging mode");
        return;
    }
    QListView::keyPressEvent(event);
}

void FileList1Widget::OnScrolled(int) {
    if (syncing_ || scrollQueued_) return;
    // The view scrolls in the middle of its own key, wheel and drag handling:
    // the paging, which may refill the rows, runs once that handling is over.
    scrollQueued_ = true;
    QTimer::singleShot(0, this, [this] { ApplyScroll(); });
}

void FileList1Widget::ApplyScroll() {
    scrollQueued_ = false;
    filelist::ListBox& list = filelist::FileList1();
    const unsigned before = list.Revision();
    scrolling_ = true;
    list.SetTopRow(verticalScrollBar()->value());
    scrolling_ = false;
    // The paging may have moved the blocks, the top row or the current row:
    // show where the list stands.
    if (list.Revision() != before || verticalScrollBar()->value() != list.TopRow() || pending_)
        RefreshNow();
}

void FileList1Widget::OnSelectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
    if (syncing_) return;
    if (ui::Run().actionRunning) {
        RefreshNow();  // no selection while an action runs
        return;
    }
    syncing_ = true;
    filelist::ListBox& list = filelist::FileList1();
    for (const QModelIndex& i : deselected.indexes())
        if (i.row() < list.Count()) list.SetSelected(i.row(), false);
    for (const QModelIndex& i : selected.indexes())
        if (i.row() < list.Count()) list.SetSelected(i.row(), true);
    syncing_ = false;
}

void FileList1Widget::OnCurrentChanged(const QModelIndex& current) {
    if (syncing_) return;
    syncing_ = true;
    filelist::FileList1().SetCurrentRow(current.isValid() ? current.row() : -1);
    syncing_ = false;
}

namespace {

// Turns a widget's mouse release into a call.
class ClickFilter : public QObject {
  public:
    ClickFilter(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isEnabled()) f_();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> f_;
};

bool Busy() {
    return ui::Run().actionRunning || ui::Run().searchInProgress;
}

}  // namespace

void BindFileListControls(QWidget* form) {
    auto button = [form](const char* name, void (*handler)()) {
        if (auto* b = form->findChild<QAbstractButton*>(name))
            QObject::connect(b, &QAbstractButton::clicked, form, [handler] { handler(); });
    };
    button("GotoTop", filelist::GotoTop);
    button("GotoPageUp", filelist::GotoPageUp);
    button("GotoPageDown", filelist::GotoPageDown);
    button("GotoBottom", filelist::GotoBottom);

    if (QWidget* picture = form->findChild<QWidget*>("PagingPicture")) {
        picture->installEventFilter(
            new ClickFilter(picture, [] { filelist::PagingPictureClick(); }));
        QPointer<QWidget> guarded(picture);
        auto show = [guarded] {
            if (!guarded) return;  // the window has gone
            guarded->setVisible(filelist::PagingPicture().visible);
            guarded->setEnabled(filelist::PagingPicture().enabled);
        };
        filelist::PagingPicture().onChange = show;
        QObject::connect(picture, &QObject::destroyed,
                         [] { filelist::PagingPicture().onChange = nullptr; });
        show();
    }

    auto sort = [form](const char* name, void (*handler)()) {
        if (auto* a = form->findChild<QAction*>(name)) {
            QObject::connect(a, &QAction::triggered, form, [handler] {
                if (!Busy()) handler();
            });
        }
    };
    sort("SortFileMenu", filelist::SortFileMenu);
    sort("SortPathMenu", filelist::SortPathMenu);
    sort("SortExtMenu", filelist::SortExtMenu);
    sort("SortAttrMenu", filelist::SortAttrMenu);
    sort("SortDateMenu", filelist::SortDateMenu);
    sort("SortSizeMenu", filelist::SortSizeMenu);
}

}  // namespace windows
