// SPDX-License-Identifier: GPL-3.0-or-later
// The Copy File window on the offscreen platform: it shows its model and OK
// hands the typed names back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "program/windows/quarncop.h"
#include "tests/support/qtapp.h"

namespace {

// Clicks through the Copy File dialog once with OK and once with Cancel: the model's names must
// show in the fields, then the target is retyped and the button clicked. Qt needs its application
// object before a widget is built, so the test asks for it first.
QApplication& App() { return testing_support::TestApplication(); }

TEST(CopyFormWindow, ShowsTheModelAndOkTakesTheNames) {
    App();
    for (bool ok : {true, false}) {
        actions::CopyFormModel model;
        model.CopyFromName = "c:\\data\\report.txt";
        model.CopyToName = "c:\\data\\report.txt";
        model.CopyDirName = "C:\\WORK";
        windows::CopyFormDialog dialog(model);
        EXPECT_EQ(dialog.windowTitle(), "Copy File");
        EXPECT_EQ(dialog.CopyFromName()->text(), "c:\\data\\report.txt");
        EXPECT_EQ(dialog.CopyDirName()->text(), "C:\\WORK");
        EXPECT_EQ(dialog.CopyButton(0)->text(), "OK");
        EXPECT_EQ(dialog.CopyButton(1)->text(), "Cancel");
        dialog.CopyToName()->setText("copy.txt");
        dialog.show();
        QTest::mouseClick(dialog.CopyButton(ok ? 0 : 1), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        // The dialog works on this very model: OK writes copy.txt into it, while Cancel leaves the
        // path it started with.
        EXPECT_EQ(model.CopyToName, ok ? "copy.txt" : "c:\\data\\report.txt");
    }
}

}  // namespace
