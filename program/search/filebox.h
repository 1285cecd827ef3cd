// SPDX-License-Identifier: GPL-3.0-or-later
// The drive box Drive1, the directory box Dir1 and the file box File1 as the
// logic sees them: the directory is ui::Form().currentDirectory, the pattern
// ui::Form().filePattern. Everything they list comes from the DOS view.
#pragma once

#include <string>
#include <vector>

namespace search {

// The file box's directory: Dir1's path, or the DOS current directory before
// the directory box has reported one.
std::string FileBoxPath();
// The names of the files the file box lists: ordinary, read-only and archive
// files matching any pattern of the ";"-separated list, sorted, each once.
std::vector<std::string> FileBoxFiles();
// The subdirectories of a directory, sorted.
std::vector<std::string> SubDirectories(const std::string& dosDir);
// The host name of the entry a DOS path names (its real name); empty when
// there is none.
std::string HostNameOf(const std::string& dosPath);
// Whether the file box takes a pattern list.
bool FileBoxAccepts(const std::string& patterns);
// Makes the list the file box's pattern; false (nothing changed) when refused.
bool SetFileBoxPattern(const std::string& patterns);
// FilesFound: the number of files the file box lists, with a leading blank.
void RefreshFilesFound();
// Asks the drive, directory and file boxes to read the disk again.
void RefreshBoxes();
// Grows with every refresh: the boxes re-read when it changed.
unsigned BoxesGeneration();

// The mouse went down on file `name` of the file box: fills the drag state
// of the file list (filelist::Drag(): source "File1", the entry line in lower
// case, the library's date text) and shows the file's line in Show1File.
// False (with its message, and the file box refreshed) when the file's
// details cannot be had.
bool File1_StartDrag(const std::string& name);

}  // namespace search
