#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/dosview.h"
#include "platform/text.h"
#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/search/quarnlib.h"
#include "program/settings/optiontable.h"
#include "program/settings/runstatus.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnwai.h"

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
// procedure.
void StopServiceBySignals(QCoreApplication& app) {
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char c;
        while (read(stopPipe[0], &c, 1) > 0) {
        }
        // In the middle of a search or an action the alarm ends it instead.
        if (ui::Run().searchInProgress || ui::Run().actionRunning) return;
        settings::ExitProcedure();
    });
    serviceWaiting = 1;
}

// Without a display Qt's own notes (no raise(), no runtime directory...)
// are about windows that no one sees: an unattended run's standard error
// carries only what the program has to say. Qt's critical errors stay.
QtMessageHandler qtDefaultHandler = nullptr;

void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    if (qtDefaultHandler) {
        qtDefaultHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
}

// The command line as one text, from what the application object left of it.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

std::unique_ptr<QCoreApplication> StartApplication(int& argc, char** argv, bool light) {
    std::unique_ptr<QCoreApplication> app;
    if (light) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    app->setApplicationName("Quarnex");
    // Size columns are padded for the screen the list is shown on.
    filelist::SetTwipsPerPixel(windows::TwipsPerPixel());
    return app;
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

// /exit alone: a run that ends by itself once its start-up is done.
bool BatchOnly(const std::string& commandLine) {
    const std::string line = platform::Lower(commandLine);
    return line.find("/exit") != std::string::npos && line.find("/timer") == std::string::npos &&
           line.find("/listfile=") == std::string::npos;
}

// The platform Qt starts on: the first of QT_QPA_PLATFORM's fallbacks
// ("offscreen;xcb"), without its options ("offscreen:fontconfig").
bool HeadlessPlatform(const std::string& spec) {
    const std::string name = spec.substr(0, std::min(spec.find(';'), spec.find(':')));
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
    if (headless) qtDefaultHandler = qInstallMessageHandler(QuietQtMessages);
    EndOnTerminatingSignals();
    // A batch run without a display never builds a window, and then it needs
    // no GUI either: it starts on a QCoreApplication, which loads no platform
    // plugin and starts like a small program.
    const bool light = headless && !HasQtArgument(argc, argv) && BatchOnly(CommandLine(argc, argv));
    std::unique_ptr<QCoreApplication> app = StartApplication(argc, argv, light);

    const std::string commandLine = CommandLine(argc, argv);
    settings::ProgramCommandLine() = commandLine;

    windows::QtUi port;
    // An invisible window would wait for ever for a person who is not there.
    if (!port.HasDisplay()) {
        if (const std::string refusal = settings::NoDisplayRefusal(commandLine);
            !refusal.empty()) {
            std::fputs(refusal.c_str(), stderr);
            return settings::kStatusRefused;
        }
    }
    ui::SetUi(&port);
    settings::SetEndProgramHandler([](int code) { QCoreApplication::exit(code); });
    // A broken File Array ends the program at once, after the usual clean-up.
    filelist::SetEndProgram([] {
        settings::NoteRunStatus(settings::kStatusFailed);
        settings::EndProgram(1);
        std::exit(settings::ExitStatus(1));
    });

    std::unique_ptr<windows::QuarnForm> form;
    auto buildWindow = [&form] {
        if (form) return;
        form = std::make_unique<windows::QuarnForm>();
        // A tool window of the main window: above it, but never above a message box.
        new windows::WaitWindow(form.get());
    };
    // A batch run without a display shows no window: the main window is
    // built only if the run goes on past its start-up. A timer or a command
    // file may need the window's parts.
    if (port.HasDisplay() || !BatchOnly(commandLine)) buildWindow();

    // A timed service without a display: from its start-up on, a signal asks
    // it to end (a signal during the start-up is taken up once the loop runs).
    if (const std::string line = platform::Lower(commandLine);
        !port.HasDisplay() && line.find("/timer") != std::string::npos &&
        line.find("/exit") == std::string::npos) {
        StopServiceBySignals(*app);
    }

    int rc = 0;
    if (settings::RunStartup() == settings::StartupOutcome::Ended) {
        rc = settings::ProgramExitCode();
    } else {
        // A batch line always ends its run; should one ever go on, its window
        // needs the GUI application after all.
        if (!qobject_cast<QApplication*>(app.get())) {
            app.reset();
            app = StartApplication(argc, argv, false);
        }
        buildWindow();
        if (ui::Form().minimized) {
            form->showMinimized();
        } else {
            form->show();
        }
        rc = app->exec();
    }
    serviceWaiting = 0;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    form.reset();
    filelist::DeleteTempFiles();
    rc = settings::ExitStatus(rc);
    ui::SetUi(nullptr);
    return rc;
}
