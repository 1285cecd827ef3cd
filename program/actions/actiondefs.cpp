// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/actiondefs.h"

#include "program/ui/mainform.h"
#include "program/ui/uiport.h"

namespace actions {

namespace {

// Holds the action table and converts actions to and from text records of eight fields, each
// closed by "}}". Slot -1 is the cut buffer, slots from 0 are the user's actions and slots 10 to
// 19 take the permanent ones. SetBuiltInUserActions and ParsePermanentAction fill slots through
// ActionAt, and SetActionButtonCaptions then carries the user names to the form. The table, the
// previous actions and the changed flag are function statics handed out by reference, so callers
// edit the shared state directly.
std::array<Action, kAllActions + 1>& Table() {
    static std::array<Action, kAllActions + 1> table;  // [0] is the cut buffer
    return table;
}

Action Make(const char* caption, const char* definition, int warn, int win, int bat, int mid,
            int end) {
    Action a;
    a.ActionName = caption;
    // Every built-in gets window mode 1, the same mode the permanent records spell as " 1".
    a.ActionWindowMode = 1;
    a.ActionDefinition = definition;
    a.ActionWarn = warn;
    a.ActionIsWindows = win;
    a.ActionBatch = bat;
    a.ActionPauseBetween = mid;
    a.ActionPauseAtEnd = end;
    return a;
}

const std::array<Action, kUserActions>& BuiltIns() {
    // Position is meaning here: entry i goes to slot i and so to button i, while BuiltInUserAction
    // counts the same entries from 1.
    static const std::array<Action, kUserActions> builtIns{
        Make("Copy to A:", "%copy %a a:\\%f", 1, 1, 0, 0, 0),
        Make("Save Copy", "%copy %a %d:\\save\\%p\\%f", 1, 1, 0, 0, 0),
        Make("Edit", "notepad.exe %a", 1, 1, 0, 0, 0),
        Make("Del", "%del %a", 1, 1, 0, 0, 0),
        Make("Copy To", "%copy %a %curdrv:\\%curdir\\%f", 1, 1, 0, 0, 0),
        Make("Have File", "if exist %curdrv:\\%curdir\\%f echo %a exists in %curdrv:\\%curdir", 1,
             0, 1, 1, 1),
        Make("Dir", "dir %a", 0, 0, 1, 1, 1),
        Make("Edit New", "notepad.exe", 0, 1, 0, 0, 0),
        Make("Copy Down", "%copy %a %curdrv:\\%curdir\\%p\\%f", 1, 1, 0, 0, 0),
        Make("Copy From", "%copy %curdrv:\\%curdir\\%f %a", 1, 1, 0, 0, 0),
    };
    return builtIns;
}

// Runs parallel to kPermanentDescriptions and kDescriptionIndent: one k picks the record, its text
// and its indent, so reorder all three together.
const std::array<std::string, 10> kPermanentRecords{
    "Copy to A:}} 1}}%copy %a a:\\%f}}warn}}win}} }} }} }}",
    "Copy To}} 1}}%copy %a %curdrv:\\%curdir\\%f}}warn}}win}} }} }} }}",
    "Copy Down}} 1}}%copy %a %curdrv:\\%curdir\\%p\\%f}}warn}}win}} }} }} }}",
    "Copy From}} 1}}%copy %curdrv:\\%curdir\\%f %a}}warn}}win}} }} }} }}",
    "Edit}} 1}}notepad.exe %a}}warn}}win}} }} }} }}",
    "Edit New}} 1}}notepad.exe}}warn}}win}} }} }} }}",
    "Write}} 1}}write.exe %a}}warn}}win}} }} }} }}",
    "Attrib -A}} 1}}%attrib %a -A}}warn}}win}} }} }} }}",
    "Attrib +R}} 1}}%attrib %a +R}}warn}}win}} }} }} }}",
    "Del}} 1}}%del %a}}warn}}win}} }} }} }}",
};

const std::array<const char*, 10> kPermanentDescriptions{
    "Copy files to A:\\",
    "Copy files to target directory",
    "Copy files down",
    "Copy files from source directory",
    "Edit files",
    "Start Notepad",
    "Write",
    "Reset Archive flag for files",
    "    Set files to Read-Only",
    "Delete files",
};
// How many blank-and-tab pairs put each description above its button.
constexpr std::array<int, 10> kDescriptionIndent{0, 1, 2, 3, 4, 5, 6, 6, 6, 8};

// Takes the text up to the next "}}" from `pos` on; false when there is none.
bool NextField(const std::string& record, size_t& pos, std::string& field) {
    const size_t end = record.find("}}", pos);
    if (end == std::string::npos) return false;
    field = record.substr(pos, end - pos);
    // Steps over both braces, so the next call starts on the following field; on failure pos and
    // field stay as they were.
    pos = end + 2;
    return true;
}

}  // namespace

Action& ActionAt(int index) {
    // Out-of-range indexes are a programming error; fall back to the cut buffer
    // rather than writing outside the table.
    if (index < -1 || index >= kAllActions) index = -1;
    // The shift by one makes room for the cut buffer: index -1 is element 0, and index 19 is
    // element 20.
    return Table()[static_cast<size_t>(index + 1)];
}

std::array<Action, kUserActions>& PreviousActions() {
    static std::array<Action, kUserActions> previous;
    return previous;
}

// Filling slots does not touch this flag; whoever changes an action sets it through the reference.
int& ActionsChanged() {
    static int changed = 0;
    return changed;
}

// The inverse of ParseActionRecord, with the same field order. The built-in "Dir" becomes "Dir}}
// 1}}dir %a}} }}dos}}bat}}mid}}end}}".
std::string BuildActionRecord(const Action& a) {
    std::string r;
    r += a.ActionName + "}}";
    // The leading blank is required: the parser accepts exactly a blank and one digit, so only
    // modes 0 to 9 can be read back.
    r += " " + std::to_string(a.ActionWindowMode) + "}}";
    r += a.ActionDefinition + "}}";
    r += std::string(a.ActionWarn ? "warn" : " ") + "}}";
    r += std::string(a.ActionIsWindows ? "win" : "dos") + "}}";
    r += std::string(a.ActionBatch ? "bat" : " ") + "}}";
    r += std::string(a.ActionPauseBetween ? "mid" : " ") + "}}";
    r += std::string(a.ActionPauseAtEnd ? "end" : " ") + "}}";
    return r;
}

// Works on a local action and assigns out only at the end, so a refused record leaves out
// unchanged and puts the reason in message. n serves only the message text. Anything after the
// eighth "}}" is ignored.
bool ParseActionRecord(const std::string& record, int n, Action& out, std::string& message) {
    const std::string num = ui::Str(n);
    Action a;
    size_t pos = 0;
    std::string field;
    auto next = [&](const std::string& what) {
        if (NextField(record, pos, field)) return true;
        message = what + " for Action" + num + " has no ending }}";
        return false;
    };
    if (!next("Caption")) return false;
    a.ActionName = field.substr(0, kMaxCaption);
    if (!next("Window Format")) return false;
    // The size test comes first, so both characters exist when they are read.
    if (field.size() != 2 || field[0] != ' ' || field[1] < '0' || field[1] > '9') {
        message = "Window Format for Action" + num + " is not ' 0' to ' 9'";
        return false;
    }
    a.ActionWindowMode = field[1] - '0';
    if (!next("Definition")) return false;
    a.ActionDefinition = field;
    if (!next("Start Warning")) return false;
    // Only the exact word sets a flag; a blank or any other text reads as off and is not an error.
    // The flags below work alike.
    a.ActionWarn = field == "warn";
    if (!next("Windows/Dos indicator")) return false;
    a.ActionIsWindows = field == "win";
    if (!next("bat/nobat indicator")) return false;
    a.ActionBatch = field == "bat";
    if (!next("mid/nomid indicator")) return false;
    a.ActionPauseBetween = field == "mid";
    if (!next("end/noend indicator")) return false;
    a.ActionPauseAtEnd = field == "end";
    out = a;
    return true;
}

const Action& BuiltInUserAction(int n) {
    if (n < 1 || n > kUserActions) n = 1;
    return BuiltIns()[static_cast<size_t>(n - 1)];
}

void SetBuiltInUserActions() {
    for (int i = 0; i < kUserActions; ++i) ActionAt(i) = BuiltIns()[static_cast<size_t>(i)];
}

// A k out of range yields record 0, whereas ParsePermanentAction reports it and
// PermanentDescription returns an empty string.
const std::string& PermanentRecord(int k) {
    if (k < 0 || k > 9) k = 0;
    return kPermanentRecords[static_cast<size_t>(k)];
}

void ParsePermanentAction(int k) {
    if (k < 0 || k > 9) {
        ui::Ui().MsgBox("Invalid permanent Action number :" + ui::Str(10 + k));
        return;
    }
    const std::string& record = kPermanentRecords[static_cast<size_t>(k)];
    // The built-in records are known to be well formed: no checks, missing
    // fields simply read as empty.
    std::array<std::string, 8> fields;
    size_t pos = 0;
    for (std::string& f : fields) {
        // Fields not reached stay empty, which below gives mode 0 and flags off.
        if (!NextField(record, pos, f)) break;
    }
    Action a;
    a.ActionName = fields[0].substr(0, kMaxCaption);
    a.ActionWindowMode = fields[1].size() >= 2 && fields[1][1] >= '0' && fields[1][1] <= '9'
                             ? fields[1][1] - '0'
                             : 0;
    a.ActionDefinition = fields[2];
    a.ActionWarn = fields[3] == "warn";
    a.ActionIsWindows = fields[4] == "win";
    a.ActionBatch = fields[5] == "bat";
    a.ActionPauseBetween = fields[6] == "mid";
    a.ActionPauseAtEnd = fields[7] == "end";
    // Needs kAllActions to be at least 20; with fewer, ActionAt would turn the high slots into the
    // cut buffer.
    ActionAt(10 + k) = a;
}

std::string PermanentDescription(int k) {
    if (k < 0 || k > 9) return {};
    std::string prefix;
    // For k = 2 this puts two pairs before "Copy files down"; k = 0 gets none.
    for (int i = 0; i < kDescriptionIndent[static_cast<size_t>(k)]; ++i) prefix += " \t";
    return prefix + kPermanentDescriptions[static_cast<size_t>(k)];
}

// Reads the slots as they are now, and none of the functions that fill them calls it, so run it
// after they change. Changed() follows once all captions are set.
void SetActionButtonCaptions() {
    auto& form = ui::Form();
    for (int i = 0; i < kUserActions; ++i) {
        form.ActionButton[static_cast<size_t>(i)] = ActionAt(i).ActionName;
    }
    form.Changed();
}

}  // namespace actions
