// SPDX-License-Identifier: GPL-3.0-or-later
// "Select Drives": the drive boxes, the four drive-type filters, the drive
// list and All / None / OK / Cancel, shown over ui::DriveForm().
#pragma once

#include <QDialog>
#include <array>

#include "program/ui/driveform.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace windows {

class DriveFormWindow : public QDialog {
    Q_OBJECT
  public:
    explicit DriveFormWindow(ui::DriveFormModel& model, QWidget* parent = nullptr);
    ~DriveFormWindow() override;
    // Shows the window modally; 1 when closed with "OK", else 0.
    static int ShowModal(ui::DriveFormModel& model, QWidget* parent = nullptr);

    std::array<QCheckBox*, 26> DriveBoxes{};
    QCheckBox* HardCheck = nullptr;
    QCheckBox* FloppyCheck = nullptr;
    QCheckBox* RemoteCheck = nullptr;
    QCheckBox* RamCheck = nullptr;
    QListWidget* SSDrive1 = nullptr;
    QPushButton* AllDrivesButton = nullptr;
    QPushButton* NoDrivesButton = nullptr;
    QPushButton* DriveOKButton = nullptr;
    QPushButton* DriveCancelButton = nullptr;

  private:
    void Show();
    ui::DriveFormModel& model_;
    bool showing_ = false;
};

// Makes the drive window known to the UI port.
void RegisterDriveWindow();

}  // namespace windows
