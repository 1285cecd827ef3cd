// The text-search windows and the search controls of the main window, on
// the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "program/search/drivebox.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnfnd.h"
#include "program/windows/quarnsea.h"
#include "tests/search/fixture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/qtapp.h"

namespace search_test {
namespace {

QApplication& App() { return testing_support::TestApplication(); }

class SearchWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
    }
};

TEST_F(SearchWindows, FindFormShowsTheModelAndOkTakesTheChoice) {
    search::FindForm model;
    model.FindText = "old";
    model.FindCheck = true;
    for (bool ok : {false, true}) {
        FindFormWindow window(model);
        EXPECT_EQ(window.FindText->text(), "old");
        EXPECT_TRUE(window.FindCheck->isChecked());
        EXPECT_FALSE(window.FindTextCheck->isChecked());
        window.FindText->setText("new text");
        window.FindCheck->setChecked(false);
        window.FindTextCheck->setChecked(true);
        window.show();
        const char* button = ok ? "FindOKButton" : "FindCancelButton";
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_EQ(window.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        if (!ok) {
            EXPECT_EQ(model.FindText, "old");
        }
    }
    EXPECT_EQ(model.FindText, "new text");
    EXPECT_FALSE(model.FindCheck);
    EXPECT_TRUE(model.FindTextCheck);
}

TEST_F(SearchWindows, SearchFormShowsTheLastRun) {
    search::SearchForm model;
    model.SearchText = "'abc'";
    model.SearchCount = " 1 out of 3 files searched";
    model.SearchNot = " 1";
    model.SearchNotList = {"c:\\locked.txt"};
    model.CaseSensCheck = true;
    SearchFormWindow window(model);
    EXPECT_EQ(window.SearchText->text(), "'abc'");
    EXPECT_EQ(window.SearchCount->text(), " 1 out of 3 files searched");
    EXPECT_EQ(window.SearchNot->text(), " 1");
    ASSERT_EQ(window.SearchNotList->count(), 1);
    EXPECT_EQ(window.SearchNotList->item(0)->text(), "c:\\locked.txt");
    EXPECT_TRUE(window.CaseSensCheck->isChecked());
    EXPECT_FALSE(window.IgnoreCheck->isChecked());
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>("SearchOK"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SearchWindows, FreeBytesButtonFillsTheDriveList) {
    Tree tree;
    search::FillDriveBoxesAllChecked();
    testing_support::ScriptedUi ui;
    windows::QuarnForm form;
    QTest::mouseClick(form.findChild<QPushButton*>("FreeBytes"), Qt::LeftButton);
    auto* list = form.findChild<QListWidget*>("DriveList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);  // C:, D: and their sum
    EXPECT_TRUE(list->item(0)->text().startsWith("c:\t"));
    EXPECT_TRUE(list->item(2)->text().startsWith("all:\t"));
}

}  // namespace
}  // namespace search_test
