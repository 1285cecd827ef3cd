// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <clocale>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/dosview.h"
#include "platform/programfiles.h"
#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/search/quarnlib.h"
#include "program/settings/optiontable.h"
#include "program/settings/runstatus.h"
#include "program/settings/startup.h"
#include "program/ui/uiport.h"
#include "program/windows/guimain.h"

namespace {

// A terminating signal ends the program at once, whatever it is doing (a
// walk in the library, a copy, a text search): the handler removes the
// temporary files whose names were prepared for it and ends. Nothing is
// saved, as on any end that is not the exit procedure; the log's lines are
// on disk already, as every write goes straight through.
//
// A timed service (no display, no /exit) is stopped by SIGTERM as its normal
// end: the exit procedure then runs on the event loop, writes the timer's
// lines and ends with the run's status. Should the loop not get to it
// within half a second (a search under way), the alarm ends it as above.
volatile sig_atomic_t serviceWaiting = 0;
volatile sig_atomic_t stopSignal = 0;
int stopPipe[2] = {-1, -1};

extern "C" void OnTerminatingSignal(int sig) {
    if (sig != SIGALRM && serviceWaiting && !stopSignal) {
        stopSignal = sig;
        const char c = 1;
        [[maybe_unused]] const ssize_t n = write(stopPipe[1], &c, 1);
        // Half a second for the loop to get to it.
        const itimerval soon{{0, 0}, {0, 500000}};
        setitimer(ITIMER_REAL, &soon, nullptr);
        return;
    }
    dos::RemoveSignalFiles();
    _exit(128 + (sig == SIGALRM ? stopSignal : sig));
}

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGALRM};

void EndOnTerminatingSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kTerminatingSignals) sigaddset(&sa.sa_mask, sig);
    for (int sig : kTerminatingSignals) sigaction(sig, &sa, nullptr);
}

// From here on a terminating signal asks the service to end by its exit
// procedure: the returned descriptor becomes readable.
int WatchStopSignals() {
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    serviceWaiting = 1;
    return stopPipe[0];
}

void StopWatching() {
    serviceWaiting = 0;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

// --help, -h and --version answer at once, before anything needs a display.
// A word inside the text to find ("/text=a --help b}") is no such request.
int AnswerConventions(int argc, char** argv) {
    bool inText = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        std::string lower = word;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (inText || lower.find("/text=") != std::string::npos) {
            inText = lower.find('}', inText ? 0 : lower.find("/text=")) == std::string::npos;
            continue;
        }
        if (word == "--help" || word == "-h") {
            std::fputs(settings::UsageText().c_str(), stdout);
            return 0;
        }
        if (word == "--version") {
            std::fputs(
                settings::VersionText("Quarn.DLL (" + quarnlib::LibraryHostPath("Quarn.DLL") + ")")
                    .c_str(),
                stdout);
            return 0;
        }
    }
    return -1;
}

// The platform Qt starts on: the first of QT_QPA_PLATFORM's fallbacks
// ("offscreen;xcb"), without its options ("offscreen:fontconfig").
bool HeadlessPlatform(const std::string& value) {
    const std::string name = value.substr(0, std::min(value.find(';'), value.find(':')));
    return name == "offscreen" || name == "minimal";
}

// Qt's own arguments (-platform, -style, -reverse...) are QApplication's to
// take out of the command line and to act on.
bool HasQtArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') return true;
    }
    return false;
}

// Where the windowed half takes over: at the start, past the end of
// start-up, or at the command-file line that start-up stopped before.
enum class Handover { AtStart, StartupDone, AtNextLine };

// The windowed half, loaded from beside the program.
int RunWindowed(int& argc, char** argv, Handover from) {
    const std::string file = platform::FindPrivateFile(windows::kGuiModuleFile);
    void* module = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto guiMain =
        module ? reinterpret_cast<windows::GuiMainFn>(dlsym(module, windows::kGuiMainSymbol))
               : nullptr;
    if (!guiMain) {
        const char* why = module ? nullptr : dlerror();
        std::fprintf(stderr, "Quarnex cannot load its windows (%s)%s%s\n",
                     file.empty() ? windows::kGuiModuleFile : file.c_str(), why ? ": " : "",
                     why ? why : "");
        return settings::kStatusFailed;
    }
    windows::GuiStart start;
    start.startupDone = from == Handover::StartupDone;
    start.continueStartup = from == Handover::AtNextLine;
    start.watchStopSignals = WatchStopSignals;
    start.stopWatching = StopWatching;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    start.quietQt = HeadlessPlatform(platform ? platform : "");
    // The module stays loaded: its objects may still be torn down at exit.
    return guiMain(argc, argv, start);
}

}  // namespace

int main(int argc, char** argv) {
    if (const int rc = AnswerConventions(argc, argv); rc >= 0) return rc;
    // Unattended runs have no display: they still need a platform to start on.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headless = HeadlessPlatform(platform ? platform : "");
    EndOnTerminatingSignals();
    // A batch run without a display never builds a window, and then it needs
    // no toolkit either: it starts without the windowed half, Qt or a
    // platform plugin, like a small program. So do the lines of its command
    // file, up to one that may need the window.
    if (!headless || HasQtArgument(argc, argv) ||
        !settings::BatchLine(settings::JoinArguments(argc, argv))) {
        return RunWindowed(argc, argv, Handover::AtStart);
    }
    // The user's locale, as the windowed half has it from Qt.
    std::setlocale(LC_ALL, "");
    // What the offscreen platform reports: 96 dots to the inch.
    filelist::SetTwipsPerPixel(1440 / 96);
    // No event loop runs here: a batch start-up ends by returning.
    settings::StartProgram(argc, argv, [](int) {});
    // The port without a display: standard error and the safe answers.
    ui::SetUi(nullptr);
    settings::StopBeforeWindowedLines(true);
    const settings::StartupOutcome outcome = settings::RunStartup();
    if (outcome != settings::StartupOutcome::Ended) {
        // A command-file line without /exit or with /timer runs with the
        // window built, as it would have from the start; the lines before it
        // have run and are not repeated. (A batch line always ends its run;
        // should one ever go on, its window needs the windowed half too.)
        settings::StopBeforeWindowedLines(false);
        return RunWindowed(argc, argv,
                           outcome == settings::StartupOutcome::WindowNeeded
                               ? Handover::AtNextLine
                               : Handover::StartupDone);
    }
    StopWatching();
    filelist::DeleteTempFiles();
    return settings::ExitStatus(settings::ProgramExitCode());
}
