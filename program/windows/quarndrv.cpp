// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarndrv.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dosview.h"
#include "program/search/drives.h"
#include "program/windows/qtui.h"

namespace windows {

namespace {

// Runs the modal drive dialog over a ui::DriveFormModel, which it refers to but does not own. Show
// copies the model into the widgets; the toggle handlers write the person's ticks back. showing_
// separates the two directions, because setChecked raises the same toggled signal as a click.
// While the window exists the model's onChange leads to Show, so changes made by the search code
// appear at once. ShowModal covers the window's whole life and leaves the outcome in the model as
// well as returning it.
QString TypeName(dos::DriveType t) {
    switch (t) {
        case dos::DriveType::Floppy:
            return "floppy";
        case dos::DriveType::Hard:
            return "hard drive";
        case dos::DriveType::NetworkOrCdRom:
            return "CD-ROM or network";
        case dos::DriveType::Ram:
            return "RAM drive";
    }
    return {};
}

}  // namespace

DriveFormWindow::DriveFormWindow(ui::DriveFormModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName("DriveForm");
    setWindowTitle("Select Drives");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        "Select one or more Drives for Searching or for checking Free Disk Space", this));
    auto* grid = new QGridLayout;
    for (int i = 0; i < 26; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString("DriveBoxes_%1").arg(i));
        // Seven boxes to a row: box 8 lands in row 1, column 1, and the last row holds the five
        // boxes 21 to 25.
        grid->addWidget(box, i / 7, i % 7);
        DriveBoxes[static_cast<size_t>(i)] = box;
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            if (!showing_) model_.DriveBoxes[static_cast<size_t>(i)].checked = on;
        });
    }
    layout->addLayout(grid);
    auto* filters = new QHBoxLayout;
    auto filter = [&](const char* name, const char* caption, bool ui::DriveFormModel::*flag) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(name);
        filters->addWidget(b);
        connect(b, &QCheckBox::toggled, this, [this, flag](bool on) {
            if (showing_) return;
            // The flag has to be stored before DriveFilterChanged is called, so that the model
            // already holds the new choice. The member pointer lets one lambda serve all four
            // filters.
            model_.*flag = on;
            search::DriveFilterChanged();
        });
        return b;
    };
    HardCheck = filter("HardCheck", "Hard drives", &ui::DriveFormModel::HardCheck);
    FloppyCheck = filter("FloppyCheck", "Floppies", &ui::DriveFormModel::FloppyCheck);
    RemoteCheck = filter("RemoteCheck", "CD-ROM and network", &ui::DriveFormModel::RemoteCheck);
    RamCheck = filter("RamCheck", "RAM drives", &ui::DriveFormModel::RamCheck);
    layout->addLayout(filters);
    SSDrive1 = new QListWidget(this);
    SSDrive1->setObjectName("SSDrive1");
    SSDrive1->setAccessibleName("Drives listed");
    SSDrive1->setMaximumHeight(90);
    layout->addWidget(SSDrive1);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    AllDrivesButton = button("AllDrivesButton", "All");
    NoDrivesButton = button("NoDrivesButton", "None");
    DriveOKButton = button("DriveOKButton", "OK");
    DriveCancelButton = button("DriveCancelButton", "Cancel");
    layout->addLayout(buttons);
    connect(AllDrivesButton, &QPushButton::clicked, this, [] { search::AllDrivesButton(); });
    connect(NoDrivesButton, &QPushButton::clicked, this, [] { search::NoDrivesButton(); });
    // Return presses OK wherever the focus is.
    DriveOKButton->setDefault(true);
    connect(DriveOKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(DriveCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The callback captures this, which is why the destructor has to take it out of the model
    // again.
    model_.onChange = [this] { Show(); };
    Show();
    move(TwipsToPixels(model.leftTwips), TwipsToPixels(model.topTwips));
}

DriveFormWindow::~DriveFormWindow() {
    model_.onChange = nullptr;
}

void DriveFormWindow::Show() {
    showing_ = true;
    for (size_t i = 0; i < DriveBoxes.size(); ++i) {
        const ui::DriveBox& m = model_.DriveBoxes[i];
        QCheckBox* b = DriveBoxes[i];
        b->setText(QString::fromLatin1(m.label.c_str()));
        // The model decides which of the 26 boxes are seen, so the array keeps a box for each
        // entry and hides the others.
        b->setVisible(m.visible);
        b->setEnabled(m.enabled);
        b->setChecked(m.checked);
    }
    HardCheck->setChecked(model_.HardCheck);
    FloppyCheck->setChecked(model_.FloppyCheck);
    RemoteCheck->setChecked(model_.RemoteCheck);
    RamCheck->setChecked(model_.RamCheck);
    SSDrive1->clear();
    // The list is rebuilt from scratch each time. A hard drive listed as 'C' gives the line "c:
    // hard drive"; a type that TypeName does not know leaves the part after the colon empty.
    for (char letter : model_.listed) {
        SSDrive1->addItem(QString(QChar(letter)).toLower() + ":  " +
                          TypeName(dos::GetDriveType(letter)));
    }
    showing_ = false;
}

int DriveFormWindow::ShowModal(ui::DriveFormModel& model, QWidget* parent) {
    // The window lives on the stack, so its destructor has cleared model.onChange by the time the
    // caller gets the result. The model must outlive this call.
    DriveFormWindow window(model, parent);
    model.result = window.exec() == QDialog::Accepted ? 1 : 0;
    return model.result;
}

void RegisterDriveWindow() {
    RegisterModal("DriveForm", [](ui::ModalForm& form, QWidget* parent) {
        // The cast is unchecked: the form opened under the name "DriveForm" has to be a
        // ui::DriveFormModel.
        return DriveFormWindow::ShowModal(static_cast<ui::DriveFormModel&>(form), parent);
    });
}

}  // namespace windows
