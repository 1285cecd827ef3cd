// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/actionedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "program/actions/actiondefs.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/waitform.h"
#include "tests/support/scripted_ui.h"

namespace {

using actions::Action;
using actions::ActionAt;
using actions::QuarnAct;
using testing_support::ScriptedUi;
using testing_support::Visible;

const std::string CRLF = "\r\n";

// Starts each test from the built-in action table with the editor already open. The tests set
// fields of the form model and call the click handlers directly, then read back the action table,
// the list rows, the change counter and the main window's button captions. Row and table numbers
// differ by one: row N of the list is ActionAt(N - 1), so row 0 is the cut buffer at ActionAt(-1).
class EditorTest : public ::testing::Test {
  protected:
    // These objects are reached through global accessors and outlive a test, so whatever one test
    // changes must be put back here. The order matters: the table, the cut buffer and the fresh
    // model have to be in place before the last call, which opens the editor and builds its rows
    // from them. Run() must also be reset by then, because the editor stays closed while
    // actionRunning is set.
    void SetUp() override {
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        ui::WaitForm().Hide();
        actions::SetBuiltInUserActions();
        for (int k = 0; k < 10; ++k) actions::ParsePermanentAction(k);
        ActionAt(-1) = Action{};
        actions::ActionsChanged() = 0;
        QuarnAct() = actions::QuarnActModel{};
        actions::EditActionMenu_Click();
    }
    // Drops the clock value that the printing test pins, so that it does not carry over into later
    // tests.
    void TearDown() override { qlog::SetNowForTests(std::nullopt); }

    // Selects a row and types a definition over the loaded one.
    void Edit(int row, const std::string& text) {
        // The click must come first, because loading a row overwrites ActionText; in the other
        // order the typed text would be lost. The other fields keep the row's own values unless
        // the test changes them.
        actions::ActionList_Click(row);
        QuarnAct().ActionText = text;
    }
};

TEST_F(EditorTest, OpeningFillsTheListAndPlacesTheWindowBesideTheMainWindow) {
    auto& m = QuarnAct();
    // SetUp has already opened the editor, so it is hidden first; otherwise the check that a
    // running action blocks opening could not tell a refusal from an earlier opening.
    m.Hide();
    ui::Form().StartX = 1000;
    ui::Form().StartY = 500;
    m.WindowOption = 7;
    m.minimized = true;
    ui::Run().actionRunning = true;
    actions::EditActionMenu_Click();
    EXPECT_FALSE(m.Visible()) << "no editor while an action runs";

    ui::Run().actionRunning = false;
    actions::EditActionMenu_Click();
    EXPECT_TRUE(m.Visible());
    EXPECT_FALSE(m.minimized);
    // The left edge is StartX plus 2835 twips, here 1000 + 2835 = 3835, while the top edge is
    // StartY unchanged.
    EXPECT_EQ(m.leftTwips, 3835);
    EXPECT_EQ(m.topTwips, 500);
    // The 7 and the minimized flag set above must not survive reopening: the mode goes back to 1
    // and no row is selected.
    EXPECT_EQ(m.WindowOption, 1);
    EXPECT_EQ(m.selectedRow, -1);
    // One row for the cut buffer plus ten for the actions. A row holds tab-separated label, name,
    // bracketed mode with flags, and definition; a flag that is off keeps its place as a blank, so
    // the commas stay in the same positions.
    ASSERT_EQ(m.ActionList.size(), 11u);
    EXPECT_EQ(m.ActionList[0], "Cut Buffer\t\t( 1,dos, , , , )\t");
    EXPECT_EQ(m.ActionList[1], "Action 1\tCopy to A:\t( 1,win, , , ,warn)\t%copy %a a:\\%f");
    EXPECT_EQ(m.ActionList[7], "Action 7\tDir\t( 1,dos,bat,mid,end, )\tdir %a");
    EXPECT_EQ(m.ActionList[10],
              "Action 10\tCopy From\t( 1,win, , , ,warn)\t%copy %curdrv:\\%curdir\\%f %a");
}

TEST_F(EditorTest, SelectingARowLoadsItsActionWithoutAnyAdvice) {
    ScriptedUi ui;  // fails on any message
    Action& a = ActionAt(4);
    // After the name, mode and definition the five numbers are warn, Windows, batch, middle pause
    // and end pause. Here 0, 0, 1, 0, 1 gives a DOS action with batch and end pause, which is what
    // the boxes must show after row 5 is clicked.
    a = Action{"Odd", 7, "dir", 0, 0, 1, 0, 1};
    actions::ActionList_Click(5);
    const auto& m = QuarnAct();
    EXPECT_EQ(m.selectedRow, 5);
    EXPECT_EQ(m.ActionText, "dir");
    EXPECT_EQ(m.ActionCaption, "Odd");
    EXPECT_EQ(m.WindowOption, 7);
    EXPECT_FALSE(m.WinRunCheck);
    EXPECT_TRUE(m.BatchCheck);
    EXPECT_FALSE(m.MidCheck);
    EXPECT_TRUE(m.EndCheck);
    EXPECT_FALSE(m.WarnCheck);
    // Choosing the mode the action already has is no news either.
    actions::WindowOption_Click(7);
}

// One typed definition with its outcome. Messages and refusal are independent: a case may show a
// message and still store a corrected text, or store a text in silence when the message list is
// empty.
struct CheckCase {
    const char* typed;
    std::vector<std::string> messageEnds;  // each message shown, by its last line(s)
    const char* stored;                    // nullptr: refused, nothing stored
};

// The three heads are the usage text that opens a command's format messages; each case appends the
// line that names its particular problem.
const std::string kDelHead =
    "%DEL command has format  %DEL file_to_delete\r\nsuch as  %DEL %A\r\n\r\n";
const std::string kCopyHead =
    "%COPY command has format:\r\n\r\n%COPY From_file To_file\r\n\r\nsuch as %COPY  %A  "
    "%D:\\SAVE\\%P\\%F\r\n\r\n";
const std::string kAttribHead =
    "%ATTRIB command has format:\r\n\r\n%ATTRIB File_Name Attributes\r\n\r\nsuch as %ATTRIB  %A  "
    "+A-R\r\n\r\n";
// This warning informs without refusing: the cases that show it still store their definition. It
// is shared with the loop below, which uses it to pick out the messages whose title and icon are
// checked.
const std::string kHiddenWarning =
    "Setting the file attributes to Hidden or System can\r\n\r\nhide the file from Quarnex and "
    "other applications.";

TEST_F(EditorTest, BuiltInCommandsAreCheckedCorrectedOrRefused) {
    // The cases separate neighbouring mistakes. "%del" lacks the space, while "%DEL   " has it but
    // lacks the file. "%copy %a %A" counts as the same file twice because case is ignored. In
    // "%attrib %a +A -R" the second space ends the attributes, so "+A" is kept and "-R" is
    // removed, whereas "+A-R" passes whole. The hidden-file warning comes for "+H" and "+s", but
    // not for "+A-R".
    const std::vector<CheckCase> cases = {
        {"%del  %a  extra", {kDelHead + "Removing extra item after file_to_delete."}, "%del %a"},
        {"%del %a x", {}, "%del %a"},
        {" %del %a", {"%DEL command needs to be at the start of the Action"}, nullptr},
        {"%del", {kDelHead + "Missing space after the %DEL"}, nullptr},
        {"%DEL   ", {kDelHead + "Missing the file_to_delete."}, nullptr},
        {"%copy %a", {kCopyHead + "Missing the space between the two files."}, nullptr},
        {"%copy %a %a", {kCopyHead + "From and To files cannot be the same."}, nullptr},
        {"%copy %a %A", {kCopyHead + "From and To files cannot be the same."}, nullptr},
        {"%copy  %a   c:\\x\\%f  more",
         {kCopyHead + "Removing extra characters after To_file."},
         "%copy %a c:\\x\\%f"},
        {"%copy %a ", {kCopyHead + "Missing the To_file."}, nullptr},
        {"%copy.%a b", {kCopyHead + "Missing the space after the %COPY."}, nullptr},
        {"dir %copy", {"%COPY command needs to be at the start of the Action"}, nullptr},
        {"%attrib %a +A-R", {}, "%attrib %a +A-R"},
        {"%attrib %a +A -R",
         {kAttribHead + "Removing extra characters after Attributes."},
         "%attrib %a +A"},
        {"%attrib %a +A+A",
         {kAttribHead + "Attribute must be one of A,R,H or S.\r\nFound duplicate 'A'"},
         nullptr},
        {"%attrib %a +A-",
         {kAttribHead + "Attribute must be one of A,R,H or S.\r\nFound '-'"},
         nullptr},
        {"%attrib %a +Q",
         {kAttribHead + "Attribute must be one of A,R,H or S.\r\nFound 'Q'"},
         nullptr},
        {"%attrib %a A+", {kAttribHead + "Each attribute must start with - or +"}, nullptr},
        {"%attrib %a",
         {kAttribHead + "Missing the space between the\r\nfile name and the Attributes."},
         nullptr},
        {"%attrib  %a  ", {kAttribHead + "Missing the Attributes."}, nullptr},
        {"%attrib%a +r", {kAttribHead + "Missing the space after the %ATTRIB."}, nullptr},
        {"%attrib %a +H", {kHiddenWarning}, "%attrib %a +H"},
        {"%attrib %a -r+s", {kHiddenWarning}, "%attrib %a -r+s"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // The table and the counter are restored for each case, since an accepted case rewrites
        // action 2 and would otherwise change the starting point of the next one.
        actions::SetBuiltInUserActions();
        actions::ActionsChanged() = 0;
        ScriptedUi ui;
        for (const std::string& m : c.messageEnds) ui.Expect(m);
        Edit(2, c.typed);
        // Taken after Edit, which changes the form but not the table, so a refused definition can
        // be compared with the untouched action.
        const Action before = ActionAt(1);
        // The test compares this value before and after rather than with a fixed number; a refusal
        // has to raise it, which stands for the cursor going back to the definition.
        const int focus = QuarnAct().actionTextFocus;
        actions::Accept_Click();
        // Acceptance stores the text, counts one change and deselects the row. Refusal does none
        // of these and keeps row 2 selected, so the person can correct what was typed.
        if (c.stored) {
            EXPECT_EQ(ActionAt(1).ActionDefinition, c.stored);
            EXPECT_EQ(actions::ActionsChanged(), 1);
            EXPECT_EQ(QuarnAct().selectedRow, -1);
        } else {
            EXPECT_EQ(ActionAt(1), before);
            EXPECT_EQ(actions::ActionsChanged(), 0);
            EXPECT_EQ(QuarnAct().selectedRow, 2) << "the edit stays for correction";
            EXPECT_GT(QuarnAct().actionTextFocus, focus) << "focus back in the definition";
        }
        // The emptiness check has to come first, because silent cases show nothing and back() on
        // an empty vector is undefined.
        if (!ui.shown.empty() && ui.shown.back().text == kHiddenWarning) {
            EXPECT_EQ(ui.shown.back().title, "Attribute Warning");
            EXPECT_EQ(ui.shown.back().style, ui::IconInformation);
        }
    }
}

// A definition that starts with a built-in command overrides the form: with the Windows box off,
// three batch boxes on and mode 3, the stored action is still Windows, without batch or pauses, in
// mode 1. The warning choice is kept.
TEST_F(EditorTest, AcceptedBuiltInIsAWindowsActionInNormalModeWithoutBatch) {
    ScriptedUi ui;
    Edit(3, "%copy %a c:\\save\\%f");
    auto& m = QuarnAct();
    // Fourteen characters are typed and ten are kept, so the name, the list row and the button
    // caption all read "Fourteen c".
    m.ActionCaption = "Fourteen chars";
    m.WinRunCheck = false;
    m.BatchCheck = m.MidCheck = m.EndCheck = true;
    m.WarnCheck = false;
    m.WindowOption = 3;
    actions::Accept_Click();
    const Action& a = ActionAt(2);
    EXPECT_EQ(a, (Action{"Fourteen c", 1, "%copy %a c:\\save\\%f", 0, 1, 0, 0, 0}));
    EXPECT_EQ(ui::Form().ActionButton[2], "Fourteen c");
    EXPECT_EQ(actions::ActionsChanged(), 1);
    EXPECT_EQ(m.ActionList[3], "Action 3\tFourteen c\t( 1,win, , , , )\t%copy %a c:\\save\\%f");
    EXPECT_EQ(m.selectedRow, -1);
    EXPECT_EQ(m.ActionText, "");
    EXPECT_EQ(m.ActionCaption, "");
    EXPECT_FALSE(m.WarnCheck || m.WinRunCheck || m.BatchCheck || m.MidCheck || m.EndCheck);

    // An ordinary DOS program keeps the boxes and the mode as chosen.
    Edit(4, "type %a");
    m.WinRunCheck = false;
    m.BatchCheck = m.EndCheck = m.WarnCheck = true;
    m.MidCheck = false;
    m.WindowOption = 2;
    actions::Accept_Click();
    // The name is still the built-in "Del", because the second edit replaced the definition and
    // left the caption that row 4 had loaded.
    EXPECT_EQ(ActionAt(3), (Action{"Del", 2, "type %a", 1, 0, 1, 0, 1}));
}

// The cut buffer has no button and does not count as a change to the actions, so accepting an edit
// there must leave both the counter and the captions as they were.
TEST_F(EditorTest, OkOnTheCutBufferLeavesTheActionsAndButtonsAlone) {
    ScriptedUi ui;
    // A copy rather than a reference, so that the comparison at the end is with the captions from
    // before the edit.
    const auto buttons = ui::Form().ActionButton;
    Edit(0, "notepad.exe %a");
    QuarnAct().ActionCaption = "Note";
    QuarnAct().WinRunCheck = true;
    actions::Accept_Click();
    EXPECT_EQ(ActionAt(-1).ActionDefinition, "notepad.exe %a");
    EXPECT_EQ(ActionAt(-1).ActionName, "Note");
    EXPECT_EQ(actions::ActionsChanged(), 0);
    EXPECT_EQ(ui::Form().ActionButton, buttons);

    // Nothing selected: OK does nothing.
    QuarnAct().ActionText = "dir";
    // The first OK left selectedRow at -1, meaning no row. That must not be mistaken for
    // ActionAt(-1), which is the buffer; if it were, "dir" would land there.
    actions::Accept_Click();
    EXPECT_EQ(ActionAt(-1).ActionDefinition, "notepad.exe %a");
}

// Three spaces are not refused like a faulty command: the message is shown, the definition becomes
// empty, and the accept counts as a change.
TEST_F(EditorTest, BlankDefinitionIsResetToEmpty) {
    ScriptedUi ui;
    ui.Expect("Action had only blank spaces in it. Reset to empty.");
    Edit(1, "   ");
    actions::Accept_Click();
    EXPECT_EQ(ActionAt(0).ActionDefinition, "");
    EXPECT_EQ(actions::ActionsChanged(), 1);
}

// A combined action may not name its own row number. The blocks share one action table, so the
// result of the first block is the starting point of the second, while each block has its own
// message script.
TEST_F(EditorTest, CombinedActionsAreCheckedAgainstTheirOwnRow) {
    const std::string created = "Created a combined Action out of 2 other Actions.";
    {
        ScriptedUi ui;
        ui.ExpectContaining(created);
        Edit(3, "%ACTION1+%ACTION2");
        actions::Accept_Click();
        EXPECT_EQ(ActionAt(2).ActionDefinition, "%ACTION1+%ACTION2");
    }
    {
        ScriptedUi ui;
        ui.Expect(
            "Cannot add the current Action to itself.\r\n\r\n%ACTION3 cannot be part of Action 3");
        // Row 3 is ActionAt(2), and %ACTION3 uses the row number. The refusal therefore leaves the
        // "%ACTION1+%ACTION2" stored by the block above in place.
        Edit(3, "%ACTION1+%ACTION3");
        const int focus = QuarnAct().actionTextFocus;
        actions::Accept_Click();
        EXPECT_EQ(ActionAt(2).ActionDefinition, "%ACTION1+%ACTION2");
        EXPECT_GT(QuarnAct().actionTextFocus, focus);
    }
    {
        // The buffer checks nothing against itself; pasting it into action 1 is refused.
        ScriptedUi ui;
        ui.ExpectContaining(created);
        // The buffer accepts a text that names action 1, because the buffer is not itself a
        // numbered action. The same text becomes a self-reference once it is pasted into row 1, so
        // pasting has to repeat the check against the receiving row.
        Edit(0, "%ACTION1+%ACTION2");
        actions::Accept_Click();
        ui.Expect(
            "Cannot add the current Action to itself.\r\n\r\n%ACTION1 cannot be part of Action 1");
        // The first block's accept raised the counter, so it is cleared here to show that the
        // refused paste adds nothing.
        actions::ActionsChanged() = 0;
        actions::ActionList_Click(1);
        actions::PasteAction_Click();
        EXPECT_EQ(ActionAt(0).ActionDefinition, "%copy %a a:\\%f");
        EXPECT_EQ(actions::ActionsChanged(), 0);
    }
}

// Copying fills the buffer without counting as a change, and pasting writes the whole action,
// flags and mode included, and counts once. Both end with no row selected, so the person must
// click a row again between the two.
TEST_F(EditorTest, CopyAndPasteMoveWholeActionsThroughTheBuffer) {
    ScriptedUi ui;
    actions::ActionList_Click(7);
    actions::CopyAction_Click();
    EXPECT_EQ(ActionAt(-1), ActionAt(6));
    EXPECT_EQ(actions::ActionsChanged(), 0);
    EXPECT_EQ(QuarnAct().selectedRow, -1);
    EXPECT_EQ(QuarnAct().ActionList[0], "Cut Buffer\tDir\t( 1,dos,bat,mid,end, )\tdir %a");

    actions::ActionList_Click(2);
    actions::PasteAction_Click();
    EXPECT_EQ(ActionAt(1), ActionAt(6));
    EXPECT_EQ(ui::Form().ActionButton[1], "Dir");
    EXPECT_EQ(actions::ActionsChanged(), 1);

    const std::string copyHelp =
        "To use the Copy button, select an Action\r\nto copy into the Cut Buffer\r\nand then "
        "press the Copy button.";
    const std::string pasteHelp =
        "To use the Paste button, select an Action\r\nto receive the contents of the Cut "
        "Buffer\r\nand then press the Paste button.";
    // Four messages for two situations: first with no row selected, as the paste has just
    // deselected row 2, then with row 0 selected. The buffer can be neither the source of a copy
    // nor the target of a paste.
    ui.Expect(copyHelp).Expect(pasteHelp).Expect(copyHelp).Expect(pasteHelp);
    actions::CopyAction_Click();
    actions::PasteAction_Click();
    actions::ActionList_Click(0);
    actions::CopyAction_Click();
    actions::PasteAction_Click();
}

TEST_F(EditorTest, DoubleClickClearsARowAfterTheQuestion) {
    ScriptedUi ui;
    const std::string title = "About to clear Action Definition";
    // The question names the row number, and answering No must leave the action exactly as built
    // in. BuiltInUserAction counts from 1, so its 3 is the same action as ActionAt(2).
    ui.Expect("                    Clear Action 3 ?", ui::AnswerNo, title);
    actions::ActionList_DblClick(3);
    EXPECT_EQ(ActionAt(2), actions::BuiltInUserAction(3));

    ui.Expect("                    Clear Action 3 ?", ui::AnswerYes, title);
    actions::ActionList_DblClick(3);
    // A cleared action is not all zeros: it keeps mode 1 and has the batch flag on, which the row
    // shows as "( 1,dos,bat, , , )".
    EXPECT_EQ(ActionAt(2), (Action{"", 1, "", 0, 0, 1, 0, 0}));
    EXPECT_EQ(QuarnAct().ActionList[3], "Action 3\t\t( 1,dos,bat, , , )\t");
    EXPECT_EQ(ui::Form().ActionButton[2], "");
    EXPECT_EQ(actions::ActionsChanged(), 1);
    EXPECT_EQ(ui.shown.back().style, ui::YesNo);

    actions::ActionsChanged() = 0;
    // A definition is put in the buffer first so that clearing it can be seen; unlike clearing an
    // action, this leaves the counter at zero.
    ActionAt(-1).ActionDefinition = "dir";
    ui.Expect("                    Clear cut buffer ?", ui::AnswerYes, title);
    actions::ActionList_DblClick(0);
    EXPECT_EQ(ActionAt(-1).ActionDefinition, "");
    EXPECT_EQ(actions::ActionsChanged(), 0);
}

// Cancel has to undo what was typed in the form without touching the table: the fields go blank,
// the mode returns from 3 to 1, and action 5 still equals its built-in form. Exit then hides the
// window.
TEST_F(EditorTest, CancelDropsTheEditAndExitHides) {
    ScriptedUi ui;
    Edit(5, "something else");
    QuarnAct().WindowOption = 3;
    actions::Discard_Click();
    const auto& m = QuarnAct();
    EXPECT_EQ(m.selectedRow, -1);
    EXPECT_EQ(m.ActionText, "");
    EXPECT_EQ(m.WindowOption, 1);
    EXPECT_FALSE(m.WarnCheck || m.WinRunCheck || m.BatchCheck);
    EXPECT_EQ(ActionAt(4), actions::BuiltInUserAction(5));
    actions::ExitAction_Click();
    EXPECT_FALSE(m.Visible());
}

// The button caption names the view that the next click brings, so the short window shows "Detail"
// and the full one "Summary". The help texts are emptied in the short view and must be restored
// with the height.
TEST_F(EditorTest, DetailButtonSwitchesBetweenShortAndFullWindow) {
    auto& m = QuarnAct();
    const int full = m.heightTwips;
    actions::Detail_Button_Click();
    EXPECT_EQ(m.heightTwips, 3430);
    EXPECT_EQ(m.Detail_Button, "Detail");
    EXPECT_EQ(m.ActHelpText, "");
    EXPECT_EQ(m.ActHelpText2, "");
    // The window is reopened while short. If opening remembered the current height again, 3430
    // would be taken as the full height and the next click could not bring back the original.
    actions::EditActionMenu_Click();  // reopening keeps the height first remembered
    actions::Detail_Button_Click();
    EXPECT_EQ(m.heightTwips, full);
    EXPECT_EQ(m.Detail_Button, "Summary");
    EXPECT_EQ(m.ActHelpText, "Click on Action to: Edit, Copy to buffer, Paste to from buffer");
    EXPECT_EQ(m.ActHelpText2, "Double Click to clear action definition");
}

// The handlers receive the new state of the box as their argument and may set it back in the
// model. The steps build on each other: each starts from the boxes left by the one before, so
// moving or removing one changes which messages the later ones show.
TEST_F(EditorTest, BoxReactionsKeepWindowsAndBatchApart) {
    const std::string advice =
        "Running a Dos program without the Dos Batch File\r\nmay result in an 'out of memory' "
        "error if you select\r\nmore than a couple of files to run the action on.";
    const std::string recommend =
        "\r\n\r\nUsing the Warning option or the Dos Batch File option\r\nis recommended.";
    auto& m = QuarnAct();
    ScriptedUi ui;
    actions::ActionList_Click(7);  // Dir: dos, bat, mid, end, no warn

    // Windows programs have no batch file, so turning the box on clears batch and both pauses
    // without a message. Turning batch or the middle pause on afterwards is answered with a
    // message and undone.
    actions::WinRunCheck_Click(true);
    EXPECT_FALSE(m.BatchCheck || m.MidCheck || m.EndCheck);
    ui.Expect(
        "Current program type is Windows.\r\n\r\nDos batch mode available only for "
        "Dos\r\ncommands and programs.");
    actions::BatchCheck_Click(true);
    EXPECT_FALSE(m.BatchCheck);
    ui.Expect(
        "In order to pause between actions in the Dos batch file\r\nthe Multiple File Dos "
        "Batch box must be checked");
    actions::MidCheck_Click(true);
    EXPECT_FALSE(m.MidCheck);
    // Going back to DOS turns batch on again by itself, and that is why the end pause can be
    // checked next without a message.
    actions::WinRunCheck_Click(false);
    EXPECT_TRUE(m.BatchCheck);
    actions::EndCheck_Click(true);
    EXPECT_TRUE(m.EndCheck);

    // Batch goes off with the warning box clear, so the recommendation follows the advice. Both
    // pauses go off too, since they depend on batch.
    ui.Expect(advice + recommend);
    actions::BatchCheck_Click(false);
    EXPECT_FALSE(m.EndCheck || m.MidCheck);
    ui.Expect(
        "In order to pause at the end of the Dos batch file\r\nthe Multiple File Dos Batch "
        "box must be checked");
    actions::EndCheck_Click(true);
    EXPECT_FALSE(m.EndCheck);
    actions::WarnCheck_Click(true);
    actions::BatchCheck_Click(true);
    // With the warning box on, turning batch off brings the advice alone; clearing the warning box
    // afterwards leaves neither option on, so the recommendation returns.
    ui.Expect(advice);
    actions::BatchCheck_Click(false);
    ui.Expect(advice + recommend);
    actions::WarnCheck_Click(false);
    EXPECT_TRUE(ui.ScriptDone());
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, advice + recommend) << "warning clear by now";

    ui.Expect(
        "Your selection is acceptable, however,\r\nthe usual Windows modes are :\r\n\r\n   "
        "1 - Normal\r\n   2 - Show Minimized\r\n   3 - Show Maximized");
    // Mode 0 brings the note although it is accepted, while mode 3 is among the usual three and
    // passes in silence, even though the selected action has mode 1.
    actions::WindowOption_Click(0);
    actions::WindowOption_Click(3);
    EXPECT_EQ(m.WindowOption, 3);

    // Without a selected row the boxes still follow each other, silently.
    actions::Discard_Click();
    actions::BatchCheck_Click(false);
    actions::WarnCheck_Click(false);
    actions::WindowOption_Click(6);
    // Batch is off, so the middle pause is still set back, but with no row selected the message
    // shown earlier for this is left out.
    actions::MidCheck_Click(true);
    EXPECT_FALSE(m.MidCheck);
}

TEST_F(EditorTest, PreviewShowsTheSampleExpansion) {
    ScriptedUi ui;
    ui.Expect(
        "No Action to preview.\r\n\r\nClick on one of the Actions in the\r\nlist box to "
        "select example to show.");
    // SetUp leaves no row selected and the definition empty, so there is nothing to expand. The
    // later previews set ActionText alone, which is enough without selecting a row.
    actions::ShowExample_Click();
    ui.Expect("For %ACTION commands, examine each\r\nof the combined Actions separately.");
    QuarnAct().ActionText = "%action1+%action2";
    actions::ShowExample_Click();

    const std::string expected =
        "Action to do:    (Display lines may wrap if long)\r\n\r\n"
        "%COPY %A %CURDRV:\\%CURDIR\\%F\r\n\r\n"
        "Action result: \r\n\r\n"
        "%_COPY C:\\WINDOWS\\SYSTEM\\README.TXT C:\\DOS\\README.TXT\r\n\r\n"
        "Sample file is C:\\WINDOWS\\SYSTEM\\README.TXT :\r\n\r\n"
        "%A = C:\\WINDOWS\\SYSTEM\\README.TXT = All of path\r\n"
        "%D = C = Drive ( without ':\\' )\r\n"
        "%P = WINDOWS\\SYSTEM = Path ( without '\\' )\r\n"
        "%F = README.TXT = File Name\r\n"
        "%N = README = 8 character Name\r\n"
        "%E = TXT = 3 character Extension\r\n\r\n"
        "Sample current directory is C:\\DOS :\r\n\r\n"
        "%CURDRV = C = Current Drive ( without ':\\' )\r\n"
        "%CURDIR = DOS = Current Directory ( without '\\' )";
    ui.Expect(expected, ui::AnswerOk, "Preview of Action when run");
    QuarnAct().ActionText = "%copy %a %curdrv:\\%curdir\\%f";
    actions::ShowExample_Click();

    // Long tokens win over the short ones they begin with; no backslash collapse.
    const auto result = [](const std::string& def) {
        const std::string msg = actions::PreviewMessage(def);
        const std::string head = "Action result: \r\n\r\n";
        const size_t at = msg.find(head) + head.size();
        return msg.substr(at, msg.find("\r\n", at) - at);
    };
    // The command word is recognised before the file tokens. Without that, %ATTRIB would begin
    // with %A and %DEL with %D, and the latter would expand to "CEL".
    EXPECT_EQ(result("%Attrib %a -R"), "%_ATTRIB C:\\WINDOWS\\SYSTEM\\README.TXT -R");
    EXPECT_EQ(result("%del %d:\\%p\\%n.%e"), "%_DEL C:\\WINDOWS\\SYSTEM\\README.TXT");
    // %CURDRV becomes C, both backslashes stay, and %q, which is no known token, is left in place
    // but upper-cased like the rest.
    EXPECT_EQ(result("x %curdrv:\\\\%q"), "X C:\\\\%Q");
}

TEST_F(EditorTest, PrintAsksThenPrintsAllTwentyActions) {
    ScriptedUi ui;
    ui.Expect("    Print the list of Actions ?", ui::AnswerNo, "About to print list");
    actions::PrintActions_Click();
    EXPECT_TRUE(ui.printed.empty());

    // The heading prints local time, so the zone is fixed to UTC and tzset() applies it; otherwise
    // the expected stamp would depend on the machine running the test.
    setenv("TZ", "UTC0", 1);
    tzset();
    qlog::SetNowForTests(std::time_t{1700000000});  // 11-14-2023 22:13:20 UTC
    // The definition has 54 characters, and a printed line takes 50 of them. "TAIL" therefore
    // moves to a second line, indented by 22 spaces to stand beneath the definition's column.
    ActionAt(1) = Action{"Long", 9, std::string(50, 'a') + "tail", 1, 0, 1, 1, 1};
    // Mode 12 has no name to print, so its line must end in "?:Format" instead of a number and
    // name.
    ActionAt(2).ActionWindowMode = 12;
    bool waitShown = false;
    // The wait window is hidden again before PrintActions_Click returns, so a callback is needed
    // to notice that it appeared. The lambda refers to a local variable, and the wait form
    // outlives the test, so the callback must be removed before the test ends.
    ui::WaitForm().SetOnChange([&] {
        if (ui::WaitForm().Visible()) waitShown = true;
    });
    ui::Form().StartX = 100;
    ui::Form().StartY = 200;
    ui.Expect("    Print the list of Actions ?", ui::AnswerYes, "About to print list");
    actions::PrintActions_Click();
    ui::WaitForm().SetOnChange(nullptr);
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(ui::WaitForm().Visible());
    EXPECT_EQ(ui::WaitForm().text, "Printing Action details");
    // The position follows the main window: 3568 is 3468 beyond StartX, and 2540 is 2340 beyond
    // StartY.
    EXPECT_EQ(ui::WaitForm().leftTwips, 3568);
    EXPECT_EQ(ui::WaitForm().topTwips, 2540);
    EXPECT_EQ(ui.hourglassDepth, 0);

    const std::vector<std::string>& p = ui.printed;
    ASSERT_GE(p.size(), 12u);
    const std::vector<std::string> head = {
        "",
        "",
        std::string(15, ' ') + "Quarnex Actions, as of 11-14-2023 22:13:20",
        std::string(15, ' ') + std::string(43, '-'),
        "",
        "",
        std::string(10, ' ') + "Definable Actions:",
        "",
        "       1) Copy to A:  %COPY %A A:\\%F",
        std::string(22, ' ') + "Internal  warn  1:Normal",
        "       2) Long        " + std::string(50, 'A'),
        std::string(22, ' ') + "TAIL",
        std::string(22, ' ') + "DOS       warn  batch  midpause  endpause  9:Restore",
        "       3) Edit        NOTEPAD.EXE %A",
        std::string(22, ' ') + "Windows   warn  ?:Format",
    };
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(p[i], head[i]) << "line " << i;
    const auto bar = std::find(p.begin(), p.end(), std::string(10, ' ') + "Button Bar Actions:");
    // The iterator is dereferenced on both sides below, so the test has to stop here if the
    // heading was not printed. Numbering runs on from the ten definable actions, which makes the
    // first button bar entry 11 and the last 20.
    ASSERT_NE(bar, p.end());
    EXPECT_EQ(*(bar - 1), "");
    EXPECT_EQ(*(bar - 2), "");
    EXPECT_EQ(*(bar + 1), "");
    EXPECT_EQ(*(bar + 2), "      11) Copy to A:  %COPY %A A:\\%F");
    EXPECT_EQ(p.back(), std::string(22, ' ') + "Internal  warn  1:Normal") << "20: Del";
    EXPECT_EQ(p[p.size() - 2], "      20) Del         %DEL %A");

    // In the /min mode no wait window appears.
    ui::Run().minMode = true;
    // The flag still holds true from the first printing and the callback was removed, so both are
    // set up again; without the reset the final check could not pass.
    waitShown = false;
    ui::WaitForm().SetOnChange([&] {
        if (ui::WaitForm().Visible()) waitShown = true;
    });
    ui.Expect("    Print the list of Actions ?", ui::AnswerYes, "About to print list");
    actions::PrintActions_Click();
    ui::WaitForm().SetOnChange(nullptr);
    EXPECT_FALSE(waitShown);
}

}  // namespace
