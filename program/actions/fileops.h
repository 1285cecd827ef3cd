// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in file operations of an action run (%COPY, %DEL, %ATTRIB), the
// copy of one file they share with the Copy File window, the directory test
// and the attribute column.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dosview.h"
#include "program/actions/macros.h"
#include "program/ui/uiport.h"

namespace actions {

// ---- file details -----------------------------------------------------------

// What the single-file query gives for a path.
struct FileInfo {
    bool ok = false;
    std::string dateText;  // "mm-dd-yyyy  hh:mm:ss"
    int64_t size = 0;
    uint8_t attrib = 0;
    dos::DosDateTime stamp;
};
FileInfo QueryFile(const std::string& path);
// "(Created: " + date text + ", Size:" + size + ")".
std::string FileDescription(const FileInfo& info);
// The six-character column A R H S L D from the attribute bits.
std::string Set_Attributes(uint8_t attrib);

// Both outputs 0 or 1: what `path` names.
void DirExists(const std::string& path, int& isFile, int& isDirectory);
// Whether the drive box lists the drive of a letter (any case).
bool DriveListed(char letter);

// The text explaining the last copy result other than 1.
std::string& CopyErrorText();

// Copy results.
enum : int { CopyDone = 1, CopyNotDone = 0, CopySourceMissing = 53, CopyMajorError = -99 };
// Copies one file, making missing target directories first. `freeSpace` is
// not used.
int CopyOneFile(const std::string& source, const std::string& target, int64_t& sourceSize,
                int64_t& targetSize, int64_t freeSpace);

// ---- the run's side ---------------------------------------------------------

// Where the entry being worked on came from.
// Beyond: a line past the File Array's maximum (a /nolimit run), entryIndex
// its number there.
enum class EntrySource { ListRow, ArrayRecord, Dropped, Beyond };

// The state of one action of a run that the built-in operations read and
// change. The run fills it, calls one operation per entry and reads back the
// bookkeeping.
struct ActionContext {
    // The action. %ATTRIB reads its changes (+r -a ...) from the definition,
    // so a path holding such text changes nothing.
    std::string definition;
    int warn = 0;
    // Run state.
    int noWarning = 0;
    int dialogMode = 1;  // 1 four buttons, 2 two buttons
    int fileCount = -1;
    int majorError = 0;
    // The entry.
    std::string entryText;  // lower case
    EntrySource source = EntrySource::ListRow;
    int entryIndex = -1;  // list row or File Array record
    Expansion expansion;  // CurrentDirUsed and the pieces of the entry
    // Copy bookkeeping.
    bool copyHappened = false;
    int copiesAttempted = 0;
    int missingSources = 0;
    bool ignoreMissingSources = false;
    std::string lastCopyTarget;
    bool deleteHappened = false;

    // The confirmation window: returns 0 Yes, 1 Yes to All, 2 No, 3 Cancel; any
    // other value (a window closed without a button) counts as Cancel.
    std::function<int(const std::string& message, int mode)> AskAction;
    // Shows the "Action in Progress" window as the run does in the no-warning state.
    std::function<void()> ShowProgress;
    std::function<bool()> ProgressVisible;
    std::function<void(const std::string&)> SetProgressText;
};

// What the run does after an operation.
enum class Next {
    NextEntry,  // go on with the next entry
    LeaveLoop,  // leave the loop: the after-the-loop steps follow
    EndAction,  // end this action at once, without the after-the-loop steps
};

Next BuiltInCopy(const std::string& commandLine, ActionContext& run);
Next BuiltInAttrib(const std::string& commandLine, ActionContext& run);
// 0 done or nothing to do, 1 skipped by the user, 2 stop the action.
int DeleteEntryFile(const std::string& commandLine, ActionContext& run);

// "There were 3 files missing a source to copy from" CR LF "out of ...".
std::string MissingSourceSummary(int missing, int attempts);

// Whether messages go to the log instead of a box: /exit with the log open.
bool MessagesToLog();

// The file box and the directory tree are refreshed through these; the
// window binds its own. The file box's default counts the files of the
// current directory for its pattern into FilesFound.
void SetRefreshHooks(std::function<void()> fileBox, std::function<void()> directoryTree);
void RefreshFileBox();
void RefreshDirectoryTree();

// ---- the Copy File window ------------------------------------------------------

struct CopyFormModel : ui::ModalForm {
    const char* Name() const override { return "CopyForm"; }
    std::string CopyFromName, CopyToName;
    std::string CopyDirName;  // the current directory, shown
    int leftTwips = 0, topTwips = 0;
    // result: 1 OK, 0 Cancel
};

// File > "Cop&y File".
void CopyFileMenu_Click();

}  // namespace actions
