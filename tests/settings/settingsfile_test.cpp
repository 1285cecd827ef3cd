// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/settingsfile.h"

#include "tests/settings/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

using testing_support::ScriptedUi;

// Checks the loading and saving of quarn.ini: options, button names, actions and the move of old
// settings out of Win.ini. Most tests write ini text with the fixture's helpers, call a Load or
// Save function, then compare the form, the action table or the file text. A ScriptedUi holds the
// message boxes a test expects and the answers to give, so it is set up before the call that
// raises them. The form and the action table are shared program state, so the round-trip tests
// call ResetProgramState between saving and loading.
class SettingsFile : public SettingsWorld {};

// Each row lists every expected field, so it also covers items that its stored text leaves out.
struct OptionsCase {
    const char* stored;  // nullptr: no Options key
    bool exeOnOwn, warnBefore, warnClear, getStart;
    int x, y;
    const char* message;  // expected message box, or empty
};

// With no Options key all four boxes end up checked, but once the key exists an absent item means
// unchecked: "ExeOnOwn=Yes}}" alone gives true, false, false, false. The state is not reset
// between rows, so each load must overwrite what the last one left. StartX is -150 after the third
// row and must be 0 after the fourth, whose 12a is refused.
TEST_F(SettingsFile, OptionsSetTheCheckMarksAndThePosition) {
    const OptionsCase cases[] = {
        {nullptr, true, true, true, true, 0, 0, ""},
        {"ExeOnOwn=Yes}}", true, false, false, false, 0, 0, ""},
        {"ExeOnOwn=No}}WarnBefore=Yes}}WarnClear=No}}GetAtStart=Yes}}StartX=-150}}StartY=300}}",
         false, true, false, true, -150, 300, ""},
        {"GetAtStart=Yes}}StartX=12a}}StartY=45}}", false, false, false, true, 0, 45,
         "Non-numeric StartX value in Quarn.ini :12a"},
        {"StartX=100}}StartY=7", false, false, false, false, 100, 0,
         "StartY value in Quarn.ini missing ending }}"},
    };
    for (const OptionsCase& c : cases) {
        WriteQuarnIni(c.stored ? std::string("[Quarn]\r\nOptions=") + c.stored + "\r\n" : "");
        ScriptedUi ui;
        if (*c.message) ui.Expect(c.message);
        settings::LoadOptions();
        // The local variable ui does not get in the way here: a name before :: is looked up among
        // namespaces and types only.
        const auto& f = ui::Form();
        EXPECT_EQ(f.ExeOnOwn.checked, c.exeOnOwn) << c.stored;
        EXPECT_EQ(f.WarnBefore.checked, c.warnBefore) << c.stored;
        EXPECT_EQ(f.WarnClear.checked, c.warnClear) << c.stored;
        EXPECT_EQ(f.GetStart.checked, c.getStart) << c.stored;
        EXPECT_EQ(f.StartX, c.x) << c.stored;
        EXPECT_EQ(f.StartY, c.y) << c.stored;
    }
}

// Case is ignored and only the start of the value counts, so "trueish" passes. In the quoted row
// something other than a t comes first, so it fails.
TEST_F(SettingsFile, FindTextWarnIsCheckedOnlyWhenTheValueBeginsWithTrue) {
    const std::pair<const char*, bool> cases[] = {{"TRUE", true},    {"True", true},
                                                  {"trueish", true}, {"\" true\"", false},
                                                  {"False", false},  {"", false}};
    for (const auto& [value, checked] : cases) {
        WriteQuarnIni(std::string("[Quarn]\r\nFindTextWarn=") + value + "\r\n");
        settings::LoadOptions();
        EXPECT_EQ(ui::Form().IgnoreFindWarn.checked, checked) << value;
    }
}

TEST_F(SettingsFile, SavedOptionsLoadBackAndAMinimisedWindowIsStoredAtTheOrigin) {
    // A reference to the shared form, not a copy, so the same f shows what the load puts back
    // after the reset.
    auto& f = ui::Form();
    f.ExeOnOwn.checked = false;
    f.WarnBefore.checked = true;
    f.WarnClear.checked = false;
    f.GetStart.checked = true;
    f.IgnoreFindWarn.checked = true;
    f.StartX = 1200;
    f.StartY = -45;
    f.shownWidthTwips = 11040;
    f.shownHeightTwips = 8100;
    f.DeleteToTrash.checked = true;
    settings::SaveOptions();
    EXPECT_NE(QuarnIni().find("Options=ExeOnOwn=No}}WarnBefore=Yes}}WarnClear=No}}"
                              "GetAtStart=Yes}}StartX=1200}}StartY=-45}}"),
              std::string::npos)
        << QuarnIni();
    EXPECT_NE(QuarnIni().find("Version=5.23"), std::string::npos);
    EXPECT_NE(QuarnIni().find("FindTextWarn=True"), std::string::npos);
    // The size beside the position; the trash choice on its own line.
    EXPECT_NE(QuarnIni().find("StartY=-45}}Width=11040}}Height=8100}}"), std::string::npos);
    EXPECT_NE(QuarnIni().find("DeleteToTrash=True"), std::string::npos);

    // Without this reset the form would still hold the values set above, and the checks below
    // would pass even if the load read nothing.
    ResetProgramState();
    settings::LoadOptions();
    EXPECT_FALSE(f.ExeOnOwn.checked);
    EXPECT_TRUE(f.WarnBefore.checked);
    EXPECT_TRUE(f.IgnoreFindWarn.checked);
    EXPECT_EQ(f.StartX, 1200);
    EXPECT_EQ(f.StartY, -45);
    EXPECT_EQ(f.shownWidthTwips, 11040);
    EXPECT_EQ(f.shownHeightTwips, 8100);
    EXPECT_TRUE(f.DeleteToTrash.checked);

    // StartX and StartY still hold 1200 and -45 from the load, so the zeros in the file can only
    // come from the save's handling of a minimised window.
    f.minimized = true;
    settings::SaveOptions();
    EXPECT_NE(QuarnIni().find("StartX=0}}StartY=0}}"), std::string::npos) << QuarnIni();
}

TEST_F(SettingsFile, UnwritableSettingsFileIsReportedAndTheSaveStops) {
    fs::create_directory(winDir / "quarn.ini");  // a directory cannot be written as a file
    ScriptedUi ui;
    // A working save writes several keys, yet a single message is expected: the first failed write
    // ends the save instead of each key reporting its own.
    ui.Expect("Unable to save Option definition to Quarn.ini.");
    settings::SaveOptions();
}

TEST_F(SettingsFile, JunkInTheFileNeverBreaksLoading) {
    // The last line has no line break, and its third name must still load. The space after \xfe
    // ends the escape; a b directly behind it would be read as another hex digit.
    WriteQuarnIni(std::string("garbage line\r\n\x01\x02\xff\xfe binary\r\n[Quarn]\r\n=no key\r\n") +
                  "Options=" + std::string(10000, 'x') + "ExeOnOwn=Yes}}\r\n" +
                  "Options=WarnClear=Yes}}\r\n" + "Button1_to_3=*.c,*.h,*.cpp,");
    ScriptedUi ui;
    // Which messages the junk raises is not at issue here, only that the three loads finish and
    // give usable values.
    ui.AllowUnexpected();
    settings::LoadOptions();
    settings::LoadButtons();
    EXPECT_TRUE(settings::LoadActions());
    // The 10,000-character value is cut to the read buffer, so its ExeOnOwn is lost.
    EXPECT_FALSE(ui::Form().ExeOnOwn.checked);
    EXPECT_EQ(ui::Form().Button1[2], "*.cpp");
    // ActionAt counts from 0 and BuiltInUserAction from 1, so these two calls mean the same
    // action.
    EXPECT_EQ(actions::ActionAt(0), actions::BuiltInUserAction(1));
}

// Twelve names are stored three to a key, each ended by a comma. In the second row "thirteenchars"
// has 13 characters against a maximum of 12 and is the fifth name, so indexes 0 to 3 are loaded
// and 4 to 11 are not.
TEST_F(SettingsFile, ButtonsLoadUntilTheFirstBadName) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
        int firstKept;  // first button (0-based) that keeps the name held in memory
    };
    const Case cases[] = {
        {"Button1_to_3", "*.c,*.h,", "File name for Button 3 has no ending comma", 2},
        {"Button4_to_6", "*.one,thirteenchars,*.x,",
         "File name for Button 5 is too long: maximum is 12 :thirteenchars>", 4},
        {"Button7_to_9", "*.a,*.b,a b,", "File name for Button 9 contains invalid character", 8},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        // A marker that is neither in the file nor among the expected names, so a button the load
        // failed to set shows up.
        ui::Form().Button1.fill("shown");
        // Rows about a later key need a valid first key, or b[0] would not be "*.c". In the third
        // row Button4_to_6 is missing altogether, which does not stop the load: indexes 3 to 5
        // must still lose the marker.
        const std::string first =
            std::string(c.key) == "Button1_to_3" ? "" : "Button1_to_3=*.c,*.h,*.y,\r\n";
        WriteQuarnIni("[Quarn]\r\n" + first + c.key + "=" + c.value + "\r\n");
        ScriptedUi ui;
        ui.Expect(c.message);
        settings::LoadButtons();
        const auto& b = ui::Form().Button1;
        for (int i = 0; i < c.firstKept; ++i) EXPECT_NE(b[i], "shown") << c.key << " " << i;
        // From the refused name onward the form gets the default names, not the text it showed
        // before the load.
        for (int i = c.firstKept; i < 12; ++i) {
            EXPECT_EQ(b[i], settings::DefaultButtonNames()[i]) << c.key << " " << i;
        }
        EXPECT_EQ(b[0], "*.c");
        // Nothing counts as loaded, so leaving offers to save the buttons.
        EXPECT_NE(settings::LoadedButtonNames(), b);
    }
}

// A comma ends a name but a semicolon belongs to it, so "*.com;*.exe" fills one button with 11
// characters. The empty fifth name must also survive the trip.
TEST_F(SettingsFile, ButtonsSaveAndLoadBack) {
    auto& b = ui::Form().Button1;
    b = {"*.c",   "*.h",   "*.cpp", "a*.*",  "",      "*.{x}",
         "*.bak", "*.dat", "*.ini", "*.sys", "*.txt", "*.com;*.exe"};
    settings::SaveButtons();
    EXPECT_NE(QuarnIni().find("Button1_to_3=*.c,*.h,*.cpp,"), std::string::npos) << QuarnIni();
    EXPECT_NE(QuarnIni().find("Button10_to_12=*.sys,*.txt,*.com;*.exe,"), std::string::npos);
    // A copy is needed because b refers to the form itself, which the reset changes.
    const auto saved = b;
    ResetProgramState();
    settings::LoadButtons();
    EXPECT_EQ(ui::Form().Button1, saved);
    EXPECT_EQ(settings::LoadedButtonNames(), saved);
}

// A missing key and a bad record differ: Action2 is absent and only falls back to its default,
// while the window format " 12" of Action3 stops the reading. Action4 is well formed but comes
// later, so it stays built-in too. The load still returns true.
TEST_F(SettingsFile, ActionsFromTheFileUntilTheFirstBadRecord) {
    WriteQuarnIni(
        "[Quarn]\r\n"
        "Action1=List}} 2}}dir %a}} }}dos}}bat}} }}end}}\r\n"
        "Action3=Broken}} 12}}x}}warn}}win}} }} }} }}\r\n"
        "Action4=Never}} 1}}x}}warn}}win}} }} }} }}\r\n");
    ScriptedUi ui;
    ui.Expect("Window Format for Action 3 is not ' 0' to ' 9'");
    // Set beforehand to show that loading clears the flag.
    actions::ActionsChanged() = 1;
    ASSERT_TRUE(settings::LoadActions());
    EXPECT_EQ(actions::ActionAt(0).ActionName, "List");
    EXPECT_EQ(actions::ActionAt(0).ActionWindowMode, 2);
    EXPECT_EQ(actions::ActionAt(0).ActionIsWindows, 0);
    EXPECT_EQ(actions::ActionAt(1), actions::BuiltInUserAction(2));  // missing key: default
    for (int i = 2; i < 10; ++i) EXPECT_EQ(actions::ActionAt(i), actions::BuiltInUserAction(i + 1));
    EXPECT_EQ(ui::Form().ActionButton[0], "List");
    // The file names the fourth action "Never"; "Del" is the built-in caption.
    EXPECT_EQ(ui::Form().ActionButton[3], "Del");
    EXPECT_EQ(actions::ActionsChanged(), 0);
}

// A definition of 101 characters is one over the limit. That action is skipped with a message, its
// old line stays in the file, and saving goes on to Action10.
TEST_F(SettingsFile, ActionsSaveAndLoadBackExceptATooLongDefinition) {
    WriteQuarnIni("[Quarn]\r\nAction2=Old}} 1}}old def}}warn}}win}} }} }} }}\r\n");
    actions::ActionAt(0).ActionName = "First";
    actions::ActionAt(1).ActionDefinition = std::string(101, 'x');
    actions::ActionAt(9).ActionName = "Tenth";
    actions::ActionsChanged() = 1;
    {
        ScriptedUi ui;
        ui.Expect(
            "Unable to save Action 2.\r\nPlease reduce the action definition to 100 "
            "characters or less.");
        settings::SaveActions();
    }
    // The flag is cleared although Action 2 was not written, unlike after a failed write, where it
    // stays 1.
    EXPECT_EQ(actions::ActionsChanged(), 0);
    EXPECT_NE(QuarnIni().find("Action2=Old}} 1}}old def}}"), std::string::npos) << QuarnIni();
    EXPECT_NE(QuarnIni().find("Action1=First}} 1}}%copy %a a:\\%f}}warn}}win}} }} }} }}"),
              std::string::npos);

    ResetProgramState();
    ASSERT_TRUE(settings::LoadActions());
    EXPECT_EQ(actions::ActionAt(0).ActionName, "First");
    // The long definition existed only in memory, so after the reset the earlier record in the
    // file is what loads.
    EXPECT_EQ(actions::ActionAt(1).ActionName, "Old");
    EXPECT_EQ(actions::ActionAt(9).ActionName, "Tenth");
}

// One message for ten actions shows that the first failed write cancels the rest. The changed flag
// stays at 1, so the edits still count as unsaved.
TEST_F(SettingsFile, FailedSaveStopsAtTheFirstAction) {
    fs::create_directory(winDir / "quarn.ini");
    ScriptedUi ui;
    ui.Expect("Unable to save Action definition 1 to Quarn.ini. Saving cancelled.");
    actions::ActionsChanged() = 1;
    settings::SaveActions();
    EXPECT_EQ(actions::ActionsChanged(), 1);
}

TEST_F(SettingsFile, TestModeAnnouncesTheLoadAndSaveProcedures) {
    ui::Run().testMode = true;
    ScriptedUi ui;
    // The messages are scripted in the same order as the six calls below.
    for (const char* name : {"LoadOptions", "SaveOptions", "LoadButtons", "SaveButtons",
                             "LoadActions", "SaveActions"}) {
        ui.Expect(std::string("Quarnex /test is successful: ") + name + " procedure has started.");
    }
    settings::LoadOptions();
    settings::SaveOptions();
    settings::LoadButtons();
    settings::SaveButtons();
    settings::LoadActions();
    settings::SaveActions();
}

TEST_F(SettingsFile, OldSettingsMoveFromWinIniOnce) {
    WriteWinIni(
        "[intl]\r\nsShortDate=M/d/yy\r\n[Quarn]\r\n"
        "Action1=Moved}} 3}}notepad.exe %a}}warn}}win}} }} }} }}\r\n"
        "Button1_to_3=*.old,*.bat,*.com,\r\n"
        "Options=ExeOnOwn=No}}WarnBefore=No}}WarnClear=Yes}}GetAtStart=No}}StartX=5}}StartY=6}}\r\n"
        "Other=stays\r\n");
    WriteQuarnIni("[Quarn]\r\nOptions=StartX=30}}StartY=40}}\r\n");
    {
        ScriptedUi ui;
        ui.Expect(
            "This new version of Quarnex does not use Win.ini\r\n\r\nTransferring Quarn "
            "parameters from Win.ini to Quarn.ini",
            ui::AnswerOk, "Quarn section in Win.ini will be removed");
        // LoadActions comes first because it asks the question and sets the transfer flag. The
        // other two loads then take their values from Win.ini while the flag is 1, and
        // DeleteTransferredKeys removes the old keys and puts the flag back to 0.
        ASSERT_TRUE(settings::LoadActions());
        EXPECT_EQ(settings::TransferringFromWinIni(), 1);
        settings::LoadButtons();
        settings::LoadOptions();
        settings::DeleteTransferredKeys();
    }
    EXPECT_EQ(settings::TransferringFromWinIni(), 0);
    EXPECT_EQ(actions::ActionAt(0).ActionName, "Moved");
    EXPECT_EQ(ui::Form().Button1[0], "*.old");
    EXPECT_FALSE(ui::Form().GetStart.checked);
    EXPECT_EQ(ui::Form().StartX, 30);  // the position always comes from quarn.ini
    // No Save function was called above, so the loads themselves have written the moved values to
    // quarn.ini.
    const std::string ini = QuarnIni();
    EXPECT_NE(ini.find("Action1=Moved}} 3}}"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Button1_to_3=*.old,"), std::string::npos) << ini;
    EXPECT_NE(ini.find("GetAtStart=No"), std::string::npos) << ini;
    const std::string win = WinIni();
    EXPECT_EQ(win.find("Action1"), std::string::npos) << win;
    EXPECT_EQ(win.find("Button1_to_3"), std::string::npos) << win;
    EXPECT_NE(win.find("Other=stays"), std::string::npos) << win;

    // The next load finds nothing left to move and asks nothing.
    ScriptedUi quiet;
    ASSERT_TRUE(settings::LoadActions());
    EXPECT_EQ(settings::TransferringFromWinIni(), 0);
    EXPECT_EQ(actions::ActionAt(0).ActionName, "Moved");
}

TEST_F(SettingsFile, RefusedTransferWritesNothing) {
    WriteWinIni(
        "[intl]\r\nsShortDate=M/d/yy\r\n[Quarn]\r\nAction1=Moved}} 3}}x}}warn}}win}} }} }} }}\r\n");
    ScriptedUi ui;
    ui.ExpectContaining("Transferring Quarn parameters", ui::AnswerCancel);
    // A false result means that the transfer was refused. Neither file may change: quarn.ini is
    // not created and Win.ini keeps its keys.
    EXPECT_FALSE(settings::LoadActions());
    EXPECT_FALSE(fs::exists(winDir / "quarn.ini"));
    EXPECT_NE(WinIni().find("Action1=Moved"), std::string::npos);
}

// The comma must be refused because it separates names in the button keys: "*.c,*.h" stored as one
// name would load back as two. The second argument receives the offending character when the
// result is false.
TEST(ValidName, AllowsThePatternCharactersOnly) {
    char bad = 0;
    EXPECT_TRUE(settings::ValidName("*.com;*.exe", bad));
    EXPECT_TRUE(settings::ValidName("a_^$~!#%&-{}()@'?.z", bad));
    EXPECT_FALSE(settings::ValidName("*.c,*.h", bad));
    EXPECT_EQ(bad, ',');
    EXPECT_FALSE(settings::ValidName("a b", bad));
    EXPECT_EQ(bad, ' ');
}

}  // namespace
