// SPDX-License-Identifier: GPL-3.0-or-later
// The UI port on Qt: message and input boxes, beep, hourglass, pending
// events, modal windows by name, clipboard, printing and help. Without a
// display it writes messages to standard error and takes the safe answer;
// without a GUI application it also reaches for no screen, cursor or
// clipboard, and runs work beside the windows in place.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "program/ui/uiport.h"

namespace windows {

// Shows the Qt dialog for a modal form and returns the person's choice (it
// also fills the form). Registered once per form name.
using ModalFactory = std::function<int(ui::ModalForm& form, QWidget* parent)>;
void RegisterModal(const std::string& formName, ModalFactory factory);
bool HasModal(const std::string& formName);

// 1440 divided by the screen's logical dots per inch, rounded.
int TwipsPerPixel();
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

// The window that dialogs are placed against and parented to (the main window).
void SetMainWindow(QWidget* window);
QWidget* MainWindow();
// Where dialogs open: this far right of and below the main window's top-left corner.
inline constexpr int kDialogRightTwips = 3684;
inline constexpr int kDialogDownTwips = 3350;
// Places a child window at the main window's top-left corner plus an offset in twips.
void PlaceChild(QWidget* child, int rightTwips, int downTwips);
// Moves a window as little as it takes to lie whole on the screen that holds
// the main window (every window is kept there when it is shown).
void KeepOnScreen(QWidget* window);
// Child windows hidden when the main window is minimised.
void RegisterChildWindow(QWidget* child);
void HideChildWindows();

class QtUi : public ui::UiPort {
  public:
    // `assumeDisplay` shows the real dialogs even on the offscreen platform
    // (window tests drive them there).
    explicit QtUi(bool assumeDisplay = false) : assumeDisplay_(assumeDisplay) {}
    int MsgBox(const std::string& text, int style, const std::string& title) override;
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& def,
                  std::string& out) override;
    void Beep() override;
    void Hourglass(bool on) override;
    void DoEvents() override;
    int ShowModal(ui::ModalForm& form) override;
    void SetClipboardText(const std::string& text) override;
    std::string ClipboardText() override;
    void ShowHelpContents() override;
    bool PrintLines(const std::string& jobTitle,
                    const std::function<bool(std::string&)>& nextLine) override;
    bool HasDisplay() const override;
    void RunBeside(const std::function<void()>& work, const std::function<void()>& cancel,
                   const std::function<void()>& progress) override;

  private:
    bool assumeDisplay_ = false;
    int hourglass_ = 0;
    std::string headlessClipboard_;
};

// Whether work runs beside the windows now (QtUi::RunBeside).
bool WorkBesideRunning();
// Cancels the work running beside the windows and waits a while for it to end:
// for an end of the program that does not return to the event loop.
void StopWorkBeside();

// A line of tab-separated columns as a screen reader should say it: the
// columns' texts, trimmed, between commas.
QString SpokenColumns(const QString& line);

// Message text with CR LF shown as Qt line breaks.
QString ToQt(const std::string& text);

}  // namespace windows
