// SPDX-License-Identifier: GPL-3.0-or-later
// "Text to Find in Files": the text to find and the text-search options.
#pragma once

#include <QDialog>

#include "program/search/textsearch.h"

class QCheckBox;
class QLineEdit;

class FindFormWindow : public QDialog {
    Q_OBJECT
  public:
    FindFormWindow(search::FindForm& model, QWidget* parent = nullptr);
    // Shows the form modally; returns its result (1 = OK, 0 = Cancel).
    static int ShowModal(search::FindForm& model, QWidget* parent = nullptr);

    QLineEdit* FindText;
    QCheckBox* FindCheck;
    QCheckBox* IgnoreFindCheck;
    QCheckBox* FindTextCheck;

  private:
    void Accept();

    search::FindForm& model_;
};

// Makes the text-search windows known to the UI port.
void RegisterSearchWindows();
