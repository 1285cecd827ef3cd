// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/filetypes.h"

#include <cctype>
#include <vector>

#include "platform/namematch.h"
#include "program/search/filebox.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"

namespace search {

namespace {

using ui::CRLF;

// Keeps the file-type field, the file box's pattern and the button captions in step. Text from the
// field is filtered or checked for characters first, then offered to the file box, which takes it
// only if PatternAccepted agrees. The button window edits its own copy of the captions, and the
// main form's captions change only when AcceptType finds all of them short enough. How that window
// was last closed decides whether its next opening starts afresh or continues with the edited
// copy.
int lastButton = -1;

const std::string kAllowedExtra = "_^$~!#%&-{}()@'*?.;";

bool Allowed(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           kAllowedExtra.find(c) != std::string::npos;
}

std::string InvalidPattern(const std::string& text) {
    return "Invalid pattern in File Type :" + text + CRLF + CRLF +
           "Check for extra '.' and '*' and ';'" + CRLF + CRLF +
           "Format is  *.bat  or  *.bat;*.exe";
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Empty text passes, since it holds no bad character; the pattern check refuses it later. `bad` is
// written only when 0 is returned.
int ValidName(const std::string& text, char& bad) {
    for (char c : text) {
        if (!Allowed(c)) {
            bad = c;
            return 0;
        }
    }
    return 1;
}

bool PatternAccepted(const std::string& pattern) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t semi = pattern.find(';', start);
        // Without a further ";" the length is npos, so the last part runs to the end of the text.
        parts.push_back(pattern.substr(start, semi == std::string::npos ? semi : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // One final ";" is what the field itself trims later; any other empty part is refused.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    for (const std::string& p : parts) {
        const size_t dot = p.find('.');
        // A part that starts with a dot has no name before it, so ".txt" is refused even as a long
        // pattern.
        if (dot == 0 || p.empty()) return false;
        // A long pattern (*.json, *.tar.gz) matches host names and may hold
        // more dots; a DOS pattern holds one at most.
        if (dos::IsHostPattern(p.data(), p.data() + p.size())) continue;
        if (dot != std::string::npos && p.find('.', dot + 1) != std::string::npos) return false;
    }
    return true;
}

std::string FilterFileType(const std::string& text, int& cursor, bool& comma) {
    std::string out;
    comma = false;
    int removedBefore = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (Allowed(c)) {
            out += c;
            continue;
        }
        if (c == ',') comma = true;
        // Counts only what vanished left of the cursor: "a,b c" with the cursor at 4 becomes "abc"
        // with the cursor at 2, still just before the "c".
        if (static_cast<int>(i) < cursor) ++removedBefore;
    }
    cursor = std::max(0, cursor - removedBefore);
    return out;
}

void FilesToGet_Change(std::string& text, int& cursor, bool lastKeyWasEnter) {
    auto& form = ui::Form();
    // After Enter the text is left as it is and only the count is renewed, as FilesToGet_Enter
    // sets the pattern without recounting.
    if (lastKeyWasEnter) {
        RefreshFilesFound();
        return;
    }
    bool comma = false;
    text = FilterFileType(text, cursor, comma);
    form.FilesToGet.text = text;
    form.Changed();
    if (comma) ui::Ui().MsgBox("Multiple file names can be separated with a semicolon ';'");
}

// Unlike leaving the field, Enter neither filters nor lowers the text; a bad character is reported
// and the old pattern stays.
void FilesToGet_Enter() {
    auto& form = ui::Form();
    const std::string text = form.FilesToGet.text;
    char bad = 0;
    if (ValidName(text, bad) == 0) {
        ui::Ui().MsgBox(std::string("Invalid character in File Type :") + bad);
        return;
    }
    if (!SetFileBoxPattern(text)) ui::Ui().MsgBox(InvalidPattern(text));
}

bool FilesToGet_LostFocus() {
    auto& form = ui::Form();
    int cursor = 0;
    bool comma = false;
    std::string text = FilterFileType(Lower(form.FilesToGet.text), cursor, comma);
    if (!text.empty() && text.back() == ';') {
        ui::Ui().MsgBox("Do not end the File Type with a semicolon ';'");
        while (!text.empty() && text.back() == ';') text.pop_back();
    }
    // Written back before the pattern is tried, so a refused text stays in the field in its tidied
    // form for the user to correct.
    form.FilesToGet.text = text;
    form.Changed();
    if (!SetFileBoxPattern(text)) {
        ui::Ui().MsgBox(InvalidPattern(text));
        return false;
    }
    RefreshFilesFound();
    return true;
}

// Changes the field alone; the file box keeps its pattern until Enter or leaving the field applies
// the new text.
void FilesToGet_Drop(const std::string& selectedFile) {
    if (selectedFile.empty()) return;
    ui::Form().FilesToGet.text = selectedFile;
    ui::Form().Changed();
}

void Button1_Click(int index) {
    if (ui::Run().actionRunning || index < 0 || index >= 12) return;
    auto& form = ui::Form();
    lastButton = index;
    const std::string caption = form.Button1[static_cast<size_t>(index)];
    if (!SetFileBoxPattern(caption)) {
        ui::Ui().MsgBox("The file type of '" + caption + "' is not valid." + CRLF + CRLF +
                        "Please modify it to have the format  *.txt  or  win*.*  or  *.txt;*.exe");
        return;
    }
    form.FilesToGet.text = caption;
    RefreshFilesFound();
}

int LastFileButton() {
    return lastButton;
}

SetButtForm& Setbutt() {
    static SetButtForm form;
    return form;
}

void SetTypes_Click() {
    auto& form = ui::Form();
    auto& w = Setbutt();
    // A window closed by other means keeps its edited captions, so the next opening goes on with
    // them instead of overwriting them.
    if (w.closedByButton) w.Button2 = form.Button1;
    w.FilesToSet = form.FilesToGet.text;
    w.leftTwips = form.StartX + 5998;
    w.topTwips = form.StartY + 3290;
    w.Show();
}

void Button2_Click(int index) {
    if (index < 0 || index >= 12) return;
    auto& w = Setbutt();
    w.Button2[static_cast<size_t>(index)] = w.FilesToSet;
    w.Changed();
}

void FilesToSet_Change(std::string& text, int& cursor) {
    bool comma = false;
    text = FilterFileType(text, cursor, comma);
    Setbutt().FilesToSet = text;
    if (comma) ui::Ui().MsgBox("Multiple file names can be separated with a semicolon ';'");
}

void ResetType() {
    auto& w = Setbutt();
    w.Button2 = ui::Form().Button1;
    w.FilesToSet = ui::Form().FilesToGet.text;
    w.Changed();
}

void AcceptType() {
    auto& w = Setbutt();
    auto& form = ui::Form();
    // The settings file holds at most 12 characters a button and refuses
    // more at every start: a longer caption is refused here, the window stays.
    for (size_t i = 0; i < w.Button2.size(); ++i) {
        std::string caption = w.Button2[i];
        while (!caption.empty() && caption.back() == ';') caption.pop_back();
        if (caption.size() > 12) {
            ui::Ui().MsgBox("File name for Button" + ui::Str(static_cast<long long>(i + 1)) +
                            " is too long: maximum is 12 :" + caption + ">");
            return;
        }
    }
    for (size_t i = 0; i < w.Button2.size(); ++i) {
        std::string caption = w.Button2[i];
        while (!caption.empty() && caption.back() == ';') caption.pop_back();
        w.Button2[i] = caption;
        form.Button1[i] = caption;
    }
    // The exit compares these captions with the stored ones and offers to save.
    w.closedByButton = true;
    w.Hide();
    form.Changed();
}

// The edited captions stay in the window for now; the flag makes the next opening replace them
// with the main form's.
void DiscardType() {
    auto& w = Setbutt();
    w.closedByButton = true;
    w.Hide();
}

void Setbutt_Close() {
    auto& w = Setbutt();
    if (w.Button2 != ui::Form().Button1 &&
        ui::Ui().MsgBox("      Button definitions changed." + CRLF + CRLF +
                            "       Accept the changed buttons ?",
                        ui::YesNo, "Did not press Accept or Discard") == ui::AnswerYes) {
        // AcceptType sets the flag and hides the window itself, and does neither when a caption is
        // too long.
        AcceptType();
        return;
    }
    // Reached with unchanged captions or after a "No"; clearing the flag keeps the window's
    // captions for the next opening.
    w.closedByButton = false;
    w.Hide();
}

void ResetFileTypes() {
    lastButton = -1;
    auto& w = Setbutt();
    w.Hide();
    w.Button2 = {};
    w.FilesToSet.clear();
    w.closedByButton = true;
}

}  // namespace search
