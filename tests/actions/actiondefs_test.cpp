// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/actiondefs.h"

#include <gtest/gtest.h>

#include "program/ui/mainform.h"
#include "tests/support/scripted_ui.h"

namespace {

using actions::Action;
using actions::ActionAt;
using actions::BuildActionRecord;
using actions::ParseActionRecord;

TEST(ActionRecord, BuiltInActionsBuildTheirDocumentedRecords) {
    // A record is eight fields, each closed by "}}": caption, window mode, definition, warn, win
    // or dos, bat, mid, end. The mode is a space and a digit, and a flag that is off is stored as
    // a single space, so the closing marks still line up with the fields.
    EXPECT_EQ(BuildActionRecord(actions::BuiltInUserAction(1)),
              "Copy to A:}} 1}}%copy %a a:\\%f}}warn}}win}} }} }} }}");
    EXPECT_EQ(BuildActionRecord(actions::BuiltInUserAction(6)),
              "Have File}} 1}}if exist %curdrv:\\%curdir\\%f echo %a exists in "
              "%curdrv:\\%curdir}}warn}}dos}}bat}}mid}}end}}");
    EXPECT_EQ(BuildActionRecord(actions::BuiltInUserAction(7)),
              "Dir}} 1}}dir %a}} }}dos}}bat}}mid}}end}}");
}

TEST(ActionRecord, EveryBuiltInUserActionSurvivesSaveAndLoad) {
    // Built-in user actions are numbered from 1, while their places in the action table start at
    // 0.
    for (int n = 1; n <= 10; ++n) {
        const Action& a = actions::BuiltInUserAction(n);
        Action back;
        std::string message;
        ASSERT_TRUE(ParseActionRecord(BuildActionRecord(a), n, back, message)) << message;
        EXPECT_EQ(back, a) << "action " << n;
    }
}

struct ParseCase {
    const char* record;
    const char* message;  // empty: parses
};

TEST(ActionRecord, ParseErrorsNameTheFieldAndTheAction) {
    // The records break off one field later each time, which pins both the order of reading and
    // the name used for each field. The window mode must be exactly a space and one digit: " 7"
    // passes, while "1", " 12" and " a" are refused.
    const ParseCase cases[] = {
        {"Edit", "Caption for Action 3 has no ending }}"},
        {"Edit}} 1", "Window Format for Action 3 has no ending }}"},
        {"Edit}} 12}}x}}warn}}win}} }} }} }}", "Window Format for Action 3 is not ' 0' to ' 9'"},
        {"Edit}}1}}x}}warn}}win}} }} }} }}", "Window Format for Action 3 is not ' 0' to ' 9'"},
        {"Edit}} a}}x}}warn}}win}} }} }} }}", "Window Format for Action 3 is not ' 0' to ' 9'"},
        {"Edit}} 1}}notepad.exe", "Definition for Action 3 has no ending }}"},
        {"Edit}} 1}}x}}warn", "Start Warning for Action 3 has no ending }}"},
        // The definition's "}}" followed by one more: an empty warn field, then
        // no indicator is left.
        {"Edit}} 1}}notepad.exe %a}}}}", "Windows/Dos indicator for Action 3 has no ending }}"},
        {"Edit}} 1}}x}}warn}}win", "Windows/Dos indicator for Action 3 has no ending }}"},
        {"Edit}} 1}}x}}warn}}win}}bat", "bat/nobat indicator for Action 3 has no ending }}"},
        {"Edit}} 1}}x}}warn}}win}} }} ", "mid/nomid indicator for Action 3 has no ending }}"},
        {"Edit}} 1}}x}}warn}}win}} }} }}end", "end/noend indicator for Action 3 has no ending }}"},
        {"Edit}} 7}}x}}warn}}win}} }} }} }}", ""},
    };
    for (const ParseCase& c : cases) {
        Action a;
        // A known caption is set first, so that a parser writing fields before it has checked the
        // whole record would be caught.
        a.ActionName = "untouched";
        std::string message;
        const bool ok = ParseActionRecord(c.record, 3, a, message);
        EXPECT_EQ(ok, std::string(c.message).empty()) << c.record;
        if (!ok) {
            EXPECT_EQ(message, c.message) << c.record;
            EXPECT_EQ(a.ActionName, "untouched") << "a failed parse leaves the action alone";
        }
    }
}

TEST(ActionRecord, FieldsAreReadExactlyAndCaptionsCut) {
    Action a;
    std::string message;
    // The 14-character caption is cut to its first 10, "Fourteen c". The text after the eighth
    // "}}" is ignored, and words are compared with their case, so "WARN", "Win" and "MID" all
    // count as not set.
    ASSERT_TRUE(ParseActionRecord("Fourteen chars}} 7}}dir %a}}WARN}}Win}}bat}}MID}}end}}junk", 10,
                                  a, message));
    EXPECT_EQ(a.ActionName, "Fourteen c");
    EXPECT_EQ(a.ActionWindowMode, 7);
    EXPECT_EQ(a.ActionDefinition, "dir %a");
    EXPECT_EQ(a.ActionWarn, 0);       // capitals do not count
    EXPECT_EQ(a.ActionIsWindows, 0);  // anything but "win" is DOS
    EXPECT_EQ(a.ActionBatch, 1);
    EXPECT_EQ(a.ActionPauseBetween, 0);
    EXPECT_EQ(a.ActionPauseAtEnd, 1);
    // Saved back, the cut caption is what is stored.
    EXPECT_EQ(BuildActionRecord(a), "Fourteen c}} 7}}dir %a}} }}dos}}bat}} }}end}}");
}

TEST(ActionRecord, LongestRecordIsCutByTheReadBufferAndFailsAtItsLastField) {
    Action a;
    a.ActionName = "0123456789";
    a.ActionDefinition = std::string(100, 'd');
    // With every flag on, each indicator takes its longest form, which makes this the longest
    // record for a full caption and a 100-character definition.
    a.ActionWarn = a.ActionIsWindows = a.ActionBatch = a.ActionPauseBetween = a.ActionPauseAtEnd =
        1;
    const std::string record = BuildActionRecord(a);
    // With the closing marks counted, the fields take 12 + 4 + 102 + 6 + 5 + 5 + 5 + 5 = 144
    // characters. A cut at 139 falls exactly after the "}}" of mid, so the seven earlier fields
    // parse and only the last is missing.
    ASSERT_EQ(record.size(), 144u);
    Action back;
    std::string message;
    EXPECT_FALSE(ParseActionRecord(record.substr(0, 139), 5, back, message));
    EXPECT_EQ(message, "end/noend indicator for Action 5 has no ending }}");
}

TEST(PermanentActions, ParseIntoTheirTableEntriesAndRebuildTheirRecords) {
    for (int k = 0; k < 10; ++k) {
        // The entry is blanked first, so a matching record can only come from the parse. Permanent
        // action k lives in table entry 10 + k.
        ActionAt(10 + k) = Action{};
        actions::ParsePermanentAction(k);
        EXPECT_EQ(BuildActionRecord(ActionAt(10 + k)), actions::PermanentRecord(k)) << k;
    }
    EXPECT_EQ(ActionAt(16).ActionName, "Write");
    EXPECT_EQ(ActionAt(16).ActionDefinition, "write.exe %a");
    EXPECT_EQ(ActionAt(19).ActionDefinition, "%del %a");
}

TEST(PermanentActions, NumberOutsideZeroToNineIsRefused) {
    testing_support::ScriptedUi ui;
    ui.Expect("Invalid permanent Action number : 20");
    // Entry 19 is the last permanent one. Number 10 would land on entry 20, the number the message
    // gives, and the entry below it must stay as it was.
    const Action before = ActionAt(19);
    actions::ParsePermanentAction(10);
    EXPECT_EQ(ActionAt(19), before);
}

TEST(PermanentActions, DescriptionsLineUpAboveTheirButtons) {
    // The leading blanks and tabs do not grow by a fixed step: none for 0, one blank-tab pair for
    // 1, six pairs and four blanks for 8, eight pairs for 9.
    EXPECT_EQ(actions::PermanentDescription(0), "Copy files to A:\\");
    EXPECT_EQ(actions::PermanentDescription(1), " \tCopy files to target directory");
    EXPECT_EQ(actions::PermanentDescription(8), " \t \t \t \t \t \t    Set files to Read-Only");
    EXPECT_EQ(actions::PermanentDescription(9),
              std::string(" \t") + " \t \t \t \t \t \t \t" + "Delete files");
}

TEST(ActionButtons, CaptionsFollowTheUserActions) {
    // The order matters: the built-in actions overwrite the user entries, so the change to entry 3
    // comes after them and before the captions are taken from the table.
    actions::SetBuiltInUserActions();
    ActionAt(3).ActionName = "Zap";
    actions::SetActionButtonCaptions();
    EXPECT_EQ(ui::Form().ActionButton[0], "Copy to A:");
    EXPECT_EQ(ui::Form().ActionButton[3], "Zap");
    EXPECT_EQ(ui::Form().ActionButton[9], "Copy From");
}

TEST(ActionTable, CutBufferIsItsOwnEntry) {
    // Index -1 is a valid argument with storage of its own. Writing entry 0 afterwards must not
    // disturb it.
    ActionAt(-1).ActionName = "cut";
    ActionAt(0).ActionName = "first";
    EXPECT_EQ(ActionAt(-1).ActionName, "cut");
    EXPECT_EQ(ActionAt(0).ActionName, "first");
}

}  // namespace
