// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/filelist1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>

#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/filelist/paging.h"
#include "program/filelist/sorting.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"
#include "program/windows/qtui.h"

namespace windows {

// The rows aren't copied: the model reads the shared list box directly. A change there must be
// followed by Reset, or the view works with an old count. A valid parent has no children, as the
// list is flat.
int FileListRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : filelist::FileList1().Count();
}

QVariant FileListRows::data(const QModelIndex& index, int role) const {
    const filelist::ListBox& list = filelist::FileList1();
    // The list may have shrunk since the view last heard of it, so the row is checked against the
    // count of this moment.
    if (!index.isValid() || index.row() >= list.Count()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        QString line = QString::fromLatin1(list.Text(index.row()).c_str());
        // Replaces only the name column. With the host file "/data/long-name.txt",
        // "LONG-N~1.TXT\t..." is shown as "long-name.txt\t..."; a shorter name is padded to 12
        // characters. A line without a host file or without a tab, such as a message, stays as it
        // is.
        if (ShowHostNames()) {
            const std::string host = filelist::HostPathOfLine(list.Text(index.row()));
            const int tab = line.indexOf('\t');
            if (!host.empty() && tab >= 0) {
                const QString name = QString::fromLocal8Bit(host.c_str()).section('/', -1);
                line = name.leftJustified(12) + line.mid(tab);
            }
        }
        return role == Qt::DisplayRole ? line : SpokenLine(line);
    }
    if (role == Qt::ToolTipRole) {
        // The real name of the entry's file; the line itself where there is none.
        const std::string host = filelist::HostPathOfLine(list.Text(index.row()));
        return host.empty() ? QString::fromLatin1(list.Text(index.row()).c_str())
                            : QString::fromLocal8Bit(host.c_str());
    }
    return {};
}

// Turns a row into words for a screen reader. "A.TXT\t06-01-2021
// 10:00:00\t1234567\tA\tC:\DOS\A.TXT" becomes "A.TXT, 06-01-2021 10:00, 1,234,567 bytes, archive,
// C:\DOS". The total and the separator are caught first; a line without exactly five columns goes
// to SpokenColumns.
QString FileListRows::SpokenLine(const QString& line) {
    const QStringList c = line.split('\t');
    // Sizes with their thousands, as a person reads them out.
    auto bytes = [](const QString& size) {
        QString digits = size.trimmed();
        bool number = !digits.isEmpty();
        for (QChar ch : digits) number = number && ch.isDigit();
        // Text that isn't a plain number is said as it stands, without "bytes".
        if (!number) return digits;
        // Works from the right, so an inserted comma doesn't shift the places still to come:
        // 1234567 becomes 1234,567 and then 1,234,567.
        for (int at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
        return digits + " bytes";
    };
    if (c.size() == 5 && c[0].trimmed() == "Total") return "Total, " + bytes(c[2]);
    if (c.size() == 5 && c[0].trimmed().isEmpty() && c[2].trimmed().startsWith("---"))
        return "Separator";
    if (c.size() != 5) return windows::SpokenColumns(line);
    const QString name = c[0].trimmed();
    // "06-01-2021  10:00:00" is said without its seconds.
    const QStringList when = c[1].simplified().split(' ');
    // value(0) gives an empty string when there is no date, and the time is added only if a second
    // part exists.
    QString date = when.value(0);
    if (when.size() > 1) date += " " + when[1].left(5);
    QStringList attributes;
    const QString letters = c[3].toUpper();
    if (letters.contains('A')) attributes << "archive";
    if (letters.contains('R')) attributes << "read-only";
    if (letters.contains('H')) attributes << "hidden";
    if (letters.contains('S')) attributes << "system";
    // The path column is the directory, a backslash and the name column.
    QString dir = c[4].trimmed();
    const int cut = dir.lastIndexOf('\\');
    if (cut >= 0) dir = dir.left(cut);
    // For "C:\A.TXT" the cut leaves "C:"; the backslash makes it the root again.
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
    QStringList said = {name, date, bytes(c[2])};
    said += attributes;
    said << dir;
    // Empty parts would be heard as stray commas.
    said.removeAll(QString());
    return said.join(", ");
}

// One setting for the program, handed out by reference. Setting it doesn't tell any view, so the
// caller has to refresh afterwards.
bool& FileListRows::ShowHostNames() {
    static bool shown = false;
    return shown;
}

// A reset makes the view forget its selection and current row. RefreshNow puts both back from the
// list box, so call that rather than this alone.
void FileListRows::Reset() {
    beginResetModel();
    endResetModel();
}

// Works out where each tab column is drawn, counting in widths of "0" from the start of the row.
// PlaceHeader uses the same kColumns, which keeps the titles above their columns.
std::vector<TabColumnsDelegate::Cell> TabColumnsDelegate::Layout(const QString& line,
                                                                 const QFontMetrics& fm,
                                                                 int width) {
    std::vector<Cell> cells;
    const int charWidth = fm.horizontalAdvance(QLatin1Char('0'));
    const QStringList columns = line.split(QLatin1Char('\t'));
    for (int c = 0; c < columns.size(); ++c) {
        Cell cell;
        // Columns beyond the fifth share its start, so a line with extra tabs can't read past
        // kColumns. The 2 pixels keep the text off the edge.
        const int start = kColumns[c < 5 ? c : 4] * charWidth + 2;
        // A column ends where the next begins; the last one in the line takes the rest of the
        // width, so a message without tabs has the whole row.
        const int end = c + 1 < 5 && c + 1 < columns.size() ? kColumns[c + 1] * charWidth : width;
        cell.left = start;
        cell.width = end - start;
        cell.path = c >= 4;
        cell.text = columns[c];
        // A host name longer than the column ends in an ellipsis.
        if (c == 0 && c + 1 < columns.size())
            cell.text = fm.elidedText(columns[c].trimmed(), Qt::ElideRight, cell.width - charWidth);
        if (c == 2) {
            // Sizes line up on their right end whatever blanks they carry.
            cell.text = columns[c].trimmed();
            cell.right = true;
            // Leaves a character's gap before the next column.
            cell.width -= charWidth;
            // The separator's dashes are wider than the sizes: they reach into
            // the empty date column rather than being cut.
            const int need = fm.horizontalAdvance(cell.text);
            if (need > cell.width && columns[1].trimmed().isEmpty()) {
                // Grows leftwards only, so the right end stays in line, and no further than the
                // start of the date column. With 90 pixels needed, a width of 70, left at 162 and
                // the date column at 100, grow is min(20, 60) = 20: left becomes 142 and the width
                // 90.
                const int grow = std::min(need - cell.width, cell.left - kColumns[1] * charWidth - 2);
                cell.left -= grow;
                cell.width += grow;
            }
        }
        cells.push_back(cell);
    }
    return cells;
}

// The style draws the background, selection and focus with the text taken out, and the columns are
// drawn over that. Leaving the text in would draw the line twice.
void TabColumnsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->save();
    // The columns are drawn by hand, so the colour for selected rows has to be chosen here as
    // well.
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

// Builds the view over the shared list box. setModel comes before the selection connections
// because it gives the view a new selection model, and connections to the earlier one would stay
// silent.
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
    // Column titles over the tab columns, scrolled with the rows.
    auto* titles = new QStandardItemModel(0, 5, this);
    titles->setHorizontalHeaderLabels({"Name", "Date", "Size", "Attr", "Path"});
    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setObjectName("FileList1Header");
    header_->setModel(titles);
    header_->setSectionsClickable(true);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    header_->setStretchLastSection(true);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Moves the titles along when long paths are scrolled sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_, &QHeaderView::setOffset);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileList1Widget::OnSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
    // The list box has a single onChange slot, so it serves one such widget at a time. The
    // destructor empties it again, since the lambda holds this.
    filelist::FileList1().onChange = [this] { ScheduleRefresh(); };
    filelist::BindScrollHandling();
    RefreshNow();
}

FileList1Widget::~FileList1Widget() {
    filelist::FileList1().onChange = nullptr;
}

// Gathers changes: however many rows the list alters while one event is handled, one redraw
// follows from the event loop.
void FileList1Widget::ScheduleRefresh() {
    // Changes the list itself reported need no redraw of the list; those of a
    // scroll are judged once the paging has run (ApplyScroll).
    if (syncing_ || scrolling_ || pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A RefreshNow called directly in the meantime has cleared pending_, and the queued call
        // then has nothing left to do.
        if (pending_) RefreshNow();
    });
}

// Brings the view in line with the list box: rows, selection, current row and scroll position, in
// that order, as a reset wipes the rest. Nothing flows the other way here.
void FileList1Widget::RefreshNow() {
    pending_ = false;
    const filelist::ListBox& list = filelist::FileList1();
    // The steps below make the view signal selection, current row and scroll changes. With
    // syncing_ set the handlers ignore them and don't write them back into the list.
    syncing_ = true;
    rows_.Reset();
    QItemSelection selection;
    int start = -1;
    // Gathers selected rows into ranges, which is far cheaper than selecting them singly. The loop
    // goes one past the last row to close a range that reaches the end: with 5 rows and 2 to 4
    // selected, start is 2 and the range is added at r = 5.
    for (int r = 0; r <= list.Count(); ++r) {
        bool on = r < list.Count() && list.Selected(r);
        if (on && start < 0) start = r;
        if (!on && start >= 0) {
            selection.select(rows_.index(start), rows_.index(r - 1));
            start = -1;
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection just set. With -1 there is no
    // current row to restore.
    if (list.CurrentRow() >= 0)
        selectionModel()->setCurrentIndex(rows_.index(list.CurrentRow()),
                                          QItemSelectionModel::NoUpdate);
    verticalScrollBar()->setValue(list.TopRow());
    syncing_ = false;
}

// Keeps a strip free above the viewport and lays the titles in it.
void FileList1Widget::PlaceHeader() {
    const int height = header_->sizeHint().height();
    // Setting margins lays the view out again, which can come back here through resizeEvent, so it
    // is done only when the height differs.
    if (viewportMargins().top() != height) setViewportMargins(0, height, 0, 0);
    const QRect view = viewport()->geometry();
    header_->setGeometry(view.left(), view.top() - height, view.width(), height);
    // Each title over its column (TabColumnsDelegate's character positions).
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Sets the first four widths; the last section stretches over what is left.
    for (int c = 0; c + 1 < 5; ++c)
        header_->resizeSection(
            c, (TabColumnsDelegate::kColumns[c + 1] - TabColumnsDelegate::kColumns[c]) * charWidth);
}

void FileList1Widget::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    PlaceHeader();
    // An empty list has no row to measure, so the font's height stands in.
    int rowHeight = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height();
    // Tells the list box how many whole rows fit: 300 pixels at 16 a row give 18. It is at least
    // 1, even for a view squeezed to nothing.
    filelist::FileList1().SetVisibleRows(
        std::max(1, viewport()->height() / std::max(1, rowHeight)));
}

// A plain press on a selected row is held back, because the view would at once narrow the
// selection to that row and several files could not be dragged out together. It becomes a drag in
// mouseMoveEvent or is made good in mouseReleaseEvent.
void FileList1Widget::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        index.isValid() && selectionModel()->isSelected(index)) {
        dragArmed_ = true;
        dragFrom_ = event->position().toPoint();
        return;
    }
    Press(event);
}

void FileList1Widget::Press(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    // With paging the list box holds one block of a larger array. A plain press starts a new
    // selection, so the array's own marks have to go too; with Ctrl the user is adding to them.
    if (!filelist::Paging() || (event->modifiers() & Qt::ControlModifier)) return;
    const filelist::ListBox& list = filelist::FileList1();
    if (list.CurrentRow() < 0 || list.SelCount() == 1) filelist::UnSelectArray();
}

void FileList1Widget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragArmed_) {
        QListView::mouseMoveEvent(event);
        return;
    }
    // While armed, short moves are not given to the view, which hasn't seen the press yet.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - dragFrom_).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Disarmed before the drag runs, so that a later release doesn't replay the press.
        dragArmed_ = false;
        DragOut();
    }
}

// Gives the selected files as URLs and, for targets that take text, as paths one to a line. Rows
// without a host file, such as the separator and the total, are left out. Returns null when
// nothing remains; otherwise the caller owns the data.
QMimeData* FileList1Widget::SelectedFilesData() const {
    const filelist::ListBox& list = filelist::FileList1();
    QList<QUrl> urls;
    QStringList paths;
    for (int r = 0; r < list.Count(); ++r) {
        if (!list.Selected(r)) continue;
        const std::string host = filelist::HostPathOfLine(list.Text(r));
        if (host.empty()) continue;
        paths << QString::fromLocal8Bit(host.c_str());
        urls << QUrl::fromLocalFile(paths.back());
    }
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(paths.join('\n'));
    return data;
}

void FileList1Widget::DragOut() {
    QMimeData* data = SelectedFilesData();
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Copy is the only action offered, so a target isn't invited to move the files away. The drag
    // has taken over the mime data.
    drag->exec(Qt::CopyAction);
}

void FileList1Widget::mouseReleaseEvent(QMouseEvent* event) {
    if (dragArmed_) {
        // No drag: the press happens now, as a plain click on the entry.
        dragArmed_ = false;
        // Rebuilt from the release event, at its position. Press runs before the base class sees
        // the release, so the view gets the two in their usual order.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->button(),
                          event->modifiers());
        Press(&press);
    }
    QListView::mouseReleaseEvent(event);
    if (!filelist::Paging() || (event->modifiers() & Qt::ControlModifier)) return;
    // The list here narrows a plain click on a selected row to that row only
    // on release: the new selection starts then.
    const filelist::ListBox& list = filelist::FileList1();
    if (list.CurrentRow() < 0 || list.SelCount() == 1) filelist::UnSelectArray();
}

void FileList1Widget::keyPressEvent(QKeyEvent* event) {
    // The key goes no further than the message, so Shift can't extend a selection while the list
    // shows one block of many.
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
    if (event->key() == Qt::Key_End) {
        // End goes to the last file, not to the total below it; once the
        // paging has answered the scroll (queued before this), so the row
        // is counted in the block then shown.
        const auto how = (event->modifiers() & Qt::ShiftModifier)
                             ? QItemSelectionModel::NoUpdate
                             : QItemSelectionModel::ClearAndSelect;
        QTimer::singleShot(0, this, [this, how] { StepAboveBottomLines(how); });
    }
}

// Walks up from the current row past the separator and the total. With 10 rows, the separator at 8
// and the total at 9, the current row goes from 9 to 7.
void FileList1Widget::StepAboveBottomLines(QItemSelectionModel::SelectionFlags how) {
    const filelist::ListBox& list = filelist::FileList1();
    // This is -1 without a current row; the loop is then skipped and the check below returns.
    int row = currentIndex().row();
    auto bottomLine = [&list](int r) {
        const std::string& text = list.Text(r);
        // The tab is part of the test, so a file name that merely begins with "Total" isn't taken
        // for the total.
        return text == filelist::SeparatorLine() || text.rfind("Total\t", 0) == 0;
    };
    while (row > 0 && row < list.Count() && bottomLine(row)) --row;
    if (row < 0 || row == currentIndex().row()) return;
    // With Shift held, how is NoUpdate, which leaves the selection made by the End key as it is.
    selectionModel()->setCurrentIndex(rows_.index(row), how);
    scrollTo(rows_.index(row));
}

void FileList1Widget::OnScrolled(int) {
    // Several scroll steps within one event need one answer: ApplyScroll reads the bar's value
    // when it runs, so it sees the latest.
    if (syncing_ || scrollQueued_) return;
    // The view scrolls in the middle of its own key, wheel and drag handling:
    // the paging, which may refill the rows, runs once that handling is over.
    scrollQueued_ = true;
    QTimer::singleShot(0, this, [this] { ApplyScroll(); });
}

// Hands the new top row to the list box, which may page to another block in return. The revision
// is noted first, so that a change made on the way can be told afterwards.
void FileList1Widget::ApplyScroll() {
    scrollQueued_ = false;
    filelist::ListBox& list = filelist::FileList1();
    const unsigned before = list.Revision();
    // Holds off ScheduleRefresh while the paging alters the list; the test at the end decides on
    // one redraw instead.
    scrolling_ = true;
    list.SetTopRow(verticalScrollBar()->value());
    scrolling_ = false;
    // The paging may have moved the blocks, the top row or the current row:
    // show where the list stands.
    if (list.Revision() != before || verticalScrollBar()->value() != list.TopRow() || pending_)
        RefreshNow();
}

// Carries the user's selection into the list box, which holds the true state. syncing_ is set
// meanwhile, so the list's own change reports don't cause a redraw.
void FileList1Widget::OnSelectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
    if (syncing_) return;
    if (ui::Run().actionRunning) {
        RefreshNow();  // no selection while an action runs
        return;
    }
    syncing_ = true;
    filelist::ListBox& list = filelist::FileList1();
    // Both lists hold changes only, so rows that kept their state aren't touched. The count is
    // checked because the view's rows may be older than the list's.
    for (const QModelIndex& i : deselected.indexes())
        if (i.row() < list.Count()) list.SetSelected(i.row(), false);
    for (const QModelIndex& i : selected.indexes())
        if (i.row() < list.Count()) list.SetSelected(i.row(), true);
    syncing_ = false;
}

void FileList1Widget::OnCurrentChanged(const QModelIndex& current) {
    if (syncing_) return;
    syncing_ = true;
    // -1 is the list box's value for no current row, which RefreshNow tests for.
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
            // An event filter sees the event before the widget's own check for being disabled, so
            // the check is made here.
            if (w && w->isEnabled()) f_();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> f_;
};

// The sort commands ask this first: they would reorder rows that a running action or search is
// still using.
bool Busy() {
    return ui::Run().actionRunning || ui::Run().searchInProgress;
}

}  // namespace

// Connects the controls to the list code by object name, so a name must match the form's; one that
// isn't found is passed over. FileList1 has to be in the form already for the column titles to
// work.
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
        // PagingPicture's state belongs to the program and can outlast the window, so the callback
        // checks the picture before using it.
        QPointer<QWidget> guarded(picture);
        auto show = [guarded] {
            if (!guarded) return;  // the window has gone
            guarded->setVisible(filelist::PagingPicture().visible);
            guarded->setEnabled(filelist::PagingPicture().enabled);
        };
        filelist::PagingPicture().onChange = show;
        // Empties the callback with the picture, so that later state changes have nothing to call.
        QObject::connect(picture, &QObject::destroyed,
                         [] { filelist::PagingPicture().onChange = nullptr; });
        // Applies the present state once; the callback by itself would wait for the next change.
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
    if (auto* show = form->findChild<QAction*>("ShowHostNames")) {
        // The rows themselves haven't changed, so the list box reports nothing. The refresh makes
        // the view read each text again.
        QObject::connect(show, &QAction::toggled, form, [form](bool on) {
            FileListRows::ShowHostNames() = on;
            if (auto* view = form->findChild<FileList1Widget*>("FileList1")) view->RefreshNow();
        });
    }
    // A click on a column title sorts as the List menu's item of that column.
    if (auto* view = form->findChild<FileList1Widget*>("FileList1")) {
        // The table follows the order of the titles, so a click on column 2, Size, triggers
        // SortSizeMenu.
        QObject::connect(view->Header(), &QHeaderView::sectionClicked, form, [form](int column) {
            static const char* const items[5] = {"SortFileMenu", "SortDateMenu", "SortSizeMenu",
                                                 "SortAttrMenu", "SortPathMenu"};
            if (column < 0 || column >= 5) return;
            // Going through the menu item brings its rules along: a disabled item doesn't sort,
            // and the Busy test in its handler applies here too.
            if (auto* a = form->findChild<QAction*>(items[column]); a && a->isEnabled())
                a->trigger();
        });
    }
}

}  // namespace windows
