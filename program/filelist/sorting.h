// SPDX-License-Identifier: GPL-3.0-or-later
// The List menu's six sort orders. Paging off, the hidden sorted list orders
// the keys; paging on, the keys go to the sort file and FileSort orders them.
// Either way the lines pass through the sort file and come back deselected.
#pragma once

#include <string>

namespace filelist {

// "Name", "Path", "Ext", "Attr", "Date" or "Size".
void SetSortType(const std::string& type);
const std::string& SortType();
// The sort key of a line for the current type (lower case). False when the
// line has no readable date for a Date key.
bool SortKeyOf(const std::string& line, std::string& key);

// Sorts the file list by the type set.
void SortFileList();

// The menu handlers.
void SortFileMenu();
void SortPathMenu();
void SortExtMenu();
void SortAttrMenu();
void SortDateMenu();
void SortSizeMenu();

}  // namespace filelist
