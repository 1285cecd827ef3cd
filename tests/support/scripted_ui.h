// SPDX-License-Identifier: GPL-3.0-or-later
// A UI port for tests: records everything shown, answers from a script, and
// fails the test on a message the script did not expect.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program/ui/uiport.h"

namespace testing_support {

class ScriptedUi : public ui::UiPort {
public:
    struct Shown {
        std::string kind;  // "msgbox", "input", "modal"
        std::string text;
        int style = 0;
        std::string title;
    };

    // Installs itself as the port; the destructor puts the previous one back
    // and fails the test when expected messages never came.
    ScriptedUi();
    ~ScriptedUi() override;

    // The next message box must have exactly this text (and this title, when
    // given); it is answered with `answer`.
    ScriptedUi& Expect(const std::string& text, int answer = ui::AnswerOk,
                       const std::optional<std::string>& title = std::nullopt);
    // The next message box must contain `fragment`.
    ScriptedUi& ExpectContaining(const std::string& fragment, int answer = ui::AnswerOk);
    // The next input box (prompt containing `fragment`) gets `answer`; nullopt cancels.
    ScriptedUi& ExpectInput(const std::string& fragment, const std::optional<std::string>& answer);
    // Every modal window of this name is answered by `handler`, which fills the form.
    ScriptedUi& OnModal(const std::string& formName, std::function<int(ui::ModalForm&)> handler);
    // Message boxes beyond the script are recorded and answered with `answer`
    // instead of failing the test.
    ScriptedUi& AllowUnexpected(int answer = ui::AnswerOk);

    // Everything shown, in order.
    std::vector<Shown> shown;
    int beeps = 0;
    int hourglassDepth = 0;
    int doEvents = 0;
    std::string clipboard;
    std::vector<std::string> printed;
    bool display = true;
    // Called at every DoEvents, so a test can press Cancel mid-run.
    std::function<void()> onDoEvents;

    // Texts of the message boxes shown so far.
    std::vector<std::string> Messages() const;
    bool ScriptDone() const { return script_.empty(); }

    int MsgBox(const std::string& text, int style, const std::string& title) override;
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& def,
                  std::string& out) override;
    void Beep() override { ++beeps; }
    void Hourglass(bool on) override { hourglassDepth += on ? 1 : -1; }
    void DoEvents() override;
    int ShowModal(ui::ModalForm& form) override;
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    std::string ClipboardText() override { return clipboard; }
    void ShowHelpContents() override { shown.push_back({"help", "", 0, ""}); }
    bool PrintLines(const std::string& jobTitle,
                    const std::function<bool(std::string&)>& nextLine) override;
    bool HasDisplay() const override { return display; }
    // Runs the work in place, without progress; with pressCancel set, "Cancel"
    // is pressed first.
    void RunBeside(const std::function<void()>& work, const std::function<void()>& cancel,
                   const std::function<void()>& progress) override;
    bool pressCancel = false;
    int besideRuns = 0;

private:
    struct Step {
        std::string kind;
        std::string text;
        bool exact = true;
        std::optional<std::string> title;
        int answer = ui::AnswerOk;
        std::optional<std::string> input;
    };
    std::deque<Step> script_;
    std::map<std::string, std::function<int(ui::ModalForm&)>> modal_;
    std::optional<int> lenient_;
    ui::UiPort* previous_ = nullptr;
};

// Shows CR LF as "\r\n" so failing comparisons are readable.
std::string Visible(const std::string& text);

}  // namespace testing_support
