// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarntim.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "program/timer/timer.h"
#include "program/windows/qtui.h"

namespace windows {

namespace {

QString Q(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}

QLineEdit* Field(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

void SetText(QLineEdit* e, const std::string& text) {
    if (e->text() != Q(text)) e->setText(Q(text));
}

}  // namespace

TimerHistoryWindow::TimerHistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool),
      start_(Field(this, "TimerStartText")),
      interval_(Field(this, "TimerIntText")),
      ran_(Field(this, "TimerRanText")),
      toRun_(Field(this, "TimerRunText")),
      action_(Field(this, "TimerActionText")),
      list_(new QListWidget(this)),
      ok_(new QPushButton("OK", this)),
      stop_(new QPushButton("Stop", this)) {
    setObjectName("TimerForm");
    setWindowTitle("Timer History");
    list_->setObjectName("TimerList");
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    ok_->setObjectName("Command1");
    stop_->setObjectName("TimerStop");

    auto* grid = new QGridLayout;
    // Each field is named by its label.
    auto labelled = [&](const char* caption, QWidget* field, int row, int column, int span = 1) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(field);
        grid->addWidget(l, row, column);
        grid->addWidget(field, row, column + 1, 1, span);
    };
    labelled("Start Time:", start_, 0, 0);
    labelled("Timer Interval:", interval_, 0, 2);
    labelled("Times Run:", ran_, 1, 0);
    labelled("To Run:", toRun_, 1, 2);
    labelled("Action to Do:", action_, 2, 0, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* history = new QLabel("History:", this);
    history->setBuddy(list_);
    list_->setAccessibleName("History");
    layout->addWidget(history);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    // The start field holds a time, three blanks and a date: show it whole.
    start_->setMinimumWidth(start_->fontMetrics().horizontalAdvance("00:00:00   00-00-0000") + 16);
    resize(std::max(sizeHint().width(), TwipsToPixels(5800)), TwipsToPixels(4200));

    connect(ok_, &QPushButton::clicked, this, [] { timer::Command1_Click(); });
    connect(stop_, &QPushButton::clicked, this, [] { timer::TimerStop_Click(); });
    openings_ = timer::TimerForm().openings - 1;
    frontRequests_ = timer::TimerForm().frontRequests;
    timer::TimerForm().SetOnChange([this] { Refresh(); });
    RegisterChildWindow(this);
    Refresh();
}

TimerHistoryWindow::~TimerHistoryWindow() {
    timer::TimerForm().SetOnChange(nullptr);
}

void TimerHistoryWindow::Refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const auto& m = timer::TimerForm();
    SetText(start_, m.TimerStartText);
    SetText(interval_, m.TimerIntText);
    SetText(ran_, m.TimerRanText);
    SetText(toRun_, m.TimerRunText);
    SetText(action_, m.TimerActionText);
    QStringList lines;
    for (const std::string& line : m.TimerList) lines << Q(line);
    QStringList shown;
    for (int i = 0; i < list_->count(); ++i) shown << list_->item(i)->text();
    if (shown != lines) {
        list_->clear();
        list_->addItems(lines);
        for (int i = 0; i < list_->count(); ++i)
            list_->item(i)->setData(Qt::AccessibleTextRole, SpokenColumns(lines[i]));
    }
    stop_->setEnabled(m.TimerStopEnabled);
    const bool opened = m.openings != openings_;
    const bool front = opened || m.frontRequests != frontRequests_;
    openings_ = m.openings;
    frontRequests_ = m.frontRequests;
    if (m.Visible()) {
        // Placed when it is opened; afterwards it stays where the person put it.
        if (opened) {
            move(TwipsToPixels(m.leftTwips), TwipsToPixels(m.topTwips));
            KeepOnScreen(this);
        }
        if (front || !isVisible()) {
            if (isMinimized()) {
                showNormal();
            } else {
                show();
            }
            // Nothing to raise on the offscreen platform (it only complains).
            // An event only raises it; the keyboard stays where the person works.
            if (QGuiApplication::platformName() != "offscreen") {
                raise();
                if (opened) activateWindow();
            }
        }
        // Ticks come while no events run: paint at once.
        repaint();
    } else if (isVisible()) {
        hide();
    }
    refreshing_ = false;
}

void TimerHistoryWindow::keyPressEvent(QKeyEvent* event) {
    // Escape is the window's close button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TimerHistoryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed with its frame, or hidden with the minimised main window: the
    // model follows, so a later event does not pull it back on its own.
    if (!refreshing_ && timer::TimerForm().Visible()) timer::TimerForm().Hide();
}

}  // namespace windows
