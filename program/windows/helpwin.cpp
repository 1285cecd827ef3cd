// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/helpwin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

#include "platform/programfiles.h"
#include "program/ui/uiport.h"
#include "program/windows/qtui.h"

namespace windows {

namespace {
// Shows the help file in one browser window, built by the first call and only reloaded and raised
// by later ones while it stays open. Closing the window deletes it and the QPointer then turns
// null, so the next call builds a new one.
QPointer<QTextBrowser> helpWindow;
}

QString HelpFilePath() {
    // An empty result leads to the path beside the executable, returned without a check that the
    // file exists; ShowHelpWindow tests that before it makes a window.
    const std::string found = platform::FindDataFile("quarnex.hlp");
    if (!found.empty()) return QString::fromStdString(found);
    return QDir(QCoreApplication::applicationDirPath()).filePath("quarnex.hlp");
}

void ShowHelpWindow() {
    const QString path = HelpFilePath();
    if (!QFileInfo(path).isReadable()) {
        ui::Ui().MsgBox("Unable to open the help file " + path.toStdString());
        return;
    }
    if (!helpWindow) {
        helpWindow = new QTextBrowser;
        helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        helpWindow->setObjectName("HelpWindow");
        helpWindow->setWindowTitle("Quarnex Help");
        helpWindow->setOpenExternalLinks(false);
        helpWindow->resize(560, 480);
        auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), helpWindow);
        QObject::connect(close, &QShortcut::activated, helpWindow, &QWidget::close);
    }
    // The file is HTML under the name the program has always shipped it with.
    helpWindow->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    helpWindow->home();
    // The anchor can be found only in a loaded document, so this follows setSource.
    helpWindow->scrollToAnchor("contents");
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
}

}  // namespace windows
