// SPDX-License-Identifier: GPL-3.0-or-later
// The state of the main window's controls that the logic reads and sets. The
// Qt window shows it and turns clicks into calls of the handlers; a handler
// that changes it calls Changed() so the window redraws.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// A one-line text control or label.
struct TextControl {
    std::string text;
    bool visible = true;
    bool enabled = true;
};

struct CheckControl {
    std::string caption;
    bool checked = false;
    bool enabled = true;
};

// A check-mark menu item: its mark is the option's state.
struct MenuCheck {
    std::string caption;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    void Toggle() { checked = !checked; }
};

struct MainForm {
    // Since-date row.
    TextControl Result;
    TextControl LabelSince{"Files changed since 01-01-1991 :"};
    TextControl DateOffset;

    // Scope: 0 "Directory", 1 "Drives", 2 "Subdirectories".
    int DriveSelect = 0;
    std::vector<std::string> DriveList;  // lines of the drive list
    std::string SelectedDrives;          // upper-case letters of the drives checked for "Drives"
    std::string currentDirectory;        // Dir1's path (DOS)
    TextControl FilesToGet{"*.*"};
    std::string filePattern = "*.*";  // File1's pattern
    TextControl FilesFound;
    TextControl SinceFound;

    CheckControl FindTextCheck{"Find Text"};
    CheckControl AddCheck{"Add Files"};
    CheckControl ArchCheck{"If Archive set"};

    std::array<std::string, 12> Button1{"*.*",   "*.bat", "*.com", "*.exe", "*.dll", "*.frm",
                                        "*.bak", "*.dat", "*.ini", "*.sys", "*.txt", "*.zip"};
    std::array<std::string, 10> ActionButton{"Action 1", "Action 2", "Action 3", "Action 4",
                                             "Action 5", "Action 6", "Action 7", "Action 8",
                                             "Action 9", "Action 10"};
    TextControl PList;
    TextControl Show1File;
    TextControl WarningLabel{"Warning off", false};

    // Options menu.
    MenuCheck GetStart{"&Get file information when start up"};
    MenuCheck WarnBefore{"&Warn before run double click"};
    MenuCheck WarnClear{"War&n before clear File List"};
    MenuCheck ExeOnOwn{"&Run program on own when double click "};
    MenuCheck NoWarnMenu{"&Suppress warning before Action ( ! )"};
    MenuCheck AllFilesMenu{"&All files selected after each search"};
    MenuCheck IgnoreCopyMenu{"&Ignore non-fatal file copying errors"};
    MenuCheck CopyDiffMenu{"Copy only if &Different date or size"};
    MenuCheck CopyNewerMenu{"Copy only if Source file is N&ewer"};
    MenuCheck AttribIgnoreMenu{"Ignore A&ttribute setting errors"};
    // Searches list dot files and stored-hidden entries too; not saved.
    MenuCheck IncludeHiddenMenu{"Include &hidden files"};
    // %DEL moves files to the desktop's trash instead of removing them (kept in quarn.ini).
    MenuCheck DeleteToTrash{"Delete to &Trash"};
    // Search menu.
    MenuCheck CaseSensMenu{"&Case Sensitive search"};
    MenuCheck IgnoreFindWarn{"&Ignore warning for locked files"};
    MenuCheck FindNextMenu{"Find &Text on next search for files"};
    // Timer menu: the item that reads "Running" while the timer is on.
    MenuCheck TimerStatus{"", false, true, false};
    // File menu item whose text explains the temporary file location.
    std::string TempFileCaption = "&Temporary File Location";

    // Window placement (twips) and the size it keeps.
    int StartX = 0, StartY = 0;
    int heightTwips = 6960, widthTwips = 9612;
    // The size the person last gave the window (twips; 0: none), kept with the
    // position. It opens at it when larger than the size above.
    int shownWidthTwips = 0, shownHeightTwips = 0;
    bool minimized = false;
    // While the timer is on, the controls a timed run depends on are locked.
    bool timerLock = false;
    std::string caption = "Quarnex";

    // The bound window redraws from the model.
    void Changed() const {
        if (onChange) onChange();
    }
    std::function<void()> onChange;
};

// The one main window model.
MainForm& Form();

}  // namespace ui
