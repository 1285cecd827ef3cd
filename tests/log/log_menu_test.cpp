// SPDX-License-Identifier: GPL-3.0-or-later
// The Log File menu, "Command Line Values" and the option switches, clicked
// in the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "program/log/log.h"
#include "program/settings/commandline.h"
#include "program/settings/startup.h"
#include "program/ui/mainform.h"
#include "program/windows/quarnex.h"
#include "tests/log/logtext.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

// Triggers the menu actions of a real QuarnForm by object name and checks that each one reaches
// its handler, first through the scripted messages and then through the log file. The log opened
// by the menu must stay open until the switch has been clicked and its line written.
TEST(LogMenu, MenuItemsReachTheirHandlers) {
    testing_support::Fixture drive;
    // Qt reads this when the application object is made, so it must be set first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and uses argv for its whole life.
    static int argc = 1;
    static char name[] = "log_menu_test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ui::Form() = ui::MainForm{};
    qlog::ResetForTests();
    settings::ProgramCommandLine() = "/Log=c:\\x.log";
    cmdline::SetProgramFileForTests("c:\\quarnex");
    windows::QuarnForm form;
    const auto click = [&](const char* item) {
        // The assertion leaves only this lambda: a name not found fails the test, but the later
        // clicks still run.
        QAction* a = form.findChild<QAction*>(item);
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    };
    {
        testing_support::ScriptedUi ui;
        // The answer must be queued before the click, because the handler shows its message during
        // trigger.
        ui.Expect(
            "The command line used to start Quarnex for this instance is:\r\n\r\n/Log=c:\\x.log"
            "\r\n\r\nQuarnex program being run is  C:\\QUARNEX");
        click("CommLineValues");
        ui.Expect("Log file is already closed");
        click("CloseLogMenu");
        ui.Expect("No log file was specified with /log= when Quarnex was started");
        click("LogLocMenu");
        ui.ExpectInput("Enter name of log file.", "c:\\menu.log");
        click("OpenLogMenu");
    }
    ASSERT_TRUE(qlog::IsOpen());
    click("AllFilesMenu");
    EXPECT_TRUE(ui::Form().AllFilesMenu.checked);
    qlog::Close();
    const std::vector<std::string> lines =
        testing_support::LogLines(testing_support::ReadHostFile(drive.Host("menu.log")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Will select all files afer each search");
}

}  // namespace
