// SPDX-License-Identifier: GPL-3.0-or-later
// Whole start-up passes with command lines: what the options leave behind
// once start-up has run its later sections.
#include <gtest/gtest.h>

#include "program/filelist/listbox.h"
#include "program/filelist/tempfile.h"
#include "program/settings/commandline.h"
#include "tests/settings/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

class StartupPass : public SettingsWorld {
  protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        fs::create_directories(drive / "tree");
        WriteFile(drive / "tree" / "a.txt", "a");
        WriteFile(drive / "tree" / "b.txt", "bb");
    }
    void TearDown() override {
        filelist::DeleteTempFiles();
        SettingsWorld::TearDown();
    }
    std::vector<bool> Selection() const {
        std::vector<bool> s;
        const filelist::ListBox& list = filelist::FileList1();
        for (int i = 0; i < list.Count(); ++i) s.push_back(list.Selected(i));
        return s;
    }
};

TEST_F(StartupPass, ActionOptionSelectsEveryFileFound) {
    struct Case {
        std::string line;
        std::vector<bool> selected;  // two entries, the separator and the total line
        int questions;               // the action's warning, answered Cancel
    };
    const Case cases[] = {
        {"/exit /dir=c:\\tree /filetype=*.txt /action=3", {true, true, false, false}, 1},
        {"/exit /dir=c:\\tree /filetype=*.txt", {false, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        testing_support::ScriptedUi ui;
        ui.AllowUnexpected();
        int questions = 0;
        ui.OnModal("YesForm", [&questions](ui::ModalForm&) {
            ++questions;
            return 3;
        });
        settings::ProgramCommandLine() = c.line;
        EXPECT_EQ(settings::RunStartup(), settings::StartupOutcome::Ended) << c.line;
        EXPECT_EQ(Selection(), c.selected) << c.line;
        EXPECT_EQ(questions, c.questions) << c.line;
        filelist::DeleteTempFiles();
    }
}

TEST_F(StartupPass, NoSearchLeavesTheStartUpCheckAsItWas) {
    for (const char* stored : {"No", "Yes"}) {
        ResetProgramState();
        WriteQuarnIni(std::string("[Quarn]\r\nOptions=GetAtStart=") + stored + "}}\r\n");
        testing_support::ScriptedUi ui;
        ui.AllowUnexpected();
        settings::ProgramCommandLine() = "/nosearch /dir=c:\\tree";
        EXPECT_EQ(settings::RunStartup(), settings::StartupOutcome::Interactive);
        EXPECT_EQ(filelist::FileList1().Count(), 0) << "no search ran";
        EXPECT_EQ(ui::Form().GetStart.checked, std::string(stored) == "Yes");
        filelist::DeleteTempFiles();
    }
}

}  // namespace
