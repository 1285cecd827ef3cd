// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/ui/uiport.h"

#include <cstdio>

namespace ui {

namespace {

std::string Titled(const std::string& text, const std::string& title);

// Without a display: messages go to standard error, a question takes its
// safe answer.
class HeadlessUi : public UiPort {
public:
    int MsgBox(const std::string& text, int style, const std::string& title) override {
        return AnswerWithoutPerson(text, style, title);
    }
    bool InputBox(const std::string& prompt, const std::string& title, const std::string&,
                  std::string& out) override {
        NoOneToType(prompt, title);
        out.clear();
        return false;
    }
    void Beep() override {}
    void Hourglass(bool) override {}
    void DoEvents() override {}
    int ShowModal(ModalForm& form) override {
        form.result = 0;
        return 0;
    }
    void SetClipboardText(const std::string& text) override { clip_ = text; }
    std::string ClipboardText() override { return clip_; }
    void ShowHelpContents() override {}
    bool PrintLines(const std::string&, const std::function<bool(std::string&)>&) override {
        return false;
    }
    bool HasDisplay() const override { return false; }

private:
    std::string clip_;
};

std::function<void(const std::string&)> noOneListener;

// A message's lines joined by blanks, its empty lines dropped.
std::string Joined(const std::string& text) {
    std::string joined;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t b = line.find_first_not_of(' ');
        if (b != std::string::npos) {
            if (!joined.empty()) joined += ' ';
            joined += line.substr(b, line.find_last_not_of(' ') - b + 1);
        }
        at = end + 1;
    }
    return joined;
}

// A title other than the program's own tells what the message is about.
std::string Titled(const std::string& text, const std::string& title) {
    const std::string joined = Joined(text);
    return title.empty() || title == kTitle ? joined : title + ": " + joined;
}

// The first line that holds more than blanks, without its surrounding blanks
// (questions are often centred with leading blanks or open with a blank line).
std::string FirstLine(const std::string& text) {
    size_t at = 0;
    // A CR LF pair yields an extra empty line, which is skipped like a blank one: "\r\n  Go on? "
    // gives "Go on?".
    while (at <= text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t b = line.find_first_not_of(' ');
        if (b != std::string::npos) return line.substr(b, line.find_last_not_of(' ') - b + 1);
        at = end + 1;
    }
    return "";
}

UiPort* current = nullptr;

}  // namespace

// The port is borrowed, not owned, so it must outlive its use here; SetUi(nullptr) brings the
// fallback back.
UiPort& Ui() {
    static HeadlessUi headless;
    return current ? *current : headless;
}

void SetUi(UiPort* port) { current = port; }

int SafeAnswer(int style) {
    // The mask keeps the button set in the low three bits, so higher style flags don't affect the
    // choice.
    switch (style & 7) {
        case OkCancel:
        case RetryCancel:
        case YesNoCancel: return AnswerCancel;
        case YesNo: return AnswerNo;
        case AbortRetryIgnore: return AnswerAbort;
        default: return AnswerOk;
    }
}

int AnswerWithoutPerson(const std::string& text, int style, const std::string& title) {
    if ((style & 7) == OkOnly) {
        TellStandardError(Titled(text, title));
        return AnswerOk;
    }
    const int answer =
        (style & ExitQuestion) && (style & 7) == YesNoCancel ? AnswerNo : SafeAnswer(style);
    NoOneToAnswer(text,
                  answer == AnswerNo       ? "No"
                  : answer == AnswerCancel ? "Cancel"
                                           : "Abort",
                  title);
    return answer;
}

void NoOneToAnswer(const std::string& question, const std::string& answer,
                   const std::string& title) {
    // The log has the question's first line; standard error the whole of it.
    TellStandardError("No one to answer: " + Titled(question, title) + " - took " + answer);
    if (noOneListener)
        noOneListener(">> No one to answer: " + FirstLine(question) + " - took " + answer);
}

void NoOneToType(const std::string& prompt, const std::string& title) {
    TellStandardError("No one to answer: " + Titled(prompt, title) + " - took Cancel");
}

std::string StandardErrorLine(const std::string& text) {
    std::string line = Joined(text);
    if (line.starts_with(">> ")) line.erase(0, 3);
    return "quarnex: " + line + "\n";
}

void TellStandardError(const std::string& text) {
    std::fputs(StandardErrorLine(text).c_str(), stderr);
}

void SetNoOneToAnswerListener(std::function<void(const std::string& line)> listener) {
    noOneListener = std::move(listener);
}

std::string Str(long long n) {
    // A blank stands in the sign's place: 5 gives " 5", -5 gives "-5".
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

}  // namespace ui
