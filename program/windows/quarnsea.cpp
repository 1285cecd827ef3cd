// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnsea.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/windows/qtui.h"

namespace {
// Reads the bytes as Latin-1, up to the first zero byte.
QString Text(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}
}  // namespace

SearchFormWindow::SearchFormWindow(search::SearchForm& model, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Text Search History");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    SearchText = new QLabel(Text(model.SearchText), this);
    SearchText->setObjectName("SearchText");
    SearchCount = new QLabel(Text(model.SearchCount), this);
    SearchCount->setObjectName("SearchCount");
    SearchNot = new QLabel(Text(model.SearchNot), this);
    SearchNot->setObjectName("SearchNot");
    form->addRow("Text searched for:", SearchText);
    form->addRow("Text found in:", SearchCount);
    form->addRow("Files not searchable:", SearchNot);
    layout->addLayout(form);
    auto* notLabel = new QLabel("Files not searched:", this);
    layout->addWidget(notLabel);
    SearchNotList = new QListWidget(this);
    SearchNotList->setObjectName("SearchNotList");
    notLabel->setBuddy(SearchNotList);
    SearchNotList->setAccessibleName("Files not searched");
    for (const std::string& path : model.SearchNotList) SearchNotList->addItem(Text(path));
    layout->addWidget(SearchNotList);
    // They show the options of the run; the person does not change them here.
    CaseSensCheck = new QCheckBox("Case Sensitive", this);
    CaseSensCheck->setObjectName("CaseSensCheck");
    CaseSensCheck->setChecked(model.CaseSensCheck);
    CaseSensCheck->setEnabled(false);
    IgnoreCheck = new QCheckBox("Ignore locked files", this);
    IgnoreCheck->setObjectName("IgnoreCheck");
    IgnoreCheck->setChecked(model.IgnoreCheck);
    IgnoreCheck->setEnabled(false);
    layout->addWidget(CaseSensCheck);
    layout->addWidget(IgnoreCheck);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("SearchOK");
    ok->setDefault(true);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

int SearchFormWindow::ShowModal(search::SearchForm& model, QWidget* parent) {
    SearchFormWindow window(model, parent);
    // Placed before exec(), which shows the window and returns only when it is closed.
    windows::PlaceChild(&window, windows::kDialogRightTwips, windows::kDialogDownTwips);
    window.exec();
    // There is nothing to cancel, so Escape and the close button count as OK too.
    model.result = 1;
    return model.result;
}
