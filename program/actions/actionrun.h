// SPDX-License-Identifier: GPL-3.0-or-later
// Running an action: the one entry for every start (the action and
// permanent-action buttons, a file dropped on one, the timer, /action=), the
// confirmations, the "Action in Progress" window, the action batch file, the
// program starter's errors and the log lines; also the double click that
// runs an entry's program and the description row above the permanent
// buttons.
#pragma once

#include <functional>
#include <string>

#include "program/ui/uiport.h"

namespace actions {

// ---- the platform's services ---------------------------------------------------

// The program starter: a command line and a show-window code in, 33 and
// above when started, an error code below 33. The default is the platform's.
using ProgramStarter = std::function<int(const std::string& commandLine, int showCode)>;
void SetProgramStarter(ProgramStarter starter);
int StartProgram(const std::string& commandLine, int showCode);

// The program associated with a file in a directory (the library's
// GETEXECUTABLE): the result (below 33 an error) and the program's name.
using AssociationFinder =
    std::function<int(const std::string& file, const std::string& directory, std::string& program)>;
void SetAssociationFinder(AssociationFinder finder);

// The text for a start result below 33.
std::string WinExecErrorText(int code);

// The main window is brought to the front through this (a second request
// while an action runs).
void SetBringMainWindowToFront(std::function<void()> toFront);

// Told at the end of every action run (the timer's history window, when
// shown, comes to the front then).
void SetActionRunEnded(std::function<void()> ended);

// ---- the windows ------------------------------------------------------------------

// "Action Warning" with Yes, Yes to All, No and Cancel: result is the answer
// code 0 to 3, -1 when closed otherwise.
struct YesFormModel : ui::ModalForm {
    const char* Name() const override { return "YesForm"; }
    std::string Label1;
    int leftTwips = 0, topTwips = 0;
};
// "Action Warning" with Yes (0) and No (2).
struct YesForm2Model : ui::ModalForm {
    const char* Name() const override { return "YesForm2"; }
    std::string Label1;
    int leftTwips = 0, topTwips = 0;
};

// "Action in Progress": what the run is doing and a Cancel button.
class CancelFormModel : public ui::WindowModel {
  public:
    const char* Name() const override { return "CancelForm"; }
    std::string Label1;
    int leftTwips = 0, topTwips = 0;
    // Raised each time the window is to be repainted and brought to the front.
    int frontRequests = 0;
    void ToFront() {
        ++frontRequests;
        Changed();
    }
    // The Cancel button.
    void ClickCancel();
};
CancelFormModel& CancelForm();
int& CancelPressed();

// Shows the confirmation (mode 1 four buttons, 2 two buttons) and returns the
// answer code. Without a display it takes the safe answer: Cancel, or No.
int AskAction(const std::string& message, int mode);

// Selected file entries, without a selected separator or total line.
int CountSelectedFiles();

// ---- running --------------------------------------------------------------------

// Runs action `index` (0 to 19) on the selected entries, or on the dropped
// file while one is set.
void ActionButton(int index);
// The entry of a file dropped on an action button; empty except during such a run.
std::string& DroppedFileEntry();
// A drop on ActionButton (0-9) or Perm2 (10-19). It runs the action only for
// a drag out of the file box that still has a current file; every drop
// forgets the dragged file afterwards.
void DropOnActionButton(int index, bool fromFileBox, bool fileBoxHasCurrent,
                        const std::string& entry);

// The name of the action batch file: the temporary data file's with "bat".
std::string ActionBatchFileName();

// ---- double click -------------------------------------------------------------------

// Runs the associated program of the list's current row, of Show1File's
// row, or of a file of the file box.
void FileList1_DblClick();
void Show1File_DblClick();
void File1_DblClick(const std::string& fileName);
// The double click on an entry text (lower-cased here).
void RunEntryProgram(const std::string& entryText);

// ---- the description row ---------------------------------------------------------------

// The pointer over Perm2 element i shows permanent action 11 + i's description.
void Perm2_MouseMove(int i);
// The pointer over an action button or the drive list empties it.
void ClearPermanentDescription();

}  // namespace actions
