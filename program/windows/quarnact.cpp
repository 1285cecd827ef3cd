// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnact.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "program/actions/actionedit.h"
#include "program/windows/qtui.h"

namespace windows {

namespace {

// Puts the action editor's model, actions::QuarnAct(), on screen and sends the person's input back
// to it. Build makes the controls once and connects them to the model's click handlers and text
// fields. The constructor then registers Refresh as the model's change callback, so what is shown
// flows from the model to the controls. refreshing_ and the choice of signals keep Refresh's own
// updates from coming back as input. EditActionMenu must make the window before it runs the
// opening handler.
QString Q(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}
// Text goes to the model as Latin-1, one byte for each character, so characters outside Latin-1 do
// not survive the trip.
std::string S(const QString& s) {
    return s.toLatin1().toStdString();
}

// Layout in pixels of a 96 dpi screen; scaled to the screen's twips.
int Scaled(double px) {
    // A 96 dpi pixel is 15 twips, and adding 0.5 before the cast rounds to the nearest pixel. At
    // 12 twips per pixel, 80 becomes 80 * 15 / 12 = 100.
    return static_cast<int>(px * 15.0 / TwipsPerPixel() + 0.5);
}

void Place(QWidget* w, double x, double y, double width, double height) {
    w->setGeometry(Scaled(x), Scaled(y), Scaled(width), Scaled(height));
}

// The button column (476 + 80) and the text fields (96 + 460) both end at 556, which leaves a
// margin of 4.
constexpr double kWidthPx = 560;

// The guarded pointer turns null when the window is destroyed, for instance along with its parent,
// so EditActionMenu can tell that it needs a new one.
QPointer<QuarnActWindow>& Editor() {
    static QPointer<QuarnActWindow> editor;
    return editor;
}

}  // namespace

// Works in two passes: the style draws the row without its text, then each tab-separated field is
// drawn in its own column on top.
void ActionColumnsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text left in, the style would draw the raw tabbed line underneath the columns.
    opt.text.clear();
    if (QStyle* style = opt.widget ? opt.widget->style() : nullptr)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->save();
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    // The width of one digit stands for every character, so the columns count characters only with
    // a fixed-pitch font such as Build gives the list.
    const int charWidth = opt.fontMetrics.horizontalAdvance(QLatin1Char('0'));
    const QStringList fields = text.split(QLatin1Char('\t'));
    for (int c = 0; c < fields.size(); ++c) {
        // Fields after the fourth reuse the last column's start, which keeps the index inside
        // kColumns. With 7 pixel characters, field 1 starts at 11 * 7 + 2 = 79.
        const int start = kColumns[c < 4 ? c : 3] * charWidth + 2;
        // A field ends where the next column starts (23 * 7 = 161 for field 1), but the last one
        // present runs to the row's right edge.
        const int end =
            c + 1 < 4 && c + 1 < fields.size() ? kColumns[c + 1] * charWidth : opt.rect.width();
        const QRect cell(opt.rect.left() + start, opt.rect.top(), end - start, opt.rect.height());
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fields[c]);
    }
    // Undoes the pen change, which would otherwise carry over into whatever the painter draws
    // next.
    painter->restore();
}

QuarnActWindow::QuarnActWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), main_(mainWindow) {
    setObjectName("QuarnAct");
    setWindowTitle("Define Action Keys for Quarnex");
    // Set before Build, so the child controls take the size over from the window.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    Build();
    if (main_) main_->installEventFilter(this);
    // Comes after Build because Refresh uses the controls without checking them for null.
    actions::QuarnAct().SetOnChange([this] { Refresh(); });
    Refresh();
}

// The callback holds a bare this, so it has to go before the window does.
QuarnActWindow::~QuarnActWindow() {
    actions::QuarnAct().SetOnChange(nullptr);
}

void QuarnActWindow::Build() {
    auto label = [&](const char* name, const QString& caption, double x, double y, double w,
                     double h) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(name);
        Place(l, x, y, w, h);
        return l;
    };
    auto button = [&](const char* name, const char* caption, double y, void (*handler)()) {
        auto* b = new QPushButton(caption, this);
        // Button(name) finds the push buttons by this object name, so a renamed button is no
        // longer found there.
        b->setObjectName(name);
        b->setAutoDefault(false);
        Place(b, 476, y, 80, 24);
        connect(b, &QPushButton::clicked, this, [handler] { handler(); });
        return b;
    };
    auto check = [&](const char* name, const char* caption, double x, double y, double w,
                     void (*handler)(bool)) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(name);
        Place(b, x, y, w, 18);
        // clicked, not toggled: only the person's own clicks run the reactions.
        connect(b, &QCheckBox::clicked, this, [handler](bool on) { handler(on); });
        return b;
    };

    actionList_ = new QListWidget(this);
    actionList_->setObjectName("ActionList");
    actionList_->setAccessibleName("Actions");
    // The view does not take ownership of the delegate, which is a member of the window.
    actionList_->setItemDelegate(&delegate_);
    actionList_->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont fixed;
    fixed.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    fixed.setStyleHint(QFont::TypeWriter);
    actionList_->setFont(fixed);
    Place(actionList_, 4, 4, 466, 170);
    // This signal also fires when Refresh moves the current row, and with -1 when the list is
    // emptied; neither is a choice made by the person.
    connect(actionList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_ && row >= 0) actions::ActionList_Click(row);
    });
    // Catches a click on the row that is already current, which sends no currentRowChanged. A
    // click on another row can send both signals, so ActionList_Click may run twice for the same
    // row.
    connect(actionList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { actions::ActionList_Click(actionList_->row(item)); });
    connect(actionList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        actions::ActionList_DblClick(actionList_->row(item));
    });
    actHelpText_ = label("ActHelpText", "", 8, 178, 462, 16);
    actHelpText2_ = label("ActHelpText2", "", 8, 194, 462, 16);

    button("Accept", "OK", 4, actions::Accept_Click);
    button("Discard", "Cancel", 30, actions::Discard_Click);
    button("ExitAction", "Exit", 56, actions::ExitAction_Click);
    button("CopyAction", "Copy", 90, actions::CopyAction_Click);
    button("PasteAction", "Paste", 116, actions::PasteAction_Click);
    detailButton_ = button("Detail_Button", "Summary", 150, actions::Detail_Button_Click);
    button("ShowExample", "Preview", 176, actions::ShowExample_Click);
    button("PrintActions", "Print", 202, actions::PrintActions_Click);

    auto* textLabel = label("ActionTextLabel", "Action to do:", 4, 236, 90, 18);
    actionText_ = new QLineEdit(this);
    actionText_->setObjectName("ActionText");
    textLabel->setBuddy(actionText_);
    Place(actionText_, 96, 234, 460, 22);
    // textEdited reports typing only, so setText in Refresh does not write back into the model.
    // The caption field below relies on the same thing.
    connect(actionText_, &QLineEdit::textEdited, this,
            [](const QString& t) { actions::QuarnAct().ActionText = S(t); });
    auto* captionLabel = label("ActionCaptionLabel", "Action Caption:", 4, 262, 90, 18);
    actionCaption_ = new QLineEdit(this);
    actionCaption_->setObjectName("ActionCaption");
    captionLabel->setBuddy(actionCaption_);
    Place(actionCaption_, 96, 260, 120, 22);
    connect(actionCaption_, &QLineEdit::textEdited, this,
            [](const QString& t) { actions::QuarnAct().ActionCaption = S(t); });
    label("CaptionLimit", "Caption can be up to 10 characters", 222, 262, 300, 18);
    auto* help = label("Label2",
                       "Include %A to substitute All of Path and File name, %D for the Drive, %P "
                       "for Path, %F for File name, %N for 8 char Name, and %E for Extension. "
                       "%COPY or %DEL",
                       4, 286, 552, 32);
    help->setWordWrap(true);

    label("WindowFormatLabel", "Window Format:", 4, 322, 200, 16);
    static const char* const kModes[10] = {"0 - Hide",
                                           "1 - Normal",
                                           "2 - Show Minimized",
                                           "3 - Show Maximized",
                                           "4 - Show No Activate",
                                           "5 - Show",
                                           "6 - Minimize",
                                           "7 - Show Minimized Not Active",
                                           "8 - Show Not Active",
                                           "9 - Restore"};
    auto* group = new QButtonGroup(this);
    group->setObjectName("WindowOption");
    for (int i = 0; i < 10; ++i) {
        auto* r = new QRadioButton(kModes[i], this);
        r->setObjectName(QString("WindowOption_%1").arg(i));
        // Two columns of five: button 7 goes to x = 8 + 272 = 280 and y = 340 + 2 * 16 = 372.
        Place(r, 8 + (i / 5) * 272, 340 + (i % 5) * 16, 264, 16);
        // The id equals the button's index, so the same number serves kModes, windowOption_,
        // WindowOption_Click and the model's WindowOption.
        group->addButton(r, i);
        windowOption_[static_cast<size_t>(i)] = r;
    }
    connect(group, &QButtonGroup::idClicked, this, [](int id) { actions::WindowOption_Click(id); });

    // Below the window formats, with room for their whole captions.
    label("WinRunLabel", "Windows or Dos:", 4, 426, 104, 16);
    winRunCheck_ =
        check("WinRunCheck", "Run Windows Program", 110, 425, 250, actions::WinRunCheck_Click);
    label("WarnLabel", "Warning:", 4, 446, 104, 16);
    warnCheck_ = check("WarnCheck", "Warn before starting the Action on each file, or Dos Batch",
                       110, 445, 446, actions::WarnCheck_Click);
    label("BatchLabel", "Dos Related:", 4, 466, 104, 16);
    batchCheck_ =
        check("BatchCheck", "Use Dos Batch File", 110, 465, 250, actions::BatchCheck_Click);
    midCheck_ =
        check("MidCheck", "Pause between Dos Actions", 110, 484, 220, actions::MidCheck_Click);
    endCheck_ =
        check("EndCheck", "Pause at end of Dos Batch", 336, 484, 220, actions::EndCheck_Click);

    // Only the width is fixed here; the height comes from the model in Refresh.
    setFixedWidth(Scaled(kWidthPx));
}

void QuarnActWindow::Refresh() {
    // Setting controls can lead back here through signals and the model; such a nested call
    // returns at once and is not made up for later.
    if (refreshing_) return;
    refreshing_ = true;
    actions::QuarnActModel& m = actions::QuarnAct();

    QStringList rows;
    for (const std::string& line : m.ActionList) rows << Q(line);
    QStringList shown;
    for (int i = 0; i < actionList_->count(); ++i) {
        shown << actionList_->item(i)->text();
    }
    // Rebuilding drops the current row and the scroll position, so it is done only when the lines
    // really differ.
    if (rows != shown) {
        actionList_->clear();
        for (const QString& row : rows) {
            auto* item = new QListWidgetItem(row, actionList_);
            item->setToolTip(QString(row).replace('\t', "  "));
            item->setData(Qt::AccessibleTextRole, SpokenColumns(row));
        }
    }
    // Compared after the rebuild, since clear() leaves no current row and the model's choice then
    // has to be set again. A negative selectedRow means no selection.
    if (actionList_->currentRow() != m.selectedRow) {
        if (m.selectedRow < 0) {
            actionList_->setCurrentRow(-1);
            actionList_->clearSelection();
        } else {
            actionList_->setCurrentRow(m.selectedRow);
        }
    }
    // setText moves the cursor to the end, so equal text is left alone to keep the person's place
    // while typing.
    if (actionText_->text() != Q(m.ActionText)) actionText_->setText(Q(m.ActionText));
    if (actionCaption_->text() != Q(m.ActionCaption)) actionCaption_->setText(Q(m.ActionCaption));
    // The buttons are exclusive, so checking one unchecks the others. A value outside 0 to 9
    // leaves the previous choice showing.
    if (m.WindowOption >= 0 && m.WindowOption <= 9)
        windowOption_[static_cast<size_t>(m.WindowOption)]->setChecked(true);
    // setChecked does not send clicked, so none of the check box handlers run from here.
    winRunCheck_->setChecked(m.WinRunCheck);
    warnCheck_->setChecked(m.WarnCheck);
    batchCheck_->setChecked(m.BatchCheck);
    midCheck_->setChecked(m.MidCheck);
    endCheck_->setChecked(m.EndCheck);
    detailButton_->setText(Q(m.Detail_Button));
    actHelpText_->setText(Q(m.ActHelpText));
    actHelpText2_->setText(Q(m.ActHelpText2));
    const int height = TwipsToPixels(m.heightTwips);
    // A height of zero or less leaves the window as it is, and the limits are touched only when
    // they would change.
    if (height > 0 && (minimumHeight() != height || maximumHeight() != height))
        setFixedHeight(height);

    // The window is placed only when the count of openings has changed, so later refreshes do not
    // pull back a window the person has moved.
    if (m.openings != openingsSeen_) {
        openingsSeen_ = m.openings;
        move(TwipsToPixels(m.leftTwips), TwipsToPixels(m.topTwips));
        KeepOnScreen(this);
    }
    if (m.Visible()) {
        if (!m.minimized && isMinimized()) showNormal();
        if (!isVisible()) {
            show();
            if (QGuiApplication::platformName() != "offscreen") {
                raise();
                activateWindow();
            }
        }
    } else if (isVisible()) {
        hide();
    }
    // A counter, unlike a flag, makes a repeated request for the same field noticeable. It is
    // handled after the window has been shown.
    if (m.actionTextFocus != focusSeen_) {
        focusSeen_ = m.actionTextFocus;
        actionText_->setFocus(Qt::OtherFocusReason);
    }
    // A return added above this line would leave the flag set, and every later Refresh would do
    // nothing.
    refreshing_ = false;
}

void QuarnActWindow::closeEvent(QCloseEvent* event) {
    // Closing the window is "Exit": the window is only hidden.
    actions::ExitAction_Click();
    // No delete-on-close attribute is set, so the object and its model callback live on for the
    // next opening.
    event->accept();
}

void QuarnActWindow::keyPressEvent(QKeyEvent* event) {
    // Escape is the window's close button: "Exit".
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through closeEvent, so the key and the frame's button take the same path.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuarnActWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Refresh compares this value with the real window state to decide whether to restore the
    // window.
    if (event->type() == QEvent::WindowStateChange) actions::QuarnAct().minimized = isMinimized();
}

// Only looks on: the event still goes to the main window. Nothing here brings the editor back when
// the main window is restored.
bool QuarnActWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_ && event->type() == QEvent::WindowStateChange && main_->isMinimized())
        actions::QuarnAct().Hide();
    return QWidget::eventFilter(watched, event);
}

void EditActionMenu(QWidget* mainWindow) {
    // An editor that belongs to another main window is not reused; a new one takes its place in
    // Editor().
    if (!Editor() || Editor()->parentWidget() != mainWindow)
        Editor() = new QuarnActWindow(mainWindow);
    actions::EditActionMenu_Click();
}

// Null until EditActionMenu has run, and again once the window has been destroyed.
QuarnActWindow* ActionEditor() {
    return Editor();
}

}  // namespace windows
