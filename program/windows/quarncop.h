// SPDX-License-Identifier: GPL-3.0-or-later
// CopyForm, "Copy File": the source and target of File > "Cop&y File" and the
// current directory; OK hands them to the copy, Cancel ends the command.
#pragma once

#include <QDialog>

#include "program/actions/fileops.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace windows {

class CopyFormDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CopyFormDialog(actions::CopyFormModel& form, QWidget* parent = nullptr);

    QLineEdit* CopyFromName() const { return from_; }
    QLineEdit* CopyToName() const { return to_; }
    QLabel* CopyDirName() const { return dir_; }
    QPushButton* CopyButton(int index) const { return index == 0 ? ok_ : cancel_; }

    // Shows the form modally; 1 = OK, 0 = Cancel.
    static int ShowModal(actions::CopyFormModel& form, QWidget* parent = nullptr);

  private:
    actions::CopyFormModel& form_;
    QLineEdit* from_;
    QLineEdit* to_;
    QLabel* dir_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Makes the Copy File window known to the UI port.
void RegisterCopyForm();

}  // namespace windows
