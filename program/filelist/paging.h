// SPDX-License-Identifier: GPL-3.0-or-later
// Paging: the list keeps records 0..449 and a window of three blocks of 50
// records after them; scrolling moves the window. Also the temporary record
// files and the list's movement buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace filelist {

// Rebuilds the list to show blocks s, s + 1, s + 2.
void ResetBlocks(int s);
// Moves the window by one block when the top row enters its last or first block.
void ShiftSections(int top, int direction);
// Runs when the list's top row changes (scrolling, keys, movement buttons).
void ScrollHandling(int newTop);
// After built-in deletions while paging: drops the records marked "%deleted:"
// and rebuilds the File Array through the sort file.
void ReloadAfterDelete();

// ---- temporary files ---------------------------------------------------------

// The temporary data file chosen at start-up (DOS path); the sort and index
// files are named after it.
void SetTempDataFileName(const std::string& dosPath);
const std::string& TempDataFileName();
std::string SortFileName();   // extension "srt"
std::string IndexFileName();  // extension "ind"
// The text of File > "&Temporary File Location".
std::string TempFileLocationText();
void ShowTempFileLocation();

// Free bytes of a drive (1 = A:): 1 when obtained, 0 when the drive cannot be
// queried. The default asks the DOS view; the program may bind the library's.
using FreeBytesFunction = std::function<int(int driveNumber, int64_t& bytesFree)>;
void SetFreeBytesFunction(FreeBytesFunction f);
int FreeBytes(int driveNumber, int64_t& bytesFree);

// ---- moving through the list -----------------------------------------------

void GotoTop();
void GotoPageUp();
void GotoPageDown();
void GotoBottom();
// Reports the record at the top of the list (paging only).
void PagingPictureClick();
// Connects FileList1's top-row changes to the scroll handling.
void BindScrollHandling();

}  // namespace filelist
