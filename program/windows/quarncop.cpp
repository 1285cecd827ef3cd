// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarncop.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "program/windows/qtui.h"

namespace windows {

namespace {
// Asks for the source and target of a file copy in a modal dialog built around an
// actions::CopyFormModel. The fields are filled from the model when the dialog is made, and only
// OK writes them back, as Latin-1 text. ShowModal turns the outcome into 1 or 0, both stored in
// the model and returned. RegisterCopyForm ties that to the name "CopyForm".
QString Q(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}
std::string S(const QString& s) {
    return s.toLatin1().toStdString();
}
}  // namespace

// Keeps a reference to the form, which must live as long as the dialog.
CopyFormDialog::CopyFormDialog(actions::CopyFormModel& form, QWidget* parent)
    : QDialog(parent), form_(form) {
    setObjectName("CopyForm");
    setWindowTitle("Copy File");
    auto* grid = new QGridLayout(this);
    from_ = new QLineEdit(Q(form.CopyFromName), this);
    from_->setObjectName("CopyFromName");
    to_ = new QLineEdit(Q(form.CopyToName), this);
    to_->setObjectName("CopyToName");
    dir_ = new QLabel(Q(form.CopyDirName), this);
    dir_->setObjectName("CopyDirName");
    auto* fromLabel = new QLabel("Copy From:", this);
    fromLabel->setBuddy(from_);
    grid->addWidget(fromLabel, 0, 0);
    grid->addWidget(from_, 0, 1);
    auto* toLabel = new QLabel("Copy To:", this);
    toLabel->setBuddy(to_);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(to_, 1, 1);
    grid->addWidget(new QLabel("Current Directory:", this), 2, 0);
    grid->addWidget(dir_, 2, 1);
    from_->setMinimumWidth(320);

    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("CopyButton_0");
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CopyButton_1");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // The names are copied before accept ends the dialog, so the caller finds them in the form.
    // Cancel goes straight to reject and leaves the form's names as they were.
    connect(ok_, &QPushButton::clicked, this, [this] {
        form_.CopyFromName = S(from_->text());
        form_.CopyToName = S(to_->text());
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    move(TwipsToPixels(form.leftTwips), TwipsToPixels(form.topTwips));
}

int CopyFormDialog::ShowModal(actions::CopyFormModel& form, QWidget* parent) {
    CopyFormDialog dialog(form, parent);
    // Every way of closing other than OK, Escape included, gives 0.
    form.result = dialog.exec() == QDialog::Accepted ? 1 : 0;
    return form.result;
}

void RegisterCopyForm() {
    RegisterModal("CopyForm", [](ui::ModalForm& form, QWidget* parent) {
        // The cast is unchecked, so only a CopyFormModel may be shown under this name.
        return CopyFormDialog::ShowModal(static_cast<actions::CopyFormModel&>(form), parent);
    });
}

}  // namespace windows
