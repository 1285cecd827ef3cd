// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in copy, delete and attribute change on fixture trees, with the
// messages and log lines they give.
#include "program/actions/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/dosinternal.h"
#include "platform/dosview.h"
#include "platform/text.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/filelist/paging.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "tests/support/fixture.h"
#include "tests/support/lockholder.h"
#include "tests/support/scripted_ui.h"

namespace {

using actions::ActionContext;
using actions::Next;
using testing_support::Fixture;
using testing_support::ScriptedUi;
using testing_support::Visible;

// Must stay above CRLF2, which is built from it: globals in one file are initialised in the order
// they are defined.
const std::string CRLF = "\r\n";
const std::string CRLF2 = CRLF + CRLF;

using testing_support::LockHolder;

// Shared ground for the file operation tests: a temporary tree that serves as drive C:, scripted
// message boxes, and an action question that is answered from a queue. A test puts files on disk,
// adds matching list rows, makes a context with Run and passes its expanded command to the
// built-in operation. It then checks the returned step, the disk, the list and the log.
class FileOps : public ::testing::Test {
  protected:
    void SetUp() override {
        // These are process-wide objects. Menu options such as "only if newer" set by one test
        // would otherwise change the copies of the next.
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        filelist::SetTwipsPerPixel(12);
        filelist::ClearAll();
        ui::Form().currentDirectory = "C:\\";
        // The log lies on the fixture's own C: drive, which is why Log() can read it back through
        // the host path of run.log.
        ASSERT_EQ(qlog::Open("C:\\RUN.LOG", false), 0);
    }
    void TearDown() override { qlog::ResetForTests(); }

    std::string Log() {
        // Opened in binary so that the CRLF line ends come through unchanged; Logged searches for
        // them.
        std::ifstream in(fx.Host("run.log"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The text must run up to the end of a line but need not start one. "Deleting x" is not found
    // in "Deleting x (to Trash)", while anything written ahead of the text is accepted.
    bool Logged(const std::string& line) { return Log().find(line + "\r\n") != std::string::npos; }
    static bool Exists(const std::string& host) {
        // stat follows links, so a link counts as existing only when the file it points to does.
        struct stat st;
        return stat(host.c_str(), &st) == 0;
    }

    // A list row for a DOS path ("C:\\DATA", "REPORT  .TXT"), as the search adds it.
    int AddRow(const std::string& dir, const std::string& nameField,
               const std::string& attributes = "A     ") {
        // The date and the size of 5 are fixed list text, whatever the file on disk holds.
        // Questions that show a real size or date therefore have to take it from the file.
        filelist::FileList1().AddItem(
            filelist::ListLine(nameField, "06-01-2020  10:00:00", 5, attributes, dir), true);
        return filelist::FileList1().Count() - 1;
    }

    // The context of a run working on list row `row` with `definition`.
    ActionContext Run(int row, const std::string& definition, int warn = 0) {
        ActionContext run;
        run.definition = definition;
        run.warn = warn;
        run.entryIndex = row;
        run.entryText = filelist::FileList1().Text(row);
        // The row is put in lower case before expansion, so %a gives "c:\data\report.txt". The
        // current directory is passed as it stands, which is why expected messages can mix
        // "c:\data" with "C:\DATA".
        for (char& c : run.entryText)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string message;
        // The built-in operations take the expanded line, not the definition, so the expansion is
        // done here and kept in the context together with its separate pieces.
        EXPECT_TRUE(actions::ExpandAction(definition, run.entryText, ui::Form().currentDirectory,
                                          run.expansion, message))
            << message;
        // Stands in for the confirmation window: it records each question and hands out the queued
        // answers in order. With an empty queue it answers 0, Yes, so a test that cares whether it
        // was asked has to check the size of asked.
        run.AskAction = [this](const std::string& m, int mode) {
            asked.push_back(m);
            askedModes.push_back(mode);
            return answers.empty() ? 0 : [&] {
                int a = answers.front();
                answers.erase(answers.begin());
                return a;
            }();
        };
        return run;
    }

    Fixture fx;
    ScriptedUi ui;
    std::vector<std::string> asked;
    std::vector<int> askedModes;
    std::vector<int> answers;
};

// ---- CopyOneFile ----------------------------------------------------------------

TEST_F(FileOps, CopyMakesEveryMissingTargetLevel) {
    fx.File("data/report.txt", "report");
    // CopyOneFile is told the source size by its caller; 6 is the length of "report".
    int64_t size = 6, target = 0;
    EXPECT_EQ(
        actions::CopyOneFile("C:\\DATA\\REPORT.TXT", "C:\\NEW\\SUB\\REPORT.TXT", size, target, 0),
        actions::CopyDone);
    EXPECT_TRUE(Exists(fx.Host("new/sub/report.txt")));
    // Every switch to the hourglass pointer must be matched by one back, also on the paths that
    // return early with an error.
    EXPECT_EQ(ui.hourglassDepth, 0);
}

TEST_F(FileOps, CopyOneFileFailures) {
    fx.File("data/report.txt", "report");
    fx.Dir("data/report.dir");
    // A directory without write permission, the target of the last check in this test.
    fx.Dir("locked", 0555);
    // The results fall into three groups. A target without a path, an unknown drive or a missing
    // source directory is a major error. A malformed target, a copy onto itself or a directory in
    // the target's place means only that this copy is not done. A missing source file has a result
    // of its own.
    const struct {
        const char* source;
        const char* target;
        int result;
        std::string error;
    } cases[] = {
        {"C:\\DATA\\REPORT.TXT", "REPORT.TXT", actions::CopyMajorError,
         "Unable to determine path in REPORT.TXT"},
        {"C:\\DATA\\REPORT.TXT", "Q:\\REPORT.TXT", actions::CopyMajorError,
         "Cannot do copy. Drive not known in: Q:"},
        {"C:\\DATA\\REPORT.TXT", "CC\\X.TXT", actions::CopyNotDone,
         "Invalid path. Did not find colon in second position: 'CC'"},
        {"C:\\DATA\\REPORT.TXT", "C:\\A\\\\B\\X.TXT", actions::CopyNotDone,
         "Found invalid pair of \\\\ : 'C:\\A\\\\B'"},
        {"C:\\GONE\\REPORT.TXT", "C:\\X.TXT", actions::CopyMajorError,
         "Source directory is not available :" + CRLF2 + "C:\\GONE" + CRLF2 +
             "Edit the Action to choose an another directory to copy from."},
        {"C:\\DATA\\MISSING.TXT", "C:\\X.TXT", actions::CopySourceMissing,
         "Source file is not available:  " + CRLF2 + "C:\\DATA\\MISSING.TXT"},
        // Another spelling of the same file is still the same file.
        {"C:\\DATA\\REPORT.TXT", "c:\\data\\report.txt", actions::CopyNotDone,
         "Cannot copy a file onto itself." + CRLF2 + "C:\\DATA\\REPORT.TXT"},
        {"C:\\DATA\\REPORT.TXT", "C:\\DATA\\REPORT.DIR", actions::CopyNotDone,
         "Path/File Access Error: Target file is name of a subdirectory." + CRLF2 +
             "Cannot copy the file:  C:\\DATA\\REPORT.DIR"},
    };
    for (const auto& c : cases) {
        int64_t size = 6, target = 0;
        EXPECT_EQ(actions::CopyOneFile(c.source, c.target, size, target, 0), c.result) << c.target;
        // The text belongs to the latest CopyOneFile call, so it is read before the next case
        // runs.
        EXPECT_EQ(Visible(actions::CopyErrorText()), Visible(c.error));
    }
    // Root is not held back by permission bits and would succeed in writing to the 0555 directory,
    // so this check makes sense only for other users.
    if (geteuid() != 0) {
        int64_t size = 6, target = 0;
        EXPECT_EQ(
            actions::CopyOneFile("C:\\DATA\\REPORT.TXT", "C:\\LOCKED\\X.TXT", size, target, 0),
            actions::CopyMajorError);
        EXPECT_EQ(Visible(actions::CopyErrorText()),
                  Visible("Path/File Access Error: Target directory may be Read-Only." + CRLF2 +
                          "Cannot copy the file:  C:\\LOCKED\\X.TXT"));
    }
    EXPECT_EQ(ui.hourglassDepth, 0);
}

TEST_F(FileOps, DirExistsTellsFilesDirectoriesAndDrives) {
    fx.File("data/report.txt");
    // A drive that exists counts as a directory even without a path, while an unknown drive is
    // neither file nor directory. The last row shows the same pair, 0 and 0, for a name that is
    // not there.
    const struct {
        const char* path;
        int file, dir;
    } cases[] = {{"C:", 0, 1},
                 {"q:", 0, 0},
                 {"C:\\DATA", 0, 1},
                 {"c:\\data\\report.txt", 1, 0},
                 {"C:\\NONE", 0, 0}};
    for (const auto& c : cases) {
        // Both outputs start at -1, a value the function should not return, so an output it forgot
        // to set would show.
        int f = -1, d = -1;
        actions::DirExists(c.path, f, d);
        EXPECT_EQ(f, c.file) << c.path;
        EXPECT_EQ(d, c.dir) << c.path;
    }
    // A directory just below the root is found from any current directory.
    const std::string before = dos::CurrentDirectory('C');
    ASSERT_EQ(dos::SetCurrentDirectory("C:\\DATA"), 0);
    int f = -1, d = -1;
    actions::DirExists("C:\\DATA", f, d);
    // The current directory is state outside this test, so it is put back as soon as the call is
    // done.
    dos::SetCurrentDirectory(before);
    EXPECT_EQ(d, 1);
    // The text is six columns wide with a fixed place for each attribute: A first, R second, D
    // last, and blanks for those not set. The attribute column of a list row has the same width.
    EXPECT_EQ(actions::Set_Attributes(dos::AttrArchive | dos::AttrReadOnly | dos::AttrDirectory),
              "AR   D");
}

// ---- %COPY in a run ---------------------------------------------------------------

TEST_F(FileOps, CopyOntoItselfIsRefusedAndNothingIsDeleted) {
    fx.File("data/report.txt", "keep");
    // With C:\DATA as the current directory, the target made from %curdrv, %curdir and %f is the
    // source file itself, spelled with other capitals.
    ui::Form().currentDirectory = "C:\\DATA";
    ActionContext run = Run(AddRow("C:\\DATA", "REPORT  .TXT"), "%copy %a %curdrv:\\%curdir\\%f");
    const std::string text =
        "Problem copying c:\\data\\report.txt to C:\\DATA\\report.txt" + CRLF2 +
        "Cannot copy a file onto itself." + CRLF2 + "The files to copy are from directory:" + CRLF +
        "c:\\data" + CRLF2 + "Change the current ('target') directory" + CRLF +
        "using the Drive and Directory controls" + CRLF + "(top right of screen)." + CRLF2 +
        "Action will not be done on any remaining files.";
    ui.Expect(text);
    // LeaveLoop gives up the remaining files as well, since they come from the same directory and
    // would meet the same refusal. The message's last sentence tells the user so.
    EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::LeaveLoop);
    EXPECT_EQ(run.majorError, -99);
    EXPECT_TRUE(run.copyHappened);
    // The source has to survive: clearing away the target of a failed copy would here delete the
    // only file.
    EXPECT_TRUE(Exists(fx.Host("data/report.txt")));
    EXPECT_TRUE(Logged(">> Error Copying (-99 )  " + text));
}

TEST_F(FileOps, CopyOnlyIfDifferentOrNewer) {
    // One day apart, t1 the older. Equal times are tested too, because "newer" has to mean
    // strictly later.
    const time_t t1 = Fixture::Time(2020, 6, 1, 10), t2 = Fixture::Time(2020, 6, 2, 10);
    struct Case {
        bool diff, newer;
        time_t sourceTime;
        std::optional<time_t> targetTime;  // nullopt: no target
        std::string targetContent;
        bool copied;
        const char* logLine;
    };
    // "Different" compares time and size: same time with 3 bytes on both sides is skipped, 3
    // against 4 is copied. "Newer" skips an equal time as well as an older source.
    const Case cases[] = {
        {true, false, t1, t1, "abc", false, "Not Different. Not Copying "},
        {true, false, t1, t1, "abcd", true, "Copying "},  // other size
        {false, true, t1, t2, "abc", false, "Not Newer. Not Copying "},
        {false, true, t1, t1, "abc", false, "Not Newer. Not Copying "},
        {false, true, t2, t1, "old", true, "Copying "},
        {true, true, t1, std::nullopt, "", true, "Copying "},  // a missing target is copied
    };
    for (const Case& c : cases) {
        filelist::ClearAll();
        fx.File("src/a.txt", {.mtime = c.sourceTime, .content = "abc"});
        // The same target name is used by every case, so the case without a target has to remove
        // the file an earlier one left.
        if (c.targetTime)
            fx.File("dst/a.txt", {.mtime = *c.targetTime, .content = c.targetContent});
        else
            fx.Dir("dst"), unlink(fx.Host("dst/a.txt").c_str());
        ui::Form().CopyDiffMenu.checked = c.diff;
        ui::Form().CopyNewerMenu.checked = c.newer;
        ActionContext run = Run(AddRow("C:\\SRC", "A       .TXT"), "%copy %a c:\\dst\\%f");
        // A skipped file is no error: the run moves to the next entry exactly as after a copy.
        EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::NextEntry);
        std::ifstream in(fx.Host("dst/a.txt"));
        std::string content;
        in >> content;
        // The content can prove a copy only where the target held something other than "abc"
        // before. For the cases that start with "abc" the log line below tells whether it was
        // skipped.
        EXPECT_EQ(content == "abc" && c.targetContent != "abc", c.copied) << c.logLine;
        EXPECT_TRUE(Logged(c.logLine + std::string("c:\\src\\a.txt to c:\\dst\\a.txt")))
            << Visible(Log());
        // The log is started afresh for each case; otherwise a line from an earlier case, with the
        // same two paths, could satisfy the check.
        unlink(fx.Host("run.log").c_str());
        qlog::ResetForTests();
        ASSERT_EQ(qlog::Open("C:\\RUN.LOG", false), 0);
    }
}

TEST_F(FileOps, ConfirmationShowsBothFilesAndHonoursTheAnswer) {
    // The source is a day newer than the target, which gives the question its opening "Source is
    // Newer." The sizes shown, 3 and 1, are those of the files on disk.
    fx.File("src/a.txt", {.mtime = Fixture::Time(2020, 6, 2, 10, 30), .content = "abc"});
    fx.File("dst/a.txt", {.mtime = Fixture::Time(2020, 6, 1, 9), .content = "x"});
    const int row = AddRow("C:\\SRC", "A       .TXT");
    const std::string message =
        "Source is Newer.  Run the following Action ?" + CRLF2 + "Copy  c:\\src\\a.txt" + CRLF +
        "(Created: 06-02-2020  10:30:00, Size: 3)" + CRLF2 + "To  c:\\dst\\a.txt" + CRLF +
        "(Created: 06-01-2020  09:00:00, Size: 1)";

    ActionContext run = Run(row, "%copy %a c:\\dst\\%f", 1);
    answers = {2};  // No
    // No skips this file and goes on with the next entry, while Cancel below ends the whole
    // action.
    EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::NextEntry);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(Visible(asked[0]), Visible(message));
    answers = {3};  // Cancel
    EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::EndAction);
    // Declined copies do not count as attempted, whether by No or by Cancel.
    EXPECT_EQ(run.copiesAttempted, 0);

    int shown = 0;
    run.ShowProgress = [&] { ++shown; };
    // The progress window reports itself visible once it has been shown.
    run.ProgressVisible = [&] { return shown > 0; };
    std::string progress;
    run.SetProgressText = [&](const std::string& t) { progress = t; };
    answers = {1};  // Yes to All
    EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::NextEntry);
    // Yes to All is remembered in the context, so the caller can carry it to later entries and
    // leave their questions out.
    EXPECT_EQ(run.noWarning, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Visible(progress), Visible(CRLF + "Copying from" + CRLF2 + "c:\\src\\a.txt" + CRLF2 +
                                         "to" + CRLF2 + "c:\\dst\\a.txt"));
    EXPECT_EQ(run.copiesAttempted, 1);
    // One question for each of the three calls: No and Cancel left noWarning unset, so the third
    // call still asked.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(Logged("Copying c:\\src\\a.txt to c:\\dst\\a.txt"));
}

TEST_F(FileOps, ConfirmationAndProgressShowRealNamesUnderDosPaths) {
    fx.File("Project Files/Release Notes.txt", {.mtime = Fixture::Time(2020, 6, 2, 10, 30), .content = "abc"});
    fx.Dir("save");
    std::string source;
    ASSERT_TRUE(dos::ToDos(fx.Host("Project Files/Release Notes.txt"), source));
    std::string dir, name;
    dos::SplitPath(source, dir, name);
    // The list keeps the base name padded to eight characters ahead of the dot: "AB.TXT" would
    // become "AB", six blanks and ".TXT". A base of eight characters gets no padding.
    const int row = AddRow(dir, name.substr(0, name.find('.')) + std::string(8 - name.find('.'), ' ') +
                                    name.substr(name.find('.')));
    ActionContext run = Run(row, "%copy %a c:\\save\\%f", 1);
    answers = {1};  // Yes to All
    int shown = 0;
    run.ShowProgress = [&] { ++shown; };
    run.ProgressVisible = [&] { return shown > 0; };
    std::string progress;
    run.SetProgressText = [&](const std::string& t) { progress = t; };
    EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::NextEntry);
    std::string lower = source;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The command names the target by the source's alias, since %f expands to the DOS name in the
    // row.
    const std::string target = "c:\\save\\" + lower.substr(lower.rfind('\\') + 1);
    const std::string real = fx.Host("Project Files/Release Notes.txt");
    const std::string copy = fx.Host("save/Release Notes.txt");
    ASSERT_EQ(asked.size(), 1u);
    // The host path stands on its own line right under the DOS path. The confirmation test above,
    // with plain names, has no such line.
    EXPECT_NE(asked[0].find("Copy  " + lower + CRLF + real + CRLF + "(Created: "), std::string::npos)
        << Visible(asked[0]);
    // The copy is named after the source's long name although the command gives only the alias,
    // and the question already shows that name before the file exists.
    EXPECT_NE(asked[0].find("To  " + target + CRLF + copy + CRLF + "(Target directory"), std::string::npos)
        << Visible(asked[0]);
    EXPECT_EQ(Visible(progress), Visible(CRLF + "Copying from" + CRLF2 + lower + CRLF + real + CRLF2 +
                                         "to" + CRLF2 + target + CRLF + copy));
    EXPECT_TRUE(Exists(copy));
    // The log keeps the DOS paths alone.
    EXPECT_TRUE(Logged("Copying " + lower + " to " + target));
}

TEST_F(FileOps, FreeSpaceIsCheckedBeforeCopying) {
    fx.File("src/big.txt", {.size = 10000});
    const int row = AddRow("C:\\SRC", "BIG     .TXT");
    int status = 1;
    // Replaces the free-space query. The drive comes as a number, 3 for C:, and status is captured
    // by reference so the test can turn the query into a failing one later.
    filelist::SetFreeBytesFunction([&](int drive, int64_t& free) {
        EXPECT_EQ(drive, 3);
        free = 8191;  // 4096 once rounded down to whole clusters
        return status;
    });
    const std::string problem = "Problem copying c:\\src\\big.txt to c:\\dst\\big.txt" + CRLF2;
    const std::string end = CRLF2 + "Action will not be done on any remaining files.";

    ActionContext quiet = Run(row, "%copy %a c:\\dst\\%f");
    // With warnings off there is no question, so the message itself has to carry the figures: 4096
    // bytes left, 10000 needed.
    quiet.noWarning = 1;
    ui.Expect(problem + "Not enough free disk space on C: ( 4096 bytes left )" + CRLF2 +
              "c:\\src\\big.txt needs 10000 bytes" + end);
    EXPECT_EQ(actions::BuiltInCopy(quiet.expansion.commandLine, quiet), Next::LeaveLoop);

    ActionContext asking = Run(row, quiet.definition, 1);
    // The question already warns about the space. Agreeing does not force the copy through: it is
    // still refused, with a shorter message that leaves out the figures already shown.
    answers = {1};
    ui.Expect(problem + "Not enough free disk space on C:" + end);
    EXPECT_EQ(actions::BuiltInCopy(asking.expansion.commandLine, asking), Next::LeaveLoop);
    ASSERT_EQ(asked.size(), 1u);
    // The date is read from the file because the fixture was given none, so it is not known
    // beforehand.
    EXPECT_EQ(Visible(asked[0]),
              Visible("Not enough disk space for this file ! ( 4096 bytes left )" + CRLF2 +
                      "Copy c:\\src\\big.txt" + CRLF +
                      "(Created: " + actions::QueryFile("C:\\SRC\\BIG.TXT").dateText +
                      ", Size: 10000)" + CRLF2 + " to c:\\dst\\big.txt" + CRLF +
                      "(Target directory does not contain this file)"));

    // A zero status means the space could not be read. That is refused too, with its own message,
    // and not taken as zero bytes free.
    status = 0;
    ui.Expect(problem + "Unable to determine free disk space on C:" + end);
    EXPECT_EQ(actions::BuiltInCopy(quiet.expansion.commandLine, quiet), Next::LeaveLoop);
    // The function holds references to local variables of this test, so it has to be removed
    // before they go out of scope.
    filelist::SetFreeBytesFunction(nullptr);
    // The three refusals come before anything is written, so not even an empty target may be left.
    EXPECT_FALSE(Exists(fx.Host("dst/big.txt")));
}

TEST_F(FileOps, FreeSpaceIsReadOnceUnlessAQuestionCameBetween) {
    fx.File("src/big.txt", {.size = 10000});
    const int row = AddRow("C:\\SRC", "BIG     .TXT");
    std::vector<int64_t> readings;
    filelist::SetFreeBytesFunction([&](int, int64_t& free) {
        // The first reading has room for the 10000 bytes, the later ones do not. A copy that read
        // the space twice would therefore fail where one reading lets it pass.
        free = readings.empty() ? 20480 : 4096;  // space runs out after the first reading
        readings.push_back(free);
        return 1;
    });
    // No question: the reading of the checks is the one the copy goes by.
    ActionContext unasked = Run(row, "%copy %a c:\\dst\\%f");
    EXPECT_EQ(actions::BuiltInCopy(unasked.expansion.commandLine, unasked), Next::NextEntry);
    // One reading served both the check and the copy; a second would have returned 4096 and
    // stopped it.
    EXPECT_EQ(readings.size(), 1u);
    EXPECT_TRUE(Exists(fx.Host("dst/big.txt")));

    // After a question the space is read again, and the copy goes by that.
    readings.clear();
    ActionContext asking = Run(row, "%copy %a c:\\dst2\\%f", 1);
    // The reading before the question is 20480, so the file seems to fit. The one after the answer
    // gives 4096, too little for 10000 bytes.
    answers = {0};
    ui.Expect("Problem copying c:\\src\\big.txt to c:\\dst2\\big.txt" + CRLF2 +
              "Not enough free disk space on C: ( 4096 bytes left )" + CRLF2 +
              "c:\\src\\big.txt needs 10000 bytes");
    // Space that ran out during the question costs only this file: the step is NextEntry and the
    // message lacks the sentence about remaining files.
    EXPECT_EQ(actions::BuiltInCopy(asking.expansion.commandLine, asking), Next::NextEntry);
    EXPECT_EQ(readings.size(), 2u);
    EXPECT_FALSE(Exists(fx.Host("dst2/big.txt")));

    // The space a replaced target frees counts, from the checks' own look at it.
    fx.File("dst3/big.txt", {.size = 8000});
    // The seeded element makes the list non-empty, so the generous first reading is not given
    // again. The new file needs 10000 - 8000 = 2000 bytes beyond what the replaced one occupies,
    // which fits into 4096.
    readings = {0};  // every reading now gives 4096: enough for the 2000 bytes more
    ActionContext replacing = Run(row, "%copy %a c:\\dst3\\%f");
    EXPECT_EQ(actions::BuiltInCopy(replacing.expansion.commandLine, replacing), Next::NextEntry);
    // The seed and one real reading.
    EXPECT_EQ(readings.size(), 2u);
    struct stat st;
    ASSERT_EQ(stat(fx.Host("dst3/big.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 10000);
    filelist::SetFreeBytesFunction(nullptr);
}

TEST_F(FileOps, MissingSourcesAreCountedAndAskedAboutOnce) {
    ui::Form().currentDirectory = "C:\\SRC";
    // The source directory exists but is empty. A missing directory would be a major error and end
    // the run, while missing files are only counted.
    fx.Dir("src");
    std::vector<int> rows;
    for (const char* name : {"A       .TXT", "B       .TXT", "C       .TXT"}) {
        fx.File(std::string("dst/") + static_cast<char>(std::tolower(name[0])) + ".txt", "x");
        rows.push_back(AddRow("C:\\DST", name));
    }
    // Scripted once for three missing files: the Yes given here has to silence the other two.
    ui.Expect("Problem copying C:\\SRC\\a.txt to c:\\dst\\a.txt" + CRLF2 +
                  "Source file is not available:  C:\\SRC\\a.txt" + CRLF2 +
                  "Ignore further warnings about missing source files ?",
              ui::AnswerYes, "Missing Source File");
    // The copy runs backwards, from the current directory to the listed file, so the rows name the
    // targets and the sources are looked for in C:\SRC.
    ActionContext run = Run(rows[0], "%copy %curdrv:\\%curdir\\%f %a");
    for (int row : rows) {
        ActionContext entry = Run(row, run.definition);
        // The counters and the Yes live in the context. Each entry gets a new one, so they are
        // handed on from entry to entry, as one run over all three would keep them.
        entry.ignoreMissingSources = run.ignoreMissingSources;
        entry.missingSources = run.missingSources;
        entry.copiesAttempted = run.copiesAttempted;
        EXPECT_EQ(actions::BuiltInCopy(entry.expansion.commandLine, entry), Next::NextEntry);
        run = entry;
    }
    EXPECT_EQ(run.missingSources, 3);
    // A copy whose source is missing still counts as attempted, so the summary can say 3 out of 3.
    EXPECT_EQ(run.copiesAttempted, 3);
    // Both numbers choose their own wording: "were 3 files" and "3 file copies", but "was 1 file"
    // and "1 file copy".
    EXPECT_EQ(Visible(actions::MissingSourceSummary(3, 3)),
              Visible("There were 3 files missing a source to copy from" + CRLF +
                      "out of 3 file copies attempted."));
    EXPECT_EQ(Visible(actions::MissingSourceSummary(1, 1)),
              Visible("There was 1 file missing a source to copy from" + CRLF +
                      "out of 1 file copy attempted."));
    // The existing targets are never touched.
    EXPECT_TRUE(Exists(fx.Host("dst/a.txt")));
}

TEST_F(FileOps, OpenSourceFailsQuietlyWhenIgnoredAndLeavesNoTarget) {
    const std::string source = fx.File("src/a.txt", "abc");
    // With this option the failure goes to the log alone, so no message is scripted for the first
    // copy.
    ui::Form().IgnoreCopyMenu.checked = true;
    ActionContext run = Run(AddRow("C:\\SRC", "A       .TXT"), "%copy %a c:\\new\\%f");
    {
        // The source is held only inside this block; the later copies in this test meet a file
        // that is free again.
        LockHolder hold(source);
        EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::NextEntry);
    }
    // The target directory may have been made by then, but no target file may remain from a source
    // that could not be read.
    EXPECT_FALSE(Exists(fx.Host("new/a.txt")));
    EXPECT_TRUE(Logged(">> Error Copying ( 0 )  Problem copying c:\\src\\a.txt to c:\\new\\a.txt" +
                       CRLF2 + "File is Open and cannot be copied."));

    // Without the option the message is shown; a drive that is not there ends the action.
    ui::Form().IgnoreCopyMenu.checked = false;
    ActionContext other = Run(0, "%copy %a q:\\%f");
    ui.Expect("Problem copying c:\\src\\a.txt to q:\\a.txt" + CRLF2 +
              "Cannot do Copy. Drive not known in: q:\\a.txt" + CRLF2 +
              "Action will not be done on any remaining files.");
    EXPECT_EQ(actions::BuiltInCopy(other.expansion.commandLine, other), Next::LeaveLoop);
    ui.Expect("Incorrect format for %copy command :c:\\src\\a.txt" + CRLF2 +
              "Could not find space between the file names");
    // Passed directly to the copy, bypassing expansion, because the line holds one file name only.
    // Without a space between two names the target cannot be told, and the action ends.
    EXPECT_EQ(actions::BuiltInCopy("%%_FILECOPY c:\\src\\a.txt", other), Next::EndAction);
}

TEST_F(FileOps, UnattendedCopyErrorsGoToTheLogOnly) {
    fx.File("src/a.txt", "abc");
    // In exit mode nobody is there to answer, so no message is scripted and the error text has to
    // appear in the log. The run still stops as it would with a user present.
    ui::Run().exitMode = true;
    ActionContext run = Run(AddRow("C:\\SRC", "A       .TXT"), "%copy %a c:\\src\\%f");
    EXPECT_EQ(actions::BuiltInCopy(run.expansion.commandLine, run), Next::LeaveLoop);
    EXPECT_NE(Log().find(">> Error Copying (-99 )  Problem copying"), std::string::npos);
}

// A target that a link places outside every drive root: the copy and the
// attribute change are refused (75) and the file out there stays as it was.
TEST_F(FileOps, NoCopyOrAttributeChangeThroughALinkOutsideTheDrives) {
    const std::string victim = fx.File(fx.Outside("report.txt"), {.mode = 0644, .content = "theirs"});
    fx.File("data/report.txt", "ours");
    // The link lies on the drive while the file it leads to does not, so the path looks ordinary
    // until the link is followed.
    fx.Symlink("out/report.txt", victim);
    ActionContext copy = Run(AddRow("C:\\DATA", "REPORT  .TXT"), "%copy %a c:\\out\\%f");
    // The refusal is worded like a write-protected target directory, since both come back as an
    // access error.
    ui.Expect("Problem copying c:\\data\\report.txt to c:\\out\\report.txt" + CRLF2 +
              "Path/File Access Error: Target directory may be Read-Only." + CRLF2 +
              "Cannot copy the file:  c:\\out\\report.txt" + CRLF2 +
              "Action will not be done on any remaining files.");
    EXPECT_EQ(actions::BuiltInCopy(copy.expansion.commandLine, copy), Next::LeaveLoop);

    ActionContext attrib = Run(AddRow("C:\\OUT", "REPORT  .TXT"), "%attrib %a +R");
    ui.Expect("Error setting Attribute value for c:\\out\\report.txt" + CRLF2 +
              "File may be open or locked by another program." + CRLF2 +
              "Use the 'Ignore Attribute setting errors' option to ignore.");
    // A failed attribute change is reported but does not stop the run, unlike the copy above,
    // which gives up the remaining files.
    EXPECT_EQ(actions::BuiltInAttrib(attrib.expansion.commandLine, attrib), Next::NextEntry);
    // The same refusal one layer down, without the action code: the call returns the access error
    // itself.
    EXPECT_EQ(dos::SetAttributes("C:\\OUT\\REPORT.TXT", dos::AttrReadOnly), dos::ErrAccess);

    std::ifstream in(victim, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "theirs");
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, so the comparison is with plain
    // 0644. Setting read-only through the link would have shown here.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(Exists(fx.Host("out/report.txt")));  // the existing target is not removed
}

// The directories one copy resolves are looked at once per copy, never
// across copies: a target directory replaced by a link between two copies
// (to a directory outside the drives, or to one inside) is seen by the next.
TEST_F(FileOps, ATargetDirectoryReplacedBetweenCopiesIsSeenByTheNext) {
    fx.File("src/a.txt", "a");
    fx.File("src/b.txt", "b");
    fx.File("src/c.txt", "c");
    fx.File("src/d.txt", "d");
    fx.Dir("save");
    fx.Dir("inside");
    const std::string outside = fx.Dir(fx.Outside("away"));
    ui::Form().NoWarnMenu.checked = true;
    // Each call is a copy of its own with a new row and a new context. What it could wrongly carry
    // over from the call before is therefore knowledge about the directory, which is what this
    // test is after.
    auto copy = [&](const std::string& field) {
        ActionContext run = Run(AddRow("C:\\SRC", field), "%copy %a c:\\save\\%f");
        run.noWarning = 1;
        return actions::BuiltInCopy(run.expansion.commandLine, run);
    };
    EXPECT_EQ(copy("A       .TXT"), Next::NextEntry);
    EXPECT_TRUE(Exists(fx.Host("save/a.txt")));

    // The directory is moved aside and not deleted, so anything still holding on to it could go on
    // writing there unnoticed. The check on old/c.txt further down looks for that.
    ASSERT_EQ(rename(fx.Host("save").c_str(), fx.Host("old").c_str()), 0);
    fx.Symlink("save", outside);
    ui.Expect("Problem copying c:\\src\\b.txt to c:\\save\\b.txt" + CRLF2 +
              "Path/File Access Error: Target directory may be Read-Only." + CRLF2 +
              "Cannot copy the file:  c:\\save\\b.txt" + CRLF2 +
              "Action will not be done on any remaining files.");
    EXPECT_EQ(copy("B       .TXT"), Next::LeaveLoop);
    DIR* d = opendir(outside.c_str());
    ASSERT_NE(d, nullptr);
    // Names starting with a dot are left out, which drops the "." and ".." entries that readdir
    // returns.
    int entries = 0;
    while (const dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 0) << "nothing is written outside the drives";

    // A link to a directory on the drives is written through, into that directory.
    ASSERT_EQ(unlink(fx.Host("save").c_str()), 0);
    fx.Symlink("save", fx.Host("inside"));
    EXPECT_EQ(copy("C       .TXT"), Next::NextEntry);
    EXPECT_TRUE(Exists(fx.Host("inside/c.txt")));
    // The earlier directory still exists under its new name, so a copy that went by a remembered
    // directory would have put c.txt here.
    EXPECT_FALSE(Exists(fx.Host("old/c.txt")));

    // The very directory the last copy wrote into, moved off the drives with
    // a link to it in its place: the same directory, but no longer on a drive.
    const std::string moved = fx.Outside("moved");
    ASSERT_EQ(rename(fx.Host("inside").c_str(), moved.c_str()), 0);
    ASSERT_EQ(unlink(fx.Host("save").c_str()), 0);
    fx.Symlink("save", moved);
    ui.Expect("Problem copying c:\\src\\d.txt to c:\\save\\d.txt" + CRLF2 +
              "Path/File Access Error: Target directory may be Read-Only." + CRLF2 +
              "Cannot copy the file:  c:\\save\\d.txt" + CRLF2 +
              "Action will not be done on any remaining files.");
    EXPECT_EQ(copy("D       .TXT"), Next::LeaveLoop);
    // Recognising the directory as the one used last is not enough: where it lies now has to be
    // checked again for this copy.
    EXPECT_FALSE(Exists(moved + "/d.txt"));
}

// ---- %ATTRIB --------------------------------------------------------------------------

TEST_F(FileOps, AttributeChangesSetTheFileAndTheRow) {
    struct Case {
        const char* dir;
        const char* host;
        const char* column;
        const char* definition;
        uint8_t expected;       // attributes on disk afterwards
        const char* newColumn;  // nullptr: no change
    };
    // The expected values are sums of DOS bits: 32 archive and 1 read-only, so "+R" on an archive
    // file gives 33. With both "-a" and "+a" the removal wins and 0 is left. "+A" on a file that
    // has it already is no change.
    const Case cases[] = {
        {"C:\\DATA", "data/x.txt", "A     ", "%attrib %a +R", 33, "ar    "},
        {"C:\\DATA", "data/y.txt", "A     ", "%attrib %a -A", 0, "      "},
        {"C:\\DATA", "data/z.txt", "A     ", "%attrib %a -a +a", 0, "      "},
        {"C:\\DATA", "data/w.txt", "A     ", "%attrib %a +A", 32, nullptr},
        // A path holding "-a" changes nothing it does not ask for.
        {"C:\\MY-APPS", "my-apps/x.txt", "A     ", "%attrib %a +R", 33, "ar    "},
    };
    for (const Case& c : cases) {
        filelist::ClearAll();
        fx.File(c.host, "x");
        std::string name = std::string(c.host).substr(std::string(c.host).rfind('/') + 1);
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const int row = AddRow(c.dir, name, c.column);
        ActionContext run = Run(row, c.definition);
        EXPECT_EQ(actions::BuiltInAttrib(run.expansion.commandLine, run), Next::NextEntry);
        uint8_t attrib = 0;
        ASSERT_EQ(dos::GetAttributes(run.expansion.pieces.A, attrib), 0);
        // The mask 0x27 keeps read-only, hidden, system and archive, 1 + 2 + 4 + 32, and drops the
        // other bits.
        EXPECT_EQ(attrib & 0x27, c.expected) << c.definition << " " << c.host;
        const std::string& text = filelist::FileList1().Text(row);
        if (c.newColumn) {
            std::string want = run.entryText;
            // The position of the column counts from 1 and the string from 0, hence the minus one.
            // The wanted text starts from the lower-case entry text, so the whole row is written
            // back in lower case, not only its six attribute characters.
            want.replace(static_cast<size_t>(run.expansion.pieces.attributePosition - 1), 6,
                         c.newColumn);
            EXPECT_EQ(Visible(text), Visible(want));
            EXPECT_TRUE(Logged("Setting Attribute value :" + run.expansion.commandLine));
        } else {
            EXPECT_TRUE(Logged("No change to Attribute value :" + run.expansion.commandLine));
        }
        // Takes the read-only bit off again so that no write-protected file is left in the tree.
        if (c.expected & 1) dos::SetAttributes(run.expansion.pieces.A, 0);
    }
}

// A change that the file's own store refuses (a Samba record cut short) is
// the attribute error, with the reason in the message and the log.
TEST_F(FileOps, AttributeErrorSaysWhyWhereTheCodeDoesNot) {
    const std::string host = fx.File("share/x.txt", "x");
    // Built in pieces because the record holds zero bytes: a single literal converted to a string
    // would end at the first one. Its size is passed on explicitly for the same reason.
    const std::string cut = std::string("0x20") + '\0' + '\0' + "\3\0\3";
    // Some file systems do not take user attributes. The record cannot be stored there, so the
    // test is skipped and not failed.
    if (setxattr(host.c_str(), "user.DOSATTRIB", cut.data(), cut.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ActionContext run = Run(AddRow("C:\\SHARE", "X       .TXT", "A     "), "%attrib %a -A");
    const std::string why =
        "Permission denied, user.DOSATTRIB is not rewritten: the record is cut short";
    ui.Expect("Error setting Attribute value for c:\\share\\x.txt" + CRLF2 + "Error is :" + why +
              CRLF2 + "File may be open or locked by another program." + CRLF2 +
              "Use the 'Ignore Attribute setting errors' option to ignore.");
    // The refused change is reported once and the run goes on to the next entry.
    EXPECT_EQ(actions::BuiltInAttrib(run.expansion.commandLine, run), Next::NextEntry);
    EXPECT_TRUE(Logged(">> Error setting Attribute value :" + run.expansion.commandLine + " : " + why));
    char value[16];
    // The stored record keeps its length, so the refused change did not write a fresh one over it.
    EXPECT_EQ(getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value),
              static_cast<ssize_t>(cut.size()));
}

TEST_F(FileOps, AttributeConfirmationAndUnknownColumns) {
    fx.File("data/x.txt", "x");
    ActionContext run = Run(AddRow("C:\\DATA", "X       .TXT", "A     "), "%attrib %a +R -A", 1);
    // Cancel is given before anything is changed, so the read-only bit must still be off when the
    // file is looked at below.
    answers = {3};
    EXPECT_EQ(actions::BuiltInAttrib(run.expansion.commandLine, run), Next::EndAction);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(Visible(asked[0]),
              Visible(CRLF + "Run the following Action ?" + CRLF2 +
                      "Set file attributes for c:\\data\\x.txt" + CRLF2 + "to Readonly"));
    uint8_t attrib = 0;
    ASSERT_EQ(dos::GetAttributes("C:\\DATA\\X.TXT", attrib), 0);
    EXPECT_EQ(attrib & dos::AttrReadOnly, 0);

    // An entry without known details cannot be changed.
    filelist::FileList1().AddItem("x.txt       \t   ?\t?\t \tC:\\DATA\\X.TXT   ", true);
    ActionContext unknown = Run(1, "%attrib %a +R");
    ui.Expect("Unable to determine and set file attributes for" + CRLF + "c:\\data\\x.txt");
    EXPECT_EQ(actions::BuiltInAttrib(unknown.expansion.commandLine, unknown), Next::NextEntry);
    // With errors ignored the same entry gives only a log line. No second message is scripted for
    // it.
    ui::Form().AttribIgnoreMenu.checked = true;
    EXPECT_EQ(actions::BuiltInAttrib(unknown.expansion.commandLine, unknown), Next::NextEntry);
    EXPECT_TRUE(Logged(">> Unable to determine and set file attributes for c:\\data\\x.txt"));
}

// ---- %DEL --------------------------------------------------------------------------------

TEST_F(FileOps, DeletedRowsAreMarked) {
    std::vector<int> rows;
    for (const char* name : {"A       .TXT", "B       .TXT", "C       .TXT"}) {
        fx.File(std::string("data/") + static_cast<char>(std::tolower(name[0])) + ".txt", "x");
        rows.push_back(AddRow("C:\\DATA", name));
    }
    filelist::FileList1().AddItem(filelist::SeparatorLine());
    // The separator and total lines below the files make sure that marking works on the row asked
    // for and not on the end of the list.
    filelist::FileList1().AddItem(filelist::TotalLine("15"));
    int fileCount = 3;
    for (int row : rows) {
        ActionContext run = Run(row, "%del %a");
        // The count of files left is handed from one context to the next and goes down by one with
        // each delete, from 3 to 0.
        run.fileCount = fileCount;
        EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 0);
        fileCount = run.fileCount;
    }
    EXPECT_EQ(fileCount, 0);
    // A deleted row keeps its place and only its text is replaced. The row numbers collected
    // before the loop therefore stay right through it.
    for (int row : rows) EXPECT_EQ(filelist::FileList1().Text(row), "%deleted");
    EXPECT_FALSE(Exists(fx.Host("data/b.txt")));
    EXPECT_TRUE(Logged("Deleting c:\\data\\b.txt"));
    // Already gone: nothing reported, the row stays.
    const int again = AddRow("C:\\DATA", "A       .TXT");
    ActionContext gone = Run(again, "%del %a");
    // A file that is already gone returns 0, the same as a delete that worked, but leaves its row
    // text alone.
    EXPECT_EQ(actions::DeleteEntryFile(gone.expansion.commandLine, gone), 0);
    EXPECT_NE(filelist::FileList1().Text(again), "%deleted");
}

// With "Delete to Trash" the file goes to the desktop's trash, and the log says so.
TEST_F(FileOps, DeleteToTrashMovesTheFileThere) {
    // The trash lies beside the drive root, not inside it. XDG_DATA_HOME is pointed there so that
    // the user's real trash is not touched.
    const std::string data = fx.Host("../trashdata");
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv, because the pointer from getenv may no longer be valid
    // afterwards. The pointer itself is still used later, only to tell "was not set" from "was
    // empty".
    const std::string kept = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string host = fx.File("data/t.txt", "x");
    const int row = AddRow("C:\\DATA", "T       .TXT");
    ui::Form().DeleteToTrash.checked = true;
    ActionContext run = Run(row, "%del %a");
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 0);
    ui::Form().DeleteToTrash.checked = false;
    if (old)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(Exists(host));
    EXPECT_TRUE(Exists(data + "/Trash/files/t.txt"));
    // The trash keeps a second file for each entry, under the same name with ".trashinfo" added.
    EXPECT_TRUE(Exists(data + "/Trash/info/t.txt.trashinfo"));
    EXPECT_EQ(filelist::FileList1().Text(row), "%deleted");
    EXPECT_TRUE(Logged("Deleting c:\\data\\t.txt (to Trash)"));
}

// As a copy's, the delete's question names the real file under its DOS name.
TEST_F(FileOps, DeleteQuestionShowsTheHostName) {
    const std::string host = fx.File("data/a long name.txt", "x");
    // Its DOS name, as the directory search gives it.
    std::string alias;
    dos::DirSearch search;
    // The directory holds one file, so the loop ends with its alias. The search goes on until it
    // returns a code other than 0.
    for (int rc = search.First("C:\\DATA", "*.TXT", 0); rc == 0; rc = search.Next())
        alias = search.Entry().name;
    ASSERT_FALSE(alias.empty());
    const size_t dot = alias.find('.');
    std::string field = alias.substr(0, dot);
    // resize pads a short base name with blanks to the eight characters a list row has before the
    // dot.
    field.resize(8, ' ');
    const int row = AddRow("C:\\DATA", field + alias.substr(dot));
    ActionContext run = Run(row, "%del %a", 1);
    answers = {2};  // No
    // 1 means this file was skipped by a No. The run may go on, and the file is still there.
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 1);
    EXPECT_EQ(Visible(asked.at(0)),
              Visible(CRLF2 + "Run the following Action ?" + CRLF2 + "Delete c:\\data\\" +
                      platform::Lower(alias) + CRLF + host));
    EXPECT_TRUE(Exists(host));
}

TEST_F(FileOps, ReadOnlyDeleteAsksWhetherToGoOn) {
    fx.File("data/ro.txt", {.mode = 0444, .content = "x"});
    const int row = AddRow("C:\\DATA", "RO      .TXT", "AR    ");
    const std::string message = "Unable to delete file" + CRLF2 + "c:\\data\\ro.txt" + CRLF2 +
                                "The file is Read-Only." + CRLF2 + "Continue trying to delete" +
                                CRLF + "any other selected files ?";
    // The return value steers the caller: 0 goes on, 1 means skipped, 2 stops the run. This
    // context is used for every call below, with a fresh answer queued each time.
    ActionContext run = Run(row, "%del %a", 1);
    answers = {0};
    ui.Expect(message, ui::AnswerYes, "Problem deleting a file");
    // Yes to "Continue trying" gives 0 although the file was not deleted: the failure is in the
    // log and the remaining files still get their turn.
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 0);
    EXPECT_EQ(Visible(asked.at(0)),
              Visible(CRLF2 + "Run the following Action ?" + CRLF2 + "Delete c:\\data\\ro.txt"));
    EXPECT_TRUE(Logged(">> Error Deleting ( 75 )  c:\\data\\ro.txt"));
    EXPECT_TRUE(Exists(fx.Host("data/ro.txt")));

    // No: stop, and no log line for the decline.
    answers = {0};
    ui.Expect(message, ui::AnswerNo, "Problem deleting a file");
    // The first part has logged this very line, so the log has to be started anew before its
    // absence can be checked.
    unlink(fx.Host("run.log").c_str());
    qlog::ResetForTests();
    ASSERT_EQ(qlog::Open("C:\\RUN.LOG", false), 0);
    // The decline to go on gives 2, the same value as Cancel in the confirmation.
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 2);
    EXPECT_FALSE(Logged(">> Error Deleting ( 75 )  c:\\data\\ro.txt"));

    // Unattended with the log open: no question, the failure is logged and the run goes on.
    ui::Run().exitMode = true;
    answers = {0};
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 0);
    EXPECT_TRUE(Logged(">> Error Deleting ( 75 )  c:\\data\\ro.txt"));
    ui::Run().exitMode = false;

    // The questions' own answers: No skips, Cancel stops.
    answers = {2};
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 1);
    answers = {3};
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 2);
    answers = {-1};  // the window closed without a button: Cancel
    EXPECT_EQ(actions::DeleteEntryFile(run.expansion.commandLine, run), 2);
    ui.Expect("Incorrect format for %del command :%%_KILL" + CRLF2 +
              "Could not find space before the file name");
    // A command without a space has no file name to work on. It is refused before any confirmation
    // and stops the run.
    EXPECT_EQ(actions::DeleteEntryFile("%%_KILL", run), 2);
}

TEST_F(FileOps, PagedEntriesAreUpdatedInTheFileArray) {
    // Only records 0 and 650 have a file behind them; the other 698 are list text, enough to make
    // the list page.
    fx.File("data/f00000.txt", "x");
    fx.File("data/f00650.txt", "x");
    for (int i = 0; i < 700; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d  .TXT", i);
        ASSERT_EQ(filelist::AppendLine(
                      filelist::ListLine(name, "06-01-2020  10:00:00", 5, "A     ", "C:\\DATA")),
                  0);
    }
    // The total fits the lines: 700 entries of 5 bytes each.
    filelist::AppendTotalLines(3500);
    filelist::BuildBlocks();
    ASSERT_TRUE(filelist::Paging());
    auto& records = filelist::Array().records;
    auto entryRun = [&](int record, const std::string& definition) {
        // Run expands list row 0, which is not the wanted record. The text is then replaced by the
        // record's own and expanded a second time, so the path belongs to that record.
        ActionContext run = Run(0, definition);
        run.source = actions::EntrySource::ArrayRecord;
        run.entryIndex = record;
        run.entryText = records[static_cast<size_t>(record)].Line;
        for (char& c : run.entryText)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string message;
        EXPECT_TRUE(
            actions::ExpandAction(definition, run.entryText, "C:\\", run.expansion, message));
        return run;
    };

    // Record 0 is also list row 0: both get the new column.
    ActionContext attrib = entryRun(0, "%attrib %a +R");
    EXPECT_EQ(actions::BuiltInAttrib(attrib.expansion.commandLine, attrib), Next::NextEntry);
    EXPECT_NE(records[0].Line.find("\tar    \t"), std::string::npos) << Visible(records[0].Line);
    // The list shows only part of a paged array. A change to a record that is on screen has to
    // reach both copies, or the two would disagree.
    EXPECT_EQ(filelist::FileList1().Text(0), records[0].Line);

    ActionContext del = entryRun(650, "%del %a");
    EXPECT_EQ(actions::DeleteEntryFile(del.expansion.commandLine, del), 0);
    // In the array the mark is "%deleted:" with more text after it, where an unpaged list row
    // reads just "%deleted". Hence the test on the start of the line.
    EXPECT_EQ(records[650].Line.rfind("%deleted:", 0), 0u);
    EXPECT_FALSE(Exists(fx.Host("data/f00650.txt")));

    // A dropped file finds its record by path.
    dos::SetAttributes("C:\\DATA\\F00000.TXT", dos::AttrArchive);
    ActionContext dropped = entryRun(0, "%del %a");
    dropped.source = actions::EntrySource::Dropped;
    // A dropped file brings no list position. The record has to be found through its path, and
    // record 0 is marked as a result.
    dropped.entryIndex = -1;
    EXPECT_EQ(actions::DeleteEntryFile(dropped.expansion.commandLine, dropped), 0);
    EXPECT_EQ(records[0].Line.rfind("%deleted:", 0), 0u);
}

// ---- the Copy File window -----------------------------------------------------------------

TEST_F(FileOps, CopyFileWindowChecksItsFieldsAndCopies) {
    fx.File("data/report.txt", "report");
    ui::Form().currentDirectory = "C:\\WORK";
    fx.Dir("work");
    AddRow("C:\\DATA", "REPORT  .TXT");
    // One pair of names for each time the window opens. The first four each fail a check and the
    // window comes back; the fifth is copied. The third pair differs only in capitals and still
    // counts as the same file.
    std::vector<std::pair<std::string, std::string>> inputs = {
        {"", "x"},
        {"c:\\data\\report.txt", ""},
        {"c:\\data\\report.txt", "C:\\DATA\\REPORT.TXT"},
        {"c:\\data\\*.txt", "c:\\x.txt"},
        {"c:\\data\\report.txt", "copy.txt"}};
    size_t shown = 0;
    std::string startFrom, startDir;
    ui.OnModal("CopyForm", [&](ui::ModalForm& f) {
        auto& form = static_cast<actions::CopyFormModel&>(f);
        if (shown == 0) {
            // The names offered on first opening are kept before the script overwrites them: the
            // file of the selected row and the current directory.
            startFrom = form.CopyFromName;
            startDir = form.CopyDirName;
        }
        form.CopyFromName = inputs.at(shown).first;
        form.CopyToName = inputs.at(shown).second;
        ++shown;
        return form.result = 1;
    });
    ui.Expect("File to Copy From is blank")
        .Expect("File to Copy To is blank")
        .Expect("Cannot copy a file onto itself." + CRLF2 + "c:\\data\\report.txt")
        .Expect("Cannot use wildcards in file name (* or ?)");
    actions::CopyFileMenu_Click();
    EXPECT_EQ(shown, inputs.size());
    EXPECT_EQ(startFrom, "c:\\data\\report.txt");
    EXPECT_EQ(startDir, "C:\\WORK");
    // A target without a path goes to the current directory, so "copy.txt" becomes
    // C:\WORK\copy.txt, as the log line also shows.
    EXPECT_TRUE(Exists(fx.Host("work/copy.txt")));
    EXPECT_TRUE(Logged("Copied file: c:\\data\\report.txt to C:\\WORK\\copy.txt"));
    EXPECT_EQ(ui::Form().FilesFound.text, " 1");

    // The total line holds no file; a missing source is reported.
    filelist::FileList1().AddItem(filelist::SeparatorLine());
    filelist::FileList1().AddItem(filelist::TotalLine("6"), true);
    // The total line is refused before the window opens, so shown does not move.
    ui.Expect("This entry is a total and does not" + CRLF + "contain a file to work on.");
    actions::CopyFileMenu_Click();
    // With the total line no longer selected, the report's row is what the window works from
    // again.
    filelist::FileList1().SetSelected(2, false);
    // Only one pair is given: at() would throw on a second opening. A missing source is therefore
    // reported once and the window does not come back.
    inputs = {{"c:\\data\\none.txt", "c:\\x.txt"}};
    shown = 0;
    ui.Expect("Source file to copy from not found:" + CRLF2 + "c:\\data\\none.txt");
    actions::CopyFileMenu_Click();
}

}  // namespace

namespace {

// Runs a hook inside the next copy, between its check and its change, as
// another process at work at that moment.
struct DuringTheCopy {
    explicit DuringTheCopy(std::function<void()> hook) {
        // The lambda is mutable so that it can remember in done that the hook has run. Later
        // checked operations within the same scope then pass without it.
        dos::internal::SetCheckedHookForTests([hook, done = false]() mutable {
            if (!done) hook();
            done = true;
        });
    }
    // The hook refers to variables of the test, so it is taken out again when the scope ends.
    ~DuringTheCopy() { dos::internal::SetCheckedHookForTests(nullptr); }
};

}  // namespace

// "Only if newer" and "only if different" decide on the target as it is
// now: a newer target that another process wrote while an earlier copy into
// that directory ran is seen, and kept.
TEST_F(FileOps, IfNewerDecidesOnTheTargetAsItIsNow) {
    // The source of note.txt is dated 2020 and the other process's file 2024, so a correct
    // decision skips the copy. One based on the first look at the directory would find no target
    // and overwrite it.
    const time_t old = fx.Time(2020, 6, 1), newer = fx.Time(2024, 6, 1);
    fx.File("src/big.dat", "line 1 copies this");
    fx.File("src/note.txt", {.mtime = old, .content = "older source"});
    fx.Dir("save");
    ui::Form().NoWarnMenu.checked = true;
    ui::Form().CopyNewerMenu.checked = true;
    auto copy = [&](const std::string& field) {
        ActionContext run = Run(AddRow("C:\\SRC", field), "%copy %a c:\\save\\%f");
        run.noWarning = 1;
        return actions::BuiltInCopy(run.expansion.commandLine, run);
    };
    // The listing of save is read before either copy, as a run reads it.
    EXPECT_FALSE(dos::Exists("C:\\SAVE\\NOTE.TXT"));
    {
        // The block limits the hook to the first copy; the copy of note.txt runs undisturbed.
        DuringTheCopy other([&] {
            fx.File("save/note.txt", {.mtime = newer, .content = "newer, written meanwhile"});
        });
        // This copy is only the occasion for the other write: big.dat goes into the same
        // directory, and the note appears there while it is under way.
        EXPECT_EQ(copy("BIG     .DAT"), Next::NextEntry);
    }
    // The copy's own new name does not hide the other process's file from
    // the kept listing either.
    EXPECT_TRUE(dos::Exists("C:\\SAVE\\NOTE.TXT"));
    EXPECT_EQ(copy("NOTE    .TXT"), Next::NextEntry);
    std::ifstream in(fx.Host("save/note.txt"));
    std::string text;
    std::getline(in, text);
    // The content is what counts: the file of the other process must still be there, not the older
    // source.
    EXPECT_EQ(text, "newer, written meanwhile");
    EXPECT_TRUE(Logged("Not Newer. Not Copying c:\\src\\note.txt to c:\\save\\note.txt")) << Log();
}
