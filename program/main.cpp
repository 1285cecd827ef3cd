#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/ui/uiport.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnwai.h"

namespace {

// A terminating signal is passed on to the event loop through a socket pair:
// only there may the temporary files be removed.
int signalPipe[2] = {-1, -1};

void OnTerminatingSignal(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = write(signalPipe[0], &c, 1);
}

void CleanUpOnTerminatingSignals(QApplication& app) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char sig = SIGTERM;
        [[maybe_unused]] const ssize_t n = read(signalPipe[1], &sig, 1);
        // Nothing is saved, as on any end that is not the exit procedure;
        // the log's lines are already on disk. A walk under way stops first:
        // it is writing the List File.
        windows::StopWorkBeside();
        filelist::DeleteTempFiles();
        std::_Exit(128 + sig);
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Unattended runs have no display: they still need a platform to start on.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    app.setApplicationName("Quarnex");
    app.setQuitOnLastWindowClosed(false);
    CleanUpOnTerminatingSignals(app);

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    settings::ProgramCommandLine() = commandLine;

    windows::QtUi port;
    ui::SetUi(&port);
    settings::SetEndProgramHandler([](int code) { QCoreApplication::exit(code); });
    // A broken File Array ends the program at once, after the usual clean-up.
    filelist::SetEndProgram([] { settings::EndProgram(1); });

    windows::QuarnForm form;
    // A tool window of the main window: above it, but never above a message box.
    new windows::WaitWindow(&form);

    int rc = 0;
    if (settings::RunStartup() == settings::StartupOutcome::Ended) {
        rc = settings::ProgramExitCode();
    } else {
        if (ui::Form().minimized) {
            form.showMinimized();
        } else {
            form.show();
        }
        rc = app.exec();
    }
    filelist::DeleteTempFiles();
    ui::SetUi(nullptr);
    return rc;
}
