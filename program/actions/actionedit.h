// SPDX-License-Identifier: GPL-3.0-or-later
// The action editor (QuarnAct): the list of the cut buffer and the ten user
// actions, the edit fields of one action, and the handlers of its buttons,
// boxes and list. It edits the action table directly; saving the table is the
// settings file's job, triggered by ActionsChanged.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "program/ui/uiport.h"

namespace actions {

struct QuarnActModel : ui::WindowModel {
    const char* Name() const override { return "QuarnAct"; }

    // Row 0 is the cut buffer, rows 1 to 10 are actions 1 to 10.
    std::vector<std::string> ActionList;
    int selectedRow = -1;  // -1: no row selected

    // The edit fields.
    std::string ActionText;
    std::string ActionCaption;
    int WindowOption = 1;  // the selected option button, 0 to 9
    bool WinRunCheck = false;
    bool WarnCheck = false;
    bool BatchCheck = false;
    bool MidCheck = false;
    bool EndCheck = false;

    // "Summary" in the full window, "Detail" in the short one.
    std::string Detail_Button = "Summary";
    std::string ActHelpText = kHelp1;
    std::string ActHelpText2 = kHelp2;

    // Placement and size in twips. fullHeightTwips is the window's designed
    // height, remembered at the first opening.
    int leftTwips = 0, topTwips = 0;
    int heightTwips = kFullHeightTwips;
    int fullHeightTwips = 0;
    bool fullHeightRemembered = false;
    bool minimized = false;
    int openings = 0;  // the window is placed anew at each opening

    // Raised each time the keyboard focus belongs in ActionText.
    int actionTextFocus = 0;

    static inline const std::string kHelp1 =
        "Click on Action to: Edit, Copy to buffer, Paste to from buffer";
    static inline const std::string kHelp2 = "Double Click to clear action definition";
    static constexpr int kShortHeightTwips = 3430;
    static constexpr int kFullHeightTwips = 7700;
};

QuarnActModel& QuarnAct();

// One row of the list: name, caption, "( mode,win|dos,bat,mid,end,warn)" and
// the definition, separated by tabs. index -1 is the cut buffer.
std::string SummaryLine(int index);

// "&Edit Actions": fills the list and shows the editor beside the main window
// (nothing while an action runs).
void EditActionMenu_Click();
void RefillActionList();

// List: a click selects a row and loads its action; a double-click asks to clear it.
void ActionList_Click(int row);
void ActionList_DblClick(int row);

void Accept_Click();
void Discard_Click();
void ExitAction_Click();
void CopyAction_Click();
void PasteAction_Click();
void Detail_Button_Click();
void ShowExample_Click();
void PrintActions_Click();

// The person's own clicks on the boxes, with the box's new state.
void WinRunCheck_Click(bool checked);
void BatchCheck_Click(bool checked);
void MidCheck_Click(bool checked);
void EndCheck_Click(bool checked);
void WarnCheck_Click(bool checked);
void WindowOption_Click(int index);

// The text of the preview box for a definition (upper-cased and expanded
// with the sample file C:\WINDOWS\SYSTEM\README.TXT in C:\DOS).
std::string PreviewMessage(const std::string& definition);
// The lines that "Print" sends to the printer, stamped with qlog::Now().
std::vector<std::string> PrintedActionLines();

}  // namespace actions
