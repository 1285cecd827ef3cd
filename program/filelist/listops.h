// SPDX-License-Identifier: GPL-3.0-or-later
// What a person does with the file list as a whole: select all or none, copy
// entries or paths to the clipboard, the size of the selection, printing,
// removing the selected entries, clearing, and adding a file dragged out of
// the file box. Each works on the list rows while paging is off and on the
// File Array records while it is on.
#pragma once

#include <string>
#include <vector>

namespace filelist {

// ---- selection ---------------------------------------------------------------

// Selects every entry (never the separator and total rows). `fromButton` is
// the "All" button: it also scrolls to the top and checks the File Array; the
// end of a search selects without scrolling.
void SelectAllFiles(bool fromButton);
// The "All" and " None" buttons; nothing while an action runs.
void AllFiles();
void NoFiles();

// ---- clipboard and size --------------------------------------------------------

enum ClipMode : int { ClipEntries = 0, ClipPaths = 1, ClipHostPaths = 2 };
// Copies the selected entries (mode 0) or their paths (mode 1), upper case,
// one per CR LF line, to the clipboard; or the host paths of the entries'
// files (mode 2), one per line as the host writes them.
void CopyToClip(int mode);
void CopyClipMenu();       // "C&opy selected Entries to Clipboard"
void CopyFilesClip();      // "&Copy selected Paths to Clipboard"
void CopyHostPathsClip();  // "Copy selected &host paths"
// The host path of a DOS path, as the file's real name; empty when it names
// nothing there.
std::string HostPathOf(const std::string& dosPath);
// The host path of an entry line's file; empty for a line without one.
std::string HostPathOfLine(const std::string& line);
// The host path to show under a DOS path: empty when the DOS path, in lower
// case, already is the real name.
std::string HostPathNote(const std::string& dosPath);
// "&Size of selected files".
void SizeMenu();
// The path column of an entry line: the text after the last tab before its
// trailing non-blank text, trailing blanks included.
std::string PathPart(const std::string& line);

// ---- printing ---------------------------------------------------------------------

// "&Print List of Files" and "Print L&ist of Selected Files".
void PrintList();
void PrintSelMenu();
// Asks, then prints every entry or only the selected ones.
void PrintFileList(bool selectedOnly);
// The printed lines of the list (headings, entries, total); messages about
// entries that cannot be printed are shown on the way.
std::vector<std::string> PrintedLines(bool selectedOnly);

// ---- removing and clearing ----------------------------------------------------------

// "&Remove selected files from File List".
void RemSelMenu();
// "&Clear File List".
void ClearListMenu();

// ---- adding a dragged file ----------------------------------------------------------

// A drag out of the file box, from its start until it is dropped somewhere.
struct DragState {
    std::string source;       // "File1" for a drag out of the file box
    std::string draggedLine;  // the file's entry line, lower case
    std::string dateText;     // its "mm-dd-yyyy  hh:mm:ss"
    std::string droppedLine;  // the entry an action button takes from a drop
};
DragState& Drag();
// Every drop ends with this, whatever its target.
void ClearDrag();
// A drop on FileList1: adds the dragged file unless it is listed already.
// `file1HasCurrent` tells whether the file box still has a current file.
void DropOnFileList1(bool file1HasCurrent);

}  // namespace filelist
