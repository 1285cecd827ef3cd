// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dosbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/dosview.h"
#include "platform/starter.h"
#include "tests/starter/starter_fixture.h"

using starter_testing::Slurp;
using starter_testing::StarterFixture;

namespace {

// Runs command lines in one DOS box and returns what it wrote.
class Box {
  public:
    // The input string becomes the box's standard input, so a test prepares its answers before the
    // first command. It goes into an in-memory file, not a pipe, so writing it needs no reader,
    // and reading past its end gives end of file.
    explicit Box(const std::string& input = "") {
        in_ = memfd_create("in", MFD_CLOEXEC);
        out_ = memfd_create("out", MFD_CLOEXEC);
        (void)!write(in_, input.data(), input.size());
        // The write left the offset at the end; without this rewind the box would find end of file
        // at once.
        lseek(in_, 0, SEEK_SET);
        // The same descriptor takes both normal output and messages, so Run returns "File not
        // found" and the like in the order they were written among the rest.
        box_ = std::make_unique<platform::DosBox>(in_, out_, out_);
    }
    ~Box() {
        close(in_);
        close(out_);
    }
    // The output file is never emptied between calls, so the text of one command is what lies
    // between the end of the file before it and the end after it. If earlier lines wrote 14 bytes
    // and this one writes 4, start is 14, end is 18 and the 4 bytes at offset 14 are returned.
    std::string Run(const std::string& line) {
        const off_t start = lseek(out_, 0, SEEK_END);
        box_->Run(line);
        const off_t end = lseek(out_, 0, SEEK_END);
        std::string text(static_cast<size_t>(end - start), '\0');
        (void)!pread(out_, text.data(), text.size(), start);
        return text;
    }
    // For what the output can't show, such as the error level and whether "exit" was run.
    platform::DosBox& Get() { return *box_; }

  private:
    int in_, out_;
    std::unique_ptr<platform::DosBox> box_;
};

TEST(DosBox, EchoRedirectionAndPipes) {
    StarterFixture s;
    s.fx.File("in.txt", "one\r\ntwo\r\n");
    // With IFS empty and -r, read keeps blanks and backslashes, so the brackets show exactly what
    // a line held. The carriage return of a DOS line is not removed and shows up before the "]".
    s.Script("bracket", "while IFS= read -r l; do printf '[%s]\\n' \"$l\"; done\n");
    Box box;
    // The rows run in order in one box and build on each other: "first" and "second" go to
    // out.txt, under two spellings, before a later row types it. That row also shows that the
    // blank before ">" is not written.
    const struct {
        const char* line;
        const char* out;
    } cases[] = {
        {"echo hello  world", "hello  world\r\n"},
        {"@echo hi", "hi\r\n"},
        {"echo.", "\r\n"},
        {"echo.text", "text\r\n"},
        {"echo", "ECHO is on\r\n"},
        {"echo \"a>b\" \"c|d\"", "\"a>b\" \"c|d\"\r\n"},  // no operator inside quotes
        {"echo first > c:\\out.txt", ""},
        {"echo second>>C:\\OUT.TXT", ""},
        {"type c:\\out.txt", "first\r\nsecond\r\n"},
        {"bracket < c:\\in.txt", "[one\r]\n[two\r]\n"},
        {"echo piped | bracket | bracket", "[[piped\r]]\n"},
        {"type c:\\in.txt | bracket > c:\\pipe.txt", ""},
        {"echo gone > nul", ""},
        {"echo x |", "Syntax error\r\n"},
        {"echo x >", "Syntax error\r\n"},
        {"type c:\\missing.txt", "File not found - c:\\missing.txt\r\n"},
        {"echo x > c:\\nodir\\y.txt", "Path not found - c:\\nodir\\y.txt\r\n"},
        {"rem echo x > c:\\rem.txt | bracket", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(box.Run(c.line), c.out) << c.line;
    // The redirected row printed nothing to the box, so its result is checked in the file on the
    // host.
    EXPECT_EQ(Slurp(s.fx.Host("pipe.txt")), "[one\r]\n[two\r]\n");
    // Had the ">" inside the quotes counted as an operator, its target would have been the word b"
    // and a file of that name would exist.
    EXPECT_NE(access(s.fx.Host("b\"").c_str(), F_OK), 0);
    // "rem" swallows the whole line, its redirection and pipe included, so no file may appear.
    EXPECT_NE(access(s.fx.Host("rem.txt").c_str(), F_OK), 0);
}

TEST(DosBox, FileCommands) {
    StarterFixture s;
    s.fx.File("a.txt", "alpha");
    s.fx.File("b.txt", "beta");
    s.fx.File("keep.doc", "doc");
    Box box("n\ny\n");  // the answers to the two "del *.*" questions
    EXPECT_EQ(box.Run("md c:\\save"), "");
    EXPECT_EQ(box.Run("md c:\\save"), "Unable to create directory\r\n");
    EXPECT_EQ(box.Run("copy c:\\a.txt c:\\save"), "        1 file(s) copied\r\n");
    // The target pattern is applied to each source name: A.TXT with *.BAK gives A.BAK. With a
    // wildcard each source is listed before the count; the single named file above gave only the
    // count.
    EXPECT_EQ(box.Run("copy c:\\*.txt c:\\save\\*.bak"),
              "C:\\A.TXT\r\nC:\\B.TXT\r\n        2 file(s) copied\r\n");
    // The target has no wildcard and is not a directory, so the two sources would overwrite each
    // other; the copy is refused with a count of 0.
    EXPECT_EQ(box.Run("copy c:\\*.txt c:\\save\\one.txt"),
              "Cannot copy several files onto one file\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(box.Run("copy c:\\nothing.txt c:\\save"),
              "File not found - c:\\nothing.txt\r\n        0 file(s) copied\r\n");
    // The DOS name B.BAK is a lower-case file on the host.
    EXPECT_EQ(Slurp(s.fx.Host("save/b.bak")), "beta");
    EXPECT_EQ(box.Run("cd c:\\save"), "");
    EXPECT_EQ(box.Run("cd"), "C:\\SAVE\r\n");
    EXPECT_EQ(box.Run("cd c:\\nowhere"), "Invalid directory\r\n");
    EXPECT_EQ(box.Run("ren *.bak *.old"), "");
    // A.TXT exists, but so does B.OLD since the rename above; one message serves both a taken name
    // and a missing source.
    EXPECT_EQ(box.Run("ren a.txt b.old"), "Duplicate file name or file not found\r\n");
    std::string bare = box.Run("dir /b");  // in the host's directory order
    // Three names of 5 characters, each with a 2-byte line end, make 3 * 7 = 21. Together with the
    // three searches below, this proves that nothing else is listed, whatever the order.
    EXPECT_EQ(bare.size(), 21u) << bare;
    for (const char* name : {"A.OLD\r\n", "A.TXT\r\n", "B.OLD\r\n"})
        EXPECT_NE(bare.find(name), std::string::npos) << bare;
    // Takes both A.OLD and A.TXT, so B.OLD is the one file left for the "del *.*" questions.
    EXPECT_EQ(box.Run("del a.*"), "");
    EXPECT_EQ(box.Run("del a.*"), "File not found\r\n");
    EXPECT_EQ(box.Run("del *.*"),
              "All files in directory will be deleted!\r\nAre you sure (Y/N)?\r\n");
    EXPECT_TRUE(dos::Exists("C:\\SAVE\\B.OLD"));  // answered n
    box.Run("del *.*");                           // answered y
    EXPECT_FALSE(dos::Exists("C:\\SAVE\\B.OLD"));
    // "cd.." works without a blank, and it leaves SAVE before "rd" removes it.
    EXPECT_EQ(box.Run("cd.."), "");
    // Succeeds because the two deletions left the directory empty; the second "rd" then fails
    // because it is gone.
    EXPECT_EQ(box.Run("rd c:\\save"), "");
    EXPECT_EQ(box.Run("rd c:\\save"), "Invalid path, not directory,\r\nor directory not empty\r\n");
    // "del *.*" had no path and ran in SAVE, so the files of the root must be untouched.
    EXPECT_TRUE(dos::Exists("C:\\KEEP.DOC"));
    const std::string listing = box.Run("dir c:\\*.txt");
    EXPECT_NE(listing.find(" Directory of C:\\\r\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("A        TXT             5 "), std::string::npos) << listing;
    // The sum of the two sizes: "alpha" is 5 bytes and "beta" is 4.
    EXPECT_NE(listing.find("        2 file(s)              9 bytes\r\n"), std::string::npos)
        << listing;
    const std::string none = box.Run("dir c:\\*.zip");
    // The message with its line end is 16 characters long, so this compares the tail and leaves
    // the heading above it open.
    EXPECT_EQ(none.substr(none.size() - 16), "File not found\r\n") << none;
}

// An action's %F gives a found file's host name, quoted, with "./" before a
// leading "-": the box's own commands take it for that file.
TEST(DosBox, FileCommandsTakeTheHostNamesActionsGive) {
    StarterFixture s;
    s.fx.File("My Report 2021.txt", "report");
    s.fx.File("-rf.txt", "dash");
    s.fx.File("plain.txt", "plain");
    s.fx.Dir("save");
    Box box;
    EXPECT_EQ(box.Run("type \"My Report 2021.txt\""), "report");
    EXPECT_EQ(box.Run("copy \"My Report 2021.txt\" c:\\save"), "        1 file(s) copied\r\n");
    EXPECT_EQ(Slurp(s.fx.Host("save/My Report 2021.txt")), "report");
    // Here the slash is part of a path and must not be taken for the start of a switch, as it is
    // in "dir /b".
    EXPECT_EQ(box.Run("type ./-rf.txt"), "dash");
    EXPECT_EQ(box.Run("ren ./-rf.txt dash.txt"), "");
    EXPECT_EQ(Slurp(s.fx.Host("dash.txt")), "dash");
    EXPECT_EQ(box.Run("del \"My Report 2021.txt\""), "");
    EXPECT_NE(access(s.fx.Host("My Report 2021.txt").c_str(), F_OK), 0);
    // DOS names work as before.
    EXPECT_EQ(box.Run("type PLAIN.TXT"), "plain");
}

// The DOS box's copy is the view's: a set-user-ID or read-only file copies
// as a plain, writable file of the copier.
TEST(DosBox, CopiesCarryNoPrivilege) {
    StarterFixture s;
    // 06755 is set-user-ID (04000) plus set-group-ID (02000) plus 0755.
    s.fx.File("tool", {.mode = 06755, .content = "x"});
    s.fx.File("ro.txt", {.mode = 0444, .content = "r"});
    s.fx.Dir("save");
    Box box;
    EXPECT_EQ(box.Run("copy c:\\tool c:\\save"), "        1 file(s) copied\r\n");
    EXPECT_EQ(box.Run("copy c:\\ro.txt c:\\save"), "        1 file(s) copied\r\n");
    // The second copy goes onto the first one's result, which must therefore not have kept the
    // source's 0444.
    EXPECT_EQ(box.Run("copy c:\\ro.txt c:\\save"), "        1 file(s) copied\r\n");
    struct stat st;
    ASSERT_EQ(stat(s.fx.Host("save/tool").c_str(), &st), 0);
    // The mask 07777 includes the set-ID and sticky bits; comparing with 0777 alone would miss
    // them. The execute bits do survive the copy.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat(s.fx.Host("save/ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(DosBox, CopyKeepsRealNamesAndLongPatternsMatchHostNames) {
    StarterFixture s;
    s.fx.File("Release Notes 2026.txt", "notes");
    s.fx.File("data.json", "j");
    // Cut to three letters, both extensions would be JSO. Just one file may be copied by *.json,
    // which shows that the pattern is compared with the long host name.
    s.fx.File("data.jsonl", "l");
    s.fx.Dir("save");
    Box box;
    EXPECT_EQ(box.Run("copy c:\\*.json c:\\save"),
              "C:\\" + dos::DosName(s.fx.Root(), "data.json") + "\r\n        1 file(s) copied\r\n");
    EXPECT_EQ(Slurp(s.fx.Host("save/data.json")), "j");
    // The source is given by its short DOS name, yet the copy must carry the long name. The short
    // name is asked from dos::DosName instead of being spelled out here.
    const std::string notes = dos::DosName(s.fx.Root(), "Release Notes 2026.txt");
    EXPECT_EQ(box.Run("copy c:\\" + notes + " c:\\save"), "        1 file(s) copied\r\n");
    EXPECT_EQ(Slurp(s.fx.Host("save/Release Notes 2026.txt")), "notes");
    EXPECT_TRUE(dos::Exists("C:\\SAVE\\" + notes));
}

TEST(DosBox, BatchFilesParametersEchoAndCall) {
    StarterFixture s;
    s.fx.File("x.txt", "x");
    // While echo is on, each line is shown after the prompt with its parameters already put in: %%
    // becomes %, a lone % stays, and an absent %2 or %9 becomes nothing. "@" hides its line, and
    // "echo off" is itself still shown. With "call" the batch goes on afterwards and prints
    // "back"; without it sub.bat takes over for good, so "never" is not printed.
    s.fx.File("show.bat",
              "echo on\r\n"
              "echo p0=%0 p1=%1 p2=%2 p9=%9 pct=%% 50%\r\n"
              "@echo hidden line\r\n"
              "echo off\r\n"
              "if exist %1 echo %1 is there\r\n"
              "if not exist c:\\none.txt echo none is not\r\n"
              "if exist c:\\nul echo root is a directory\r\n"
              "if \"%2\"==\"\" echo no second\r\n"
              "if %1==c:\\x.txt echo equal\r\n"
              ":label\r\n"
              "call c:\\sub.bat %1\r\n"
              "echo back\r\n"
              "c:\\sub.bat chained\r\n"
              "echo never\r\n");
    s.fx.File("sub.bat", "@echo in sub %1\r\n");
    Box box;
    EXPECT_EQ(box.Run("c:\\show.bat c:\\x.txt"),
              "C:\\>echo on\r\n"
              "C:\\>echo p0=c:\\show.bat p1=c:\\x.txt p2= p9= pct=% 50%\r\n"
              "p0=c:\\show.bat p1=c:\\x.txt p2= p9= pct=% 50%\r\n"
              "hidden line\r\n"
              "C:\\>echo off\r\n"
              "c:\\x.txt is there\r\n"
              "none is not\r\n"
              "root is a directory\r\n"
              "no second\r\n"
              "equal\r\n"
              "in sub c:\\x.txt\r\n"
              "back\r\n"
              "in sub chained\r\n");
    // Echo comes back on after the outermost batch; a bare name finds NAME.BAT
    // on PATH, never in the current directory.
    EXPECT_EQ(box.Run("cd c:\\"), "");
    // sub.bat lies in C:\, the current directory, and is still not found. The same line works
    // below once bin holds a sub.bat.
    EXPECT_EQ(box.Run("sub again"), "Bad command or file name\r\n");
    s.fx.File("bin/sub.bat", {.mode = 0755, .content = "@echo on path %1\r\n"});
    EXPECT_EQ(box.Run("sub again"), "on path again\r\n");
    EXPECT_EQ(box.Run("echo"), "ECHO is on\r\n");
}

TEST(DosBox, QuarnrunTakesAFileNameAsPlainText) {
    StarterFixture s;
    // % and the other characters DOS names allow reach the command as they are.
    s.fx.File("x%1y.txt", "percent");
    s.fx.File("a^b!c.txt", "caret");
    Box box;
    // If the name were expanded as a batch parameter, %1 would be the first word, "type", and the
    // file looked for would be xtypey.txt.
    EXPECT_EQ(box.Run("call quarnrun.bat type c:\\x%1y.txt"), "percent");
    EXPECT_EQ(box.Run("call quarnrun.bat type c:\\a^b!c.txt"), "caret");
    // The installed quarnrun.bat, not one left in the current directory.
    s.fx.File("quarnrun.bat", "@echo planted\r\n");
    EXPECT_EQ(box.Run("call quarnrun.bat echo installed"), "installed\r\n");
    // More than nine words all arrive.
    EXPECT_EQ(box.Run("call quarnrun.bat echo 1 2 3 4 5 6 7 8 9 10 11"),
              "1 2 3 4 5 6 7 8 9 10 11\r\n");
}

// A bare name is only what the program installed, [Programs] and the
// absolute entries of PATH give: a batch file or program that another user
// plants in the current directory, the process's or a relative PATH
// entry's, never runs, as name, as name.bat or with call.
TEST(DosBox, ABareNameIsNeverLookedForInTheCurrentDirectory) {
    StarterFixture s;
    s.fx.File("a.txt", "x");
    const std::string work = s.fx.Dir("work");
    for (const char* planted : {"work/pkzip.bat", "work/pkzip.pif", "work/pkzip"}) {
        s.fx.File(planted, "@echo planted> c:\\pwned.txt\r\n");
        // All are made executable, so a missing permission can't be the reason why they don't run.
        chmod(s.fx.Host(planted).c_str(), 0755);
    }
    s.fx.File("bin/onpath.bat", {.mode = 0755, .content = "@echo on path\r\n"});
    s.fx.WriteWinIni("[Drives]\nC=" + s.fx.Root() +
                     "\n[Programs]\nmapped.bat=" + s.Script("mapped", "echo mapped\n") + "\n");
    // Besides the absolute directory, PATH gets ".", an empty entry, which by Unix custom also
    // means the current directory, and the relative "work".
    setenv("PATH", (s.Bin() + ":.::work").c_str(), 1);
    char cwd[4096];
    // The working directory belongs to the whole test process, so it is saved here and put back
    // before the test ends.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    // Both the process's directory and the DOS one now hold the planted files, so a lookup through
    // either would find them.
    ASSERT_EQ(dos::SetCurrentDirectory("C:\\WORK"), 0);
    Box box;
    for (const char* line :
         {"pkzip -a c:\\save\\backup.zip c:\\a.txt", "pkzip.bat", "call pkzip", "pkzip.pif"})
        EXPECT_EQ(box.Run(line), "Bad command or file name\r\n") << line;
    for (const char* line : {"pkzip.bat x", "pkzip.pif x", "pkzip x"})
        EXPECT_EQ(platform::WinExec(line, 0), platform::ExecFileNotFound) << line;
    // Found where a bare name may be found.
    EXPECT_EQ(box.Run("onpath"), "on path\r\n");
    // The bare "\n" without a carriage return comes from the shell script that [Programs] names
    // for mapped.bat.
    EXPECT_EQ(box.Run("mapped.bat"), "mapped\n");
    ASSERT_EQ(chdir(cwd), 0);
    usleep(100000);  // a box started in spite of all would have written by now
    struct stat st;
    EXPECT_NE(stat(s.fx.Host("pwned.txt").c_str(), &st), 0);
}

TEST(DosBox, ProgramsErrorLevelsAndLimits) {
    StarterFixture s;
    s.fx.File("a.txt", "x");
    s.Script("fail3", "exit 3\n");
    // Puts each argument in its own brackets, which shows where the command line was split.
    s.Script("args", "printf '<%s>' \"$@\"; echo\n");
    s.fx.File("loop.bat", "@call c:\\loop.bat\r\n");
    Box box("");
    // The DOS path reaches the program as a host path, the quoted words arrive as one argument
    // without their quotes, and the switch /x is left as it is.
    EXPECT_EQ(box.Run("args c:\\a.txt \"two words\" /x"),
              "<" + s.fx.Host("a.txt") + "><two words></x>\n");
    EXPECT_EQ(box.Run("fail3"), "");
    EXPECT_EQ(box.Get().ErrorLevel(), 3);
    // "if errorlevel N" holds for level N and above, so after an exit status of 3 it is true for 3
    // and false for 4.
    EXPECT_EQ(box.Run("if errorlevel 3 echo three"), "three\r\n");
    EXPECT_EQ(box.Run("if errorlevel 4 echo four"), "");
    EXPECT_EQ(box.Run("nosuchprogram"), "Bad command or file name\r\n");
    s.Script("type.exe", "echo program\n");  // not the internal type
    EXPECT_EQ(box.Run("type.exe c:\\a.txt"), "program\n");
    // The backslash ends the command's name and begins its argument, so this types \a.txt.
    EXPECT_EQ(box.Run("type\\a.txt"), "x");
    EXPECT_EQ(box.Run("if exist"), "Syntax error\r\n");
    EXPECT_EQ(box.Run("pause"), "Press any key to continue . . .\r\n");
    EXPECT_EQ(box.Run("q:"), "Invalid drive\r\n");
    // A batch that calls itself ends instead of exhausting the stack.
    EXPECT_EQ(box.Run("c:\\loop.bat"), "Insufficient memory\r\n");
    EXPECT_EQ(box.Run("exit"), "");
    // "exit" only marks the box as ended; the process that holds it goes on.
    EXPECT_TRUE(box.Get().Exited());
}

// Writing a file that the same command reads is refused under every
// spelling of the file, before the output is opened: nothing grows, nothing
// is truncated.
TEST(DosBox, NeverWritesAFileItReads) {
    StarterFixture s;
    s.fx.File("a.txt", "alpha");
    s.fx.File("b.txt", "beta");
    // A second name for the same file: comparing path texts would not notice it.
    s.fx.Symlink("same.txt", "a.txt");
    s.Script("bracket", "while IFS= read -r l; do printf '[%s]\\n' \"$l\"; done\n");
    // Should the refusal ever fail, the file stops growing at 1 MB.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, a write beyond the limit fails with
    // an error instead, and the test can report it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again at the end without
    // privilege.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Box box;
    const std::string lost = "Content of destination lost before copy\r\n";
    // The rows share their files. Three kinds are refused: a redirection onto the input, a copy
    // whose target is among its sources, and a joining copy without a target, which would write to
    // its first source. The rows that write to another file must still work.
    const struct {
        const char* line;
        const char* out;
    } cases[] = {
        {"type c:\\a.txt >> c:\\a.txt", "Content of destination lost before copy\r\n"},
        {"type c:\\b.txt c:\\a.txt > c:\\A.TXT", "Content of destination lost before copy\r\n"},
        {"type c:\\a.txt >> c:\\same.txt", "Content of destination lost before copy\r\n"},
        {"bracket < c:\\a.txt >> c:\\a.txt", "Content of destination lost before copy\r\n"},
        {"copy c:\\a.txt+c:\\b.txt c:\\a.txt",
         "Content of destination lost before copy\r\n        0 file(s) copied\r\n"},
        {"copy c:\\b.txt + c:\\same.txt c:\\a.txt",
         "Content of destination lost before copy\r\n        0 file(s) copied\r\n"},
        {"copy c:\\a.txt+c:\\b.txt",
         "Content of destination lost before copy\r\n        0 file(s) copied\r\n"},
        {"copy c:\\a.txt+ c:\\b.txt c:\\ab.txt",
         "C:\\A.TXT\r\nC:\\B.TXT\r\n        1 file(s) copied\r\n"},
        {"copy c:\\none.txt+c:\\nothing.txt c:\\ab.txt",
         "File not found - c:\\none.txt+c:\\nothing.txt\r\n        0 file(s) copied\r\n"},
        {"type c:\\a.txt >> c:\\log.txt", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(box.Run(c.line), c.out) << c.line;
    EXPECT_EQ(Slurp(s.fx.Host("a.txt")), "alpha");
    EXPECT_EQ(Slurp(s.fx.Host("b.txt")), "beta");
    // Written by the one joining copy that is allowed. The next row names the same target with two
    // missing sources, so this also shows that it left the file alone.
    EXPECT_EQ(Slurp(s.fx.Host("ab.txt")), "alphabeta");
    EXPECT_EQ(Slurp(s.fx.Host("log.txt")), "alpha");

    // Output redirected before the box ran: type refuses on its own.
    const int self = open(s.fx.Host("b.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int err = memfd_create("err", MFD_CLOEXEC);
    // The command line holds no redirection here, so the box must recognise the file from its
    // already open output. Messages go to a separate descriptor, which keeps the refusal out of
    // b.txt.
    platform::DosBox outer(-1, self, err);
    outer.Run("type c:\\b.txt");
    EXPECT_EQ(outer.ErrorLevel(), 1);
    close(self);
    std::string said(lost.size(), '\0');
    EXPECT_EQ(pread(err, said.data(), said.size(), 0), static_cast<ssize_t>(lost.size()));
    EXPECT_EQ(said, lost);
    close(err);
    EXPECT_EQ(Slurp(s.fx.Host("b.txt")), "beta");
    // The limit and the signal action hold for the whole process, so later tests would inherit
    // them.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
}

TEST(DosBox, WildcardTargetNames) {
    // In "?X*" on ABC, "?" keeps A, X replaces B and "*" keeps the rest, giving AXC. In "*.?" on
    // README there is no extension for "?" to take from, so no dot is left behind.
    const struct {
        const char *pattern, *name, *result;
    } cases[] = {
        {"*.BAK", "REPORT.TXT", "REPORT.BAK"}, {"*.*", "A.B", "A.B"},   {"?X*", "ABC", "AXC"},
        {"NEW.*", "OLD.TXT", "NEW.TXT"},       {"*", "NOEXT", "NOEXT"}, {"*.?", "README", "README"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ApplyNamePattern(c.pattern, c.name), c.result) << c.pattern;
}

}  // namespace

namespace {

// The quarndos program: a command, then the prompt until "exit"; the exit
// status is the last error level.
TEST(QuarnDos, RunsACommandThenItsPrompt) {
    StarterFixture s;
    s.fx.Dir("sub");
    s.Script("fail4", "exit 4\n");
    const int in = memfd_create("in", MFD_CLOEXEC), out = memfd_create("out", MFD_CLOEXEC);
    // The line after "exit" must not run; its text would show in the output compared below.
    const std::string input = "cd sub\r\nfail4\r\nexit\r\necho not run\r\n";
    (void)!write(in, input.data(), input.size());
    lseek(in, 0, SEEK_SET);
    platform::SpawnOptions options;
    options.in = in;
    options.out = out;
    // Not detached, so Spawn waits for the program and can fill in status.
    options.detach = false;
    options.cwd = s.fx.Root();
    const std::string box = std::string(QUARN_BIN_DIR) + "/quarndos";
    int status = -1;
    ASSERT_EQ(platform::Spawn(box, {box, "/k", "echo start"}, options, &status),
              platform::ExecStarted);
    // "exit" gives no number of its own, so the 4 left by fail4 becomes the program's status.
    EXPECT_EQ(status, 4);
    const off_t size = lseek(out, 0, SEEK_END);
    std::string text(static_cast<size_t>(size), '\0');
    (void)!pread(out, text.data(), text.size(), 0);
    // "start" comes from the /k command. Then one prompt stands before each line read: C:\> before
    // "cd sub", C:\SUB> before "fail4" and again before "exit". The lines themselves don't appear,
    // because input from a file is not echoed.
    EXPECT_EQ(text, "start\r\nC:\\>C:\\SUB>C:\\SUB>");
    close(in);
    close(out);
}

}  // namespace
