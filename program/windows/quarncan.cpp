// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarncan.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/actions/actionrun.h"
#include "program/windows/qtui.h"

namespace windows {

namespace {
// Shows the actions::CancelForm() model in a non-modal window whose button calls the model's
// ClickCancel. BindCancelForm makes the window and routes model changes to Refresh. This plain
// pointer is the link between them, so the destructor has to reset it.
CancelFormWindow* bound = nullptr;
}

CancelFormWindow::CancelFormWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("CancelForm");
    setWindowTitle("Action in Progress");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName("Label1");
    label_->setMinimumSize(300, 90);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("ClickCancel");
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [] { actions::CancelForm().ClickCancel(); });
}

CancelFormWindow::~CancelFormWindow() {
    // Only the bound window may detach the model; destroying another instance leaves the binding
    // alone.
    if (bound == this) {
        bound = nullptr;
        actions::CancelForm().SetOnChange(nullptr);
    }
}

void CancelFormWindow::Refresh() {
    const actions::CancelFormModel& m = actions::CancelForm();
    label_->setText(ToQt(m.Label1));
    if (!m.Visible()) {
        if (isVisible()) hide();
        return;
    }
    // Placed only when it appears, so text updates do not move it.
    if (!isVisible()) {
        move(TwipsToPixels(m.leftTwips), TwipsToPixels(m.topTwips));
        show();
    }
    // Each new count is acted on once. repaint draws immediately, without waiting for the event
    // loop.
    if (m.frontRequests != frontRequests_) {
        frontRequests_ = m.frontRequests;
        repaint();
        raise();
        activateWindow();
    }
}

CancelFormWindow* BindCancelForm(QWidget* parent) {
    // Later calls return the same window and ignore their parent.
    if (bound) return bound;
    bound = new CancelFormWindow(parent);
    actions::CancelForm().SetOnChange([] {
        if (bound) bound->Refresh();
    });
    return bound;
}

}  // namespace windows
