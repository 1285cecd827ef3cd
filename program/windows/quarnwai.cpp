// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnwai.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <algorithm>

#include "program/ui/waitform.h"
#include "program/windows/qtui.h"

namespace windows {

WaitWindow::WaitWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      text_(new QLabel(this)),
      text2_(new QLabel(this)),
      cancel_(new QPushButton("Cancel", this)) {
    setObjectName("WaitForm");
    setWindowTitle("Quarnex");
    text_->setObjectName("WaitText");
    text_->setAlignment(Qt::AlignCenter);
    QFont f = text_->font();
    f.setBold(true);
    text_->setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    text2_->setObjectName("WaitText2");
    text2_->setAlignment(Qt::AlignCenter);
    layout->addWidget(text2_);
    cancel_->setObjectName("WaitCancel");
    cancel_->setAutoDefault(false);
    cancel_->hide();
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [] {
        // Called once: the walk stops at its next directory.
        auto& model = ui::WaitForm();
        if (model.onCancel) model.onCancel();
    });
    FitSize();
    ui::WaitForm().SetOnChange([this] { Refresh(); });
    Refresh();
}

WaitWindow::~WaitWindow() {
    ui::WaitForm().SetOnChange(nullptr);
}

void WaitWindow::FitSize() {
    // The designed size, taller when the button or the font needs it.
    const QSize design(TwipsToPixels(3200), TwipsToPixels(1200));
    QSize size = design.expandedTo(sizeHint());
    // Room for the longest progress line whatever figures it shows.
    const int line = fontMetrics().horizontalAdvance("Files written: 9999999  (99:59)") +
                     2 * layout()->contentsMargins().left();
    size.setWidth(std::max(size.width(), line));
    setFixedSize(size);
}

void WaitWindow::Refresh() {
    const auto& model = ui::WaitForm();
    text_->setText(QString::fromLatin1(model.text.c_str()));
    text2_->setText(QString::fromLatin1(model.text2.c_str()));
    if (cancel_->isVisibleTo(this) != model.cancelVisible) {
        cancel_->setVisible(model.cancelVisible);
        cancel_->setEnabled(model.cancelVisible);
        FitSize();
    }
    move(TwipsToPixels(model.leftTwips), TwipsToPixels(model.topTwips));
    KeepOnScreen(this);
    if (model.Visible() && !isVisible()) {
        show();
        // Nothing to raise on the offscreen platform (it only complains).
        if (QGuiApplication::platformName() != "offscreen") raise();
        // Paint now: the work that follows runs before the event loop does.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else if (!model.Visible() && isVisible()) {
        hide();
    } else if (isVisible()) {
        // The search's count changes while no events run: paint it at once.
        repaint();
    }
}

}  // namespace windows
