#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/ui/uiport.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnwai.h"

int main(int argc, char** argv) {
    // Unattended runs have no display: they still need a platform to start on.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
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
