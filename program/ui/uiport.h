// SPDX-License-Identifier: GPL-3.0-or-later
// The UI port: the only way the program's logic talks to a person. The Qt
// windows implement it; tests use a scripted implementation.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

// Message box buttons and icons, combined with "|" as on Windows.
enum Buttons : int {
    OkOnly = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
};
enum Icon : int {
    NoIcon = 0,
    IconStop = 16,
    IconQuestion = 32,
    IconExclamation = 48,
    IconInformation = 64,
};
// A question of the exit procedure: without a person it takes No, never
// Cancel, so that an unattended run always ends.
inline constexpr int ExitQuestion = 0x1000;
enum Answer : int {
    AnswerOk = 1,
    AnswerCancel = 2,
    AnswerAbort = 3,
    AnswerRetry = 4,
    AnswerIgnore = 5,
    AnswerYes = 6,
    AnswerNo = 7,
};

// The program's own title, used when a message names no other.
inline const std::string kTitle = "Quarnex";

// A modal window's model: the logic fills it, the window shows it, the person's
// choice comes back in it. Each window defines its own model type with a
// unique Name() ("CalendarForm", "FindForm", ...).
struct ModalForm {
    virtual ~ModalForm() = default;
    virtual const char* Name() const = 0;
    int result = 0;  // what the person chose, as each form defines (0 = cancelled)
};

// A non-modal window's model: shown and hidden by the logic; the window
// listens to the changes.
class WindowModel {
public:
    virtual ~WindowModel() = default;
    virtual const char* Name() const = 0;
    void Show() { visible_ = true; Changed(); }
    void Hide() { visible_ = false; Changed(); }
    bool Visible() const { return visible_; }
    // The bound window redraws itself from the model.
    void Changed() { if (onChange_) onChange_(); }
    void SetOnChange(std::function<void()> f) { onChange_ = std::move(f); }

private:
    bool visible_ = false;
    std::function<void()> onChange_;
};

class UiPort {
public:
    virtual ~UiPort() = default;
    // Shows a message box; returns the Answer. `style` is Buttons | Icon.
    virtual int MsgBox(const std::string& text, int style = OkOnly,
                       const std::string& title = kTitle) = 0;
    // Asks for a line of text; false when the person cancelled (out is then empty).
    virtual bool InputBox(const std::string& prompt, const std::string& title,
                          const std::string& def, std::string& out) = 0;
    virtual void Beep() = 0;
    // The hourglass pointer on (true) or back to normal (false).
    virtual void Hourglass(bool on) = 0;
    // Lets pending window events run (so a Cancel button can take effect).
    virtual void DoEvents() = 0;
    // Shows a modal window and returns form.result when it closes.
    virtual int ShowModal(ModalForm& form) = 0;
    // Plain-text clipboard.
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string ClipboardText() = 0;
    // Opens the help file at its contents page.
    virtual void ShowHelpContents() = 0;
    // Prints lines of monospace text; false when the person cancelled or printing failed.
    virtual bool PrintLines(const std::string& jobTitle, const std::function<bool(std::string&)>& nextLine) = 0;
    // Whether a person can see the windows (false on the offscreen platform).
    virtual bool HasDisplay() const = 0;
    // Runs `work` and returns when it has ended. A port with windows runs it
    // beside them and keeps them painting meanwhile, every window locked but
    // the wait window; `progress` is then called every few tenths of a second
    // and `cancel` when the person presses the wait window's "Cancel" or the
    // program is told to end (the wait still lasts until `work` returns).
    // Both run on the caller's thread. This default runs `work` in place.
    virtual void RunBeside(const std::function<void()>& work, const std::function<void()>& cancel,
                           const std::function<void()>& progress) {
        (void)cancel;
        (void)progress;
        work();
    }
};

// The port in use. Before one is set, a port that writes messages to standard
// error and takes the safe answer is used.
UiPort& Ui();
void SetUi(UiPort* port);

// The hourglass pointer for as long as this lives, however the procedure
// ends. End() restores the pointer early.
class HourglassOn {
  public:
    HourglassOn() { Ui().Hourglass(true); }
    ~HourglassOn() { End(); }
    HourglassOn(const HourglassOn&) = delete;
    HourglassOn& operator=(const HourglassOn&) = delete;
    void End() {
        if (on_) Ui().Hourglass(false);
        on_ = false;
    }

  private:
    bool on_ = true;
};

// The answer that does nothing: Cancel where it is offered, else No or Abort;
// OK when it is the only button.
int SafeAnswer(int style);
// A message box with no one to see it: written to standard error; a question
// takes its safe answer (No, or Cancel where offered; OK when it is the only
// button; No for an exit question) and is reported by NoOneToAnswer.
int AnswerWithoutPerson(const std::string& text, int style, const std::string& title);
// A question answered without a person: ">> No one to answer: " + its first
// line + " - took " + the answer to the listener (the log), the whole
// question on standard error.
void NoOneToAnswer(const std::string& question, const std::string& answer,
                   const std::string& title = kTitle);
// An input box without a person: cancelled, and said so on standard error.
void NoOneToType(const std::string& prompt, const std::string& title);
// Standard error's form of a message: one line, "quarnex: " + its lines
// joined by blanks with the empty ones dropped (a log line's ">> " too).
std::string StandardErrorLine(const std::string& text);
void TellStandardError(const std::string& text);
// The program's listener for those lines (the log and the run's status).
void SetNoOneToAnswerListener(std::function<void(const std::string& line)> listener);

// Str-form of a number: one leading blank when not negative (" 3", "-3").
std::string Str(long long n);
// Message lines are joined with CR LF.
inline const std::string CRLF = "\r\n";

}  // namespace ui
