// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnfnd.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/windows/qtui.h"
#include "program/windows/quarnsea.h"

// Edits a search::FindForm in a modal dialog. ShowModal builds the window on the stack, the
// constructor copies the model's values into the widgets, and Accept copies them back only on OK,
// so Cancel leaves the text and options as they were. The window keeps a reference to the model,
// which must therefore outlive it. RegisterSearchWindows ties this dialog and the SearchForm one
// to their form names.
FindFormWindow::FindFormWindow(search::FindForm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle("Text to Find in Files");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel("Text to look for in the files:", this);
    layout->addWidget(prompt);
    FindText = new QLineEdit(QString::fromLatin1(model.FindText.c_str()), this);
    FindText->setObjectName("FindText");
    prompt->setBuddy(FindText);
    layout->addWidget(FindText);
    FindCheck = new QCheckBox("Case sensitive search", this);
    FindCheck->setObjectName("FindCheck");
    FindCheck->setChecked(model.FindCheck);
    IgnoreFindCheck = new QCheckBox("Ignore warning for locked files", this);
    IgnoreFindCheck->setObjectName("IgnoreFindCheck");
    IgnoreFindCheck->setChecked(model.IgnoreFindCheck);
    FindTextCheck = new QCheckBox("Find Text on next search for files", this);
    FindTextCheck->setObjectName("FindTextCheck");
    FindTextCheck->setChecked(model.FindTextCheck);
    layout->addWidget(FindCheck);
    layout->addWidget(IgnoreFindCheck);
    layout->addWidget(FindTextCheck);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("FindOKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("FindCancelButton");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FindFormWindow::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    move(windows::TwipsToPixels(model.leftTwips), windows::TwipsToPixels(model.topTwips));
}

void FindFormWindow::Accept() {
    // Latin-1 holds one byte per character, so é is stored as the single byte 0xE9; characters
    // outside that set do not survive the conversion.
    model_.FindText = FindText->text().toLatin1().toStdString();
    model_.FindCheck = FindCheck->isChecked();
    model_.IgnoreFindCheck = IgnoreFindCheck->isChecked();
    model_.FindTextCheck = FindTextCheck->isChecked();
    accept();
}

int FindFormWindow::ShowModal(search::FindForm& model, QWidget* parent) {
    FindFormWindow window(model, parent);
    // Escape and the title bar's close button end the dialog as a rejection, so they give 0 just
    // as Cancel does.
    model.result = window.exec() == QDialog::Accepted ? 1 : 0;
    return model.result;
}

void RegisterSearchWindows() {
    // The casts are unchecked, so each name must stay paired with the form type its handler casts
    // to.
    windows::RegisterModal("FindForm", [](ui::ModalForm& form, QWidget* parent) {
        return FindFormWindow::ShowModal(static_cast<search::FindForm&>(form), parent);
    });
    windows::RegisterModal("SearchForm", [](ui::ModalForm& form, QWidget* parent) {
        return SearchFormWindow::ShowModal(static_cast<search::SearchForm&>(form), parent);
    });
}
