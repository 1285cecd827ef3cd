// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windowed half, a module of its own: a batch run without a
// display never loads it, nor the GUI libraries it needs.
#pragma once

namespace windows {

// What the program's start gives the windowed half.
struct GuiStart {
    // Start-up has run already (a batch run that went on past it): the
    // window is shown at once.
    bool startupDone = false;
    // Start-up stopped before a command-file line that may need the window:
    // it goes on from that line, with the window built.
    bool continueStartup = false;
    // From now on a terminating signal asks a timed service to end: returns
    // the descriptor that then becomes readable (-1 if none).
    int (*watchStopSignals)() = nullptr;
    // Signals end the program at once again.
    void (*stopWatching)() = nullptr;
    // No display to show Qt's own notes on: only its errors reach standard error.
    bool quietQt = false;
};

// Runs the program on QApplication from its command line to its end; returns
// the exit status.
using GuiMainFn = int (*)(int& argc, char** argv, const GuiStart& start);
inline constexpr const char* kGuiMainSymbol = "QuarnexGuiMain";
inline constexpr const char* kGuiModuleFile = "libquarnexgui.so";

}  // namespace windows
