// SPDX-License-Identifier: GPL-3.0-or-later
// "Text Search History": the outcome of the last text search.
#pragma once

#include <QDialog>

#include "program/search/textsearch.h"

// Only pointers are declared below, so these names suffice; code using the widgets includes their
// Qt headers.
class QCheckBox;
class QLabel;
class QListWidget;

class SearchFormWindow : public QDialog {
    Q_OBJECT
  public:
    SearchFormWindow(search::SearchForm& model, QWidget* parent = nullptr);
    static int ShowModal(search::SearchForm& model, QWidget* parent = nullptr);

    // Children of the dialog, deleted with it.
    QLabel* SearchText;
    QLabel* SearchCount;
    QLabel* SearchNot;
    QListWidget* SearchNotList;
    QCheckBox* CaseSensCheck;
    QCheckBox* IgnoreCheck;
};
