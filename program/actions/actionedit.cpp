// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/actionedit.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "program/actions/actiondefs.h"
#include "program/actions/macros.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/waitform.h"

namespace actions {

namespace {

using ui::CRLF;
// Works the editor window for the cut buffer and the ten user actions on the one model that
// QuarnAct() returns. A click on a row copies an action from the table into the edit fields;
// Accept_Click checks the typed text, corrects it where it can, and only then writes the fields
// back. Row r of the list stands for table index r - 1, so row 0 is the cut buffer. Handlers that
// store an action refill the list, which drops the selection, and then empty the fields. The rest
// keep the boxes consistent, preview a definition or print all twenty actions.
const std::string CRLF2 = CRLF + CRLF;

std::string Upper(std::string s) {
    // std::toupper takes an int that must hold an unsigned char value; without the cast, a
    // negative char (an accented letter where char is signed) would be undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only the text is upper-cased, so `word` has to be given in capitals; a lower-case word would not
// match.
bool Contains(const std::string& text, const char* word) {
    return Upper(text).find(word) != std::string::npos;
}

bool StartsWith(const std::string& text, const char* word) {
    return Upper(text).rfind(word, 0) == 0;
}

bool IsBuiltInCommand(const std::string& definition) {
    return Contains(definition, "%DEL") || Contains(definition, "%COPY") ||
           Contains(definition, "%ATTRIB");
}

// Raises a counter instead of setting a flag, so a second request in a row still changes the
// value.
void FocusActionText() {
    QuarnActModel& m = QuarnAct();
    ++m.actionTextFocus;
    m.Changed();
}

// A message of the "OK" checks: afterwards the person goes on typing in ActionText.
void Tell(const std::string& text) {
    ui::Ui().MsgBox(text);
    FocusActionText();
}

bool Reject(const std::string& text) {
    Tell(text);
    return false;
}

// Leaves one blank at `blank`: the blanks right after it are removed.
void SqueezeAfter(std::string& text, size_t blank) {
    // When only blanks follow, all of them go and the text ends at `blank`: "%DEL   " becomes
    // "%DEL ", five characters, which CheckDel takes as a missing file name. `blank` must be the
    // index of a blank in the text.
    const size_t next = text.find_first_not_of(' ', blank + 1);
    text.erase(blank + 1, (next == std::string::npos ? text.size() : next) - (blank + 1));
}

// Cuts the text at the first blank after `from`; true when more than one
// character followed that blank (something the person typed is dropped).
bool CutAtBlankAfter(std::string& text, size_t from) {
    const size_t blank = text.find(' ', from);
    if (blank == std::string::npos) return false;
    // The rest is cut in either case, but a single character goes without a report: in "%DEL A B"
    // one character follows the blank and the result is false, in "%DEL A BC" two follow and it is
    // true.
    const bool extra = text.size() - (blank + 1) > 1;
    text.erase(blank);
    return extra;
}

// Edits the caller's text in place, and what it corrected stays corrected even when it returns
// false; Accept_Click relies on this to show the correction in the field. "%DEL   %A extra" comes
// out as "%DEL %A" after one message.
bool CheckDel(std::string& t) {
    const std::string head =
        "%DEL command has format  %DEL file_to_delete" + CRLF + "such as  %DEL %A" + CRLF2;
    if (!StartsWith(t, "%DEL"))
        return Reject("%DEL command needs to be at the start of the Action");
    const size_t blank = t.find(' ');
    if (blank == std::string::npos) return Reject(head + "Missing space after the %DEL");
    SqueezeAfter(t, blank);
    if (CutAtBlankAfter(t, blank + 1)) Tell(head + "Removing extra item after file_to_delete.");
    if (t.size() == 5) return Reject(head + "Missing the file_to_delete.");
    return true;
}

bool CheckCopy(std::string& t) {
    const std::string head = "%COPY command has format:" + CRLF2 + "%COPY From_file To_file" +
                             CRLF2 + "such as %COPY  %A  %D:\\SAVE\\%P\\%F" + CRLF2;
    if (!StartsWith(t, "%COPY"))
        return Reject("%COPY command needs to be at the start of the Action");
    // The command word fills positions 0 to 4, so the first blank has to be at 5. A later blank
    // means other characters are stuck to the word, and no blank at all gives npos; both are
    // refused here.
    if (t.find(' ') != 5) return Reject(head + "Missing the space after the %COPY.");
    SqueezeAfter(t, 5);
    const size_t second = t.find(' ', 6);
    if (second == std::string::npos)
        return Reject(head + "Missing the space between the two files.");
    // The squeeze above made position 6 the first character of From_file. In "%COPY %A B" the
    // second blank is at 8, so the name is the two characters "%A".
    const std::string from = t.substr(6, second - 6);
    SqueezeAfter(t, second);
    if (CutAtBlankAfter(t, second + 1)) Tell(head + "Removing extra characters after To_file.");
    // Has to be read after the squeeze and the cut: leading blanks or extra words would hide that
    // it equals From_file.
    const std::string to = t.substr(second + 1);
    if (to.empty()) return Reject(head + "Missing the To_file.");
    // Macros and DOS names ignore case: %a and %A are the same file.
    if (Lower(from) == Lower(to)) return Reject(head + "From and To files cannot be the same.");
    return true;
}

bool CheckAttrib(std::string& t) {
    const std::string head = "%ATTRIB command has format:" + CRLF2 +
                             "%ATTRIB File_Name Attributes" + CRLF2 + "such as %ATTRIB  %A  +A-R" +
                             CRLF2;
    if (!StartsWith(t, "%ATTRIB"))
        return Reject("%ATTRIB command needs to be at the start of the Action");
    if (t.find(' ') != 7) return Reject(head + "Missing the space after the %ATTRIB.");
    SqueezeAfter(t, 7);
    const size_t second = t.find(' ', 8);
    if (second == std::string::npos)
        return Reject(head + "Missing the space between the" + CRLF +
                      "file name and the Attributes.");
    SqueezeAfter(t, second);
    if (CutAtBlankAfter(t, second + 1)) Tell(head + "Removing extra characters after Attributes.");
    const std::string attributes = t.substr(second + 1);
    if (attributes.empty()) return Reject(head + "Missing the Attributes.");
    std::string seen;
    // Takes the attributes in pairs of sign and letter: "+a-r" gives "+a" and "-r". With an odd
    // length the last pair is a single character, which then has to pass as both sign and letter
    // and cannot, so "+a-" is refused with Found '-'.
    for (size_t i = 0; i < attributes.size(); i += 2) {
        std::string pair = Lower(attributes.substr(i, 2));
        const size_t first = pair.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        pair = pair.substr(first, pair.find_last_not_of(' ') - first + 1);
        if (pair[0] != '-' && pair[0] != '+')
            return Reject(head + "Each attribute must start with - or +");
        const char letter = pair.back();
        const std::string shown(
            1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
        if (std::string("arhs").find(letter) == std::string::npos)
            return Reject(head + "Attribute must be one of A,R,H or S." + CRLF + "Found '" + shown +
                          "'");
        // A letter may appear once, whatever its sign, so "+a-a" is refused as a duplicate of A.
        if (seen.find(letter) != std::string::npos)
            return Reject(head + "Attribute must be one of A,R,H or S." + CRLF +
                          "Found duplicate '" + shown + "'");
        seen += letter;
    }
    // Only informs, after every pair has passed; the text is accepted all the same. Taking the
    // attributes away with -h or -s shows nothing.
    const std::string lower = Lower(attributes);
    if (lower.find("+h") != std::string::npos || lower.find("+s") != std::string::npos)
        ui::Ui().MsgBox("Setting the file attributes to Hidden or System can" + CRLF2 +
                            "hide the file from Quarnex and other applications.",
                        ui::IconInformation, "Attribute Warning");
    return true;
}

// After "OK", "Cancel", a clear, a copy or a paste: no row, empty fields. The
// pause boxes go with the batch box, as a click on it would clear them.
void EmptyEditFields() {
    // WindowOption is left as it is, and Changed() is not called: each caller does that once it is
    // finished with the model.
    QuarnActModel& m = QuarnAct();
    m.selectedRow = -1;
    m.ActionText.clear();
    m.ActionCaption.clear();
    m.WarnCheck = m.WinRunCheck = m.BatchCheck = false;
    m.MidCheck = m.EndCheck = false;
}

// Ignores the cut buffer (-1) and the permanent actions, so callers can pass the index they stored
// to without testing it.
void ShowButtonCaption(int index) {
    if (index < 0 || index >= kUserActions) return;
    ui::MainForm& form = ui::Form();
    form.ActionButton[static_cast<size_t>(index)] = ActionAt(index).ActionName;
    form.Changed();
}

// Row 0 does not count: the cut buffer can be neither the source of Copy nor the target of Paste.
bool ActionRowSelected() {
    const int row = QuarnAct().selectedRow;
    return row >= 1 && row <= kUserActions;
}

void DosWithoutBatchAdvice() {
    std::string text = "Running a Dos program without the Dos Batch File" + CRLF +
                       "may result in an 'out of memory' error if you select" + CRLF +
                       "more than a couple of files to run the action on.";
    if (!QuarnAct().WarnCheck)
        text += CRLF2 + "Using the Warning option or the Dos Batch File option" + CRLF +
                "is recommended.";
    ui::Ui().MsgBox(text);
}

// The sample expansion of the preview: the run's token order and round
// limit, fixed values, no backslash collapse.
std::string ExpandSample(std::string text) {
    // The order matters because each round takes the first entry it finds, so a token that begins
    // like a longer one has to come after it. With %D ahead of %DEL, "%DEL" would turn into "CEL";
    // %A ahead of %ATTRIB would break that word in the same way. The underscore in values such as
    // "%_DEL" keeps a replaced word from matching a token again.
    static const std::array<std::pair<const char*, const char*>, 11> tokens{{
        {"%ATTRIB", "%_ATTRIB"},
        {"%CURDRV", "C"},
        {"%CURDIR", "DOS"},
        {"%DEL", "%_DEL"},
        {"%A", "C:\\WINDOWS\\SYSTEM\\README.TXT"},
        {"%COPY", "%_COPY"},
        {"%D", "C"},
        {"%P", "WINDOWS\\SYSTEM"},
        {"%F", "README.TXT"},
        {"%N", "README"},
        {"%E", "TXT"},
    }};
    // One token is replaced per round, then the search restarts at the top of the table. The limit
    // is the text's starting length: "%DEL %A" allows 7 rounds, uses two for "%_DEL" and the
    // sample path, and stops in the third, which finds nothing. An empty text gets no round.
    const size_t rounds = text.size();
    for (size_t round = 0; round < rounds; ++round) {
        bool replaced = false;
        for (const auto& [token, value] : tokens) {
            const size_t at = text.find(token);
            if (at == std::string::npos) continue;
            text.replace(at, std::char_traits<char>::length(token), value);
            replaced = true;
            break;
        }
        if (!replaced) break;
    }
    return text;
}

// Columns count from 1, so column 6 puts five blanks in front. A column below 1 would wrap to a
// huge count in the cast.
std::string At(int column, const std::string& text) {
    return std::string(static_cast<size_t>(column - 1), ' ') + text;
}

std::string ModeText(int mode) {
    static const std::array<const char*, 10> names{
        "0:Hide", "1:Normal",    "2:Minimized",      "3:Maximized",  "4:No_Activate",
        "5:Show", "6:Minimized", "7:Min_Not_Active", "8:Not_Active", "9:Restore"};
    return mode >= 0 && mode <= 9 ? names[static_cast<size_t>(mode)] : "?:Format";
}

void AddPrintedAction(std::vector<std::string>& out, int number) {
    const Action& a = ActionAt(number - 1);
    char num[16];
    std::snprintf(num, sizeof num, "%3d", number);
    std::string caption = a.ActionName;
    // The fixed width keeps the columns in line: five blanks, three digits, ") " and twelve
    // caption characters end at column 22. The definition therefore starts at column 23, as do its
    // continuation and the details line.
    caption.resize(12, ' ');
    const std::string definition = Upper(a.ActionDefinition);
    out.push_back(At(6, std::string(num) + ") " + caption + definition.substr(0, 50)));
    if (definition.size() > 50) out.push_back(At(23, definition.substr(50)));
    // The built-in test comes first because Accept_Click stores built-in commands with the Windows
    // flag set; tested later, they would print as Windows programs.
    std::string details = IsBuiltInCommand(a.ActionDefinition) ? "Internal  "
                          : a.ActionIsWindows                  ? "Windows   "
                                                               : "DOS       ";
    if (a.ActionWarn) details += "warn  ";
    if (a.ActionBatch) details += "batch  ";
    if (a.ActionPauseBetween) details += "midpause  ";
    if (a.ActionPauseAtEnd) details += "endpause  ";
    out.push_back(At(23, details + ModeText(a.ActionWindowMode)));
}

}  // namespace

// One object, made at the first call and kept until the program ends, so the field contents
// survive hiding the window.
QuarnActModel& QuarnAct() {
    static QuarnActModel model;
    return model;
}

std::string SummaryLine(int index) {
    const Action& a = ActionAt(index);
    const std::string name = index < 0 ? "Cut Buffer" : "Action" + ui::Str(index + 1);
    return name + "\t" + a.ActionName + "\t(" + ui::Str(a.ActionWindowMode) + "," +
           (a.ActionIsWindows ? "win" : "dos") + "," + (a.ActionBatch ? "bat" : " ") + "," +
           (a.ActionPauseBetween ? "mid" : " ") + "," + (a.ActionPauseAtEnd ? "end" : " ") + "," +
           (a.ActionWarn ? "warn" : " ") + ")\t" + a.ActionDefinition;
}

// Starting at -1 makes the cut buffer row 0 and each row its table index plus one. The selection
// goes with the old rows, so a handler that still needs the row has to take its index before
// calling this.
void RefillActionList() {
    QuarnActModel& m = QuarnAct();
    m.ActionList.clear();
    for (int index = -1; index < kUserActions; ++index) m.ActionList.push_back(SummaryLine(index));
    m.selectedRow = -1;
}

void EditActionMenu_Click() {
    if (ui::Run().actionRunning) return;
    QuarnActModel& m = QuarnAct();
    // Only the first opening records the height. By a later one Detail_Button_Click may have left
    // the window short, and recording that would lose the full height.
    if (!m.fullHeightRemembered) {
        m.fullHeightTwips = m.heightTwips;
        m.fullHeightRemembered = true;
    }
    RefillActionList();
    m.WindowOption = 1;
    m.minimized = false;
    const ui::MainForm& form = ui::Form();
    m.leftTwips = form.StartX + 2835;
    m.topTwips = form.StartY;
    ++m.openings;
    m.Show();
}

// Writes the boxes straight into the model instead of going through their click handlers, so
// loading an action neither changes one box because of another nor shows any advice.
void ActionList_Click(int row) {
    QuarnActModel& m = QuarnAct();
    if (row < 0 || row > kUserActions) return;
    m.selectedRow = row;
    const Action& a = ActionAt(row - 1);
    m.ActionText = a.ActionDefinition;
    m.ActionCaption = a.ActionName;
    m.WinRunCheck = a.ActionIsWindows;
    m.BatchCheck = a.ActionBatch;
    m.MidCheck = a.ActionPauseBetween;
    m.EndCheck = a.ActionPauseAtEnd;
    m.WarnCheck = a.ActionWarn;
    m.WindowOption = a.ActionWindowMode;
    m.Changed();
}

void Accept_Click() {
    QuarnActModel& m = QuarnAct();
    if (m.selectedRow < 0 || m.selectedRow > kUserActions) return;
    std::string text = m.ActionText;
    bool builtIn = false;
    // A correction shows in the field even when a later check refuses the text.
    auto keep = [&](bool ok) {
        if (m.ActionText != text) {
            m.ActionText = text;
            m.Changed();
        }
        return ok;
    };
    // Each test sees the text as the check before it left it, and each command must stand at the
    // start. So "%DEL %A %COPY" is cut to "%DEL %A" and passes, while "%DEL %COPY" still holds the
    // second word and CheckCopy refuses it.
    if (Contains(text, "%DEL")) {
        builtIn = true;
        if (!keep(CheckDel(text))) return;
    }
    if (Contains(text, "%COPY")) {
        builtIn = true;
        if (!keep(CheckCopy(text))) return;
    }
    if (Contains(text, "%ATTRIB")) {
        builtIn = true;
        if (!keep(CheckAttrib(text))) return;
    }
    const int index = m.selectedRow - 1;
    if (Contains(text, "%ACTION")) {
        SetFocusDefinitionField(FocusActionText);
        if (ParseCombination(text, 1, index) != 1) return;
    }

    // The table is first touched here. A refusal further up leaves the stored action as it was and
    // the fields still filled for another try.
    Action& a = ActionAt(index);
    if (index >= 0) ActionsChanged() = 1;
    // For a built-in command the type, batch, pause and window mode settings are fixed, whatever
    // the boxes show; only the warning comes from its box.
    a.ActionIsWindows = builtIn ? 1 : m.WinRunCheck;
    a.ActionBatch = builtIn ? 0 : m.BatchCheck;
    a.ActionPauseBetween = builtIn ? 0 : m.MidCheck;
    a.ActionPauseAtEnd = builtIn ? 0 : m.EndCheck;
    a.ActionWarn = m.WarnCheck;
    // find_first_not_of gives npos for an empty text too, so the first test keeps an action that
    // was meant to be empty from bringing up the message.
    if (!text.empty() && text.find_first_not_of(' ') == std::string::npos) {
        ui::Ui().MsgBox("Action had only blank spaces in it. Reset to empty.");
        text.clear();
    }
    a.ActionDefinition = text;
    a.ActionName = m.ActionCaption.substr(0, kMaxCaption);
    a.ActionWindowMode = builtIn ? 1 : m.WindowOption;
    ShowButtonCaption(index);

    RefillActionList();
    EmptyEditFields();
    m.Changed();
}

void ActionList_DblClick(int row) {
    if (row < 0 || row > kUserActions) return;
    const std::string question =
        std::string(20, ' ') +
        (row == 0 ? "Clear cut buffer ?" : "Clear Action" + ui::Str(row) + " ?");
    if (ui::Ui().MsgBox(question, ui::YesNo, "About to clear Action Definition") != ui::AnswerYes)
        return;
    const int index = row - 1;
    if (index >= 0) ActionsChanged() = 1;
    Action& a = ActionAt(index);
    // A cleared action is a Dos action with the batch file on, unlike a default-constructed
    // Action, whose ActionBatch is 0.
    a.ActionIsWindows = 0;
    a.ActionBatch = 1;
    a.ActionPauseBetween = 0;
    a.ActionPauseAtEnd = 0;
    a.ActionWarn = 0;
    a.ActionDefinition.clear();
    a.ActionName.clear();
    a.ActionWindowMode = 1;
    ShowButtonCaption(index);
    RefillActionList();
    EmptyEditFields();
    QuarnAct().Changed();
}

void CopyAction_Click() {
    if (!ActionRowSelected()) {
        ui::Ui().MsgBox("To use the Copy button, select an Action" + CRLF +
                        "to copy into the Cut Buffer" + CRLF + "and then press the Copy button.");
        return;
    }
    // Copies the action as stored in the table; text typed in the fields but not yet accepted is
    // not part of it. ActionsChanged stays as it is, since no user action changed.
    ActionAt(-1) = ActionAt(QuarnAct().selectedRow - 1);
    RefillActionList();
    EmptyEditFields();
    QuarnAct().Changed();
}

void PasteAction_Click() {
    if (!ActionRowSelected()) {
        ui::Ui().MsgBox("To use the Paste button, select an Action" + CRLF +
                        "to receive the contents of the Cut Buffer" + CRLF +
                        "and then press the Paste button.");
        return;
    }
    const int index = QuarnAct().selectedRow - 1;
    const Action buffer = ActionAt(-1);
    // A combination is parsed with the index it is to be stored at, and the buffer's text may have
    // come from another row. So it is parsed again for the receiving one, and any result but 1
    // leaves that action unchanged.
    if (Contains(buffer.ActionDefinition, "%ACTION")) {
        SetFocusDefinitionField(FocusActionText);
        if (ParseCombination(buffer.ActionDefinition, 1, index) != 1) return;
    }
    ActionsChanged() = 1;
    ActionAt(index) = buffer;
    ShowButtonCaption(index);
    RefillActionList();
    EmptyEditFields();
    QuarnAct().Changed();
}

void Discard_Click() {
    EmptyEditFields();
    // EmptyEditFields does not touch the window option, so it is put back to 1 here.
    QuarnAct().WindowOption = 1;
    QuarnAct().Changed();
}

void ExitAction_Click() {
    QuarnAct().Hide();
}

void Detail_Button_Click() {
    QuarnActModel& m = QuarnAct();
    // The caption names the view a click leads to, so "Summary" means the full window is showing.
    // The other branch needs fullHeightTwips, which is 0 until EditActionMenu_Click has run once.
    if (m.Detail_Button == "Summary") {
        m.heightTwips = QuarnActModel::kShortHeightTwips;
        m.Detail_Button = "Detail";
        m.ActHelpText.clear();
        m.ActHelpText2.clear();
    } else {
        m.heightTwips = m.fullHeightTwips;
        m.Detail_Button = "Summary";
        m.ActHelpText = QuarnActModel::kHelp1;
        m.ActHelpText2 = QuarnActModel::kHelp2;
    }
    m.Changed();
}

// Keeps two rules: a Windows action has no batch or pause boxes, and unchecking the box leaves a
// Dos action with batch on, so the advice about memory is not needed here.
void WinRunCheck_Click(bool checked) {
    QuarnActModel& m = QuarnAct();
    m.WinRunCheck = checked;
    if (checked) {
        m.BatchCheck = m.MidCheck = m.EndCheck = false;
    } else if (!m.BatchCheck) {
        m.BatchCheck = true;
    }
    m.Changed();
}

void BatchCheck_Click(bool checked) {
    QuarnActModel& m = QuarnAct();
    // With no row selected the boxes still follow the rules, but no message appears.
    const bool talk = m.selectedRow >= 0;
    m.BatchCheck = checked;
    if (!checked) {
        m.EndCheck = m.MidCheck = false;
        m.Changed();
        if (talk && !m.WinRunCheck) DosWithoutBatchAdvice();
    } else if (m.WinRunCheck) {
        // The click is taken back and announced before the message opens, so the window behind it
        // already shows the state that stays.
        m.BatchCheck = m.MidCheck = m.EndCheck = false;
        m.Changed();
        if (talk)
            ui::Ui().MsgBox("Current program type is Windows." + CRLF2 +
                            "Dos batch mode available only for Dos" + CRLF +
                            "commands and programs.");
    }
    m.Changed();
}

namespace {

// `box` refers to MidCheck or EndCheck in the shared model, so assigning to it sets the field. A
// pause is a line of the batch file; without the batch box the click is taken back.
void PauseCheckClick(bool checked, bool& box, const char* where) {
    QuarnActModel& m = QuarnAct();
    box = checked;
    if (checked && !m.BatchCheck) {
        box = false;
        m.Changed();
        if (m.selectedRow >= 0)
            ui::Ui().MsgBox(std::string("In order to pause ") + where + " the Dos batch file" +
                            CRLF + "the Multiple File Dos Batch box must be checked");
    }
    // ActionList_Click loads the boxes as stored, without comparing them. For a Windows action
    // this clears whatever batch and pause boxes were loaded with it.
    if (m.WinRunCheck) m.BatchCheck = m.MidCheck = m.EndCheck = false;
    m.Changed();
}

}  // namespace

void MidCheck_Click(bool checked) {
    PauseCheckClick(checked, QuarnAct().MidCheck, "between actions in");
}

void EndCheck_Click(bool checked) {
    PauseCheckClick(checked, QuarnAct().EndCheck, "at the end of");
}

void WarnCheck_Click(bool checked) {
    QuarnActModel& m = QuarnAct();
    m.WarnCheck = checked;
    m.Changed();
    if (m.selectedRow >= 0 && !m.WarnCheck && !m.WinRunCheck && !m.BatchCheck)
        DosWithoutBatchAdvice();
}

void WindowOption_Click(int index) {
    QuarnActModel& m = QuarnAct();
    if (index < 0 || index > 9) return;
    m.WindowOption = index;
    m.Changed();
    if (m.selectedRow < 0 || m.selectedRow > kUserActions) return;
    // Modes 1 to 3 pass quietly, and so does the mode the action already has: with 5 stored, a
    // click on 5 shows nothing and a click on 7 shows the message. The choice stands either way.
    if ((index == 0 || index > 3) && index != ActionAt(m.selectedRow - 1).ActionWindowMode)
        ui::Ui().MsgBox("Your selection is acceptable, however," + CRLF +
                        "the usual Windows modes are :" + CRLF2 + "   1 - Normal" + CRLF +
                        "   2 - Show Minimized" + CRLF + "   3 - Show Maximized");
}

std::string PreviewMessage(const std::string& definition) {
    // ExpandSample knows its tokens in capitals only, so "%a" has to become "%A" first.
    const std::string text = Upper(definition);
    return "Action to do:    (Display lines may wrap if long)" + CRLF2 + text + CRLF2 +
           "Action result: " + CRLF2 + ExpandSample(text) + CRLF2 +
           "Sample file is C:\\WINDOWS\\SYSTEM\\README.TXT :" + CRLF2 +
           "%A = C:\\WINDOWS\\SYSTEM\\README.TXT = All of path" + CRLF +
           "%D = C = Drive ( without ':\\' )" + CRLF +
           "%P = WINDOWS\\SYSTEM = Path ( without '\\' )" + CRLF + "%F = README.TXT = File Name" +
           CRLF + "%N = README = 8 character Name" + CRLF + "%E = TXT = 3 character Extension" +
           CRLF2 + "Sample current directory is C:\\DOS :" + CRLF2 +
           "%CURDRV = C = Current Drive ( without ':\\' )" + CRLF +
           "%CURDIR = DOS = Current Directory ( without '\\' )";
}

void ShowExample_Click() {
    // Reads the field and not the table, so text can be previewed before it is accepted.
    const std::string& text = QuarnAct().ActionText;
    if (text.empty()) {
        ui::Ui().MsgBox("No Action to preview." + CRLF2 + "Click on one of the Actions in the" +
                        CRLF + "list box to select example to show.");
        return;
    }
    // ExpandSample has no token for %ACTION and would take its start for %A: the result would be
    // the sample path followed by "CTION".
    if (Contains(text, "%ACTION")) {
        ui::Ui().MsgBox("For %ACTION commands, examine each" + CRLF +
                        "of the combined Actions separately.");
        return;
    }
    ui::Ui().MsgBox(PreviewMessage(text), ui::OkOnly, "Preview of Action when run");
}

std::vector<std::string> PrintedActionLines() {
    // One reading of the clock serves both date and time, so the two cannot fall on different
    // sides of midnight.
    const std::time_t now = qlog::Now();
    std::vector<std::string> out{"", ""};
    out.push_back(
        At(16, "Quarnex Actions, as of " + qlog::DateText(now) + " " + qlog::TimeText(now)));
    out.push_back(At(16, std::string(43, '-')));
    out.insert(out.end(), {"", "", At(11, "Definable Actions:"), ""});
    for (int n = 1; n <= kUserActions; ++n) AddPrintedAction(out, n);
    out.insert(out.end(), {"", "", At(11, "Button Bar Actions:"), ""});
    for (int n = kUserActions + 1; n <= kAllActions; ++n) AddPrintedAction(out, n);
    return out;
}

void PrintActions_Click() {
    if (ui::Ui().MsgBox("    Print the list of Actions ?", ui::YesNo, "About to print list") !=
        ui::AnswerYes)
        return;
    ui::HourglassOn hourglass;
    const ui::MainForm& form = ui::Form();
    ui::WaitFormModel& wait = ui::WaitForm();
    if (!ui::Run().minMode && !form.minimized) {
        wait.leftTwips = form.StartX + 3468;
        wait.topTwips = form.StartY + 2340;
        wait.text = "Printing Action details";
        wait.text2.clear();
        wait.Show();
    }
    const std::vector<std::string> lines = PrintedActionLines();
    size_t next = 0;
    // A cancelled or failed job is the print dialog's own business.
    ui::Ui().PrintLines("Quarnex Actions", [&](std::string& line) {
        // Returning false ends the lines. The callback holds `lines` and `next` by reference, so
        // it must not be kept after PrintLines returns.
        if (next >= lines.size()) return false;
        line = lines[next++];
        return true;
    });
    hourglass.End();
    wait.Hide();
}

}  // namespace actions
