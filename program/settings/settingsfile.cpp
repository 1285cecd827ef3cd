// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/settingsfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/profile.h"
#include "platform/text.h"
#include "program/actions/actiondefs.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"

namespace settings {

namespace {

using ui::CRLF;

// Stands in for a missing Options key, in the same form SaveOptions writes. Each item needs its
// closing "}}", or ReadPosition reports the entry as broken. Width and Height are left out, so
// they read as 0.
const std::string kDefaultOptions =
    "ExeOnOwn=Yes}}WarnBefore=Yes}}WarnClear=Yes}}GetAtStart=Yes}}StartX=0}}StartY=0}}";
// Each key holds three names: button b is found under key b / 3. kButtonRanges follows the same
// order for the error text.
const std::array<const char*, 4> kButtonKeys{"Button1_to_3", "Button4_to_6", "Button7_to_9",
                                             "Button10_to_12"};
const std::array<const char*, 4> kButtonRanges{"1 to 3", "4 to 6", "7 to 9", "10 to 12"};
// The win.ini default that cannot be a stored action: tells "no old settings".
const std::string kTransferMarker = "&^&^**&#}}";

// Reads from win.ini while the old settings are being moved, else from quarn.ini.
std::string ReadSetting(const std::string& key, const std::string& def, int buffer,
                        bool fromWinIni) {
    if (fromWinIni) return platform::GetProfileString(kSection, key, def, buffer);
    return platform::GetPrivateProfileString(kSection, key, def, buffer, kSettingsFile);
}

bool WriteSetting(const std::string& key, const std::string& value) {
    return platform::WritePrivateProfileString(kSection, key, value, kSettingsFile);
}

using platform::Lower;
// A number as a person would type it: blanks around, a sign, digits, a fraction.
bool IsNumeric(const std::string& text, double& value) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    // Exponents and inner blanks are refused, so "1e5" and "1 2" are no numbers here although
    // strtod would read part or all of them.
    size_t j = i;
    if (j < n && (text[j] == '-' || text[j] == '+')) ++j;
    bool digits = false, point = false;
    for (; j < n; ++j) {
        if (std::isdigit(static_cast<unsigned char>(text[j]))) {
            digits = true;
        } else if (text[j] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A lone sign, a lone point and an empty text end here; "5." and ".5" pass.
    if (!digits) return false;
    value = std::strtod(text.substr(i, n - i).c_str(), nullptr);
    // A number too large for a double becomes infinity in strtod and is refused, so the caller
    // gets a finite value.
    return std::isfinite(value);
}

// Takes the text between "name=" and the next "}}": from "StartX=120}}StartY=0}}" the name StartX
// gives 120. A missing item is a silent 0, as for Width in an older entry; a broken one is
// reported and then also read as 0.
int ReadPosition(const std::string& options, const std::string& name) {
    const std::string item = name + "=";
    const size_t at = options.find(item);
    if (at == std::string::npos) return 0;
    const size_t from = at + item.size();
    const size_t end = options.find("}}", from);
    if (end == std::string::npos) {
        ui::Ui().MsgBox(name + " value in Quarn.ini missing ending }}");
        return 0;
    }
    const std::string text = options.substr(from, end - from);
    double value = 0;
    if (!IsNumeric(text, value)) {
        ui::Ui().MsgBox("Non-numeric " + name + " value in Quarn.ini :" + text);
        return 0;
    }
    // A window position is far inside int; clamp what a hand-edited file may hold.
    if (value > 1e9) value = 1e9;
    if (value < -1e9) value = -1e9;
    // Rounds to the nearest whole number, halves away from zero: 12.5 gives 13. The clamp above
    // keeps the result inside int.
    return static_cast<int>(std::lround(value));
}

// Builds the text a key would hold if it were stored: key 1 takes names 3 to 5 and gives
// "*.exe,*.dll,*.com;*.exe,". The comma after the last name is needed too, because LoadButtons
// refuses a name without one.
std::string ButtonKeyDefault(size_t key) {
    const auto& names = BuiltInButtonNames();
    std::string def;
    for (size_t i = 0; i < 3; ++i) def += names[key * 3 + i] + ",";
    return def;
}

}  // namespace

const std::array<std::string, 12>& DefaultButtonNames() {
    static const std::array<std::string, 12> names{"*.*",   "*.bat",       "*.com", "*.exe",
                                                   "*.dll", "*.com;*.exe", "*.bak", "*.dat",
                                                   "*.ini", "*.sys",       "*.txt", "*.zip"};
    return names;
}

// Starts as a copy of the defaults. OnePass puts the defaults back before it calls LoadButtons, so
// a fallback does not depend on the pass before.
std::array<std::string, 12>& BuiltInButtonNames() {
    static std::array<std::string, 12> names = DefaultButtonNames();
    return names;
}

std::array<std::string, 12>& LoadedButtonNames() {
    static std::array<std::string, 12> names = DefaultButtonNames();
    return names;
}

// LoadActions decides this value, so it must run before LoadButtons and LoadOptions, which take
// their source file from it. DeleteTransferredKeys sets it back to 0.
int& TransferringFromWinIni() {
    static int transferring = 0;
    return transferring;
}

bool ValidName(const std::string& text, char& bad) {
    // The comma is missing here because it separates the names within a key; a name holding one
    // would be cut in two at the next load. Blank, colon and backslash are refused as well, so a
    // pattern cannot carry a path. The semicolon joins patterns, as in "*.com;*.exe".
    static const std::string extra = "_^$~!#%&-{}()@'*?.;";
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || extra.find(c) != std::string::npos;
        if (!ok) {
            bad = c;
            return false;
        }
    }
    // An empty text passes: a button may have no name.
    return true;
}

void ReadStartPosition(int& x, int& y) {
    // Reads the file directly and relies on nothing loaded before, so Section1 can place the wait
    // window long before LoadOptions runs.
    const std::string options =
        platform::GetPrivateProfileString(kSection, "Options", kDefaultOptions, 140, kSettingsFile);
    x = ReadPosition(options, "StartX");
    y = ReadPosition(options, "StartY");
}

void LoadOptions() {
    ui::TestAnnounce("LoadOptions");
    auto& form = ui::Form();
    int x = 0, y = 0;
    ReadStartPosition(x, y);
    form.StartX = x;
    form.StartY = y;

    const bool transferring = TransferringFromWinIni() == 1;
    const std::string options = ReadSetting("Options", kDefaultOptions, 140, transferring);
    // 0 stands for a size never changed by the person; a negative value in the file is treated the
    // same way.
    form.shownWidthTwips = std::max(0, ReadPosition(options, "Width"));
    form.shownHeightTwips = std::max(0, ReadPosition(options, "Height"));
    // The match is exact, including case: "exeonown=yes" or a missing item leaves the option off.
    auto has = [&](const char* item) { return options.find(item) != std::string::npos; };
    form.ExeOnOwn.checked = has("ExeOnOwn=Yes");
    form.WarnBefore.checked = has("WarnBefore=Yes");
    form.WarnClear.checked = has("WarnClear=Yes");
    form.GetStart.checked = has("GetAtStart=Yes");
    form.Changed();
    // The values must be in quarn.ini before DeleteTransferredKeys removes the win.ini entry.
    if (transferring) SaveOptions();

    const std::string findWarn =
        platform::GetPrivateProfileString(kSection, "FindTextWarn", "", 140, kSettingsFile);
    // Only the first four letters count, in either case; a missing key reads as empty and leaves
    // the box off.
    form.IgnoreFindWarn.checked = Lower(findWarn.substr(0, 4)) == "true";
    const std::string trash =
        platform::GetPrivateProfileString(kSection, "DeleteToTrash", "", 140, kSettingsFile);
    form.DeleteToTrash.checked = Lower(trash.substr(0, 4)) == "true";
    form.Changed();
}

void SaveOptions() {
    ui::TestAnnounce("SaveOptions");
    const auto& form = ui::Form();
    auto yesNo = [](const ui::MenuCheck& m) { return std::string(m.checked ? "Yes" : "No"); };
    // A minimised window is saved at 0, 0 in place of its held position.
    const int x = form.minimized ? 0 : form.StartX;
    const int y = form.minimized ? 0 : form.StartY;
    const std::string options =
        "ExeOnOwn=" + yesNo(form.ExeOnOwn) + "}}" + "WarnBefore=" + yesNo(form.WarnBefore) + "}}" +
        "WarnClear=" + yesNo(form.WarnClear) + "}}" + "GetAtStart=" + yesNo(form.GetStart) + "}}" +
        "StartX=" + std::to_string(x) + "}}" + "StartY=" + std::to_string(y) + "}}";
    // The size beside the position, once the person has changed it.
    std::string size;
    // Both sizes must be known, or neither is written and the next load reads 0 for them. The cap
    // of six digits keeps the entry within the 140 characters LoadOptions reads: four "Yes" items
    // take 61, two positions of at most 11 characters take 40 with their names, and the two sizes
    // 29, which makes 130.
    if (form.shownWidthTwips > 0 && form.shownHeightTwips > 0)
        size = "Width=" + std::to_string(std::min(form.shownWidthTwips, 999999)) + "}}" +
               "Height=" + std::to_string(std::min(form.shownHeightTwips, 999999)) + "}}";
    // The first failed write ends the saving: keys written before it stay, later ones keep their
    // old values.
    if (!WriteSetting("Options", options + size)) {
        ui::Ui().MsgBox("Unable to save Option definition to Quarn.ini.");
        return;
    }
    if (!WriteSetting("Version", kVersion)) {
        ui::Ui().MsgBox("Unable to save Version to Quarn.ini.");
        return;
    }
    if (!WriteSetting("FindTextWarn", form.IgnoreFindWarn.checked ? "True" : "False")) {
        ui::Ui().MsgBox("Unable to save FindTextWarn to Quarn.ini.");
        return;
    }
    if (!WriteSetting("DeleteToTrash", form.DeleteToTrash.checked ? "True" : "False")) {
        ui::Ui().MsgBox("Unable to save DeleteToTrash to Quarn.ini.");
    }
}

// Cuts the names off the front of each key's text, one per button. On the first fault it reports
// that one button, fills up from the fallback names and stops, so a damaged file brings one
// message and not twelve.
void LoadButtons() {
    ui::TestAnnounce("LoadButtons");
    auto& form = ui::Form();
    const bool transferring = TransferringFromWinIni() == 1;
    std::string rest;
    for (size_t b = 0; b < 12; ++b) {
        // Buttons 1, 4, 7 and 10 start a new key; the two after each use what is left of its text.
        if (b % 3 == 0)
            rest = ReadSetting(kButtonKeys[b / 3], ButtonKeyDefault(b / 3), 60, transferring);
        const std::string number = ui::Str(static_cast<long long>(b + 1));
        const size_t comma = rest.find(',');
        std::string message;
        std::string name;
        char bad = 0;
        if (comma == std::string::npos) {
            message = "File name for Button" + number + " has no ending comma";
        } else {
            name = rest.substr(0, comma);
            // Three names of 12 characters with their commas take 39, well within the 60 that are
            // read.
            if (name.size() > 12) {
                message =
                    "File name for Button" + number + " is too long: maximum is 12 :" + name + ">";
            } else if (!ValidName(name, bad)) {
                message = "File name for Button" + number + " contains invalid character";
            }
        }
        if (!message.empty()) {
            ui::Ui().MsgBox(message);
            // Names read before the fault stay: with Button5 at fault, buttons 1 to 4 keep the
            // file's names and 5 to 12 fall back. LoadedButtonNames is not renewed here, so exit
            // compares with the earlier names.
            for (size_t k = b; k < 12; ++k) form.Button1[k] = BuiltInButtonNames()[k];
            form.Changed();
            if (transferring) SaveButtons();
            return;
        }
        form.Button1[b] = name;
        rest.erase(0, comma + 1);
    }
    // Reached only when all twelve names were accepted. They become both what exit compares with
    // and what a later failed load falls back on.
    LoadedButtonNames() = form.Button1;
    BuiltInButtonNames() = form.Button1;
    form.Changed();
    if (transferring) SaveButtons();
}

void SaveButtons() {
    ui::TestAnnounce("SaveButtons");
    const auto& form = ui::Form();
    for (size_t key = 0; key < 4; ++key) {
        std::string value;
        for (size_t i = 0; i < 3; ++i) value += form.Button1[key * 3 + i] + ",";
        if (!WriteSetting(kButtonKeys[key], value)) {
            ui::Ui().MsgBox(std::string("Unable to save button assignments ") + kButtonRanges[key] +
                            " to Quarn.ini. Saving cancelled.");
            // Leaves LoadedButtonNames as it was, so the names still count as changed.
            return;
        }
    }
    // The file now holds these names, so leaving them unchanged needs no question at exit.
    LoadedButtonNames() = form.Button1;
}

bool LoadActions() {
    ui::TestAnnounce("LoadActions");
    using actions::ActionAt;
    // Asks win.ini for Action1 with a default no real entry begins with. Getting that default
    // back, or an empty text, means there is nothing to transfer.
    const std::string old =
        platform::GetProfileString(kSection, "Action1", kTransferMarker + "no old settings", 140);
    if (old.empty() || old.compare(0, kTransferMarker.size(), kTransferMarker) == 0) {
        TransferringFromWinIni() = 0;
    } else {
        TransferringFromWinIni() = 1;
        const int answer =
            ui::Ui().MsgBox("This new version of Quarnex does not use Win.ini" + CRLF + CRLF +
                                "Transferring Quarn parameters from Win.ini to Quarn.ini",
                            ui::OkCancel, "Quarn section in Win.ini will be removed");
        // Refused before anything was read or written: both files are as they were.
        if (answer != ui::AnswerOk) return false;
    }
    const bool transferring = TransferringFromWinIni() == 1;

    bool failed = false;
    // Stops at the first record that cannot be parsed, so at most one message appears.
    for (int n = 1; n <= actions::kUserActions && !failed; ++n) {
        // A missing key keeps what is held, with the flags of the built-in action.
        actions::Action def = ActionAt(n - 1);
        const actions::Action& builtIn = actions::BuiltInUserAction(n);
        def.ActionWarn = builtIn.ActionWarn;
        def.ActionIsWindows = builtIn.ActionIsWindows;
        def.ActionBatch = builtIn.ActionBatch;
        def.ActionPauseBetween = builtIn.ActionPauseBetween;
        def.ActionPauseAtEnd = builtIn.ActionPauseAtEnd;
        const std::string key = "Action" + std::to_string(n);
        const std::string record =
            ReadSetting(key, actions::BuildActionRecord(def), 140, transferring);
        std::string message;
        actions::Action parsed;
        if (actions::ParseActionRecord(record, n, parsed, message)) {
            ActionAt(n - 1) = parsed;
        } else {
            ui::Ui().MsgBox(message);
            // Actions before the bad one keep what was just read; from it onward the held copies
            // return. With Action4 at fault, 1 to 3 are the file's and 4 to the last come from
            // PreviousActions, which Section6 must have filled.
            for (int k = n; k <= actions::kUserActions; ++k) {
                ActionAt(k - 1) = actions::PreviousActions()[static_cast<size_t>(k - 1)];
            }
            failed = true;
        }
    }
    // Only a complete load replaces the fallback copies; a partial one would mix file and fallback
    // actions.
    if (!failed) {
        for (int i = 0; i < actions::kUserActions; ++i) {
            actions::PreviousActions()[static_cast<size_t>(i)] = ActionAt(i);
        }
    }
    actions::SetActionButtonCaptions();
    // What was loaded is the new starting point, so exit does not ask about saving it.
    actions::ActionsChanged() = 0;
    if (transferring) SaveActions();
    return true;
}

void SaveActions() {
    ui::TestAnnounce("SaveActions");
    for (int n = 1; n <= actions::kUserActions; ++n) {
        const actions::Action& a = actions::ActionAt(n - 1);
        // A definition that is too long is skipped and the other actions are still saved, whereas
        // a failed write below stops the saving.
        if (a.ActionDefinition.size() > actions::kMaxDefinition) {
            ui::Ui().MsgBox("Unable to save Action" + ui::Str(n) + "." + CRLF +
                            "Please reduce the action definition to 100 characters or less.");
            continue;
        }
        if (!WriteSetting("Action" + std::to_string(n), actions::BuildActionRecord(a))) {
            ui::Ui().MsgBox("Unable to save Action definition" + ui::Str(n) +
                            " to Quarn.ini. Saving cancelled.");
            return;
        }
    }
    actions::ActionsChanged() = 0;
}

// Call it only after LoadActions, LoadButtons and LoadOptions have stored their values in
// quarn.ini, as it takes away the source. With Action1 gone from win.ini, the next LoadActions
// finds nothing to transfer.
void DeleteTransferredKeys() {
    for (int n = 1; n <= actions::kUserActions; ++n) {
        platform::WriteProfileString(kSection, "Action" + std::to_string(n), std::nullopt);
    }
    for (const char* key : kButtonKeys) platform::WriteProfileString(kSection, key, std::nullopt);
    platform::WriteProfileString(kSection, "Options", std::nullopt);
    TransferringFromWinIni() = 0;
}

}  // namespace settings
