// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scripted_ui.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {
// Answers the program's windows from a script and turns surprises into test failures. The Expect
// calls queue steps in script_, which MsgBox and InputBox take from the front, so both kinds share
// one order; modal windows are looked up by name instead and have no place in that order. What is
// shown goes into `shown` before it is judged, so a test can inspect it even after a failure. The
// installed port is tracked here so that ports can be nested.
ui::UiPort* installed = nullptr;
}

std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

ScriptedUi::ScriptedUi() : previous_(installed) {
    installed = this;
    ui::SetUi(this);
}

// Steps still queued are reported one by one. Nested ports must go in the reverse order of their
// making, because each puts back the port it found when it was made.
ScriptedUi::~ScriptedUi() {
    for (const Step& s : script_) {
        ADD_FAILURE() << "expected " << s.kind << " never shown: " << Visible(s.text);
    }
    installed = previous_;
    ui::SetUi(previous_);
}

ScriptedUi& ScriptedUi::Expect(const std::string& text, int answer,
                               const std::optional<std::string>& title) {
    script_.push_back({"msgbox", text, true, title, answer, std::nullopt});
    return *this;
}

ScriptedUi& ScriptedUi::ExpectContaining(const std::string& fragment, int answer) {
    script_.push_back({"msgbox", fragment, false, std::nullopt, answer, std::nullopt});
    return *this;
}

ScriptedUi& ScriptedUi::ExpectInput(const std::string& fragment,
                                    const std::optional<std::string>& answer) {
    script_.push_back({"input", fragment, false, std::nullopt, 0, answer});
    return *this;
}

ScriptedUi& ScriptedUi::OnModal(const std::string& formName,
                                std::function<int(ui::ModalForm&)> handler) {
    modal_[formName] = std::move(handler);
    return *this;
}

ScriptedUi& ScriptedUi::AllowUnexpected(int answer) {
    lenient_ = answer;
    return *this;
}

std::vector<std::string> ScriptedUi::Messages() const {
    std::vector<std::string> out;
    for (const Shown& s : shown) {
        if (s.kind == "msgbox") out.push_back(s.text);
    }
    return out;
}

// A box is compared with the front step if that step is a message box too; with an input step in
// front it counts as unexpected and the step stays queued.
int ScriptedUi::MsgBox(const std::string& text, int style, const std::string& title) {
    shown.push_back({"msgbox", text, style, title});
    if (!script_.empty() && script_.front().kind == "msgbox") {
        Step step = script_.front();
        const bool match = step.exact ? text == step.text : text.find(step.text) != std::string::npos;
        if (match && (!step.title || *step.title == title)) {
            script_.pop_front();
            return step.answer;
        }
        // In strict mode a differing box still uses up its step and gets that step's answer, so
        // one wrong text does not put the rest of the script out of step. In lenient mode the step
        // stays in front for a later box.
        if (!lenient_) {
            ADD_FAILURE() << "message box differs from the script\n  shown:    " << Visible(text)
                          << " [" << title << "]\n  expected: " << Visible(step.text)
                          << (step.title ? " [" + *step.title + "]" : "");
            script_.pop_front();
            return step.answer;
        }
    }
    if (lenient_) return *lenient_;
    ADD_FAILURE() << "unexpected message box: " << Visible(text) << " [" << title << "]";
    // Cancel is the answer when the script has none to give.
    return ui::AnswerCancel;
}

// AllowUnexpected has no effect here: an input box that does not fit the front step fails the
// test, leaves that step queued and counts as cancelled.
bool ScriptedUi::InputBox(const std::string& prompt, const std::string& title,
                          const std::string& def, std::string& out) {
    shown.push_back({"input", prompt, 0, title});
    (void)def;
    if (!script_.empty() && script_.front().kind == "input" &&
        prompt.find(script_.front().text) != std::string::npos) {
        Step step = script_.front();
        script_.pop_front();
        out = step.input.value_or("");
        return step.input.has_value();
    }
    ADD_FAILURE() << "unexpected input box: " << Visible(prompt) << " [" << title << "]";
    out.clear();
    return false;
}

void ScriptedUi::RunBeside(const std::function<void()>& work, const std::function<void()>& cancel,
                           const std::function<void()>& progress) {
    (void)progress;  // nothing runs beside: there is nothing to count meanwhile
    ++besideRuns;
    // Cancelling comes before the work, so the work finds the request already made when it starts.
    if (pressCancel && cancel) cancel();
    work();
}

void ScriptedUi::DoEvents() {
    ++doEvents;
    if (onDoEvents) onDoEvents();
}

// A handler stays registered after use and serves repeated showings of its window. Its return
// value is also stored in the form, so callers reading either one agree.
int ScriptedUi::ShowModal(ui::ModalForm& form) {
    shown.push_back({"modal", form.Name(), 0, ""});
    auto it = modal_.find(form.Name());
    if (it == modal_.end()) {
        ADD_FAILURE() << "unexpected modal window: " << form.Name();
        form.result = 0;
        return 0;
    }
    form.result = it->second(form);
    return form.result;
}

bool ScriptedUi::PrintLines(const std::string& jobTitle,
                            const std::function<bool(std::string&)>& nextLine) {
    shown.push_back({"print", jobTitle, 0, ""});
    std::string line;
    while (nextLine(line)) printed.push_back(line);
    return true;
}

}  // namespace testing_support
