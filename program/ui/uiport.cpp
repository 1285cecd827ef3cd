#include "program/ui/uiport.h"

#include <cstdio>

namespace ui {

namespace {

// Without a display: messages go to standard error, a question takes its safe
// answer (No, or Cancel where offered; OK when it is the only button).
class HeadlessUi : public UiPort {
public:
    int MsgBox(const std::string& text, int style, const std::string& title) override {
        std::string flat;
        for (char c : text) {
            if (c != '\r') flat += c;
        }
        std::fprintf(stderr, "[%s] %s\n", title.c_str(), flat.c_str());
        return SafeAnswer(style);
    }
    bool InputBox(const std::string& prompt, const std::string& title, const std::string&,
                  std::string& out) override {
        std::fprintf(stderr, "[%s] %s (cancelled: no display)\n", title.c_str(), prompt.c_str());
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

    static int SafeAnswer(int style) {
        switch (style & 7) {
            case OkCancel:
            case RetryCancel:
            case YesNoCancel: return AnswerCancel;
            case YesNo: return AnswerNo;
            case AbortRetryIgnore: return AnswerAbort;
            default: return AnswerOk;
        }
    }

private:
    std::string clip_;
};

UiPort* current = nullptr;

}  // namespace

UiPort& Ui() {
    static HeadlessUi headless;
    return current ? *current : headless;
}

void SetUi(UiPort* port) { current = port; }

std::string Str(long long n) {
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

}  // namespace ui
