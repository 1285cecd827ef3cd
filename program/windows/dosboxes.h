// SPDX-License-Identifier: GPL-3.0-or-later
// The drive box, directory tree and file box of the main window, listing the
// DOS view (every path they show is a DOS path), and their binding to the
// drive, file-type and directory commands.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QPoint>
#include <QTreeWidget>

namespace windows {

class QuarnForm;

// Drive1: the mapped drives, "c:" each; the box's drive follows the logic's.
class DosDriveBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DosDriveBox(QWidget* parent = nullptr);
    void Reload();
};

// Dir1: the path from the drive's root down to the current directory, then
// its subdirectories. A double click (or Enter) opens a directory.
class DosDirBox : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DosDirBox(QWidget* parent = nullptr);
    void Reload();
    // The DOS path a row stands for.
    static QString PathOf(const QTreeWidgetItem* item);
};

// File1: the files of the current directory matching the file pattern. It is
// the drag source for a file's date and entry.
class DosFileBox : public QListWidget {
    Q_OBJECT
  public:
    explicit DosFileBox(QWidget* parent = nullptr);
    void Reload();
    // The selected file's name; empty when none is current.
    QString CurrentFile() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QPoint pressAt_;
    bool pressed_ = false;
};

// Puts the three boxes in place of the window's placeholders and binds the
// scope options, the file-type field and buttons, "Set Type", SavePlace,
// GoBack, "Directory total:" and the directory commands of the File menu.
void BindDriveControls(QuarnForm* form);

}  // namespace windows
