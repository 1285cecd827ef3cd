// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/starter.h"
#include "program/dates/sincedate.h"
#include "program/actions/actiondefs.h"
#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/log/log.h"
#include "program/search/textsearch.h"
#include "program/settings/settingsfile.h"
#include "program/settings/commandline.h"
#include "program/settings/optiontable.h"
#include "program/settings/startup_hooks.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"
#include "program/ui/uiport.h"
#include "program/ui/waitform.h"
#include "platform/text.h"

namespace settings {

namespace {

using ui::CRLF;
using ui::ExitStatus;
using ui::kStatusFailed;
using ui::kStatusRefused;
using ui::kStatusUndone;
using ui::NoteRunStatus;
using ui::ResetRunStatus;

// The current pass's line in lower case, set in Section1 and replaced by each command-file line.
// HasOption and the later sections read it, so they are meaningful only after that point.
std::string commandLine;
std::string dateOrder;  // found by the short-date check of this pass

StartupOutcome OnePass();
std::function<void(int)> endHandler;
// Once set, Guarded runs no further statements, which is how the rest of a pass falls silent. It
// stays set until ResetProgramEnding.
bool ending = false;
int exitCode = 0;
bool stopBeforeWindowedLines = false;

using platform::Lower;
// The number of a section as the error message writes it (" 26a").
std::string SectionNumberText(const std::string& section) { return " " + section; }

// Runs one block of a start-up section and turns whatever it throws into a numbered error the
// person may pass over. True means the start-up goes on, not that the block succeeded: after a
// failure answered with Yes the result is true as well.
bool Guarded(const std::string& section, const std::function<void()>& statements) {
    if (ending) return false;
    int number = 0;
    std::string description;
    try {
        statements();
        // False also when the statements themselves called EndProgram.
        return !ending;
    } catch (const RunTimeError& e) {
        number = e.number;
        description = e.what();
    } catch (const std::bad_alloc&) {
        number = 7;
        description = "Out of memory";
    } catch (const std::out_of_range& e) {
        number = 9;
        description = std::string("Subscript out of range: ") + e.what();
    } catch (const std::exception& e) {
        // Must stand after bad_alloc and out_of_range: both derive from std::exception and would
        // otherwise be reported as error 5.
        number = 5;
        description = e.what();
    } catch (...) {
        number = 51;
        description = "Internal error";
    }
    // Noted before the question, so the failure counts in the exit status even when /ignore or a
    // Yes lets the run continue.
    NoteRunStatus(kStatusUndone);
    if (HasOption("/ignore")) return !ending;
    const std::string text = "Encountered error: '" + description + "', error #" +
                             ui::Str(number) + ", on line" + SectionNumberText(section) + CRLF +
                             CRLF + "Continuing may result in further problems." + CRLF + CRLF +
                             "You can disable this error check by using the /IGNORE switch." +
                             CRLF + CRLF + "Continue running Quarnex ?";
    // Anything but Yes ends the program. The code passed is 0; the failure is carried by the
    // status noted here.
    if (ui::Ui().MsgBox(text, ui::YesNo, "Quarnex Error") != ui::AnswerYes) {
        NoteRunStatus(kStatusFailed);
        EndProgram(0);
    }
    return !ending;
}

void SectionDone(const std::string& section) {
    if (ui::Run().testMode && !ending) {
        ui::Ui().MsgBox("Quarnex Load Form Section " + section + " completed");
    }
}

// Each command-file line is a new start: what the options of a line set, and
// no later section sets again, goes back to how the program started, so that
// no switch of one line (/nowarn, /all, /hidden, /drives=...) carries over.
// Each drive's current directory and the text to find stay as the lines
// before left them, as they would in the window: a line may /dir= a
// directory for the lines after it, or set the text they search for.
void FreshCommandLineState() {
    // Index 0 is the program's own command line, for which the form is still as it was built.
    if (CommandFile().index == 0) return;
    auto& f = ui::Form();
    // A newly built form supplies the start values, so they are not written down a second time
    // here.
    const ui::MainForm fresh;
    // Each member pointer picks the same control in both forms. A new option that checks a control
    // must be added to one of these lists, unless a later section sets that control, or it carries
    // over to the next line.
    for (ui::MenuCheck ui::MainForm::*item :
         {&ui::MainForm::AttribIgnoreMenu, &ui::MainForm::IgnoreCopyMenu,
          &ui::MainForm::CopyDiffMenu, &ui::MainForm::CopyNewerMenu, &ui::MainForm::NoWarnMenu,
          &ui::MainForm::AllFilesMenu, &ui::MainForm::FindNextMenu, &ui::MainForm::CaseSensMenu,
          &ui::MainForm::IncludeHiddenMenu})
        (f.*item).checked = (fresh.*item).checked;
    for (ui::CheckControl ui::MainForm::*box :
         {&ui::MainForm::AddCheck, &ui::MainForm::FindTextCheck})
        (f.*box).checked = (fresh.*box).checked;
    f.WarningLabel.visible = fresh.WarningLabel.visible;
    f.DriveSelect = fresh.DriveSelect;
    f.Changed();
}

// The words of this pass's command line that hold no option.
std::vector<std::string> unknownWords;

// A misspelt word must never be taken for what it is not, nor left out of
// a run no one watches (a misspelt /ifnewer would copy over newer files):
// an unattended run or command-file line is refused before it does
// anything. In the window the person is told, and the window opens.
void CheckWords() {
    // Kept beyond this check because OnePass writes the words to the log later.
    unknownWords = UnknownOptions(commandLine);
    if (unknownWords.empty()) return;
    // Relies on exitMode, which the block before this one in Section1 has set from the same line.
    if (ui::Run().exitMode || !ui::Ui().HasDisplay()) {
        const std::string& word = unknownWords.front();
        // Only the first unknown word is named, since the run ends with it.
        cmdline::Abort(UnknownOptionMessage(word), word);
        NoteRunStatus(kStatusRefused);
        EndProgram(kStatusRefused);
        return;
    }
    for (const std::string& word : unknownWords) ui::Ui().MsgBox(UnknownOptionMessage(word));
}

// The work is split into several guarded blocks, so an error in one does not skip the others.
// Their order matters: the state is cleared first, then the line is read, then its words are
// checked, and only then may a window appear.
void Section1() {
    Guarded("1", [] {
        auto& run = ui::Run();
        // Whether a window is built is the program's, not the command line's.
        const bool windowless = run.windowless;
        // Drops every mode the line before had switched on, such as exitMode or noLimit;
        // windowless is saved around it.
        run = ui::RunState{};
        run.windowless = windowless;
        FreshCommandLineState();
        dateOrder.clear();
        hooks::ResetTimerState();
        hooks::ClearFoundFiles();
        for (int k = 0; k < 10; ++k) actions::ParsePermanentAction(k);
    });
    Guarded("1", [] {
        if (!hooks::SetFileListLimits()) {
            NoteRunStatus(kStatusFailed);
            EndProgram(0);
        }
    });
    Guarded("1", [] {
        auto& run = ui::Run();
        // Index n stands for lines[n - 1]: index 1 reads the first line of the command file. The
        // text is lower-cased because HasOption compares exactly and the option names are in lower
        // case.
        commandLine = Lower(CommandFile().index == 0
                                ? ProgramCommandLine()
                                : CommandFile().lines[static_cast<size_t>(CommandFile().index - 1)]);
        cmdline::BeginPass(commandLine);
        if (HasOption("/test")) {
            run.testMode = true;
            ui::Ui().MsgBox("Quarnex /test is successful: Form Load procedure has started.");
        }
        if (HasOption("/min")) {
            run.minMode = true;
            ui::Form().minimized = true;
            ui::Form().Changed();
        }
        // Must be known before /nolimit below and CheckWords, which both decide by it whether a
        // person is watching.
        if (HasOption("/exit")) run.exitMode = true;
        if (HasOption("/ignore")) run.ignoreMode = true;
        // Assigned in each pass, not just switched on, so the next line is handed false when it
        // has no /stdout.
        run.pathsToStdout = HasOption("/stdout");
        // The paths are all that a pipeline reading us gets.
        platform::StartedProgramsWriteToStandardError(run.pathsToStdout);
        run.print0 = HasOption("/print0");
        // Past the maximum the lines are in no list a person could see: only
        // a run that no window shows lists them.
        if (HasOption("/nolimit")) {
            run.noLimit = run.exitMode || !ui::Ui().HasDisplay();
            if (!run.noLimit) ui::Ui().MsgBox(NoLimitInWindow());
        }
    });
    Guarded("1", [] { CheckWords(); });
    // A line refused by CheckWords must not bring up the wait window.
    if (ending) return;
    Guarded("1", [] {
        const auto& run = ui::Run();
        if (!run.minMode && !run.exitMode) {
            int x = 0, y = 0;
            // The main window's saved position is fetched from the file here, as LoadOptions has
            // not run yet; the wait window is placed relative to it.
            ReadStartPosition(x, y);
            auto& wait = ui::WaitForm();
            wait.leftTwips = x + 3468;
            wait.topTwips = y + 2340;
            wait.text = "Initializing";
            wait.text2.clear();
            wait.Show();
            ui::Ui().DoEvents();
        }
    });
    Guarded("1", [] { hooks::DriveSelectionDefaults(); });
}

void Section2() {
    Guarded("2", [] {
        auto& form = ui::Form();
        form.caption = "Quarnex";
        // Position 0, 0 holds until LoadOptions in section 10 reads the saved one.
        form.StartX = 0;
        form.StartY = 0;
        form.heightTwips = 6960;
        form.widthTwips = 9612;
        form.ArchCheck.checked = false;
        form.Changed();
    });
    SectionDone("2");
}

void Section5() {
    Guarded("5", [] {
        std::string message;
        dateOrder = ShortDateCheck(message);
        // An empty dateOrder, when the format could not be made out, counts as not MDY and is
        // asked about too.
        if (dateOrder != "MDY" && !HasOption("/ignore")) {
            const std::string text =
                message + CRLF + CRLF +
                "This error message can be turned off (you take responsibility)" + CRLF +
                "by starting Quarnex.exe with the  /IGNORE qualifier." + CRLF + CRLF +
                "Exit Quarnex ?";
            // Here Yes ends the program, the reverse of the question in Guarded.
            if (ui::Ui().MsgBox(text, ui::YesNo, "") == ui::AnswerYes) EndProgram(0);
        }
    });
    // Must come before Section6, which copies the actions then held as the fallback for
    // LoadActions.
    Guarded("5", [] { actions::SetBuiltInUserActions(); });
    SectionDone("5");
}

void Section6() {
    Guarded("6", [] {
        // These copies are what LoadActions returns to when a record in the file is bad.
        for (int i = 0; i < actions::kUserActions; ++i) {
            actions::PreviousActions()[static_cast<size_t>(i)] = actions::ActionAt(i);
        }
        actions::ActionsChanged() = 0;
        TransferringFromWinIni() = 0;
    });
    SectionDone("6");
}

void Section14() {
    Guarded("14", [] { hooks::RecordToday(); });
    Guarded("14", [] {
        // The clock is checked only when the short date is MDY; other orders were dealt with in
        // Section5.
        if (dateOrder != "MDY") return;
        const int year = static_cast<int>(dates::Today().year());
        if (year < 1993) {
            ui::Ui().MsgBox("Year on PC clock is" + ui::Str(year) + ". Date shows as " +
                                TodayText() + CRLF + CRLF +
                                "Use Windows Control Panel to set the date and time.",
                            static_cast<int>(ui::OkOnly) | ui::IconStop);
        }
    });
    Guarded("14", [] { hooks::SetSinceDateToday(); });
    SectionDone("14");
}

// Section 38's "begin again with the next command-file line".
constexpr auto kRestart = static_cast<StartupOutcome>(-1);

// The sections after the command line.
StartupOutcome Sections34To38() {
    Guarded("34", [] { hooks::CheckSelectedDrives(); });
    SectionDone("34");

    Guarded("35", [] {
        // /exit searches even when GetStart is off, since a batch run needs its list. /nosearch
        // overrules all three: "/exit /nosearch" does not search.
        const bool search = (ui::Form().GetStart.checked || ui::Run().exitMode ||
                             HasOption("/search")) &&
                            !HasOption("/nosearch");
        if (search) {
            ui::HourglassOn hourglass;
            hooks::StartupSearch();
        }
    });
    // A block of its own, so the wait window goes away even when the search failed. If the program
    // is ending, EndProgram has hidden it already.
    Guarded("35", [] { ui::WaitForm().Hide(); });
    SectionDone("35");

    // Follows the search, whose list the action works on.
    Guarded("36", [] { hooks::StartupAction(); });
    SectionDone("36");

    Guarded("37", [] { hooks::RestoreGetStartAfterNoSearch(); });
    Guarded("37", [] {
        if (ui::Run().minMode) {
            ui::Form().minimized = true;
            ui::Form().Changed();
        }
    });
    SectionDone("37");
    if (ending) return StartupOutcome::Ended;

    bool restart = false;
    // Decides how the pass ends. A started timer or a line without /exit leaves the program open,
    // while a batch line goes on to the next command-file line or ends the program.
    Guarded("38", [&restart] {
        if (cmdline::Pass().timer) {
            // Returning here leaves restart false, so the outcome is Interactive even with /exit:
            // a running timer keeps the program alive and the remaining command-file lines are not
            // begun.
            if (hooks::StartCommandLineTimer()) return;
            // A timer that did not start leaves no one to end a run that no
            // one watches: it ends at once, refused.
            if (ui::Run().exitMode || !ui::Ui().HasDisplay()) {
                ui::TellStandardError(
                    "The timer did not run: /timer=" + cmdline::Pass().timerOption.intervalText +
                    " gives no time between file searches.");
                qlog::Write(">> The timer did not run: /timer=" +
                            cmdline::Pass().timerOption.intervalText);
                qlog::CloseAtExit();
                NoteRunStatus(kStatusRefused);
                EndProgram(kStatusRefused);
                return;
            }
        }
        // A timer that did not start gets this far only with a display and no /exit, and the
        // window then stays open.
        if (!ui::Run().exitMode) return;
        auto& file = CommandFile();
        qlog::CloseAtExit();
        // The index counts the lines already begun. With three lines it goes from 0, the program's
        // own line, through 1 and 2 to 3, and at 3 the program ends. Without a command file 0 < 0
        // fails and it ends at once.
        if (file.index < static_cast<int>(file.lines.size())) {
            ++file.index;
            restart = true;
        } else {
            EndProgram(0);
        }
    });
    if (ending) return StartupOutcome::Ended;
    // A marker outside the declared outcomes; StartupFromSection1 takes it as the sign to loop and
    // does not pass it on.
    if (restart) return kRestart;
    SectionDone("38");
    return StartupOutcome::Interactive;
}

}  // namespace

// Gives code outside this file the same error handling and the same stop once the program is
// ending.
bool StartupStep(const std::string& section, const std::function<void()>& statements) {
    return Guarded(section, statements);
}

CommandFileState& CommandFile() {
    static CommandFileState state;
    return state;
}

std::string& ProgramCommandLine() {
    static std::string line;
    return line;
}

const std::string& CommandLineText() { return commandLine; }

bool HasOption(const std::string& option) {
    // Plain text search, slash included: "/search" is not found in "/nosearch". The option must be
    // given in lower case, as commandLine is.
    return commandLine.find(option) != std::string::npos;
}

StartupOutcome RunStartup() {
    // The status is reset here and not in each pass, so a failure in one command-file line still
    // counts after the lines that follow. The ending flag is not cleared: a second start in the
    // same process needs ResetProgramEnding first, or Section1 does nothing and the outcome is
    // Ended.
    CommandFile() = CommandFileState{};
    ResetRunStatus();
    qlog::ReportUnansweredQuestions();
    // Comes before the first pass, whose sections call the hooks.
    hooks::ConnectParts();
    return StartupFromSection1();
}

void StopBeforeWindowedLines(bool stop) { stopBeforeWindowedLines = stop; }

StartupOutcome StartupFromSection1() {
    // One pass per command-file line, in a loop: a long command file must not
    // nest a pass inside the one before.
    for (;;) {
        // A reference, so an index raised by the pass is seen when the loop comes round.
        const CommandFileState& file = CommandFile();
        // Without a display, a line that leaves the window open would wait
        // for ever for a person who is not there: it is refused, and the
        // lines before it stay done.
        if (file.index > 0 && !ui::Ui().HasDisplay() &&
            !NoDisplayRefusal(file.lines[static_cast<size_t>(file.index - 1)]).empty()) {
            ui::Ui().MsgBox("Command file line" + ui::Str(file.index) +
                            " needs a display for its window, /exit for a batch run or /timer= "
                            "for a timed service: " +
                            file.lines[static_cast<size_t>(file.index - 1)] +
                            ". Exiting program.");
            NoteRunStatus(kStatusRefused);
            EndProgram(kStatusRefused);
            return StartupOutcome::Ended;
        }
        // Returns before the pass begins, with the index still on this line, so a later call with
        // the stop switched off starts with exactly this line. The program's own command line,
        // index 0, is not held back.
        if (stopBeforeWindowedLines && file.index > 0 &&
            !BatchLine(file.lines[static_cast<size_t>(file.index - 1)]))
            return StartupOutcome::WindowNeeded;
        const StartupOutcome outcome = OnePass();
        if (outcome != kRestart) return outcome;
    }
}

namespace {

// One run through the sections for one command line. Built-in values come first, then the settings
// file, then the command line, so that the later source prevails. The ending checks in between
// matter because EndProgram returns to its caller.
StartupOutcome OnePass() {
    Section1();
    if (ending) return StartupOutcome::Ended;
    Section2();
    Guarded("3", [] {});  // the program version is a constant of the settings file
    SectionDone("3");
    SectionDone("4");
    Section5();
    if (ending) return StartupOutcome::Ended;
    Section6();
    Guarded("7", [] {
        // False means the person refused the transfer from win.ini.
        if (!LoadActions()) EndProgram(0);
    });
    // A load in an earlier pass left the file's names here; LoadButtons must fall back on the
    // defaults instead.
    Guarded("7", [] { BuiltInButtonNames() = DefaultButtonNames(); });
    SectionDone("7");
    Guarded("8", [] { LoadButtons(); });
    SectionDone("8");
    Guarded("10", [] { LoadOptions(); });
    SectionDone("10");
    // Leaves before the deletion below, so a run that is ending keeps the old win.ini keys.
    if (ending) return StartupOutcome::Ended;
    // The flag is still 1 only if this pass moved settings, and by now the three loaders have
    // saved them.
    if (TransferringFromWinIni() == 1) {
        Guarded("11", [] { DeleteTransferredKeys(); });
        SectionDone("11");
    }
    Guarded("12", [] {
        hooks::ClearSinceDate();
        hooks::ShowFileBoxCount();
        auto& form = ui::Form();
        form.SinceFound.text = "0";
        form.LabelSince.text = "Files changed since selected date:";
        form.Changed();
    });
    SectionDone("12");
    SectionDone("13");
    Section14();
    Guarded("15", [] { hooks::DescribeSinceDate(); });
    SectionDone("15");
    Guarded("16", [] { hooks::FillDriveBoxes(); });
    SectionDone("16");
    SectionDone("17");
    Guarded("19", [] {
        if (!filelist::ChooseTempFile()) {
            NoteRunStatus(kStatusFailed);
            EndProgram(0);
        }
    });
    SectionDone("19");
    Guarded("24", [] {
        auto& form = ui::Form();
        form.FilesToGet.text = "*.*";
        form.filePattern = "*.*";
        form.Changed();
        hooks::RecordCurrentDrive();
    });
    SectionDone("24");
    if (ending) return StartupOutcome::Ended;

    // A line that is empty or all blanks skips the command-line sections, and the defaults set
    // above stay.
    if (commandLine.find_first_not_of(' ') != std::string::npos) {
        const bool withLog = HasOption("/log=");
        for (const char* section :
             {"25", "26", "26a", "126", "27", "28", "29", "30", "31", "32", "33"}) {
            const std::string s = section;
            // These two sections belong to /log=; without it they are neither run nor announced in
            // test mode.
            if ((s == "32" || s == "33") && !withLog) continue;
            Guarded(s, [&s] {
                // A section that returns false ends the program with code 1, and the check after
                // it keeps the remaining sections from running.
                if (!hooks::CommandLineSection(s)) EndProgram(1);
            });
            if (ending) return StartupOutcome::Ended;
            SectionDone(s);
        }
        // The window's warnings, in the log once it is open.
        for (const std::string& word : unknownWords) qlog::Write(UnknownOptionLine(word));
    }
    return Sections34To38();
}

}  // namespace

// Returns "MDY", "DMY", "YMD" or, when the order cannot be told, an empty text. The message is
// filled for everything but MDY.
std::string ShortDateCheck(std::string& message) {
    message.clear();
    // "X" as the default tells a missing entry from one with a value.
    const std::string value = platform::GetProfileString("intl", "sShortDate", "X", 140);
    std::string reason;
    std::string order;
    if (value == "X") {
        reason = "Unable to determine the Control Panel International Short Date from your Win.ini.";
    } else {
        const std::string v = Lower(value);
        // The first place of each letter gives the order: "dd/mm/yyyy" has d at 0, m at 3 and y at
        // 6, hence DMY, while "m/d/yyyy" has m at 0, d at 2 and y at 4, hence MDY.
        const size_t m = v.find('m'), d = v.find('d'), y = v.find('y');
        if (m == std::string::npos) {
            reason = "Unable to find month in Short Date in Win.ini.";
        } else if (d == std::string::npos) {
            reason = "Unable to find day in Short Date in Win.ini.";
        } else if (y == std::string::npos) {
            reason = "Unable to find year in Short Date in Win.ini.";
        } else if (m < d && d < y) {
            order = "MDY";
        } else if (d < m && m < y) {
            order = "DMY";
        } else if (y < m && m < d) {
            order = "YMD";
        } else {
            // All three parts are there but in another order, such as "yyyy/dd/mm"; order stays
            // empty.
            reason = "Short Date is not one of MDY, DMY or YMD (The Windows allowed formats)" +
                     CRLF + CRLF;
        }
        if (order == "DMY" || order == "YMD") {
            reason = "Short Date is not MDY but is " + order + ".";
        }
    }
    if (order != "MDY") {
        message = reason + CRLF + CRLF + "Quarnex uses MM-DD-YYYY (MDY) format." + CRLF + CRLF +
                  "For proper operation use Control Panel to set the" + CRLF +
                  "International Short Date format to MDY" + CRLF +
                  "or else date comparisons and file copying will be incorrect.";
    }
    return order;
}

void SetEndProgramHandler(std::function<void(int)> handler) { endHandler = std::move(handler); }

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    // Starts at 1 to leave out the program's name. Without arguments the line is empty, and
    // OnePass then skips the command-line sections.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

void StartProgram(int argc, char** argv, std::function<void(int)> end) {
    ProgramCommandLine() = JoinArguments(argc, argv);
    SetEndProgramHandler(std::move(end));
    filelist::SetEndProgram([] {
        NoteRunStatus(kStatusFailed);
        EndProgram(1);
        // EndProgram returns once its handler has run, and does nothing if the program is already
        // ending, so the exit is forced here. The status was noted before, so ExitStatus can take
        // it into account.
        std::exit(ExitStatus(1));
    });
}

void EndProgram(int code) {
    // The first call decides: later ones change neither the code nor call the handler again.
    if (ending) return;
    // Set before the handler runs, so a handler that calls EndProgram again comes straight back.
    ending = true;
    exitCode = code;
    ui::WaitForm().Hide();
    // Our own scratch files never outlive the program, however it ends.
    filelist::DeleteTempFiles();
    // Control returns to the caller afterwards. Code that must not continue has to return itself
    // or test ending, as the sections do.
    if (endHandler) endHandler(code);
}

bool ProgramEnding() { return ending; }
int ProgramExitCode() { return exitCode; }
// Leaves the noted run status and the handler as they are; RunStartup resets the status.
void ResetProgramEnding() {
    ending = false;
    exitCode = 0;
}

// True means the program has ended, false that it stays open. The questions come first and the
// options are saved last, so a Cancel leaves Options unwritten; what was saved by a Yes before it
// remains.
bool ExitProcedure() {
    using ui::AnswerCancel;
    using ui::AnswerYes;
    if (hooks::TimerRunning()) {
        // Read before the timer is stopped, so that stopping it cannot change the answer.
        const bool busy = hooks::TimedEventInProgress() || ui::Run().searchInProgress ||
                          ui::Run().actionRunning;
        hooks::StopTimer(" when exiting");
        if (busy) {
            ui::Ui().MsgBox("Timer now turned off but event has started");
            // The exit is refused while work is under way. The timer is off now, so a later
            // attempt does not stop here unless it has been started again.
            return false;
        }
    }
    // Compares with the names last loaded or saved, so a change that was undone brings no
    // question.
    if (ui::Form().Button1 != LoadedButtonNames()) {
        const int answer = ui::Ui().MsgBox("         Save Button Types to Quarn.ini ?",
                                           ui::YesNoCancel | ui::ExitQuestion,
                                           "Exiting. Button Types have Changed");
        if (answer == AnswerCancel) return false;
        if (answer == AnswerYes) SaveButtons();
    }
    if (actions::ActionsChanged() == 1) {
        const int answer = ui::Ui().MsgBox("         Save Action Buttons to Quarn.ini ?",
                                           ui::YesNoCancel | ui::ExitQuestion,
                                           "Exiting. Action Types have Changed");
        if (answer == AnswerCancel) return false;
        if (answer == AnswerYes) SaveActions();
    }
    // Done without asking, whatever was answered about buttons and actions, as long as it was not
    // Cancel.
    SaveOptions();
    qlog::CloseAtExit();
    filelist::DeleteTempFiles();
    EndProgram(0);
    return true;
}

void AboutQuarn() {
    ui::WaitForm().Hide();
    ui::Ui().MsgBox("           Quarnex, Version " + kVersion + CRLF + CRLF +
                        "'Quarnex' displays a list of files" + CRLF +
                        "changed since a selected date and" + CRLF +
                        "performs customizable DOS and" + CRLF +
                        "Windows actions on these files," + CRLF +
                        "interactively or automated in batch.",
                    ui::OkOnly, "About Quarnex");
}

std::string TodayText() { return dates::FormatDay(dates::Today()); }

}  // namespace settings
