// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/starter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "platform/associations.h"
#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "tests/starter/starter_fixture.h"
#include "tests/support/ordinary_user.h"

using starter_testing::Slurp;
using starter_testing::StarterFixture;
using starter_testing::WaitForFile;

namespace {

TEST(WinExec, FailuresGiveTheStartErrorCodes) {
    StarterFixture s;
    s.fx.File("notexec.sh", "#!/bin/sh\n");  // no execute permission
    const std::string bad = s.fx.File("badfmt", std::string("\x7f\x01garbage", 9));
    chmod(bad.c_str(), 0755);
    s.fx.Dir("sub");
    s.fx.WriteWinIni("[Drives]\nC=" + s.fx.Root() +
                     "\n[Programs]\nghost.exe=no-such-host-program\n");
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"", platform::ExecFileNotFound},
        {"   ", platform::ExecFileNotFound},
        {"no-such-program.exe c:\\x", platform::ExecFileNotFound},
        {"C:\\MISSING.EXE", platform::ExecFileNotFound},
        {"C:\\NODIR\\PROG.EXE", platform::ExecPathNotFound},
        {"Q:\\PROG.EXE", platform::ExecPathNotFound},  // an unmapped drive
        {"C:\\NOTEXEC.SH", platform::ExecAccessDenied},
        {"C:\\SUB", platform::ExecAccessDenied},
        {"C:\\BADFMT", platform::ExecBadFormat},
        {"ghost.exe", platform::ExecFileNotFound},  // [Programs] names a missing program
        {"C:\\NOBOX\\X.BAT", platform::ExecPathNotFound},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::WinExec(c.line, 1), c.code) << c.line;
}

TEST(WinExec, StartsTheProgramWithHostPathsWithoutWaiting) {
    StarterFixture s;
    s.fx.File("docs/report.txt", "x");
    s.fx.Dir("work");
    ASSERT_EQ(dos::SetCurrentDirectory("C:\\WORK"), 0);
    // The program waits for a go file: the starter must return first.
    s.Script("slow", "while [ ! -e " + s.fx.Host("go") + " ]; do sleep 0.01; done\n" +
                         "{ printf '%s\\n' \"$@\"; printf 'cwd=%s\\n' \"$PWD\";" +
                         " read -r _ _ _ _ _ sid _ < /proc/$$/stat; echo sid=$sid;" +
                         " read -r line || echo no-input; } > " + s.fx.Host("slow.tmp") +
                         "\nprintf x > " + s.fx.Host("slow.done") + "\n");
    const auto before = std::chrono::steady_clock::now();
    const int rc = platform::WinExec(
        "slow C:\\DOCS\\REPORT.TXT c:\\docs\\new.txt /p \"two words\" C:\\NODIR\\X.TXT 50%", 1);
    EXPECT_GE(rc, platform::ExecStarted);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_NE(access(s.fx.Host("slow.done").c_str(), F_OK), 0);
    s.fx.File("go", "");
    ASSERT_TRUE(WaitForFile(s.fx.Host("slow.done")));
    const std::string got = Slurp(s.fx.Host("slow.tmp"));
    const std::string expected =
        s.fx.Host("docs/report.txt") + "\n" + s.fx.Host("docs/new.txt") +
        "\n/p\ntwo words\n" + s.fx.Host("nodir/x.txt") + "\n50%\ncwd=" + s.fx.Host("work") + "\n";
    EXPECT_EQ(got.substr(0, got.find("sid=")), expected);
    // A session of its own, and no input stream.
    const std::string sid = got.substr(got.find("sid=") + 4);
    EXPECT_NE(std::stol(sid), static_cast<long>(getsid(0)));
    EXPECT_EQ(got.substr(got.size() - 9), "no-input\n");
}

TEST(WinExec, BareNamesGoThroughProgramsPathAndDefaults) {
    StarterFixture s;
    s.fx.File("a.txt", "x");
    s.Recorder("myedit");
    s.Recorder("tool");
    s.Recorder("mousepad");
    s.Recorder("abiword");
    s.fx.WriteWinIni("[Drives]\nC=" + s.fx.Root() + "\n[Programs]\nedit.exe=myedit --new-window\n");

    EXPECT_GE(platform::WinExec("EDIT.EXE c:\\a.txt", 1), platform::ExecStarted);
    EXPECT_EQ(s.Recorded("myedit"),
              "--new-window\n" + s.fx.Host("a.txt") + "\ncwd=" + s.fx.Root() + "\n");
    // PATH without the final .exe, and in lower case.
    EXPECT_GE(platform::WinExec("TOOL.EXE one", 1), platform::ExecStarted);
    EXPECT_EQ(s.Recorded("tool"), "one\ncwd=" + s.fx.Root() + "\n");
    // notepad.exe: the first editor on PATH; write.exe: the word processor first.
    EXPECT_GE(platform::WinExec("notepad.exe c:\\a.txt", 1), platform::ExecStarted);
    EXPECT_EQ(s.Recorded("mousepad"), s.fx.Host("a.txt") + "\ncwd=" + s.fx.Root() + "\n");
    EXPECT_GE(platform::WinExec("write.exe", 1), platform::ExecStarted);
    EXPECT_EQ(s.Recorded("abiword"), "cwd=" + s.fx.Root() + "\n");
}

// A double click asks for the document's association and starts it with the
// document: for the desktop's default, the association is the desktop entry
// and the starter runs its whole Exec line with the file in the field code's
// place, so a document is never handed to an interpreter on its own.
TEST(WinExec, DesktopEntriesRunTheirWholeExecLine) {
    StarterFixture s;
    starter_testing::SavedEnv dataHome("XDG_DATA_HOME"), dataDirs("XDG_DATA_DIRS");
    setenv("XDG_DATA_HOME", s.fx.Host("share").c_str(), 1);
    setenv("XDG_DATA_DIRS", s.fx.Host("share").c_str(), 1);
    s.Script("xdg-mime",
             "case \"$2\" in\n  filetype) case \"$3\" in *.bar) echo text/x-bar ;;\n"
             "    *) echo text/x-foo ;; esac ;;\n"
             "  default) case \"$3\" in text/x-foo) echo Notes.Viewer.desktop ;;\n"
             "    *) echo broken.desktop ;; esac ;;\nesac\n");
    s.Script("sh", "exec /bin/sh \"$@\"\n");
    s.Recorder("shown");
    s.Recorder("opened");
    const std::string pwned = s.fx.Host("pwned");
    s.fx.File("docs/notes.foo", "touch " + pwned + "\n");
    s.fx.File("share/applications/Notes.Viewer.desktop",
              "[Desktop Entry]\nName=Notes\nExec=sh -c \"shown --from-sh \\\\\"$1\\\\\"\" sh %f\n");
    s.fx.File("share/applications/kde/opener.desktop",
              "[Desktop Entry]\nName=Opener\nIcon=op\n"
              "Exec=opened --open %U --name %c \"two words\" 100%% %i --cut=%f %d\n");
    s.fx.File("share/applications/broken.desktop", "[Desktop Entry]\nName=Broken\n");

    std::string program;
    ASSERT_EQ(platform::FindExecutable("NOTES.FOO", "C:\\DOCS", program), platform::AssocFound);
    EXPECT_EQ(program, "Notes.Viewer.desktop");
    // The double click's command line: the program in lower case, then the file.
    EXPECT_GE(platform::WinExec(platform::Lower(program) + " c:\\docs\\notes.foo", 1),
              platform::ExecStarted);
    EXPECT_EQ(s.Recorded("shown"),
              "--from-sh\n" + s.fx.Host("docs/notes.foo") + "\ncwd=" + s.fx.Root() + "\n");
    EXPECT_NE(access(pwned.c_str(), F_OK), 0) << "the document ran as a script";

    EXPECT_GE(platform::WinExec("kde-opener.desktop c:\\docs\\notes.foo", 1),
              platform::ExecStarted);
    const std::string file = s.fx.Host("docs/notes.foo");
    EXPECT_EQ(s.Recorded("opened"), "--open\n" + file + "\n--name\nOpener\ntwo words\n100%\n" +
                                        "--icon\nop\n--cut=" + file + "\ncwd=" + s.fx.Root() +
                                        "\n");

    // An entry without an Exec line is no association; a missing one starts nothing.
    s.fx.File("docs/other.bar", "x");
    EXPECT_EQ(platform::FindExecutable("OTHER.BAR", "C:\\DOCS", program), platform::AssocNone);
    EXPECT_EQ(platform::WinExec("broken.desktop c:\\docs\\other.bar", 1), platform::ExecBadFormat);
    EXPECT_EQ(platform::WinExec("none.desktop c:\\docs\\other.bar", 1), platform::ExecFileNotFound);
}

// Terminal, Hidden and TryExec as desktops read them:
// a terminal program runs in the DOS window's terminal (when there is one);
// a hidden entry is deleted for every directory after its own; an entry whose
// TryExec program is not installed is passed over.
TEST(WinExec, DesktopEntriesTerminalHiddenAndTryExec) {
    StarterFixture s;
    starter_testing::SavedEnv dataHome("XDG_DATA_HOME"), dataDirs("XDG_DATA_DIRS");
    setenv("XDG_DATA_HOME", s.fx.Host("mine").c_str(), 1);
    setenv("XDG_DATA_DIRS", s.fx.Host("system").c_str(), 1);
    s.fx.File("a.txt", "x");
    const std::string viewer = s.Recorder("viewer");
    const std::string term = s.Recorder("xterm");
    setenv("TERMINAL", term.c_str(), 1);
    s.fx.File("system/applications/tui.desktop",
              "[Desktop Entry]\nName=Tui\nTerminal=true\nExec=viewer --tui %f\n");
    s.fx.File("system/applications/gone.desktop", "[Desktop Entry]\nExec=viewer --gone %f\n");
    s.fx.File("mine/applications/gone.desktop", "[Desktop Entry]\nHidden=true\nExec=viewer\n");
    s.fx.File("system/applications/tried.desktop",
              "[Desktop Entry]\nTryExec=viewer\nExec=viewer --system %f\n");
    s.fx.File("mine/applications/tried.desktop",
              "[Desktop Entry]\nTryExec=not-installed\nExec=viewer --mine %f\n");
    const std::string a = s.fx.Host("a.txt"), cwd = "cwd=" + s.fx.Root() + "\n";
    const auto run = [&](const std::string& line, int show, const std::string& recorder) {
        unlink(s.fx.Host(recorder + ".done").c_str());
        EXPECT_GE(platform::WinExec(line, show), platform::ExecStarted) << line;
        return s.Recorded(recorder);
    };

    // No display: the terminal program starts as any other.
    EXPECT_EQ(run("tui.desktop c:\\a.txt", 1, "viewer"), "--tui\n" + a + "\n" + cwd);
    setenv("DISPLAY", ":99", 1);
    EXPECT_EQ(run("tui.desktop c:\\a.txt", 1, "xterm"), "-e\n" + viewer + "\n--tui\n" + a + "\n" + cwd);
    EXPECT_EQ(run("tui.desktop c:\\a.txt", 7, "xterm"),
              "-iconic\n-e\n" + viewer + "\n--tui\n" + a + "\n" + cwd);
    // Code 0 opens no window.
    EXPECT_EQ(run("tui.desktop c:\\a.txt", 0, "viewer"), "--tui\n" + a + "\n" + cwd);

    EXPECT_EQ(platform::WinExec("gone.desktop c:\\a.txt", 1), platform::ExecFileNotFound);
    EXPECT_EQ(run("tried.desktop c:\\a.txt", 1, "viewer"), "--system\n" + a + "\n" + cwd);
    // TryExec names a program that is there but may not be run.
    chmod(viewer.c_str(), 0644);
    EXPECT_EQ(platform::WinExec("tried.desktop c:\\a.txt", 1), platform::ExecFileNotFound);
}

// notepad.exe: the desktop's default application for plain text, then
// $VISUAL in the DOS window's terminal, then the first editor of the list;
// an entry in [Programs] before all of them.
TEST(WinExec, NotepadIsTheDefaultForPlainTextThenVisualThenAListedEditor) {
    StarterFixture s;
    starter_testing::SavedEnv dataHome("XDG_DATA_HOME"), dataDirs("XDG_DATA_DIRS"),
        visual("VISUAL");
    setenv("XDG_DATA_HOME", s.fx.Host("share").c_str(), 1);
    setenv("XDG_DATA_DIRS", s.fx.Host("share").c_str(), 1);
    unsetenv("VISUAL");
    s.fx.File("a.txt", "x");
    const std::string a = s.fx.Host("a.txt"), cwd = "cwd=" + s.fx.Root() + "\n";
    s.Recorder("texteditor");
    const std::string vi = s.Recorder("vi");
    s.Recorder("mousepad");
    s.Recorder("myedit");
    const std::string term = s.Recorder("xterm");
    setenv("TERMINAL", term.c_str(), 1);
    s.fx.File("share/applications/org.example.Text.desktop",
              "[Desktop Entry]\nName=Text\nExec=texteditor --new %U\n");
    const auto defaultIs = [&](const std::string& id) {
        s.Script("xdg-mime", "[ \"$1 $2 $3\" = 'query default text/plain' ] && echo '" + id +
                                 "'\n");
    };
    const auto run = [&](const std::string& recorder) {
        unlink(s.fx.Host(recorder + ".done").c_str());
        EXPECT_GE(platform::WinExec("notepad.exe c:\\a.txt", 1), platform::ExecStarted);
        return s.Recorded(recorder);
    };

    defaultIs("org.example.Text.desktop");
    setenv("VISUAL", "vi -p", 1);
    setenv("DISPLAY", ":99", 1);
    EXPECT_EQ(run("texteditor"), "--new\n" + a + "\n" + cwd);
    // No default, or one whose entry is not there: $VISUAL, in the terminal.
    defaultIs("");
    EXPECT_EQ(run("xterm"), "-e\n" + vi + "\n-p\n" + a + "\n" + cwd);
    defaultIs("missing.desktop");
    EXPECT_EQ(run("xterm"), "-e\n" + vi + "\n-p\n" + a + "\n" + cwd);
    // Without a display there is no terminal for it; nor when $VISUAL is no program.
    unsetenv("DISPLAY");
    EXPECT_EQ(run("mousepad"), a + "\n" + cwd);
    setenv("DISPLAY", ":99", 1);
    setenv("VISUAL", "no-such-editor", 1);
    EXPECT_EQ(run("mousepad"), a + "\n" + cwd);
    // [Programs] comes first.
    s.fx.WriteWinIni("[Drives]\nC=" + s.fx.Root() + "\n[Programs]\nnotepad.exe=myedit\n");
    EXPECT_EQ(run("myedit"), a + "\n" + cwd);
    s.fx.WriteWinIni("[Drives]\nC=" + s.fx.Root() + "\n");
    // Nothing at all.
    unlink(s.fx.Host("bin/mousepad").c_str());
    EXPECT_EQ(platform::WinExec("notepad.exe c:\\a.txt", 1), platform::ExecFileNotFound);
}

TEST(WinExec, BatchFilesAndThePifRunInTheDosBoxWithoutAWindow) {
    StarterFixture s;
    s.fx.File("a.txt", "alpha");
    s.fx.Dir("save");
    s.fx.File("job.bat", "@echo off\r\necho %1 %2> C:\\JOB.TMP\r\nrename c:\\job.tmp job.out\r\n");
    // The action batch file as the program writes it.
    s.fx.File("quarn001.bat",
              "@echo off\r\ncall quarnrun.bat copy c:\\a.txt c:\\save\r\n"
              "call quarnrun.bat ren c:\\save\\a.txt b.txt\r\n");
    const struct {
        const char* line;
        int show;
        const char* result;  // fixture file that shows the command ran
    } cases[] = {
        {"C:\\JOB.BAT hello there", 0, "job.out"},
        {"quarncls.pif C:\\QUARN001.BAT", 1, "save/b.txt"},  // no display: no window
        {"quarncls.pif copy c:\\a.txt c:\\save\\c.txt", 7, "save/c.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_GE(platform::WinExec(c.line, c.show), platform::ExecStarted) << c.line;
        EXPECT_TRUE(WaitForFile(s.fx.Host(c.result))) << c.line;
    }
    EXPECT_EQ(Slurp(s.fx.Host("job.out")), "hello there\r\n");
    EXPECT_EQ(Slurp(s.fx.Host("save/b.txt")), "alpha");
}

// The action batch file of a program that ends: removed at once when no box
// runs it any more, else by the last box that ends, so that no start leaves
// a number used up. A file the process did not make is never touched.
TEST(WinExec, ABatchFileGoesWhenNoBoxRunsItAnyMore) {
    StarterFixture s;
    s.Script("slow", "/bin/sleep 0.5\n");
    const auto write = [&](const std::string& dos, const std::string& text) {
        dos::File f;
        ASSERT_EQ(f.Open(dos, dos::File::ForNew), 0) << dos;
        ASSERT_EQ(f.Write(text.data(), text.size()), 0);
        ASSERT_EQ(f.Close(), 0);
    };
    const auto gone = [](const std::string& host) {
        for (int i = 0; i < 500 && access(host.c_str(), F_OK) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return access(host.c_str(), F_OK) != 0;
    };

    // Still running when its maker ends: the box removes it when done.
    write("C:\\RUNNING.BAT", "@echo off\r\nslow\r\necho x> C:\\RUNNING.OUT\r\n");
    ASSERT_GE(platform::WinExec("quarncls.pif C:\\RUNNING.BAT", 0), platform::ExecStarted);
    dos::ReleaseBatchFile("C:\\RUNNING.BAT");
    EXPECT_TRUE(WaitForFile(s.fx.Host("running.out")));
    EXPECT_TRUE(gone(s.fx.Host("running.bat")));

    // Done before its maker ends: the maker removes it.
    write("C:\\DONE.BAT", "@echo off\r\necho x> C:\\DONE.OUT\r\n");
    ASSERT_GE(platform::WinExec("quarncls.pif C:\\DONE.BAT", 0), platform::ExecStarted);
    ASSERT_TRUE(WaitForFile(s.fx.Host("done.out")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dos::ReleaseBatchFile("C:\\DONE.BAT");
    EXPECT_NE(access(s.fx.Host("done.bat").c_str(), F_OK), 0);

    // Not of this process's making: left as it is.
    s.fx.File("other.bat", "@echo off\r\n");
    dos::ReleaseBatchFile("C:\\OTHER.BAT");
    struct stat st;
    ASSERT_EQ(stat(s.fx.Host("other.bat").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);
}

// A batch file of the user's own that looks like one given up by its maker
// (the user's, read-only, one name, unlocked) is run and left alone: the box
// removes only the batch file this process made.
TEST(WinExec, TheBoxNeverRemovesABatchFileOfTheUsers) {
    StarterFixture s;
    s.fx.File("bats/my.bat", {.mode = 0400, .content = "@echo off\r\necho x> C:\\MY.OUT\r\n"});
    const std::string base = s.fx.Root().substr(0, s.fx.Root().rfind('/'));
    // Under root the build tree may be private: the PIF and the box beside it
    // then come from a copy in C:\PROG, which the user reaches.
    const bool copied = testing_support::ProgramFilesFor(s.fx.Host("prog"), QUARN_BIN_DIR) !=
                        QUARN_BIN_DIR;
    const std::string pif = copied ? "C:\\PROG\\QUARNCLS.PIF" : "quarncls.pif";
    testing_support::AsOrdinaryUser(base, [&] {
        ASSERT_GE(platform::WinExec(pif + " C:\\BATS\\MY.BAT c:\\a.txt", 0),
                  platform::ExecStarted);
        ASSERT_TRUE(WaitForFile(s.fx.Host("my.out")));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box has ended
        struct stat st;
        ASSERT_EQ(stat(s.fx.Host("bats/my.bat").c_str(), &st), 0)
            << "the user's batch file is gone";
        EXPECT_EQ(st.st_mode & 07777, 0400u);
    });
}

TEST(WinExec, TheDosWindowIsATerminalMinimisedForCodes267) {
    StarterFixture s;
    setenv("DISPLAY", ":99", 1);
    s.fx.File("job.bat", "@echo off\r\n");
    // A stand-in terminal that records how it was asked to start.
    const std::string term = s.Recorder("xterm");
    setenv("TERMINAL", term.c_str(), 1);
    for (int show : {1, 2, 6, 7, 3}) {
        unlink(s.fx.Host("xterm.done").c_str());
        ASSERT_GE(platform::WinExec("c:\\job.bat", show), platform::ExecStarted);
        const std::string args = s.Recorded("xterm");
        const bool minimised = show == 2 || show == 6 || show == 7;
        const std::string box = platform::ProgramDirectory() + "/quarndos";
        EXPECT_EQ(args, std::string(minimised ? "-iconic\n" : "") + "-e\n" + box +
                            "\n/c\nc:\\job.bat\ncwd=" + s.fx.Root() + "\n")
            << show;
    }
    // Code 0 never opens a window, display or not; nor does Qt's offscreen platform.
    s.fx.File("mark.bat", "@echo off\r\necho %1> c:\\%1.out\r\n");
    unlink(s.fx.Host("xterm.done").c_str());
    ASSERT_GE(platform::WinExec("c:\\mark.bat zero", 0), platform::ExecStarted);
    EXPECT_TRUE(WaitForFile(s.fx.Host("zero.out")));
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_GE(platform::WinExec("c:\\mark.bat offscr", 1), platform::ExecStarted);
    EXPECT_TRUE(WaitForFile(s.fx.Host("offscr.out")));
    EXPECT_NE(access(s.fx.Host("xterm.done").c_str(), F_OK), 0);
}

TEST(WinExec, APifWithAWindowThatStaysOpenRunsTheBoxAtItsPrompt) {
    StarterFixture s;
    setenv("DISPLAY", ":99", 1);
    setenv("TERMINAL", s.Recorder("konsole").c_str(), 1);
    s.fx.File("stay.pif", "[Program]\r\nProgram=quarndos\r\nCloseOnExit=No\r\n");
    ASSERT_GE(platform::WinExec("C:\\STAY.PIF dir c:\\", 1), platform::ExecStarted);
    // Not an xterm: no minimise option is guessed for it.
    EXPECT_EQ(s.Recorded("konsole"), "-e\n" + platform::ProgramDirectory() +
                                         "/quarndos\n/k\ndir c:\\\ncwd=" + s.fx.Root() + "\n");
}

TEST(CommandLine, SplitsAtBlanksWithQuotesGrouping) {
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::SplitCommandLine("  a  b\tc "), (V{"a", "b", "c"}));
    EXPECT_EQ(platform::SplitCommandLine("p \"x y\" z\"w v\" \"\""), (V{"p", "x y", "zw v", ""}));
    EXPECT_EQ(platform::CommandTail("  \"my prog\"   rest of \"it\" "), "rest of \"it\" ");
    EXPECT_EQ(platform::CommandTail("alone"), "");
}

}  // namespace
