// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnbut.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/search/filetypes.h"
#include "program/windows/qtui.h"

namespace windows {

namespace {
// Shows the search::Setbutt() model in a tool window and passes its clicks and typing to the
// search handlers. The model calls Show whenever it changes, and Show copies captions, text and
// visibility to the controls. Closing by the frame or Escape is first offered to the model, which
// decides whether the window goes. This guarded pointer holds the registered window and turns null
// when that window is destroyed.
QPointer<SetbuttWindow> window;
QString Q(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}
}  // namespace

SetbuttWindow::SetbuttWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("Setbutt");
    setWindowTitle("Set File Button");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel("File Type to Set:", this);
    layout->addWidget(prompt);
    FilesToSet = new QLineEdit(this);
    FilesToSet->setObjectName("FilesToSet");
    prompt->setBuddy(FilesToSet);
    layout->addWidget(FilesToSet);
    auto* grid = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString("Button2_%1").arg(i));
        b->setAutoDefault(false);
        // Two rows of six: button 8 lands in row 1, column 2, counted from zero.
        grid->addWidget(b, i / 6, i % 6);
        Button2[static_cast<size_t>(i)] = b;
        connect(b, &QPushButton::clicked, this, [i] { search::Button2_Click(i); });
    }
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    AcceptType = button("AcceptType", "OK");
    DiscardType = button("DiscardType", "Cancel");
    ResetType = button("ResetType", "Reset");
    layout->addLayout(row);
    connect(AcceptType, &QPushButton::clicked, this, [] { search::AcceptType(); });
    connect(DiscardType, &QPushButton::clicked, this, [] { search::DiscardType(); });
    connect(ResetType, &QPushButton::clicked, this, [] { search::ResetType(); });
    // The handler gets local copies of the text and the cursor, and the field is rewritten only if
    // the text came back different. setText puts the cursor at the end, so the position is set
    // after it. textEdited ignores setText, so this does not call itself.
    connect(FilesToSet, &QLineEdit::textEdited, this, [this](const QString& t) {
        std::string text = t.toLatin1().toStdString();
        int cursor = FilesToSet->cursorPosition();
        search::FilesToSet_Change(text, cursor);
        if (FilesToSet->text() != Q(text)) {
            FilesToSet->setText(Q(text));
            FilesToSet->setCursorPosition(cursor);
        }
    });
    // Nothing is drawn at this point; the controls are first filled when the model reports a
    // change.
    search::Setbutt().SetOnChange([this] { Show(); });
    RegisterChildWindow(this);
}

// The callback captured this and must not outlive the window.
SetbuttWindow::~SetbuttWindow() {
    search::Setbutt().SetOnChange(nullptr);
}

void SetbuttWindow::Show() {
    const search::SetButtForm& m = search::Setbutt();
    if (FilesToSet->text() != Q(m.FilesToSet)) FilesToSet->setText(Q(m.FilesToSet));
    for (size_t i = 0; i < Button2.size(); ++i) {
        // A single & in a button caption marks a shortcut letter and is not shown, so "A&B" is set
        // as "A&&B" to appear as written.
        Button2[i]->setText(Q(m.Button2[i]).replace("&", "&&"));
        // An empty button is still a button to a screen reader.
        Button2[i]->setAccessibleName(m.Button2[i].empty() ? QString("File button %1").arg(i + 1)
                                                           : QString());
    }
    // The position is taken only on the step from hidden to visible, so a window the person has
    // moved stays put on later changes.
    if (m.Visible() && !isVisible()) {
        move(TwipsToPixels(m.leftTwips), TwipsToPixels(m.topTwips));
        show();
        raise();
    } else if (!m.Visible() && isVisible()) {
        // Marks the hide as the model's own, so that closeEvent would not hand it back as a
        // request to close.
        hiding_ = true;
        hide();
        hiding_ = false;
    }
}

void SetbuttWindow::closeEvent(QCloseEvent* event) {
    // Closed by its frame rather than its buttons: the model decides.
    if (!hiding_ && search::Setbutt().Visible()) {
        // The window stays up until the model reports itself hidden and Show follows.
        event->ignore();
        search::Setbutt_Close();
        return;
    }
    QWidget::closeEvent(event);
}

void SetbuttWindow::keyPressEvent(QKeyEvent* event) {
    // Escape is the window's close button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterFileButtonWindow(QWidget* parent) {
    // While a window exists, further calls do nothing and their parent is ignored.
    if (!window) window = new SetbuttWindow(parent);
}

SetbuttWindow* FileButtonWindow() {
    return window;
}

}  // namespace windows
