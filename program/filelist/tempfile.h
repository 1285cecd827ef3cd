// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary data file chosen at start-up and its companions (sort, index
// and batch files), all in the temporary directory.
#pragma once

#include <string>

namespace filelist {

// Picks "quarnNNN.tmp" (NNN = 001-999, the first that does not exist) in the
// temporary directory and creates it holding one line of one blank. Shows the
// message and returns false when no name is free or the file cannot be made;
// the program then ends.
bool ChooseTempFile();

// The temporary directory used, ending in "\".
const std::string& TempDirectory();
// The temporary data file (the List File of every search); empty before
// ChooseTempFile. The sort and index names follow it (paging.h).
const std::string& TempFileName();
std::string BatchFileName();  // same base name, extension "bat"

// Why the last File::Open of this thread refused a temporary file, as a
// sentence ("The temporary directory lies on a file system without
// permissions: ..."); empty when it gave no reason.
std::string TempRefusalReason();
// Why the temporary file dosPath cannot be written privately (the code's text
// and number, and the reason), as a line or two; empty when it can. For a
// search whose List File could not be written.
std::string WhyTempFileRefused(const std::string& dosPath);

// Deletes the data, batch, sort and index files (failures are ignored) and
// forgets their names.
void DeleteTempFiles();

}  // namespace filelist
