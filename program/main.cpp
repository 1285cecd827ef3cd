#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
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
extern "C" void OnTerminatingSignal(int sig) {
    dos::RemoveSignalFiles();
    _exit(128 + sig);
}

void EndOnTerminatingSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Unattended runs have no display: they still need a platform to start on.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    EndOnTerminatingSignals();
    QApplication app(argc, argv);
    app.setApplicationName("Quarnex");
    app.setQuitOnLastWindowClosed(false);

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
