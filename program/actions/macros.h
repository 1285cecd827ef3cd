// SPDX-License-Identifier: GPL-3.0-or-later
// The action language: the macros cut from a list entry and from the current
// directory, the three built-in command words, and combined actions (%ACTION).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace actions {

// The pieces of one list entry, all lower case.
struct EntryPieces {
    std::string A;                // full path: c:\windows\system\readme.txt
    std::string D;                // drive letter
    std::string P;                // directory without drive, ":\" and final "\"
    std::string F;                // file name with extension
    std::string N;                // name before the first "."
    std::string E;                // text after the first "."
    std::string directory;        // %A up to its last "\"
    std::string attributeColumn;  // the six attribute characters; empty when unknown
    int attributePosition = 0;    // 1-based position of that column in the entry; 0 unknown
};

// Cuts the pieces from an entry text (lowered first). On failure returns
// false and `message` is the complete message to show.
bool CutEntryPieces(const std::string& entryText, EntryPieces& out, std::string& message);

struct Expansion {
    std::string commandLine;
    EntryPieces pieces;
    bool CurrentDirUsed = false;
    // Which command words the definition itself holds. A file name may hold
    // a marker's text (%%_KILL.TXT is a valid name), so the run dispatches
    // on these rather than on the text of the command line.
    bool copyWord = false, attribWord = false, deleteWord = false;
    // The command line as a batch file line: every "%" that came from the
    // entry or the current directory doubled, so a file name never reads as
    // a batch variable.
    std::string batchLine;
};

// Expands a definition for one entry. On an entry failure returns false with
// the message to show; the run skips the entry.
bool ExpandAction(const std::string& definition, const std::string& entryText,
                  const std::string& currentDirectory, Expansion& out, std::string& message);

// Replaces every doubled backslash by a single one: the command line of a
// no-file action, and the last step of every expansion.
std::string CollapseBackslashes(const std::string& text);

// Whether a definition names list entries (%P %F %N %E %D %A %COPY %DEL).
bool ContainsFileMacro(const std::string& definition);

// The built-in command markers.
inline const std::string kCopyMarker = "%%_FILECOPY";
inline const std::string kDeleteMarker = "%%_KILL";
inline const std::string kAttribMarker = "%%_SETATTR";

// Members of the combined action last accepted by ParseCombination.
inline constexpr int kMaxCombined = 9;
std::vector<int>& CombinedActionList();
int& CombinedActionCount();

// 1 when `definition` is a valid combined action (its members then in
// CombinedActionList), else 0. interactive = 1 shows each rejection and puts
// the focus back into the editor's definition field; ownIndex is the index
// of the action being checked (-1 for the cut buffer).
int ParseCombination(const std::string& definition, int interactive, int ownIndex);

// The action editor puts the focus into its definition field through this.
void SetFocusDefinitionField(std::function<void()> focus);

}  // namespace actions
