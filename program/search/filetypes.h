// SPDX-License-Identifier: GPL-3.0-or-later
// The file-type field FilesToGet, the twelve file-type buttons Button1 and
// the "Set File Button" window that gives them new captions.
#pragma once

#include <array>
#include <string>

#include "program/ui/uiport.h"

namespace search {

// Every character of a file-type text allowed: 1, else 0 and the first bad one.
int ValidName(const std::string& text, char& bad);
// Whether the file box takes a ";"-separated pattern list (each an 8.3
// wildcard, or a long pattern for host names).
bool PatternAccepted(const std::string& pattern);
// Removes the characters a file type may not hold; `cursor` (a position in
// `text`) moves left by the characters removed before it. `comma` tells
// whether a "," was among them.
std::string FilterFileType(const std::string& text, int& cursor, bool& comma);

// Typing in FilesToGet: `text` and `cursor` are the field's, filtered in place.
void FilesToGet_Change(std::string& text, int& cursor, bool lastKeyWasEnter);
// Enter in FilesToGet (the key itself goes no further).
void FilesToGet_Enter();
// Leaving FilesToGet; false when the focus must go back into the field.
bool FilesToGet_LostFocus();
// A file of the file box dropped on the field; empty when none is selected.
void FilesToGet_Drop(const std::string& selectedFile);

// A click on file-type button i (0-11).
void Button1_Click(int index);
int LastFileButton();

// The "Set File Button" window.
struct SetButtForm : ui::WindowModel {
    const char* Name() const override { return "Setbutt"; }
    std::array<std::string, 12> Button2;
    std::string FilesToSet;
    int leftTwips = 0, topTwips = 0;
    // Closed with "OK" or "Cancel" (or never opened): the next opening takes
    // the main window's captions afresh.
    bool closedByButton = true;
};
SetButtForm& Setbutt();

void SetTypes_Click();
void Button2_Click(int index);
void FilesToSet_Change(std::string& text, int& cursor);
void ResetType();
void AcceptType();
void DiscardType();
// The window closed by other means than its buttons.
void Setbutt_Close();

// Start-up state of the field and the buttons' window (tests).
void ResetFileTypes();

}  // namespace search
