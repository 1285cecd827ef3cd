// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnex.h"

#include <QAbstractScrollArea>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "program/actions/actiondefs.h"
#include "program/actions/fileops.h"
#include "program/filelist/paging.h"
#include "program/log/log.h"
#include "program/search/filebox.h"
#include "program/search/searchrun.h"
#include "program/search/textsearch.h"
#include "program/settings/commandline.h"
#include "program/settings/settingsfile.h"
#include "program/settings/startup.h"
#include "program/timer/timer.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"
#include "program/windows/actionrun_bind.h"
#include "program/windows/dosboxes.h"
#include "program/windows/filelist1.h"
#include "program/windows/icons.h"
#include "program/windows/listops_bind.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnact.h"
#include "program/windows/quarncop.h"
#include "program/windows/quarnfnd.h"
#include "program/windows/sincecontrols.h"
#include "program/windows/timercontrols.h"

namespace windows {

// Builds the program's main window and keeps it in step with the model that ui::Form() returns.
// Input handlers write into that model, and RefreshFromModel copies it back to the controls, with
// refreshing_ stopping nested refreshes. BuildControls and BuildMenus have to run before the
// bindings and the first refresh, which work on the controls and menu items they create. Placed
// controls remember a design rectangle, from which Relayout works out their geometry after a
// change of size. Closing and exiting go through the settings code, which can refuse.
void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    emit clicked();
}

OneRowList::OneRowList(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A plain frame lets its parent's background show through; the Base role together with
    // auto-fill gives it the background of an input field.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void OneRowList::SetText(const QString& text) {
    // RefreshFromModel passes the text on every refresh, so unchanged text ends here without a
    // repaint.
    if (text == text_) return;
    text_ = text;
    update();
}

void OneRowList::SetTabStop(int pixels) {
    // Zero and negative distances become 1, so the text option is given a positive tab distance
    // whatever the caller worked out.
    tabStop_ = pixels > 0 ? pixels : 1;
    update();
}

void OneRowList::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    // Stops lie at multiples of tabStop_ from the left edge of the text: with a distance of 63,
    // text after a second tab starts 126 pixels in, provided the earlier pieces fit before their
    // stops.
    option.setTabStopDistance(tabStop_);
    painter.drawText(QRectF(contentsRect().adjusted(2, 0, -2, 0)), text_, option);
}

void OneRowList::mouseDoubleClickEvent(QMouseEvent* event) {
    QFrame::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

namespace {

// Model strings are read as Latin-1, one character for each byte, and c_str() ends the text at the
// first null byte. The edit handlers go the other way with toLatin1().
QString Q(const std::string& s) { return QString::fromLatin1(s.c_str()); }

// Either flag is enough. The exit, close, help contents and Picture1 handlers ask this before they
// act.
bool Busy() { return ui::Run().actionRunning || ui::Run().searchInProgress; }

// Window layout in pixels of a 96 dpi screen; scaled to the screen's twips.
int Scaled(double px) { return static_cast<int>(px * 15.0 / TwipsPerPixel() + 0.5); }
// Screen pixels back in design pixels.
double Designed(int px) { return px * TwipsPerPixel() / 15.0; }

// Access keys where the captions allow, clear of the menu bar's letters
// (F E O L S T H) and of each other.
QString WithAccessKey(const QString& caption) {
    static const std::map<QString, int> keys = {
        {"Find Files", 3}, {"Exit", 1},       {"Today", 4},          {"Clear Date", 0},
        {"Set Type", 6},   {"Free Bytes", 5}, {" None", 1},          {"Find Text", 1},
        {"Add Files", 0},  {"Drives", 3},     {"Subdirectories", 1}, {"If Archive set", 4}};
    const auto it = keys.find(caption);
    if (it == keys.end()) return caption;
    // The number is the position of the marked letter: "Find Files" with 3 becomes "Fin&d Files"
    // and answers to Alt+D. A caption that is not in the table has already been returned
    // unchanged.
    return QString(caption).insert(it->second, '&');
}

// A caption as drawn: without its access key's "&", "&&" as "&".
QString Drawn(const QString& caption) {
    QString shown;
    for (int i = 0; i < caption.size(); ++i) {
        // The character after a "&" is taken as it is, so "Fin&d" gives "Find" and "A&&B" gives
        // "A&B". A "&" at the very end has nothing to mark and is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

// A caption wider than its button is drawn in a smaller font until it fits.
void FitCaption(QPushButton* b) {
    // Starting again from the inherited font lets a caption grow back once its button is wider.
    // Measured from an already reduced font, the loop below could only go down.
    b->setFont(QFont());  // what it inherits
    b->setAttribute(Qt::WA_SetFont, false);
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    // The style's contents rectangle leaves out its own border and margins, so the caption is
    // compared with the room it can really use.
    const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    const QString shown = Drawn(b->text());
    QFont f = b->font();
    // Goes down in half points until the caption fits or the size is no longer above 5: from 8
    // points that is six steps at most. A caption still too wide at 5 points is left so.
    while (QFontMetrics(f).horizontalAdvance(shown) > room && f.pointSizeF() > 5) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    // When nothing had to shrink no font is set, and the button goes on following its parent's
    // font.
    if (f != b->font()) b->setFont(f);
}

// Every control remembers its place in the design (96 dpi pixels); a larger
// window moves and stretches it from there (QuarnForm::Relayout).
constexpr char kDesignPlace[] = "designPlace";

// The property keeps the unscaled rectangle, the geometry gets the scaled one. At 15 twips per
// pixel both are the same; at 10 a width of 24 becomes 36. Relayout passes over widgets without
// the property, so a control that should follow the window's size has to be placed through here.
void Place(QWidget* w, double x, double y, double width, double height) {
    w->setProperty(kDesignPlace, QRectF(x, y, width, height));
    w->setGeometry(Scaled(x), Scaled(y), Scaled(width), Scaled(height));
}

// How a control takes a share of the extra room of a larger window: the file
// list takes two thirds of the width (the left column), the boxes on the
// right the rest; the height goes to the file list and, on the right, half
// each to the directory tree and the file box. The button rows at the
// bottom stretch with the whole width.
struct Anchor {
    double moveLeft = 0, moveRight = 0;  // x follows this much of each column's extra width
    double growLeft = 0, growRight = 0;  // width grows by this much of it
    double moveDown = 0, growDown = 0;   // of the extra height
    bool row = false;                    // a stretched bottom row
};

// The first matching branch wins, and the order counts: many buttons of the bottom rows also lie
// right of 470, and must be taken as row buttons before the right column is tested. A control that
// matches no branch, such as those of the since-date row, keeps its place and size.
Anchor AnchorFor(const QString& name, const QRectF& d) {
    Anchor a;
    if (d.top() >= 346) {
        a.row = true;
        a.moveDown = 1;
    } else if (name == "FileList1") {
        a.growLeft = 1;
        a.growDown = 1;
    } else if (d.left() >= 470) {
        // The whole right column shifts by the left column's share. With 40 pixels of extra height
        // Dir1 becomes 20 higher, the line below it moves down 20, and File1 starts 20 lower and
        // grows by 20, so its foot follows the window by the full 40.
        a.moveLeft = 1;
        if (name == "DriveList" || name == "Drive1") a.growRight = 1;
        if (name == "Dir1") a.growRight = 1, a.growDown = 0.5;
        if (name == "SavePlace" || name == "GoBack" || name == "Label3") a.moveDown = 0.5;
        if (name == "FilesFound") a.moveDown = 0.5, a.growRight = 1;
        if (name == "File1") a.moveDown = 0.5, a.growDown = 0.5, a.growRight = 1;
    } else if (d.left() >= 444) {
        // The strip beside the file list: the picture grows with the list and the two lower
        // buttons stay at its foot, while the two upper ones keep their height in the window.
        a.moveLeft = 1;
        if (name == "PagingPicture") a.growDown = 1;
        if (name == "GotoPageDown" || name == "GotoBottom") a.moveDown = 1;
    } else if (d.top() >= 318) {
        a.moveDown = 1;
        // Show1File widens by exactly what the warning beside it moves, so the gap between them
        // stays the same.
        if (name == "Show1File") a.growLeft = 1;
        if (name == "WarnPicture" || name == "WarningLabel") a.moveLeft = 1;
    }
    return a;
}

// Draws a list's tab-separated lines as columns as wide as their widest entry.
class TabTableDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kGap = 6;

    // Reads all rows on each call, so the widths cannot be out of date after the items change. A
    // null model gives no columns.
    static std::vector<int> Widths(const QAbstractItemModel* model, const QFontMetrics& fm) {
        std::vector<int> widths;
        for (int r = 0; model && r < model->rowCount(); ++r) {
            const QStringList parts = model->index(r, 0).data().toString().split('\t');
            // Rows may differ in their number of columns: after a row with two parts, one with
            // three adds a third entry that starts at 0.
            if (widths.size() < static_cast<size_t>(parts.size())) widths.resize(parts.size(), 0);
            for (int c = 0; c < parts.size(); ++c)
                widths[c] = std::max(widths[c], fm.horizontalAdvance(parts[c]));
        }
        return widths;
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics fm = option.widget ? option.widget->fontMetrics() : option.fontMetrics;
        // Half a gap at each side of the row and a whole gap after each column: widths of 20 and
        // 50 give 6 + 26 + 56 = 88 pixels. Every row reports this common width, and
        // ShowDriveReport relies on it both to see whether the lines fit and to size its popup.
        int width = 2 * kGap / 2;
        for (int w : Widths(index.model(), fm)) width += w + kGap;
        size.setWidth(width);
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStringList parts = opt.text.split('\t');
        // With its text removed, the item is drawn by the style as background, selection and focus
        // only. Otherwise the unsplit line would show beneath the columns painted further down.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected
                                              ? QPalette::HighlightedText
                                              : QPalette::Text));
        // Measured over the whole list and not over this row alone; that is what lines the columns
        // up from row to row.
        const std::vector<int> widths = Widths(index.model(), opt.fontMetrics);
        int x = opt.rect.left() + kGap / 2;
        for (int c = 0; c < parts.size(); ++c) {
            // A column without a measured width counts as 0 instead of being read past the end of
            // the vector.
            const int w = c < static_cast<int>(widths.size()) ? widths[c] : 0;
            painter->drawText(QRect(x, opt.rect.top(), w + kGap, opt.rect.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[c]);
            x += w + kGap;
        }
        painter->restore();
    }
};

}  // namespace

// The order of the steps matters. Controls and menus come first, then the model's callback, then
// the bindings that attach to or replace controls; stacking, tab order and the first full refresh
// come last, because they have to see the widgets the bindings left in place.
QuarnForm::QuarnForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("QuarnForm");
    setWindowTitle("Quarnex");
    // Every window of the program carries its icon.
    QApplication::setWindowIcon(DrawnIcon(Picture::Program));
    // Set before BuildControls, which measures the warning and "Directory total:" captions in this
    // font to place what stands beside them.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    central_ = new QWidget(this);
    central_->setObjectName("QuarnFormClient");
    setCentralWidget(central_);
    BuildControls();
    BuildMenus();
    SetMainWindow(this);
    RegisterSearchWindows();
    RegisterCopyForm();
    // From here on a change in the model can lead to RefreshFromModel, which uses the controls,
    // checks_ and timerStatus_ without testing them. It therefore cannot be hooked up before
    // BuildControls and BuildMenus are done.
    ui::Form().onChange = [this] { RefreshFromModel(); };
    BindSinceControls(this);
    // Comes before BindFileListControls, so that a lookup of "FileList1" from then on finds this
    // widget.
    SetFileListWidget(new FileList1Widget);
    BindFileListControls(this);
    BindListOperations(this);
    BindTimerControls(this, timer1_);
    BindDriveControls(this);
    // After the drive controls: the file box's double click is bound on the real box.
    BindActionRun(this);
    RaiseAboveLockPanel();
    SetTabOrder();
    RefreshFromModel();
}

void QuarnForm::SetTabOrder() {
    // As the window reads: the since-date row, the type row, the list and its
    // buttons, the boxes on the right, then the button rows. The timer's panel
    // and the bound boxes that replaced the first ones would put them last.
    QStringList order = {
        "Result",        "DateOffset",    "WeekBack",      "DayBack",       "Today",
        "DayForward",    "WeekForward",   "ClearDate",     "ShowCalendar",  "SaveDate",
        "ResetDate",     "GetFileButton", "ExitButton",    "FilesToGet",    "SetTypes",
        "FindTextCheck", "FreeBytes",     "AddCheck",      "ArchCheck",     "FileList1",
        "GotoTop",       "GotoPageUp",    "GotoPageDown",  "GotoBottom",    "AllFiles",
        "NoFiles",       "DriveSelect_0", "DriveSelect_1", "DriveSelect_2", "DriveList",
        "Drive1",        "Dir1",          "SavePlace",     "GoBack",        "File1"};
    for (int i = 0; i < 12; ++i) order << QString("Button1_%1").arg(i);
    for (int i = 0; i < 10; ++i) order << QString("ActionButton_%1").arg(i);
    for (int i = 0; i < 10; ++i) order << QString("Perm2_%1").arg(i);
    QWidget* previous = nullptr;
    // Each control found is linked to the one found before it. A name without a widget is skipped
    // and the chain closes over the gap. The lookup covers all descendants, so it also reaches the
    // controls on the lock panel.
    for (const QString& name : order) {
        QWidget* w = central_->findChild<QWidget*>(name);
        if (!w) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

// Both ways of starting a search here, the button and Picture1, call this once the search has
// returned and before they refresh the window from the model.
void ReadBoxesAgain() {
    // The files may have changed while the search ran: the file box and its
    // total show the directory as it is now.
    search::RefreshBoxes();
    search::RefreshFilesFound();
}

void QuarnForm::RaiseAboveLockPanel() {
    // Controls the bindings added or replaced must not end up under the panel.
    // A copy: raise() reorders the list of children.
    const QObjectList children = centralWidget()->children();
    for (QObject* o : children) {
        // The panel covers the whole client area, so a sibling lower in the stack would get no
        // clicks. Raising the others one after the other keeps their order among themselves and
        // leaves the panel at the bottom.
        if (auto* w = qobject_cast<QWidget*>(o); w && w != lockPanel_) w->raise();
    }
}

QuarnForm::~QuarnForm() {
    // The callback captures this and must not be left in the model once the window is gone. The
    // main window pointer is cleared only if it still refers to this window.
    ui::Form().onChange = nullptr;
    if (MainWindow() == this) SetMainWindow(nullptr);
}

// All controls start as children of central_; those a timed run has to lock are then moved to
// lockPanel_, and the handlers are connected last. The lambdas take design coordinates and pass
// them to Place, so a control made with them takes part in Relayout.
void QuarnForm::BuildControls() {
    QWidget* c = central_;
    auto label = [&](const char* name, const char* caption, double x, double y, double w,
                     double h) {
        auto* l = new ClickLabel(Q(caption), c);
        l->setObjectName(name);
        Place(l, x, y, w, h);
        return l;
    };
    auto button = [&](const QString& name, const QString& caption, double x, double y, double w,
                      double h) {
        auto* b = new QPushButton(WithAccessKey(caption), c);
        b->setObjectName(name);
        b->setAutoDefault(false);
        Place(b, x, y, w, h);
        return b;
    };
    auto picture = [&](const char* name, Picture icon, const char* tip, double x, double y,
                       double w = 24, double h = 24) {
        auto* b = new QToolButton(c);
        b->setObjectName(name);
        // A picture says nothing to a screen reader: the tip is its name.
        b->setAccessibleName(tip);
        b->setIcon(DrawnIcon(icon));
        // The picture fills the button at every screen resolution.
        const double side = std::min(w, h) - 6;
        // The icon is six design pixels smaller than the shorter side: 18 on a 24 by 24 button,
        // and 18 too on the wider permanent buttons, which are just as high.
        b->setIconSize(QSize(Scaled(side), Scaled(side)));
        b->setToolTip(tip);
        b->setAutoRaise(false);
        Place(b, x, y, w, h);
        return b;
    };
    auto edit = [&](const char* name, double x, double y, double w, double h) {
        auto* e = new QLineEdit(c);
        e->setObjectName(name);
        Place(e, x, y, w, h);
        return e;
    };
    auto check = [&](const char* name, const char* caption, double x, double y, double w,
                     double h) {
        auto* b = new QCheckBox(Q(caption), c);
        b->setObjectName(name);
        Place(b, x, y, w, h);
        return b;
    };

    // Since-date row.
    auto* sinceLabel = label("Label2", "Find Since", 2, 7, 60, 16);
    result_ = edit("Result", 62, 4, 128, 22);
    sinceLabel->setBuddy(result_);
    // Named as well: the timer's panel takes the field away from its label.
    result_->setAccessibleName("Find Since");
    dateOffset_ = edit("DateOffset", 194, 4, 272, 22);
    dateOffset_->setAccessibleName("Since date in words");
    button("WeekBack", "<<", 4, 30, 30, 24);
    button("DayBack", "<", 36, 30, 24, 24);
    button("Today", "Today", 62, 30, 48, 24);
    button("DayForward", ">", 112, 30, 24, 24);
    button("WeekForward", ">>", 138, 30, 30, 24);
    button("ClearDate", "Clear Date", 172, 30, 70, 24);
    picture("ShowCalendar", Picture::Calendar, "Calendar", 246, 30);
    picture("SaveDate", Picture::SaveDate, "Remember this since-date", 272, 30);
    picture("ResetDate", Picture::ResetDate, "Back to the remembered since-date", 298, 30);
    getFileButton_ = button("GetFileButton", "Find Files", 328, 30, 76, 24);
    // The desktop's keys beside the access keys: a locked control ignores its key too.
    getFileButton_->setShortcut(QKeySequence(Qt::Key_F5));
    auto* pic1 = label("Picture1", "", 408, 30, 24, 24);
    pic1->setPixmap(DrawnIcon(Picture::FindFiles).pixmap(QSize(Scaled(20), Scaled(20)), devicePixelRatioF()));
    pic1->setAlignment(Qt::AlignCenter);
    pic1->setToolTip("Find Files");
    exitButton_ = button("ExitButton", "Exit", 434, 30, 32, 24);

    // File type row.
    auto* typeLabel = label("FileType", "File Type:", 4, 61, 56, 16);
    filesToGet_ = edit("FilesToGet", 60, 58, 112, 22);
    typeLabel->setBuddy(filesToGet_);
    filesToGet_->setAccessibleName("File Type");
    button("SetTypes", "Set Type", 176, 58, 60, 22);
    findTextCheck_ = check("FindTextCheck", "Find Text", 242, 58, 76, 22);
    auto* freeBytes = button("FreeBytes", "Free Bytes", 322, 58, 76, 22);
    auto* showList = button("ShowListFile", "L", 402, 58, 20, 22);
    showList->setEnabled(false);
    showList->hide();

    // Found files.
    // Two lines: the longest caption names the scope and a full date and time.
    labelSince_ = label("LabelSince", "Files changed since 01-01-1991 :", 4, 82, 230, 34);
    labelSince_->setWordWrap(true);
    labelSince_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sinceFound_ = label("SinceFound", "", 236, 84, 50, 18);
    addCheck_ = check("AddCheck", "Add Files", 290, 82, 80, 20);
    archCheck_ = check("ArchCheck", "If Archive set", 372, 82, 94, 20);
    // Holds the place until the constructor hands a FileList1Widget to SetFileListWidget, which
    // takes over this list's parent, geometry, name and design place.
    auto* list = new QListWidget(c);
    list->setObjectName("FileList1");
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFont(QFont("Monospace", 8));
    Place(list, 4, 118, 440, 200);
    fileList_ = list;
    picture("GotoTop", Picture::GotoTop, "First page", 446, 104, 20, 20);
    picture("GotoPageUp", Picture::PageUp, "Page up", 446, 126, 20, 20);
    auto* paging = label("PagingPicture", "", 446, 148, 20, 124);
    paging->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    paging->setToolTip("Position in the list");
    picture("GotoPageDown", Picture::PageDown, "Page down", 446, 276, 20, 20);
    picture("GotoBottom", Picture::GotoBottom, "Last page", 446, 298, 20, 20);
    // In the file list too: "All" leaves out the bottom lines and reaches the paged records.
    button("AllFiles", "All", 4, 322, 40, 22)->setShortcut(QKeySequence::SelectAll);
    button("NoFiles", " None", 46, 322, 44, 22);
    show1File_ = new OneRowList(c);
    show1File_->setObjectName("Show1File");
    // The warning's caption as wide as the font makes it, ending at the list's edge.
    const double warnWidth = std::max(62.0, Designed(QFontMetrics(font()).horizontalAdvance("Warning off") + 3));
    const double warnLeft = 466 - warnWidth;
    // Measured back from the right edge at 466. With the least warning width of 62 the label
    // starts at 404 and its picture at 384; this field then runs from 94 for 288 pixels to 382,
    // two short of the picture.
    Place(show1File_, 94, 322, warnLeft - 20 - 94 - 2, 22);
    warnPicture_ = label("WarnPicture", "", warnLeft - 20, 324, 18, 18);
    warnPicture_->setPixmap(DrawnIcon(Picture::Warning).pixmap(QSize(Scaled(16), Scaled(16)), devicePixelRatioF()));
    warningLabel_ = label("WarningLabel", "Warning off", warnLeft, 325, warnWidth, 16);

    // Scope, drive, directory and file boxes.
    auto* group = new QButtonGroup(this);
    group->setObjectName("DriveSelect");
    const char* scopes[] = {"Directory", "Drives", "Subdirectories"};
    // The group id, the "index" property and the place in driveSelect_ are the same number, 0 to
    // 2, and RefreshFromModel uses the model's DriveSelect as that index.
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(WithAccessKey(scopes[i]), c);
        r->setObjectName(QString("DriveSelect_%1").arg(i));
        r->setProperty("index", i);
        Place(r, 472, 4 + 18 * i, 100, 18);
        group->addButton(r, i);
        driveSelect_[static_cast<size_t>(i)] = r;
    }
    // The options' clicks go to the scope handlers (BindDriveControls).
    driveList_ = new QListWidget(c);
    driveList_->setObjectName("DriveList");
    driveList_->setAccessibleName("Drives");
    // A view does not take ownership of its delegate; making the list the delegate's parent is
    // what gets it deleted.
    driveList_->setItemDelegate(new TabTableDelegate(driveList_));
    Place(driveList_, 574, 4, 63, 54);
    // The free-space figures do not fit beside the scope options: after
    // "Free Bytes" they are also shown below the button, as wide as they need.
    // A popup closes on Escape, a click outside it and the program losing the
    // focus. Those reach a plain frame; a list as the popup itself would take
    // them and keep every input of the program.
    driveReportPopup_ = new QFrame(this, Qt::Popup);
    driveReportPopup_->setObjectName("DriveListReport");
    driveReportPopup_->setAccessibleName("Free bytes");
    driveReportPopup_->setFrameStyle(QFrame::NoFrame);
    driveReportPopup_->setFocusPolicy(Qt::StrongFocus);
    auto* reportLayout = new QVBoxLayout(driveReportPopup_);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    driveReport_ = new QListWidget(driveReportPopup_);
    driveReport_->setObjectName("DriveListReportList");
    driveReport_->setAccessibleName("Free bytes");
    driveReport_->setFocusPolicy(Qt::NoFocus);
    reportLayout->addWidget(driveReport_);
    // With the popup as the connection's context, the connection ends when the popup is destroyed,
    // and the captured pointer is not used after that.
    connect(qApp, &QGuiApplication::applicationStateChanged, driveReportPopup_,
            [popup = driveReportPopup_](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) popup->close();
            });
    driveReport_->setItemDelegate(new TabTableDelegate(driveReport_));
    driveReport_->setSelectionMode(QAbstractItemView::NoSelection);
    // ShowDriveReport makes the popup as large as its rows. Scroll bars would take some of that
    // measured room away again.
    driveReport_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    driveReport_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* drive1 = new QComboBox(c);
    drive1->setObjectName("Drive1");
    Place(drive1, 472, 62, 165, 22);
    auto* dir1 = new QTreeWidget(c);
    dir1->setObjectName("Dir1");
    dir1->setAccessibleName("Directories");
    dir1->setHeaderHidden(true);
    Place(dir1, 472, 86, 165, 116);
    picture("SavePlace", Picture::SavePlace, "Remember this directory", 472, 206, 20, 22);
    auto* goBack = picture("GoBack", Picture::GoBack, "Back to the remembered directory",
                           493, 206, 20, 22);
    goBack->setEnabled(false);
    // The count gets what the caption leaves: room for five digits.
    const double totalWidth = Designed(QFontMetrics(font()).horizontalAdvance("Directory total:") + 2);
    label("Label3", "Directory total:", 514, 209, totalWidth, 16);
    // Takes what the caption leaves of the 123 pixels between 514 and 637, the right edge of the
    // column (472 + 165).
    filesFound_ = label("FilesFound", "", 514 + totalWidth, 209, 637 - 514 - totalWidth, 16);
    auto* file1 = new QListWidget(c);
    file1->setObjectName("File1");
    file1->setAccessibleName("Files in the directory");
    Place(file1, 472, 232, 165, 112);

    // File-type buttons, action buttons, the description row and the permanent actions.
    const double cellType = 633.0 / 12, cellAction = 633.0 / 10;
    // Twelve cells share 633 design pixels, 52.75 each, and every button is one pixel narrower
    // than its cell to leave a gap. Fractions are kept until Place rounds them, so the rounding
    // does not add up along the row.
    for (int i = 0; i < 12; ++i) {
        auto* b = button(QString("Button1_%1").arg(i), "", 4 + cellType * i, 348, cellType - 1, 22);
        b->setProperty("index", i);
        button1_[static_cast<size_t>(i)] = b;
    }
    for (int i = 0; i < 10; ++i) {
        auto* b = button(QString("ActionButton_%1").arg(i), "", 4 + cellAction * i, 372,
                         cellAction - 1, 22);
        b->setProperty("index", i);
        actionButton_[static_cast<size_t>(i)] = b;
    }
    pList_ = new OneRowList(c);
    pList_->setObjectName("PList");
    Place(pList_, 4, 396, 633, 18);
    // One tab stop per permanent button: a description lines up above its button.
    pList_->SetTabStop(Scaled(cellAction));
    // Listed in button order: icon i goes to permanent button i, whose tip and spoken name
    // RefreshFromModel takes from action 10 + i.
    const Picture permIcons[10] = {Picture::PermCopy,      Picture::PermOpen,  Picture::PermDown,
                                   Picture::PermUp,        Picture::PermFile,  Picture::PermNewFolder,
                                   Picture::PermInfo,      Picture::PermReset, Picture::PermApply,
                                   Picture::PermDelete};
    for (int i = 0; i < 10; ++i) {
        auto* b = picture("", permIcons[i], "", 4 + cellAction * i, 416, cellAction - 1, 24);
        b->setObjectName(QString("Perm2_%1").arg(i));
        b->setProperty("index", i);
        b->installEventFilter(this);
        perm2_[static_cast<size_t>(i)] = b;
    }

    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");

    // The controls that a timed run depends on live on one transparent panel:
    // disabling it locks them all while each keeps its own enabled state.
    lockPanel_ = new QWidget(c);
    lockPanel_->setObjectName("TimerLockPanel");
    lockPanel_->setGeometry(0, 0, Scaled(2000), Scaled(2000));
    QList<QWidget*> lockable;
    for (const char* name :
         {"Result", "DateOffset", "SetTypes", "FreeBytes", "FilesToGet", "ClearDate", "Today",
          "DayBack", "DayForward", "WeekBack", "WeekForward", "SaveDate", "ResetDate",
          "ShowCalendar", "Drive1", "Dir1", "File1", "SavePlace", "GoBack", "GetFileButton",
          "Picture1", "FindTextCheck", "AddCheck", "ArchCheck", "FilesFound", "Label3", "NoFiles",
          "AllFiles", "SinceFound", "LabelSince", "FileList1"}) {
        // Only direct children of central_ are looked at, and a name that matches none of them is
        // passed over.
        if (auto* w = c->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) lockable << w;
    }
    for (auto* b : button1_) lockable << b;
    for (auto* b : actionButton_) lockable << b;
    for (auto* b : perm2_) lockable << b;
    for (auto* b : driveSelect_) lockable << b;
    for (QWidget* w : lockable) {
        // QWidget::setParent makes a widget invisible, so its own hidden state is read first and
        // only the others are shown again. isVisible() would not do here: with the window not yet
        // on screen it is false for all of them. The panel starts at 0, 0 of central_, so the
        // places already set stay right.
        const bool hidden = w->isHidden();
        w->setParent(lockPanel_);
        if (!hidden) w->show();
    }

    // Keep the model in step with what the person types and ticks.
    connect(result_, &QLineEdit::textEdited, this,
            [](const QString& t) { ui::Form().Result.text = t.toLatin1().toStdString(); });
    // textEdited comes from typing and not from setText, so filling the field during a refresh
    // does not write back into the model.
    connect(dateOffset_, &QLineEdit::textEdited, this,
            [](const QString& t) { ui::Form().DateOffset.text = t.toLatin1().toStdString(); });
    connect(filesToGet_, &QLineEdit::textEdited, this,
            [](const QString& t) { ui::Form().FilesToGet.text = t.toLatin1().toStdString(); });
    // toggled also comes when a refresh calls setChecked, but the handler then only writes back
    // the value the model already holds.
    connect(addCheck_, &QCheckBox::toggled, this, [](bool on) { ui::Form().AddCheck.checked = on; });
    connect(archCheck_, &QCheckBox::toggled, this,
            [](bool on) { ui::Form().ArchCheck.checked = on; });
    // clicked is not raised by setChecked, so a refresh does not come back through here. The box
    // and the FindNextMenu item act as one switch: both entries change together here, and
    // OnCheckToggled does the same from the menu's side.
    connect(findTextCheck_, &QCheckBox::clicked, this, [this](bool on) {
        auto& form = ui::Form();
        form.FindTextCheck.checked = on;
        form.FindNextMenu.checked = on;
        RefreshFromModel();
    });
    connect(exitButton_, &QPushButton::clicked, this, [this] { OnExit(); });

    // The search run and the free-space report.
    // One run at a time.
    connect(getFileButton_, &QPushButton::clicked, this, [this] {
        if (ui::Run().searchInProgress) return;
        search::GetFileButton();
        ReadBoxesAgain();
        RefreshFromModel();
    });
    connect(pic1, &ClickLabel::clicked, this, [this] {
        if (Busy()) return;
        search::GetFileButton();
        ReadBoxesAgain();
        RefreshFromModel();
    });
    connect(freeBytes, &QPushButton::clicked, this, [this] {
        search::Get_Free_Bytes();
        // When the drive lines in the model have changed, this refresh fills the list anew and may
        // open the report popup under the button.
        RefreshFromModel();
    });
}

// Object names are how MenuItem, ApplyTimerLock and RefreshFromModel find menus and items later,
// so a name changed here has to be changed there too.
void QuarnForm::BuildMenus() {
    auto& form = ui::Form();
    QMenuBar* bar = menuBar();
    auto menu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(Q(caption));
        m->setObjectName(name);
        // The menu and its title action are two objects and get two names: the QMenu is
        // "FileMenu", the action in the bar "FileMenuTitle". ApplyTimerLock looks up the menu and
        // asks it for the action.
        m->menuAction()->setObjectName(QString(name) + "Title");
        return m;
    };
    auto item = [&](QMenu* m, const char* name, const char* caption) {
        QAction* a = m->addAction(Q(caption));
        a->setObjectName(name);
        return a;
    };
    auto separator = [&](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(name);
    };
    auto checkItem = [&](QMenu* m, const char* name, ui::MenuCheck& model) {
        QAction* a = m->addAction(Q(model.caption));
        a->setObjectName(name);
        a->setCheckable(true);
        // The map keeps a pointer into the model, so the entry has to stay at its address for as
        // long as the window lives. RefreshFromModel goes through this map to update the items.
        checks_[a] = &model;
        // triggered comes from the person's choice and not from setChecked, so a refresh does not
        // pass for a switch being changed, and nothing is logged for it.
        connect(a, &QAction::triggered, this, [this, a](bool on) { OnCheckToggled(a, on); });
        return a;
    };

    QMenu* file = menu("FileMenu", "&File");
    connect(item(file, "SaveActions", "&Save Actions to Quarn.ini"), &QAction::triggered, this,
            [] { settings::SaveActions(); });
    connect(item(file, "LoadActions", "&Load Actions from Quarn.ini"), &QAction::triggered, this,
            [] {
                // A false result from LoadActions ends the program; a true one needs no further
                // step here.
                if (!settings::LoadActions()) settings::EndProgram(0);
            });
    separator(file, "blank1");
    connect(item(file, "Save_Buttons", "Sa&ve File Buttons to Quarn.ini"), &QAction::triggered,
            this, [] { settings::SaveButtons(); });
    connect(item(file, "Load_Buttons", "L&oad File Buttons from Quarn.ini"), &QAction::triggered,
            this, [] { settings::LoadButtons(); });
    separator(file, "blank2");
    item(file, "PrintList", "&Print List of Files");
    item(file, "PrintSelMenu", "Print L&ist of Selected Files");
    separator(file, "Blank3");
    connect(item(file, "CopyFileMenu", "Cop&y File"), &QAction::triggered, this, [this] {
        actions::CopyFileMenu_Click();
        RefreshFromModel();
    });
    item(file, "CreateDirMenu", "Cr&eate Directory");
    item(file, "RemoveDirMenu", "&Remove Directory");
    separator(file, "Blank5");
    QMenu* log = file->addMenu("Lo&g File");
    log->setObjectName("LogFileMenuPopup");
    log->menuAction()->setObjectName("LogFileMenu");
    connect(item(log, "OpenLogMenu", "&Open Log File"), &QAction::triggered, this,
            [] { qlog::OpenFromMenu(); });
    connect(item(log, "CloseLogMenu", "&Close Log File"), &QAction::triggered, this,
            [] { qlog::CloseFromMenu(); });
    connect(item(log, "LogLocMenu", "Lo&g File Information"), &QAction::triggered, this,
            [] { qlog::ShowInformation(); });
    connect(item(file, "CommLineValues", "&Command Line Values"), &QAction::triggered, this,
            [] { cmdline::ShowCommandLineValues(); });
    connect(item(file, "TempFile", form.TempFileCaption.c_str()), &QAction::triggered, this,
            [] { filelist::ShowTempFileLocation(); });
    separator(file, "Blank4");
    QAction* exitItem = item(file, "ExitQuarn", "E&xit");
    exitItem->setShortcut(QKeySequence::Quit);
    connect(exitItem, &QAction::triggered, this, [this] { OnExit(); });

    QMenu* edit = menu("EditMenu", "&Edit");
    connect(item(edit, "EditActionMenu", "&Edit Actions"), &QAction::triggered, this,
            [this] { EditActionMenu(this); });
    item(edit, "CopyFilesClip", "&Copy selected Paths to Clipboard");
    item(edit, "CopyHostPathsClip", "Copy selected &host paths");
    item(edit, "CopyClipMenu", "C&opy selected Entries to Clipboard");

    QMenu* options = menu("OptionsMenu", "&Options");
    checkItem(options, "GetStart", form.GetStart);
    checkItem(options, "WarnBefore", form.WarnBefore);
    checkItem(options, "WarnClear", form.WarnClear);
    checkItem(options, "ExeOnOwn", form.ExeOnOwn);
    separator(options, "Blank6");
    checkItem(options, "NoWarnMenu", form.NoWarnMenu);
    checkItem(options, "AllFilesMenu", form.AllFilesMenu);
    separator(options, "blank23");
    checkItem(options, "IgnoreCopyMenu", form.IgnoreCopyMenu);
    checkItem(options, "CopyDiffMenu", form.CopyDiffMenu);
    checkItem(options, "CopyNewerMenu", form.CopyNewerMenu);
    checkItem(options, "AttribIgnoreMenu", form.AttribIgnoreMenu);
    checkItem(options, "IncludeHiddenMenu", form.IncludeHiddenMenu);
    checkItem(options, "DeleteToTrash", form.DeleteToTrash);
    separator(options, "BlankView");
    // A way of showing the list only: its lines, records, logs and sorts keep the DOS names.
    item(options, "ShowHostNames", "Show host na&mes")->setCheckable(true);

    QMenu* list = menu("ListMenu", "&List");
    item(list, "SizeMenu", "&Size of selected files");
    separator(list, "blank19");
    item(list, "ClearListMenu", "&Clear File List");
    item(list, "RemSelMenu", "&Remove selected files from File List");
    separator(list, "blank20");
    item(list, "SortFileMenu", "Sort by &File Name");
    item(list, "SortPathMenu", "Sort by &Path");
    item(list, "SortExtMenu", "Sort by &Extension");
    item(list, "SortAttrMenu", "Sort by &Attribute");
    item(list, "SortDateMenu", "Sort by &Date");
    item(list, "SortSizeMenu", "Sort by Si&ze");

    QMenu* search = menu("SearchMenu", "&Search");
    connect(item(search, "TextMenu", "Text to &Find"), &QAction::triggered, this, [this] {
        search::TextMenu_Click();
        RefreshFromModel();
    });
    checkItem(search, "CaseSensMenu", form.CaseSensMenu);
    checkItem(search, "IgnoreFindWarn", form.IgnoreFindWarn);
    checkItem(search, "FindNextMenu", form.FindNextMenu);
    connect(item(search, "SearchHistoryMenu", "Search &History"), &QAction::triggered, this,
            [] { search::SearchHistoryMenu_Click(); });

    QMenu* timer = menu("TimerMenu", "&Timer");
    item(timer, "SetupTimerMenu", "&Start or Stop Timer");
    item(timer, "TimeBetweenMenu", "S&et up Timer and Action");
    item(timer, "TimerHistMenu", "Timer &History");
    // This entry sits in the menu bar itself, between Timer and Help. Its caption, visibility and
    // enabled state come from the model at each refresh.
    timerStatus_ = bar->addAction(Q(form.TimerStatus.caption));
    timerStatus_->setObjectName("TimerStatus");
    timerStatus_->setVisible(false);

    QMenu* help = menu("HelpMenu", "&Help");
    QAction* contents = item(help, "ContentsMenu", "&Contents");
    contents->setShortcut(QKeySequence::HelpContents);
    connect(contents, &QAction::triggered, this, [] {
        if (Busy()) return;
        ui::Ui().ShowHelpContents();
    });
    connect(item(help, "AboutQuarn", "&About Quarnex"), &QAction::triggered, this,
            [] { settings::AboutQuarn(); });
}

// The model entry is written first, then its partners: FindNextMenu carries the Find Text box with
// it, NoWarnMenu the warning label. Entries are told apart by address. The log and the change
// notice come last, so they meet a model that agrees with itself. An action that is not in checks_
// is ignored.
void QuarnForm::OnCheckToggled(QAction* action, bool checked) {
    auto it = checks_.find(action);
    if (it == checks_.end()) return;
    auto& form = ui::Form();
    it->second->checked = checked;
    if (it->second == &form.FindNextMenu) form.FindTextCheck.checked = checked;
    if (it->second == &form.NoWarnMenu) {
        form.WarningLabel.visible = checked;
        form.WarningLabel.enabled = checked;
    }
    qlog::LogSwitchChange(it->second, checked);
    form.Changed();
}

// Shared by the Exit button and the menu item. A request made during a search or an action is
// dropped; closing the window by its frame goes through closeEvent instead.
void QuarnForm::OnExit() {
    if (Busy()) return;
    settings::ExitProcedure();
}

QAction* QuarnForm::MenuItem(const QString& name) const { return findChild<QAction*>(name); }

void QuarnForm::SetFileListWidget(QWidget* list) {
    // The list already in place has to stop here: going on would rename it, hide it and schedule
    // it for deletion while fileList_ still pointed to it.
    if (!list || list == fileList_) return;
    // The parent is asked for, not assumed, because BuildControls has moved the first list to the
    // lock panel. Changing the parent makes the new list invisible, hence the show() below.
    // Without the copied design place Relayout would leave the list where it is.
    list->setParent(fileList_->parentWidget());
    list->setGeometry(fileList_->geometry());
    list->setProperty(kDesignPlace, fileList_->property(kDesignPlace));
    list->setObjectName("FileList1");
    list->setAccessibleName("Files found");
    list->show();
    fileList_->setObjectName(QString());  // the name goes with the place at once
    fileList_->hide();
    // Deletion waits for the event loop, so code further up the call chain that still holds the
    // old list does not lose it at once.
    fileList_->deleteLater();
    fileList_ = list;
}

// Opens the popup only when it shows more than the list does: without a widget to stand below,
// without lines, or with lines that fit the list's viewport, it returns. Rows of 88 pixels in a 60
// pixel viewport open it.
void QuarnForm::ShowDriveReport(QWidget* below) {
    int widest = 0;
    for (int i = 0; i < driveList_->count(); ++i) {
        widest = std::max(widest, driveList_->sizeHintForIndex(driveList_->model()->index(i, 0)).width());
    }
    if (!below || driveList_->count() == 0 || widest <= driveList_->viewport()->width()) return;
    driveReport_->clear();
    // A window of its own: it takes the main window's font only when told.
    driveReport_->setFont(font());
    for (int i = 0; i < driveList_->count(); ++i) {
        driveReport_->addItem(driveList_->item(i)->text());
        // The visible text keeps its tabs, which the delegate needs to split it into columns; a
        // screen reader is given the SpokenColumns form instead.
        driveReport_->item(i)->setData(Qt::AccessibleTextRole,
                                       SpokenColumns(driveList_->item(i)->text()));
    }
    // Both frame edges together, counted once for the height and once for the width: a frame of 1
    // and three rows of 16 pixels need 2 + 48 = 50 in height.
    const int frame = 2 * driveReport_->frameWidth();
    int height = frame, width = 0;
    for (int i = 0; i < driveReport_->count(); ++i) {
        const QSize row = driveReport_->sizeHintForIndex(driveReport_->model()->index(i, 0));
        height += row.height();
        width = std::max(width, row.width());
    }
    driveReportPopup_->resize(width + frame + 4, height);
    // The popup is a window of its own and is placed in screen coordinates, so the lower left
    // corner of the widget is mapped to the screen first.
    driveReportPopup_->move(below->mapToGlobal(QPoint(0, below->height())));
    KeepOnScreen(driveReportPopup_);
    driveReportPopup_->show();
    driveReportPopup_->setFocus();
}

void QuarnForm::ApplyStoredSize() {
    // The window opens at its stored size and may be made larger, not
    // smaller; at the size the person last gave it when that is larger.
    const auto& form = ui::Form();
    const QSize size(TwipsToPixels(form.widthTwips), TwipsToPixels(form.heightTwips));
    const QSize shown(TwipsToPixels(form.shownWidthTwips), TwipsToPixels(form.shownHeightTwips));
    // Runs at every refresh and does nothing while both sizes are the ones last applied; otherwise
    // each refresh would set the window's size again.
    if (!size.isValid() || (size == appliedSize_ && shown == appliedShown_)) return;
    appliedSize_ = size;
    appliedShown_ = shown;
    sizing_ = true;
    setMinimumSize(size);
    // The larger value is taken for width and height separately: 640 by 480 stored and 800 by 400
    // shown open at 800 by 480. While sizing_ is set, resizeEvent does not record the result as
    // the person's own choice.
    resize(size.expandedTo(shown));
    sizing_ = false;
    // Called directly because resize() sends no event when the window already has that size, yet
    // the base size Relayout measures from may have changed.
    Relayout();
}

// A size set by the program, one that arrives during a refresh, or that of a minimized, maximized
// or full-screen window only leads to a new layout. It is not stored, so the model keeps the last
// normal size the person chose.
void QuarnForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Relayout();
    // The person's size is kept with the position (in twips, as the position).
    if (sizing_ || refreshing_ || appliedSize_.isEmpty() ||
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    auto& form = ui::Form();
    form.shownWidthTwips = PixelsToTwips(width());
    form.shownHeightTwips = PixelsToTwips(height());
    // Goes through twips and back, just as ApplyStoredSize will. Rounding can make the result
    // differ from the raw pixels, and the next refresh would then take it for a new size and
    // resize the window under the person's hands.
    appliedShown_ =
        QSize(TwipsToPixels(form.shownWidthTwips), TwipsToPixels(form.shownHeightTwips));
}

void QuarnForm::Relayout() {
    // Until ApplyStoredSize has run there is no base size from which to count the extra room.
    if (appliedSize_.isEmpty()) return;
    const int dx = std::max(0, width() - appliedSize_.width());
    const int dy = std::max(0, height() - appliedSize_.height());
    // The left share is rounded to whole pixels and the right takes the rest, so the two always
    // add up: 100 extra pixels are split into 67 and 33.
    const double left = std::round(dx * 2.0 / 3), right = dx - left;
    const double rowWidth = Scaled(633), rowScale = (rowWidth + dx) / rowWidth;
    lockPanel_->setGeometry(0, 0, std::max(Scaled(2000), central_->width()),
                            std::max(Scaled(2000), central_->height()));
    QList<QWidget*> controls;
    // Both parents are searched, because BuildControls moved the lockable controls to the panel.
    // Children without a design place, the panel itself among them, are left alone.
    for (QWidget* parent : {central_, lockPanel_}) {
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->property(kDesignPlace).isValid())
                controls << w;
    }
    for (QWidget* w : controls) {
        const QRectF d = w->property(kDesignPlace).toRectF();
        const Anchor a = AnchorFor(w->objectName(), d);
        double x = Scaled(d.x()), y = Scaled(d.y()), cw = Scaled(d.width()), ch = Scaled(d.height());
        if (a.row) {
            // Rows stretch from their left margin, which stays fixed. At one screen pixel per
            // design pixel, 211 extra pixels give a scale of 844 / 633, about 1.33: a button 63
            // pixels from the margin moves to 84, and its width grows by the same factor.
            x = Scaled(4) + (x - Scaled(4)) * rowScale;
            cw *= rowScale;
        }
        x += a.moveLeft * left + a.moveRight * right;
        cw += a.growLeft * left + a.growRight * right;
        y += a.moveDown * dy;
        ch += a.growDown * dy;
        QRect r(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                static_cast<int>(std::lround(cw)), static_cast<int>(std::lround(ch)));
        // Rounding to whole rows comes after the stretching, so that the foot of the list is cut
        // back and not its place. The file list reserves room for a horizontal scroll bar, the
        // file box does not.
        if (w == fileList_) r.setHeight(WholeRowsHeight(fileList_, r.height(), true));
        if (w->objectName() == "File1") r.setHeight(WholeRowsHeight(w, r.height(), false));
        // Controls whose rectangle is unchanged are not touched.
        if (w->geometry() != r) w->setGeometry(r);
    }
    // Wider buttons may show their captions in the window's own font again.
    for (QPushButton* b : button1_) FitCaption(b);
    for (QPushButton* b : actionButton_) FitCaption(b);
    // A description stands above its permanent button however wide they are.
    if (perm2_[1] && perm2_[0]) pList_->SetTabStop(perm2_[1]->x() - perm2_[0]->x());
}

// Rounds a height down to whole rows plus fixed parts: with 200 pixels, 40 of them fixed and rows
// of 15, ten rows fit and the result is 190. A widget that is not a scroll area gets its height
// back unchanged.
int QuarnForm::WholeRowsHeight(QWidget* list, int height, bool scrollBar) {
    // The list shows whole rows only: no row is cut at its foot.
    auto* view = qobject_cast<QAbstractScrollArea*>(list);
    if (!view) return height;
    QStyleOptionViewItem item;
    item.initFrom(view);
    // One character is enough, since only the height counts: the style measures a row in the
    // view's own font. The lower limit of 1 below keeps the later division from meeting zero.
    item.text = QStringLiteral("0");
    item.features = QStyleOptionViewItem::HasDisplay;
    item.font = view->font();
    item.fontMetrics = view->fontMetrics();
    const int row = std::max(
        1, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), view).height());
    // The frame, the column titles and the horizontal scroll bar that long paths bring.
    const auto* files = qobject_cast<FileList1Widget*>(list);
    // Only a FileList1Widget has column titles; for another list the cast gives null and nothing
    // is added for them.
    const int titles = files ? files->Header()->sizeHint().height() : 0;
    const int frame =
        2 * view->frameWidth() + titles +
        (scrollBar ? view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) : 0);
    // At least one row is kept, so for a very small height the result can be larger than what was
    // asked for.
    const int rows = std::max(1, (height - frame) / row);
    return rows * row + frame;
}

void QuarnForm::RefreshFromModel() {
    // Setters below can raise signals whose handlers ask for another refresh; those calls end
    // here. moveEvent and resizeEvent test the same flag, so a place or size taken from the model
    // is not stored again as the person's.
    if (refreshing_) return;
    refreshing_ = true;
    const auto& form = ui::Form();
    setWindowTitle(Q(form.caption));
    ApplyStoredSize();
    ApplyTimerLock(form.timerLock);
    auto setText = [](QLineEdit* e, const ui::TextControl& t) {
        // Setting a text again, even the same one, would drop the selection and send the cursor to
        // the end while the person is typing.
        if (e->text() != Q(t.text)) e->setText(Q(t.text));
        e->setVisible(t.visible);
        e->setEnabled(t.enabled);
    };
    setText(result_, form.Result);
    setText(dateOffset_, form.DateOffset);
    setText(filesToGet_, form.FilesToGet);
    labelSince_->setText(SinceCaptionShown(form.LabelSince.text));
    labelSince_->setVisible(form.LabelSince.visible);
    filesFound_->setText(Q(form.FilesFound.text));
    sinceFound_->setText(Q(form.SinceFound.text));
    auto setCheck = [](QCheckBox* b, const ui::CheckControl& m) {
        b->setText(WithAccessKey(Q(m.caption)));
        b->setChecked(m.checked);
        b->setEnabled(m.enabled);
    };
    setCheck(findTextCheck_, form.FindTextCheck);
    setCheck(addCheck_, form.AddCheck);
    setCheck(archCheck_, form.ArchCheck);
    for (size_t i = 0; i < button1_.size(); ++i) {
        // A button takes a single "&" as the mark of an access key, so it is doubled to appear as
        // a character. FitCaption measures the text as drawn, with one "&" again.
        button1_[i]->setText(Q(form.Button1[i]).replace("&", "&&"));
        // With an empty name the screen reader falls back on the caption. A button without one is
        // announced by its number, counted from 1.
        button1_[i]->setAccessibleName(
            form.Button1[i].empty() ? QString("File type button %1").arg(i + 1) : QString());
        // A long pattern list does not fit the button: the tip shows it whole.
        button1_[i]->setToolTip(Q(form.Button1[i]));
        FitCaption(button1_[i]);
    }
    for (size_t i = 0; i < actionButton_.size(); ++i) {
        actionButton_[i]->setText(Q(form.ActionButton[i]).replace("&", "&&"));
        actionButton_[i]->setAccessibleName(
            form.ActionButton[i].empty() ? QString("Action button %1").arg(i + 1) : QString());
        FitCaption(actionButton_[i]);
    }
    for (size_t i = 0; i < perm2_.size(); ++i) {
        // Permanent button i stands for action 10 + i, so the ten buttons cover actions 10 to 19.
        const QString name = Q(actions::ActionAt(10 + static_cast<int>(i)).ActionName);
        perm2_[i]->setToolTip(name);
        perm2_[i]->setAccessibleName(
            name.trimmed().isEmpty() ? QString("Permanent action %1").arg(i + 1) : name);
        perm2_[i]->setAccessibleDescription(Q(actions::PermanentDescription(static_cast<int>(i))));
    }
    pList_->SetText(Q(form.PList.text));
    show1File_->SetText(Q(form.Show1File.text));
    warningLabel_->setText(Q(form.WarningLabel.text));
    warningLabel_->setVisible(form.WarningLabel.visible);
    // The picture has no entry of its own in the model and follows the label.
    warnPicture_->setVisible(form.WarningLabel.visible);
    for (auto& [action, model] : checks_) {
        action->setText(Q(model->caption));
        action->setChecked(model->checked);
        action->setEnabled(model->enabled);
        action->setVisible(model->visible);
    }
    timerStatus_->setText(Q(form.TimerStatus.caption));
    timerStatus_->setVisible(form.TimerStatus.visible);
    timerStatus_->setEnabled(form.TimerStatus.enabled);
    if (QAction* temp = MenuItem("TempFile")) temp->setText(Q(form.TempFileCaption));
    // A value outside 0 to 2 leaves the options as they are. Checking one clears the others, since
    // they share a button group.
    if (form.DriveSelect >= 0 && form.DriveSelect < 3) {
        driveSelect_[static_cast<size_t>(form.DriveSelect)]->setChecked(true);
    }
    QStringList drives;
    for (const auto& d : form.DriveList) drives << Q(d);
    QStringList shown;
    for (int i = 0; i < driveList_->count(); ++i) shown << driveList_->item(i)->text();
    // Refilled only when the lines differ. This keeps the list's selection and scroll position
    // through ordinary refreshes, and the popup opens for changed figures only, not each time.
    if (shown != drives) {
        driveList_->clear();
        driveList_->addItems(drives);
        for (int i = 0; i < driveList_->count(); ++i)
            driveList_->item(i)->setData(Qt::AccessibleTextRole, SpokenColumns(drives[i]));
        // The constructor's refresh runs before the window is on screen, and no popup is wanted
        // then.
        if (isVisible()) ShowDriveReport(findChild<QWidget*>("FreeBytes"));
    }
    // Moved only when the stored place changes: the desktop may report the
    // window a title bar lower than it was placed until it has framed it.
    const QPoint stored(TwipsToPixels(form.StartX), TwipsToPixels(form.StartY));
    if (!form.minimized && stored != appliedPlace_) {
        appliedPlace_ = stored;
        move(stored);
    }
    if (form.minimized && isVisible() && !isMinimized()) showMinimized();
    refreshing_ = false;
}

void QuarnForm::ApplyTimerLock(bool lock) {
    // Acts on a change only. A second call with true would save the menus' states while they are
    // already disabled, and unlocking would then leave them disabled.
    if (lock == locked_) return;
    locked_ = lock;
    lockPanel_->setEnabled(!lock);
    QList<QAction*> items;
    // Menu titles are not on the lock panel, so their states are saved and put back by hand. The
    // Timer and Help titles are not in this list and stay usable; of the Timer menu only
    // TimeBetweenMenu is locked, in the step after this.
    for (const char* name : {"FileMenu", "EditMenu", "OptionsMenu", "ListMenu", "SearchMenu"}) {
        if (auto* m = findChild<QMenu*>(name)) items << m->menuAction();
    }
    if (QAction* setup = MenuItem("TimeBetweenMenu")) items << setup;
    if (lock) {
        enabledBeforeLock_.clear();
        for (QAction* a : items) {
            enabledBeforeLock_[a] = a->isEnabled();
            a->setEnabled(false);
        }
    } else {
        for (QAction* a : items) {
            auto it = enabledBeforeLock_.find(a);
            // An item with no saved state is enabled.
            a->setEnabled(it == enabledBeforeLock_.end() || it->second);
        }
        enabledBeforeLock_.clear();
    }
}

void QuarnForm::closeEvent(QCloseEvent* event) {
    // When the program is already ending, the window closes without going through ExitProcedure a
    // second time.
    if (settings::ProgramEnding()) {
        event->accept();
        return;
    }
    // Ending in the middle of a search or an action would pull its files
    // from under it; the window stays until the work is done. A timed one
    // turns the timer off and says so (the exit procedure's own message).
    if (Busy()) {
        if (timer::TimerOn()) settings::ExitProcedure();
        event->ignore();
        return;
    }
    // ExitProcedure can refuse by returning false, and the window then stays open.
    if (!settings::ExitProcedure()) {
        event->ignore();
        return;
    }
    event->accept();
}

void QuarnForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    auto& form = ui::Form();
    const bool minimized = isMinimized();
    // The model still holds the earlier state here, so child windows are hidden only on the step
    // into the minimized state. Other changes of state, such as maximizing, just store false.
    if (minimized && !form.minimized) HideChildWindows();
    form.minimized = minimized;
}

void QuarnForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // A move during a refresh comes from the model itself, and the position of a minimized window
    // is not one to come back to; neither is stored.
    if (refreshing_ || isMinimized()) return;
    auto& form = ui::Form();
    form.StartX = PixelsToTwips(pos().x());
    form.StartY = PixelsToTwips(pos().y());
    // Converted to twips and back in the same way as in RefreshFromModel, so the next refresh
    // finds the place unchanged and does not move the window again.
    appliedPlace_ = QPoint(TwipsToPixels(form.StartX), TwipsToPixels(form.StartY));
}

// BuildControls installs the window as a filter on the permanent buttons. The base class lets the
// events through, so they still reach their button.
bool QuarnForm::eventFilter(QObject* watched, QEvent* event) {
    // The description row above the permanent buttons follows the pointer
    // through the action run's binding.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace windows
