// SPDX-License-Identifier: GPL-3.0-or-later
// Whole start-up passes with command lines: what the options leave behind
// once start-up has run its later sections.
#include <gtest/gtest.h>

#include <algorithm>

#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/tempfile.h"
#include "program/search/searchrun.h"
#include "program/settings/commandline.h"
#include "program/settings/optiontable.h"
#include "program/ui/runstate.h"
#include "tests/settings/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

// The base SetUp runs before the tree is written because the files go under its drive. On the way
// out the temp files are deleted before the base TearDown.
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
    // Takes one flag per list row in row order, so the separator and the total line are in the
    // vector as well as the files.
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
    // The two lines differ only in /action=3. With it both file rows end up selected and one
    // question is asked; without it nothing is selected and nothing is asked.
    const Case cases[] = {
        {"/exit /dir=c:\\tree /filetype=*.txt /action=3", {true, true, false, false}, 1},
        {"/exit /dir=c:\\tree /filetype=*.txt", {false, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        // The second case expects no selection, so the state left by the first must be gone before
        // it runs.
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
    // Both stored values are tried, so a check box that merely kept some fixed default would fail
    // one of the two rounds.
    for (const char* stored : {"No", "Yes"}) {
        ResetProgramState();
        WriteQuarnIni(std::string("[Quarn]\r\nOptions=GetAtStart=") + stored + "}}\r\n");
        testing_support::ScriptedUi ui;
        ui.AllowUnexpected();
        settings::ProgramCommandLine() = "/nosearch /dir=c:\\tree";
        EXPECT_EQ(settings::RunStartup(), settings::StartupOutcome::Interactive);
        // The tree holds two files, and a search of it gives four rows in the test above, so zero
        // rows shows that not even the separator and total line were added.
        EXPECT_EQ(filelist::FileList1().Count(), 0) << "no search ran";
        EXPECT_EQ(ui::Form().GetStart.checked, std::string(stored) == "Yes");
        filelist::DeleteTempFiles();
    }
}

// /nolimit lists past the maximum only where no window shows the list: in
// the window it is warned about and the File Array's maximum holds exactly.
TEST_F(StartupPass, NoLimitListsPastTheMaximumOnlyWithoutTheWindow) {
    fs::create_directories(drive / "big");
    for (int i = 0; i < 7001; ++i)
        WriteFile(drive / "big" / ("f" + std::to_string(i) + ".txt"), "x");
    struct Case {
        std::string line;
        bool display;
        bool noLimit;
        int records, found;
    };
    const Case cases[] = {
        {"/search /nolimit /dir=c:\\big /filetype=*.txt", true, false, 7000, 7000},
        {"/search /dir=c:\\big /filetype=*.txt /exit", true, false, 7000, 7000},
        {"/search /nolimit /dir=c:\\big /filetype=*.txt /exit", true, true, 7000, 7001},
        {"/search /nolimit /dir=c:\\big /filetype=*.txt /exit", false, true, 7000, 7001},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        testing_support::ScriptedUi ui;
        ui.display = c.display;
        ui.AllowUnexpected();
        settings::ProgramCommandLine() = c.line;
        settings::RunStartup();
        EXPECT_EQ(ui::Run().noLimit, c.noLimit) << c.line;
        EXPECT_EQ(filelist::Array().LastIndex + 1, c.records) << c.line;
        EXPECT_EQ(search::FoundFiles(), c.found) << c.line;
        const std::vector<std::string> messages = ui.Messages();
        const bool warned = std::find(messages.begin(), messages.end(),
                                      settings::NoLimitInWindow()) != messages.end();
        EXPECT_EQ(warned, c.display && !c.noLimit && c.line.find("/nolimit") != std::string::npos)
            << c.line;
        const bool maximum =
            std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
                return m.find("Maximum number of files reached :") != std::string::npos;
            });
        EXPECT_EQ(maximum, !c.noLimit) << c.line;
        filelist::DeleteTempFiles();
    }
}

}  // namespace
