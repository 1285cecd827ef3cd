// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/macros.h"

#include <gtest/gtest.h>

#include "platform/dosview.h"
#include "platform/starter.h"
#include "platform/text.h"
#include "program/actions/actiondefs.h"
#include "program/filelist/filearray.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

using actions::ExpandAction;
using actions::Expansion;
using actions::ParseCombination;
using testing_support::ScriptedUi;
using testing_support::Visible;

const std::string CRLF = "\r\n";

// A list line as the search puts it into the list, at 120 dpi (padded sizes).
std::string Entry(const std::string& nameField, const std::string& dir,
                  const std::string& attributes = "A     ", int64_t size = 1234) {
    // 1440 twips to the inch divided by 12 gives 120 dpi. The setting is made on each call, before
    // the line is built, because it outlives the call and the padding of the columns depends on
    // it.
    filelist::SetTwipsPerPixel(12);
    return filelist::ListLine(nameField, "06-01-2020  10:00:00", size, attributes, dir);
}

// One row of the table below. The entry is a std::string because it is built at run time by Entry,
// while the other texts are literals.
struct ExpandCase {
    const char* definition;
    std::string entry;
    const char* currentDir;
    const char* commandLine;
    bool curdirUsed;
};

TEST(ExpandAction, DefinitionsExpandForOneEntry) {
    const std::string report = Entry("REPORT  .TXT", "C:\\DATA");
    const ExpandCase cases[] = {
        {"%copy %a %curdrv:\\%curdir\\%f", report, "C:\\",
         "%%_FILECOPY c:\\data\\report.txt C:\\report.txt", true},
        {"%copy %a %curdrv:\\%curdir\\%f", report, "C:\\WORK",
         "%%_FILECOPY c:\\data\\report.txt C:\\WORK\\report.txt", true},
        {"%copy %a %d:\\save\\%p\\%f", Entry("README  .TXT", "C:"), "C:\\",
         "%%_FILECOPY c:\\readme.txt c:\\save\\readme.txt", false},
        {"notepad.exe %A", report, "C:\\", "notepad.exe c:\\data\\report.txt", false},
        {"NOTEPAD.EXE %a", report, "C:\\", "NOTEPAD.EXE c:\\data\\report.txt", false},
        {"%Attrib %a -R", report, "C:\\", "%%_SETATTR c:\\data\\report.txt -R", false},
        {"%DEL %a", report, "C:\\", "%%_KILL c:\\data\\report.txt", false},
        {"%curdrv: dir", report, "D:\\TMP\\", "D: dir", false},
        {"echo %n %e %d %p", Entry("REPORT  .TXT", "C:\\DATA\\SUB"), "C:\\",
         "echo report txt c data\\sub", false},
        {"type %a %x", report, "C:\\", "type c:\\data\\report.txt %x", false},
        // A value put in is never read again as a macro or a command word.
        {"echo %f", Entry("A%D     .TXT", "C:\\DATA"), "C:\\", "echo a%d.txt", false},
        {"notepad.exe %a", Entry("%COPY   .TXT", "C:"), "C:\\", "notepad.exe c:\\%copy.txt", false},
    };
    for (const ExpandCase& c : cases) {
        // A fresh result for each row, so that no flag or text of the previous row can satisfy the
        // checks.
        Expansion out;
        std::string message;
        ASSERT_TRUE(ExpandAction(c.definition, c.entry, c.currentDir, out, message))
            << c.definition << ": " << Visible(message);
        EXPECT_EQ(out.commandLine, c.commandLine) << c.definition;
        // The flag follows %curdir, not %curdrv: the row "%curdrv: dir" puts in the drive D and
        // still expects false.
        EXPECT_EQ(out.CurrentDirUsed, c.curdirUsed) << c.definition;
    }
}

// %F, %N and %E of a found file reach a started program as its host name:
// never an alias or another case, never an option, one word whatever it
// holds. Within a DOS path, and for the built-in commands, they stay DOS names.
TEST(ExpandAction, NamesForProgramsAreHostNames) {
    // The files have to exist on disk before the entries are made, since the expansion must get
    // from the DOS name in an entry back to the host name.
    testing_support::Fixture fx;
    for (const char* name : {"-rf.txt", "My Report 2021.txt", "README.TXT", "q\"uote.txt"})
        fx.File(std::string("data/") + name, "x");
    // Builds the list line from the DOS name of a host file. README.TXT, for example, shows up as
    // c:\data\readme.txt in %a but as README.TXT in %f.
    const auto entry = [](const std::string& host) {
        return Entry(dos::DosName(dos::DriveRoot('C') + "/data", host), "C:\\DATA");
    };
    // The DOS names of these two are asked for rather than written out, so the expected texts hold
    // whatever alias is given. They are lowered below because values from an entry are.
    const std::string report = dos::DosName(dos::DriveRoot('C') + "/data", "My Report 2021.txt");
    const std::string quote = dos::DosName(dos::DriveRoot('C') + "/data", "q\"uote.txt");
    const struct {
        const char* definition;
        const char* host;
        std::string commandLine;
    } cases[] = {
        {"prog %f", "-rf.txt", "prog ./-rf.txt"},
        {"prog %n.zip -x%e", "-rf.txt", "prog ./-rf.zip -xtxt"},
        {"prog %a", "-rf.txt", "prog c:\\data\\-rf.txt"},
        {"prog %f", "My Report 2021.txt", "prog \"My Report 2021.txt\""},
        {"prog \"%f\"", "My Report 2021.txt", "prog \"My Report 2021.txt\""},
        {"prog %n.zip", "My Report 2021.txt", "prog \"My Report 2021\".zip"},
        {"prog %f", "README.TXT", "prog README.TXT"},
        {"prog c:\\save\\%f", "My Report 2021.txt", "prog c:\\save\\" + platform::Lower(report)},
        {"%copy %a c:\\save\\%f", "README.TXT",
         "%%_FILECOPY c:\\data\\readme.txt c:\\save\\readme.txt"},
        {"%del %f", "-rf.txt", "%%_KILL -rf.txt"},
        {"prog %f", "q\"uote.txt", "prog " + platform::Lower(quote)},
    };
    for (const auto& c : cases) {
        Expansion out;
        std::string message;
        ASSERT_TRUE(ExpandAction(c.definition, entry(c.host), "C:\\", out, message))
            << c.definition;
        EXPECT_EQ(out.commandLine, c.commandLine) << c.definition << " on " << c.host;
    }
    Expansion out;
    std::string message;
    // Checks the quoting from the receiving side: split again, the command line must give the file
    // name as one word, without its quotes.
    ASSERT_TRUE(ExpandAction("prog %f", entry("My Report 2021.txt"), "C:\\", out, message));
    EXPECT_EQ(platform::SplitCommandLine(out.commandLine),
              (std::vector<std::string>{"prog", "My Report 2021.txt"}));
}

TEST(ExpandAction, CommandWordsComeOnlyFromTheDefinition) {
    Expansion out;
    std::string message;
    // The file name itself contains the text that %del expands to. It may appear in the command
    // line, but the flags must stay false, so they can't be derived by searching the finished
    // line.
    ASSERT_TRUE(ExpandAction("notepad.exe %a", Entry("%%_KILL .TXT", "C:"), "C:\\", out, message));
    EXPECT_EQ(out.commandLine, "notepad.exe c:\\%%_kill.txt");
    EXPECT_FALSE(out.copyWord || out.attribWord || out.deleteWord);
    ASSERT_TRUE(
        ExpandAction("%copy %a x & %del %a", Entry("A       .TXT", "C:"), "C:\\", out, message));
    // Command words count anywhere in the definition: %del is found here after the ampersand.
    EXPECT_TRUE(out.copyWord && out.deleteWord && !out.attribWord);
}

TEST(ExpandAction, PiecesOfAnEntry) {
    actions::EntryPieces p;
    std::string message;
    // A name without extension keeps its trailing dot in F and A, while N drops it and E is empty.
    const std::string makefile = Entry("MAKEFILE.", "C:\\SRC", "AR    ");
    ASSERT_TRUE(actions::CutEntryPieces(makefile, p, message));
    EXPECT_EQ(p.F, "makefile.");
    EXPECT_EQ(p.N, "makefile");
    EXPECT_EQ(p.E, "");
    EXPECT_EQ(p.A, "c:\\src\\makefile.");
    EXPECT_EQ(p.directory, "c:\\src");
    EXPECT_EQ(p.attributeColumn, "ar    ");
    // The position counts from 1 and 0 means there is no attribute column. The check must stop the
    // test here, because 0 - 1 cast to size_t would make substr throw.
    ASSERT_GT(p.attributePosition, 0);
    // The position refers to the entry as passed in, so the cut gives the original upper case,
    // unlike attributeColumn.
    EXPECT_EQ(makefile.substr(static_cast<size_t>(p.attributePosition - 1), 6), "AR    ");

    // Entries without details: the path is the last column, no attributes.
    ASSERT_TRUE(actions::CutEntryPieces("x.txt       \t   ?\t?\t \tC:\\DIR\\X.TXT   ", p, message));
    EXPECT_EQ(p.A, "c:\\dir\\x.txt");
    // The pieces still hold the values of the first entry, so this also proves that "ar    " and
    // its position are cleared.
    EXPECT_EQ(p.attributeColumn, "");
    EXPECT_EQ(p.attributePosition, 0);
}

TEST(ExpandAction, EntriesWithoutPathOrAttributesFail) {
    // Each row lacks something different: a path in the last column, an attribute column, or a
    // position for it. The message repeats the entry in lower case after a line break.
    const struct {
        const char* entry;
        const char* message;
    } cases[] = {
        {"Total\t \t1234\t \t ", "No path found in the entry for\r\ntotal\t \t1234\t \t "},
        {"X.TXT\t10:00:00", "Unable to find file Attributes for\r\nx.txt\t10:00:00"},
        {"X.TXT 10:00:00\t12\tA     ",
         "Unable to find position of file Attributes for\r\nx.txt 10:00:00\t12\ta     "},
        {"X.TXT\t10:00:00\t12\tA\tnopath",
         "No path found in the entry for\r\nx.txt\t10:00:00\t12\ta\tnopath"},
    };
    for (const auto& c : cases) {
        Expansion out;
        std::string message;
        EXPECT_FALSE(ExpandAction("%a", c.entry, "C:\\", out, message)) << c.entry;
        EXPECT_EQ(Visible(message), Visible(c.message));
    }
}

TEST(ExpandAction, FileMacrosMakeAnActionNeedEntries) {
    // %del and %copy need an entry even with fixed arguments, but %attrib only when a file macro
    // follows it.
    const struct {
        const char* definition;
        bool needs;
    } cases[] = {
        {"notepad.exe", false}, {"%curdrv: dir", false},  {"%attrib c:\\x.txt +r", false},
        {"%CURDIR", false},     {"notepad.exe %a", true}, {"echo %F", true},
        {"%del c:\\x", true},   {"%COPY x y", true},      {"%attrib %a +r", true},
        {"echo %e", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actions::ContainsFileMacro(c.definition), c.needs) << c.definition;
    // A run of any length becomes one backslash, here three and then two.
    EXPECT_EQ(actions::CollapseBackslashes("c:\\\\\\x\\\\y"), "c:\\x\\y");
}

class Combination : public ::testing::Test {
  protected:
    // The table of actions is shared by the tests, so each one starts with 20 plain definitions.
    // Otherwise the chain that one test stores in an action would make another test's combination
    // fail.
    void SetUp() override {
        for (int i = 0; i < 20; ++i) actions::ActionAt(i).ActionDefinition = "notepad.exe";
    }
};

TEST_F(Combination, AcceptedChainListsItsMembers) {
    ScriptedUi ui;
    // The second argument chooses whether messages are shown. The third is the index of the action
    // being defined, counted from 0, or -1 for none; 4 is Action 5, which is not in this chain.
    EXPECT_EQ(ParseCombination("%ACTION1+%action12", 0, 4), 1);
    // Count and list are left behind by the last parse, so they are read before the next call. The
    // numbers in the list count from 1, as in the definition.
    EXPECT_EQ(actions::CombinedActionCount(), 2);
    EXPECT_EQ(actions::CombinedActionList(), (std::vector<int>{1, 12}));
    // 0 is the result for a plain definition as well as for a rejected chain, so it doesn't by
    // itself mean an error.
    EXPECT_EQ(ParseCombination("notepad.exe %a", 1, 4), 0);  // not combined: nothing shown

    ui.Expect(
        "Created a combined Action out of 3 other Actions.\r\n\r\n"
        "Only the Action to do, the Caption, and the Warning before\r\n"
        "start are needed. The complete set of Action definitions\r\n"
        "from each of the combined Actions will still be used\r\n"
        "when each Action starts.");
    int focused = 0;
    actions::SetFocusDefinitionField([&] { ++focused; });
    EXPECT_EQ(ParseCombination("%ACTION2+%ACTION3+%ACTION20", 1, -1), 1);
    // An accepted chain shows its message but leaves the focus alone; only a rejection moves it.
    EXPECT_EQ(focused, 0);
    // The callback refers to a local variable and must be removed before that goes out of scope.
    actions::SetFocusDefinitionField(nullptr);
}

TEST_F(Combination, RejectionsShowTheirMessageWhenInteractive) {
    // Index 6 is Action 7. Being a chain itself, it can't be a member of another one.
    actions::ActionAt(6).ActionDefinition = "%action1+%action2";
    const std::string ex = CRLF + CRLF + "Example: %ACTION1+%ACTION2";
    // A leading zero, as in %ACTION01, is refused with the range message. Own index 2 clashes with
    // %ACTION3. The row with ten members leaves out 7, so that it breaks the limit of nine and not
    // the rule against nested chains.
    const struct {
        const char* definition;
        int own;
        std::string message;
    } cases[] = {
        {"x %ACTION1+%ACTION2", -1, "%ACTION command needs to be at the start of the line"},
        {"%ACTION1 + %ACTION2", -1, "%ACTION command should have no extra spaces." + ex},
        {"%ACTION1", -1, "%ACTION command needs to have at least one '+'" + ex},
        {"%ACTION1+", -1, "%ACTION command should not end with a '+'" + ex},
        {"%ACTION1+%ACTION1", -1, "%ACTION1 is included twice."},
        {"%ACTION1+%ACTION21", -1,
         "%ACTION number needs to be 1 to 20\r\n\r\nExample: %ACTION1+%ACTION10"},
        {"%ACTION01+%ACTION2", -1,
         "%ACTION number needs to be 1 to 20\r\n\r\nExample: %ACTION1+%ACTION10"},
        {"%ACTION1+%ACTION3", 2,
         "Cannot add the current Action to itself.\r\n\r\n%ACTION3 cannot be part of Action 3"},
        {"%ACTION1+%ACTION7", -1,
         "Action number 7 already uses a %ACTION command.\r\n\r\n"
         "Remove %ACTION7 or point to a different Action."},
        {"%ACTION1+%ACTION2+%ACTION3+%ACTION4+%ACTION5+%ACTION6+%ACTION8+%ACTION9+%ACTION10+"
         "%ACTION11",
         -1, "Too many %ACTIONS being added together: the limit is 9."},
        {"%ACTION1+notepad.exe", -1,
         "%ACTION commands can be the only commands in\r\n"
         "the definition, along with the separating '+' signs.\r\n\r\n"
         "Example: %ACTION1+%ACTION2\r\n\r\nFound 'notepad.exe'"},
    };
    for (const auto& c : cases) {
        ScriptedUi ui;
        ui.Expect(c.message);
        int focused = 0;
        actions::SetFocusDefinitionField([&] { ++focused; });
        EXPECT_EQ(ParseCombination(c.definition, 1, c.own), 0) << c.definition;
        // Checked before the silent call, so the one focus change belongs to the interactive
        // rejection.
        EXPECT_EQ(focused, 1) << c.definition;
        // A run asks without showing anything.
        EXPECT_EQ(ParseCombination(c.definition, 0, c.own), 0) << c.definition;
    }
    actions::SetFocusDefinitionField(nullptr);
}

}  // namespace
