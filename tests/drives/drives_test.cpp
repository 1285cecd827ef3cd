// SPDX-License-Identifier: GPL-3.0-or-later
// The scope options and drive window, the file-type field and buttons, the
// button window and the directory commands, on a fixture drive C: (and D:).
#include "program/search/drives.h"

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dosview.h"
#include "program/filelist/listops.h"
#include "program/log/log.h"
#include "program/search/dircmds.h"
#include "program/search/filebox.h"
#include "program/search/filetypes.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_ui.h"

namespace {

using testing_support::Fixture;
using testing_support::ScriptedUi;
// Calls the search handlers directly, without widgets, and reads the results from the global state
// they share: ui::Form(), ui::Run(), ui::DriveForm() and the remembered places. Reset() puts that
// state back to a known start before a test. ScriptedUi plays the user: expected messages, typed
// answers and window handlers are queued before the call that triggers them, in the order they
// will come. Files and directories are real ones on the host, made through Fixture and addressed
// by their DOS names.
const std::string CRLF = "\r\n";

class Drives : public ::testing::Test {
  protected:
    // Drive D is added before Reset so that FillDriveBoxes already finds it.
    void SetUp() override {
        fx.AddDrive('D');
        Reset();
    }
    // The form is emptied before the boxes are filled, because filling ticks the drives named in
    // SelectedDrives; an empty string leaves them all unticked. The DOS drive and directory are
    // set along with currentDirectory so that the two agree. The table test below also calls this
    // between its cases.
    void Reset() {
        ui::Form() = ui::MainForm{};
        ui::Run().actionRunning = false;
        search::ResetDriveSelection();
        search::ResetFileTypes();
        search::ResetDirectoryCommands();
        ui::DriveFormDefaults();
        ui::FillDriveBoxes();
        EXPECT_EQ(dos::SetCurrentDrive('C'), 0);
        EXPECT_EQ(dos::SetCurrentDirectory("C:\\"), 0);
        ui::Form().currentDirectory = "C:\\";
    }
    void TearDown() override { qlog::ResetForTests(); }

    // The log lies on D so that it does not turn up in the directories listed and counted on C. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void OpenLog() { ASSERT_EQ(qlog::Open("D:\\QUARN.LOG", false), 0); }
    // Closes the log before reading, so the file is complete on disk. Binary mode keeps the CR LF
    // pairs that the tests look for.
    std::string LogText() {
        qlog::Close();
        std::ifstream in(fx.DriveRoot('D') + "/quarn.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The letter must be upper case, as the labels are lower case ("c:") and are raised for the
    // comparison. Unused boxes have an empty label and are skipped. False therefore means either
    // unticked or not listed at all.
    bool Checked(char letter) {
        for (const ui::DriveBox& b : ui::DriveForm().DriveBoxes)
            if (!b.label.empty() && std::toupper(b.label[0]) == letter) return b.checked;
        return false;
    }

    Fixture fx;
};

// ---- scope options and the drive window ---------------------------------------

TEST_F(Drives, DriveWindowOutcomesDecideScopeAndSelection) {
    // The scopes are DriveSelect indexes: 0 Directory, 1 Drives, 2 Subdirectories. The selected
    // field holds the drive letters run together, such as "CD".
    struct Case {
        const char* name;
        int scopeBefore;
        std::function<void()> inWindow;
        int answer;  // 1 OK, 0 Cancel
        int scopeAfter;
        std::string selected;
    };
    // OK with at least one drive moves the scope to 1. OK with none, or Cancel, returns to the
    // scope held before, and the last case also loses the ticks that were set in the window.
    const Case cases[] = {
        {"ok with a drive", 0, [] { ui::DriveForm().DriveBoxes[1].checked = true; }, 1, 1, "D"},
        {"ok with none from Directory", 0, [] {}, 1, 0, ""},
        {"ok with none from Subdirectories", 2, [] {}, 1, 2, ""},
        {"all then ok", 0, [] { search::AllDrivesButton(); }, 1, 1, "CD"},
        {"all then cancel", 2, [] { search::AllDrivesButton(); }, 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ui::Form().DriveSelect = c.scopeBefore;
        // Clicking the starting option makes it the one in force before the window opens, which is
        // what the fallback cases return to.
        search::DriveSelect_Click(c.scopeBefore);
        ScriptedUi scripted;
        int opened = 0;
        scripted.OnModal("DriveForm", [&](ui::ModalForm& f) {
            ++opened;
            EXPECT_EQ(ui::DriveForm().leftTwips, ui::Form().StartX + 3684);
            c.inWindow();
            // The assignment sets the window's result and returns the same value, so both ways of
            // reading the answer agree.
            return f.result = c.answer;
        });
        search::DriveSelect_Click(1);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(ui::Form().DriveSelect, c.scopeAfter);
        EXPECT_EQ(ui::Form().SelectedDrives, c.selected);
        // The boxes must match the selection after Cancel as well, otherwise the next opening
        // would show ticks that were given up.
        EXPECT_EQ(search::CheckedDriveLetters(), c.selected);
    }
}

TEST_F(Drives, CancelPutsBoxesFiltersAndDrivesBack) {
    ui::Form().SelectedDrives = "C";
    ui::FillDriveBoxes();
    ui::Form().DriveSelect = 1;
    // DriveSelect was written directly and not clicked, so the scope to return to is recorded by
    // hand.
    search::RecordRestoredScope();
    ScriptedUi scripted;
    scripted.OnModal("DriveForm", [&](ui::ModalForm& f) {
        search::NoDrivesButton();
        auto& d = ui::DriveForm();
        // Every filter off: the list is empty and so are the boxes.
        d.HardCheck = d.FloppyCheck = d.RemoteCheck = d.RamCheck = false;
        search::DriveFilterChanged();
        EXPECT_TRUE(d.listed.empty());
        EXPECT_FALSE(d.DriveBoxes[0].visible);
        return f.result = 0;
    });
    // A double click is needed because option 1 is already on, and a single click would then open
    // nothing.
    search::DriveSelect_DblClick(1);
    EXPECT_EQ(ui::Form().DriveSelect, 1);
    EXPECT_EQ(ui::Form().SelectedDrives, "C");
    EXPECT_TRUE(Checked('C'));
    EXPECT_FALSE(Checked('D'));
    EXPECT_TRUE(ui::DriveForm().HardCheck && ui::DriveForm().RamCheck);
}

TEST_F(Drives, FilterRebuildsBoxesAndChecksSelectedDrivesAgain) {
    ui::Form().SelectedDrives = "CD";
    ui::FillDriveBoxes();
    auto& d = ui::DriveForm();
    // Switching off the type of drive C hides it; D stays checked when of another type.
    switch (dos::GetDriveType('C')) {
        case dos::DriveType::Hard:
            d.HardCheck = false;
            break;
        case dos::DriveType::Ram:
            d.RamCheck = false;
            break;
        case dos::DriveType::Floppy:
            d.FloppyCheck = false;
            break;
        case dos::DriveType::NetworkOrCdRom:
            d.RemoteCheck = false;
            break;
    }
    search::DriveFilterChanged();
    for (char letter : d.listed) EXPECT_NE(letter, 'C');
    // SelectedDrives still says "CD" although C had no box for a while, so bringing the types back
    // ticks both drives again.
    d.HardCheck = d.FloppyCheck = d.RemoteCheck = d.RamCheck = true;
    search::DriveFilterChanged();
    EXPECT_TRUE(Checked('C'));
    EXPECT_TRUE(Checked('D'));
    EXPECT_EQ(d.DriveBoxes[0].label, "c:");
    // Boxes are filled from the front, so with two drives the third one has no label.
    EXPECT_TRUE(d.DriveBoxes[2].label.empty());
}

TEST_F(Drives, ClickOnDrivesWhenAlreadyChosenOpensNothingButDoubleClickDoes) {
    ui::Form().DriveSelect = 1;
    ScriptedUi scripted;
    int opened = 0;
    scripted.OnModal("DriveForm", [&](ui::ModalForm& f) {
        ++opened;
        return f.result = 0;
    });
    search::DriveSelect_Click(1);
    EXPECT_EQ(opened, 0);
    search::DriveSelect_DblClick(1);
    EXPECT_EQ(opened, 1);
}

// ---- the file-type field -------------------------------------------------------

TEST_F(Drives, TypingDropsCharactersNotAllowedAndKeepsTheCursor) {
    ScriptedUi scripted;
    scripted.Expect("Multiple file names can be separated with a semicolon ';'");
    std::string text = "*.txt,*.bat";
    int cursor = 6;  // just after the comma
    // The comma at index 5 lies before the cursor, so removing it moves the cursor from 6 to 5.
    // The text and the cursor are changed in place.
    search::FilesToGet_Change(text, cursor, false);
    EXPECT_EQ(text, "*.txt*.bat");
    EXPECT_EQ(cursor, 5);
    EXPECT_EQ(ui::Form().FilesToGet.text, "*.txt*.bat");

    text = "a b|c.t?t";
    // The cursor is at the end of nine characters. The blank and the bar go, leaving seven
    // characters and the cursor at 7; the question mark is a wildcard and stays.
    cursor = 9;
    search::FilesToGet_Change(text, cursor, false);  // no comma: no hint
    EXPECT_EQ(text, "abc.t?t");
    EXPECT_EQ(cursor, 7);
}

TEST_F(Drives, EnterChecksCharactersAndPattern) {
    fx.File("a.txt", "x");
    fx.File("b.txt", "x");
    fx.File("c.bat", "x");
    ScriptedUi scripted;
    // Written straight into the model, which bypasses the filter on typing, so Enter has to find
    // the blank itself.
    ui::Form().FilesToGet.text = "*.t t";
    scripted.Expect("Invalid character in File Type : ");
    search::FilesToGet_Enter();
    ui::Form().FilesToGet.text = "*.t.b";
    scripted.Expect("Invalid pattern in File Type :*.t.b" + CRLF + CRLF +
                    "Check for extra '.' and '*' and ';'" + CRLF + CRLF +
                    "Format is  *.bat  or  *.bat;*.exe");
    search::FilesToGet_Enter();
    // Both refused entries leave the earlier pattern in force.
    EXPECT_EQ(ui::Form().filePattern, "*.*");
    ui::Form().FilesToGet.text = "*.txt";
    search::FilesToGet_Enter();
    EXPECT_EQ(ui::Form().filePattern, "*.txt");
    std::string text = "*.txt";
    int cursor = 5;
    search::FilesToGet_Change(text, cursor, true);
    // Only a.txt and b.txt match. The count is text with a leading blank.
    EXPECT_EQ(ui::Form().FilesFound.text, " 2");
    // A long pattern is matched against the host names: notes.txt~ is no .txt file.
    fx.File("notes.txt~", "x");
    fx.File("report.docx", "x");
    fx.File("Old Report.docx", "x");
    fx.File("report.doc", "x");
    // "*.doc" finds report.doc but not the two .docx files, though their extension starts the same
    // way. The last pattern adds both .docx files and c.bat, which makes 3.
    const struct {
        const char* pattern;
        size_t count;
    } cases[] = {{"*.txt", 2}, {"*.docx", 2}, {"*.doc", 1}, {"*.docx;*.bat", 3}};
    for (const auto& c : cases) {
        ui::Form().FilesToGet.text = c.pattern;
        search::FilesToGet_Enter();
        EXPECT_EQ(ui::Form().filePattern, c.pattern);
        EXPECT_EQ(search::FileBoxFiles().size(), c.count) << c.pattern;
    }
}

TEST_F(Drives, LeavingTheFieldLowersAndDropsFinalSemicolons) {
    ScriptedUi scripted;
    ui::Form().FilesToGet.text = "*.TXT;;";
    // Two semicolons at the end bring a single message, and both are removed.
    scripted.Expect("Do not end the File Type with a semicolon ';'");
    EXPECT_TRUE(search::FilesToGet_LostFocus());
    EXPECT_EQ(ui::Form().FilesToGet.text, "*.txt");
    EXPECT_EQ(ui::Form().filePattern, "*.txt");

    ui::Form().FilesToGet.text = "a.b.c";
    scripted.ExpectContaining("Invalid pattern in File Type :a.b.c");
    // False tells the caller that the entry was refused; the pattern in use stays at the last good
    // one.
    EXPECT_FALSE(search::FilesToGet_LostFocus());
    EXPECT_EQ(ui::Form().filePattern, "*.txt");
}

TEST_F(Drives, FileTypeButtonsSetPatternFieldAndCount) {
    fx.File("one.bat", "x");
    // Lies one level down and must not be counted: the file count covers the current directory
    // only, hence " 1" below.
    fx.File("sub/two.bat", "x");
    ScriptedUi scripted;
    search::Button1_Click(1);
    EXPECT_EQ(search::LastFileButton(), 1);
    EXPECT_EQ(ui::Form().FilesToGet.text, "*.bat");
    EXPECT_EQ(ui::Form().filePattern, "*.bat");
    EXPECT_EQ(ui::Form().FilesFound.text, " 1");

    // The caption is changed directly in the model, without the check made by the button window.
    // The click must then refuse it and leave the pattern alone.
    ui::Form().Button1[5] = "x.y.z";
    scripted.Expect("The file type of 'x.y.z' is not valid." + CRLF + CRLF +
                    "Please modify it to have the format  *.txt  or  win*.*  or  *.txt;*.exe");
    search::Button1_Click(5);
    EXPECT_EQ(ui::Form().filePattern, "*.bat");

    ui::Run().actionRunning = true;
    // Button 0 stands for "*.*", so an unchanged "*.bat" shows that the click was ignored during
    // the action.
    search::Button1_Click(0);
    EXPECT_EQ(ui::Form().filePattern, "*.bat");
}

// ---- the "Set File Button" window ------------------------------------------------

TEST_F(Drives, SetButtonWindowAcceptsDiscardsAndAsksWhenClosedOtherwise) {
    ScriptedUi scripted;
    // One window object serves all openings, so what is left in it by one opening can be seen in
    // the next.
    auto& w = search::Setbutt();
    ui::Form().FilesToGet.text = "*.doc;";
    search::SetTypes_Click();
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(w.FilesToSet, "*.doc;");
    EXPECT_EQ(w.Button2, ui::Form().Button1);
    EXPECT_EQ(w.leftTwips, ui::Form().StartX + 5998);
    // Puts the field's text on button 3 of the window's own copy, Button2. The main captions in
    // Button1 change only on Accept, and the final semicolon is gone by then.
    search::Button2_Click(3);
    search::AcceptType();
    EXPECT_FALSE(w.Visible());
    EXPECT_EQ(ui::Form().Button1[3], "*.doc");

    // Closed by its frame with a change, answered No: the change waits for the next opening.
    search::SetTypes_Click();
    w.FilesToSet = "*.pas";
    search::Button2_Click(0);
    const std::string question =
        "      Button definitions changed." + CRLF + CRLF + "       Accept the changed buttons ?";
    // After No the main caption stays "*.*", but the window keeps "*.pas" in its copy. Closing it
    // the next time therefore asks again without a new click, and Yes then carries the change
    // over.
    scripted.Expect(question, ui::AnswerNo, "Did not press Accept or Discard");
    search::Setbutt_Close();
    EXPECT_EQ(ui::Form().Button1[0], "*.*");
    search::SetTypes_Click();
    EXPECT_EQ(w.Button2[0], "*.pas");
    scripted.Expect(question, ui::AnswerYes);
    search::Setbutt_Close();
    EXPECT_EQ(ui::Form().Button1[0], "*.pas");

    // Reset gives back the main captions; Cancel changes nothing.
    search::SetTypes_Click();
    search::Button2_Click(1);
    search::ResetType();
    EXPECT_EQ(w.Button2, ui::Form().Button1);
    search::Button2_Click(1);
    // Discard closes with a change pending and asks no question, unlike closing by the frame.
    search::DiscardType();
    EXPECT_EQ(ui::Form().Button1[1], "*.bat");
}

// ---- directory commands ----------------------------------------------------------

TEST_F(Drives, CreateDirectoryChecksTheNameAndAsksAgain) {
    fx.Dir("old");
    fx.File("file1", "x");
    OpenLog();
    ScriptedUi scripted;
    const std::string prompt = "Enter name of directory to create under C:\\" + CRLF + CRLF + CRLF +
                               "Subdirectory name can be up to 8 characters";
    // Each refusal is followed by a new prompt within the same click, so the whole dialogue is
    // queued at once. After the first prompt a part of its text is enough to match. The names
    // cover, in turn, nine characters, a backslash, a slash, an existing directory in other letter
    // case, an existing file, and a good name of exactly eight characters.
    scripted.ExpectInput(prompt, "ninechars")
        .Expect("Length of subdirectory name can be 8 characters or less")
        .ExpectInput("create under", "a\\b")
        .Expect("Do not put '\\' or ':' in subdirectory name")
        .ExpectInput("create under", "old/x")
        .Expect("Do not put '\\' or ':' in subdirectory name")
        .ExpectInput("create under", "OLD")
        .Expect("Directory already exists:  C:\\old")
        .ExpectInput("create under", "file1")
        .Expect("File exists with this name:  C:\\file1" + CRLF + CRLF +
                "Will not be able to create a directory" + CRLF +
                "by the same name. You may want to" + CRLF +
                "move or delete the file, or select a" + CRLF + "new directory name")
        .ExpectInput("create under", "EIGHTCHR");
    search::CreateDirMenu_Click();
    // The directory typed in capitals is made in lower case on the host.
    EXPECT_TRUE(std::filesystem::is_directory(fx.Host("eightchr")));
    EXPECT_FALSE(std::filesystem::exists(fx.Host("old/x")));
    EXPECT_EQ(scripted.shown.front().title, "Create a Subdirectory");
    EXPECT_NE(LogText().find("Created directory: C:\\eightchr\r\n"), std::string::npos);

    scripted.ExpectInput("create under", "");  // an empty answer stops
    search::CreateDirMenu_Click();
    EXPECT_TRUE(scripted.ScriptDone());
}

TEST_F(Drives, RemoveDirectoryRefusesRootAndExplainsWhatIsInTheWay) {
    OpenLog();
    ScriptedUi scripted;
    scripted.Expect("Not able to remove the root directory C:");
    search::RemoveDirMenu_Click();

    fx.Dir("empty");
    search::Dir1_Change("C:\\EMPTY");
    scripted.Expect("Remove subdirectory C:\\EMPTY ?", ui::AnswerYes,
                    "About to remove subdirectory");
    search::RemoveDirMenu_Click();
    EXPECT_FALSE(std::filesystem::exists(fx.Host("empty")));
    // The program was standing in the directory it removed, so both its own record and the DOS
    // current directory have to move up to the parent.
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\");
    EXPECT_EQ(dos::CurrentDirectory('C'), "C:\\");

    fx.File("full/a.txt", "x");
    fx.Dir("deep/lower");
    // The hint about "*.*" belongs in the message only while the field holds a narrower pattern,
    // since other files may then be hidden from the user. The DEEP case below sets "*.*" and
    // expects no hint.
    ui::Form().FilesToGet.text = "*.txt";
    const std::string setAll = CRLF + CRLF + "Set File Type to *.* to look for all files.";
    search::Dir1_Change("C:\\FULL");
    scripted.Expect("Remove subdirectory C:\\FULL ?", ui::AnswerYes)
        .Expect("Unable to remove directory C:\\FULL" + CRLF + CRLF +
                "Delete files in directory before removing subdirectory." + setAll);
    search::RemoveDirMenu_Click();
    // A failed removal leaves the user in the directory, so that its contents can be dealt with.
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\FULL");
    ui::Form().FilesToGet.text = "*.*";
    search::Dir1_Change("C:\\DEEP");
    scripted.Expect("Remove subdirectory C:\\DEEP ?", ui::AnswerYes)
        .Expect("Unable to remove directory C:\\DEEP" + CRLF + CRLF +
                "Remove lower subdirectories and Delete any files" + CRLF +
                "before removing this subdirectory.");
    search::RemoveDirMenu_Click();
    // Answering No ends the command, with no attempt and so no second message.
    scripted.Expect("Remove subdirectory C:\\DEEP ?", ui::AnswerNo);
    search::RemoveDirMenu_Click();
    EXPECT_TRUE(std::filesystem::is_directory(fx.Host("deep/lower")));

    // Read once, after the last command, because LogText closes the log. Refusals carry the ">> "
    // mark and successes do not.
    const std::string log = LogText();
    EXPECT_NE(log.find(">> Not able to remove the root directory C:"), std::string::npos);
    EXPECT_NE(log.find("Removed directory: C:\\EMPTY\r\n"), std::string::npos);
    EXPECT_NE(log.find(">> Unable to remove directory C:\\DEEP"), std::string::npos);
}

TEST_F(Drives, GoBackAlternatesBetweenTheTwoSavedPlaces) {
    fx.Dir("one");
    fx.Dir("two");
    ScriptedUi scripted;
    scripted.Expect("No previous directory saved");
    search::GoBack_Click();

    search::Dir1_Change("C:\\ONE");
    search::SavePlace_Click();
    search::Dir1_Change("C:\\TWO");
    // Moving to another directory clears the sign that the current place is the saved one; it
    // comes back when TWO is reached again.
    EXPECT_FALSE(search::RememberedPlaces().savedShown);
    search::SavePlace_Click();
    // Going back needs two saved places: the latest, TWO, and the one before it, ONE. Each click
    // goes to the one where the user is not.
    EXPECT_TRUE(search::RememberedPlaces().goBackEnabled);
    search::GoBack_Click();
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\ONE");
    search::GoBack_Click();
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\TWO");
    EXPECT_TRUE(search::RememberedPlaces().savedShown);
    search::GoBack_Click();
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\ONE");

    // The saved place gone: the message, and the place is forgotten.
    std::filesystem::remove(fx.Host("two"));
    scripted.Expect("Unable to return to C:\\TWO");
    search::GoBack_Click();
    EXPECT_TRUE(search::RememberedPlaces().saved.empty());
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\ONE");
}

TEST_F(Drives, ChangingDriveAndInspectingTheDirectory) {
    fx.File("gone/a.txt", "x");
    fx.File("b.txt", "x");
    ScriptedUi scripted;
    // The letter may be given in lower case; it is stored as a capital.
    EXPECT_TRUE(search::Drive1_Change('d'));
    EXPECT_EQ(ui::Form().currentDirectory, "D:\\");
    EXPECT_EQ(search::CurrentBoxDrive(), 'D');
    scripted.Expect("Selected Drive is not available", ui::AnswerOk, "Error selecting Drive");
    // A drive that is not there gives a message and false, and both the drive box and the
    // directory stay on D.
    EXPECT_FALSE(search::Drive1_Change('Q'));
    EXPECT_EQ(search::CurrentBoxDrive(), 'D');
    EXPECT_EQ(ui::Form().currentDirectory, "D:\\");

    EXPECT_TRUE(search::Drive1_Change('C'));
    search::Dir1_Change("C:\\GONE");
    EXPECT_EQ(ui::Form().FilesFound.text, " 1");
    // Deleted on the host behind the program's back, so currentDirectory still names it until
    // Label3 looks again.
    std::filesystem::remove_all(fx.Host("gone"));
    search::Label3_Click();
    EXPECT_EQ(ui::Form().currentDirectory, "C:\\");
    // The same number as before but another file: b.txt in the root, not a.txt in the lost
    // directory.
    EXPECT_EQ(ui::Form().FilesFound.text, " 1");
}

TEST_F(Drives, DriveBoxFollowsADirectoryChosenElsewhere) {
    fx.Dir("x");
    search::RecordCurrentDrive();
    ASSERT_EQ(search::CurrentBoxDrive(), 'C');
    // As a /dir=d:\x start-up directory sets it.
    ui::Form().currentDirectory = "D:\\X";
    EXPECT_EQ(search::CurrentBoxDrive(), 'D');
}

TEST_F(Drives, DirectoryControlsDoNothingWhileAnActionRuns) {
    fx.Dir("sub");
    ScriptedUi scripted;  // no message either
    // Saves a place before the flag goes up, so that the loop can tell whether a control altered
    // it.
    search::SavePlace_Click();
    ASSERT_EQ(search::RememberedPlaces().saved, "C:\\");
    ui::Run().actionRunning = true;
    const std::vector<std::pair<const char*, std::function<void()>>> controls = {
        {"SavePlace", [] { search::SavePlace_Click(); }},
        {"GoBack", [] { search::GoBack_Click(); }},
        {"Drive1", [] { search::Drive1_Change('D'); }},
        {"Dir1", [] { search::Dir1_Change("C:\\SUB"); }},
        {"Label3", [] { search::Label3_Click(); }},
    };
    ui::Form().currentDirectory = "C:\\SUB";  // what Label3 and GoBack would act on
    for (const auto& [name, click] : controls) {
        click();
        EXPECT_EQ(ui::Form().currentDirectory, "C:\\SUB") << name;
        EXPECT_EQ(search::RememberedPlaces().saved, "C:\\") << name;
        EXPECT_EQ(search::RememberedPlaces().previous, "") << name;
        EXPECT_EQ(dos::CurrentDrive(), 'C') << name;
    }
    ui::Run().actionRunning = false;
    EXPECT_TRUE(scripted.shown.empty());
}

TEST_F(Drives, FileButtonCaptionsLongerThanTwelveAreRefusedOnOk) {
    ScriptedUi scripted;
    auto& w = search::Setbutt();
    // "*.txt;*.docx" is 5 + 1 + 6 = 12 characters, just within the limit.
    ui::Form().FilesToGet.text = "*.txt;*.docx;";  // 12 once the final ";" goes
    search::SetTypes_Click();
    search::Button2_Click(0);
    w.FilesToSet = "*.txt;*.docxx";
    search::Button2_Click(11);
    // The message counts buttons from 1, so index 11 is Button 12. Its caption has 13 characters.
    scripted.Expect("File name for Button 12 is too long: maximum is 12 :*.txt;*.docxx>");
    search::AcceptType();
    EXPECT_TRUE(w.Visible());
    // Accept takes all captions or none: button 0 had a valid new caption, but it waits until
    // button 11 is put right.
    EXPECT_EQ(ui::Form().Button1[0], "*.*");
    EXPECT_EQ(ui::Form().Button1[11], "*.zip");
    w.FilesToSet = "*.doc";
    search::Button2_Click(11);
    search::AcceptType();
    EXPECT_FALSE(w.Visible());
    EXPECT_EQ(ui::Form().Button1[0], "*.txt;*.docx");
    EXPECT_EQ(ui::Form().Button1[11], "*.doc");
}

TEST_F(Drives, CreateDirectoryRefusesWildcardsAndOtherCharacters) {
    ScriptedUi scripted;
    // The first bad character is the one reported, so "a*b?" names the star and not the question
    // mark.
    scripted.ExpectInput("create under", "a*b?")
        .Expect("Invalid character in subdirectory name :*")
        .ExpectInput("create under", "a b")
        .Expect("Invalid character in subdirectory name : ")
        .ExpectInput("create under", "ab?")
        .Expect("Invalid character in subdirectory name :?")
        .ExpectInput("create under", "");
    search::CreateDirMenu_Click();
    EXPECT_TRUE(scripted.ScriptDone());
    EXPECT_FALSE(std::filesystem::exists(fx.Host("a*b?")));
}

TEST_F(Drives, DragOutOfTheFileBoxCarriesDateAndEntry) {
    fx.File("docs/report.txt",
            testing_support::FileSpec{.size = 1234, .mtime = Fixture::Time(2024, 3, 5, 14, 7, 8)});
    search::Dir1_Change("C:\\DOCS");
    ScriptedUi scripted;
    ASSERT_TRUE(search::File1_StartDrag("REPORT.TXT"));
    const filelist::DragState& d = filelist::Drag();
    EXPECT_EQ(d.source, "File1");
    EXPECT_EQ(d.dateText, "03-05-2024  14:07:08");
    // The name is padded to 12 characters, two blanks after the ten of "report.txt", and a tab
    // follows as the 13th.
    EXPECT_EQ(d.draggedLine.substr(0, 13), "report.txt  \t");
    EXPECT_NE(d.draggedLine.find("\tc:\\docs\\report.txt"), std::string::npos);
    EXPECT_NE(ui::Form().Show1File.text.find(std::string(30, ' ') + "C:\\DOCS\\REPORT.TXT"),
              std::string::npos);

    scripted.Expect("File details not available for" + CRLF + CRLF + "C:\\DOCS\\GONE.TXT" + CRLF +
                        CRLF + "File may have been recently deleted.",
                    ui::AnswerOk, "Error getting file details");
    // No such file was made, so its details cannot be read: the message appears and no drag
    // begins.
    EXPECT_FALSE(search::File1_StartDrag("GONE.TXT"));
}

}  // namespace
