// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/guimain.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/text.h"
#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/settings/optiontable.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"
#include "program/ui/uiport.h"
#include "program/windows/qtui.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnwai.h"

namespace {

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

// A timed service: a terminating signal asks it to end by its exit
// procedure, on the event loop.
void StopServiceBySignals(QCoreApplication& app, const windows::GuiStart& start) {
    const int fd = start.watchStopSignals ? start.watchStopSignals() : -1;
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [fd] {
        char c;
        while (read(fd, &c, 1) > 0) {
        }
        // In the middle of a search or an action the alarm ends it instead.
        if (ui::Run().searchInProgress || ui::Run().actionRunning) return;
        settings::ExitProcedure();
    });
}

}  // namespace

extern "C" int QuarnexGuiMain(
    int& argc, char** argv, const windows::GuiStart& start) {
    if (start.quietQt) qtDefaultHandler = qInstallMessageHandler(QuietQtMessages);
    QApplication app(argc, argv);
    app.setApplicationName("Quarnex");
    app.setQuitOnLastWindowClosed(false);
    // Size columns are padded for the screen the list is shown on.
    filelist::SetTwipsPerPixel(windows::TwipsPerPixel());

    settings::StartProgram(argc, argv, [](int code) { QCoreApplication::exit(code); });
    const std::string commandLine = settings::ProgramCommandLine();

    windows::QtUi port;
    // An invisible window would wait for ever for a person who is not there.
    if (!port.HasDisplay() && !start.startupDone && !start.continueStartup) {
        if (const std::string refusal = settings::NoDisplayRefusal(commandLine);
            !refusal.empty()) {
            ui::TellStandardError(refusal);
            return ui::kStatusRefused;
        }
    }
    ui::SetUi(&port);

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
    if (port.HasDisplay() || start.continueStartup || !settings::BatchOnly(commandLine))
        buildWindow();

    // A timed service without a display: from its start-up on, a signal asks
    // it to end (a signal during the start-up is taken up once the loop runs).
    if (const std::string line = platform::Lower(commandLine);
        !port.HasDisplay() && line.find("/timer") != std::string::npos &&
        line.find("/exit") == std::string::npos) {
        StopServiceBySignals(app, start);
    }

    int rc = 0;
    auto outcome = settings::StartupOutcome::Interactive;
    if (start.continueStartup) {
        outcome = settings::StartupFromSection1();
    } else if (!start.startupDone) {
        outcome = settings::RunStartup();
    }
    if (outcome == settings::StartupOutcome::Ended) {
        rc = settings::ProgramExitCode();
    } else {
        buildWindow();
        if (ui::Form().minimized) {
            form->showMinimized();
        } else {
            form->show();
        }
        rc = app.exec();
    }
    if (start.stopWatching) start.stopWatching();
    form.reset();
    filelist::DeleteTempFiles();
    rc = ui::ExitStatus(rc);
    ui::SetUi(nullptr);
    return rc;
}
