// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/actionrun.h"

#include <cctype>
#include <optional>
#include <vector>

#include "library/loader/quarnlib.h"
#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/starter.h"
#include "program/actions/actiondefs.h"
#include "program/actions/fileops.h"
#include "program/actions/macros.h"
#include "program/filelist/beyond.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/filelist/paging.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"

namespace actions {
namespace {

using ui::CRLF;
// Runs an action, or the members of a combined one, over the selected files, and starts the
// program for a double-clicked file. ActionButton works out the members; for each, RunOneAction
// prepares a OneAction, passes the entries through RunEntry and then does the follow-up for
// copies, deletions and the batch file. An entry becomes a command line that goes to a built-in
// operation, into the batch file, or through RunCommand to StartProgram. While actionRunning is
// set, further buttons and double clicks start nothing. The cancel window only sets CancelPressed,
// which RunEntry reads before each entry.
const std::string CRLF2 = CRLF + CRLF;

std::string Lower(std::string s) {
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // can hold for characters above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Removes blanks only; tabs stay. For "  12 " the first kept position is 2 and the last is 3, so
// two characters are taken. A text of blanks alone gives an empty string.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Functions the host program can plug in. Each may be empty: without `starter` the platform's
// WinExec is used, without `finder` the library, and `toFront` and `runEnded` are called only when
// set.
struct Services {
    ProgramStarter starter;
    AssociationFinder finder;
    std::function<void()> toFront;
    std::function<void()> runEnded;
};
Services& Bound() {
    static Services s;
    return s;
}

int LibraryAssociation(const std::string& file, const std::string& directory,
                       std::string& program) {
    // A missing library or export gives -1. RunEntryProgram takes any result below 33 as a
    // failure, so this is reported like the other error codes.
    const quarnlib::Exports* lib = quarnlib::Quarn();
    if (!lib || !lib->GetExecutable) return -1;
    char buffer[QUARN_EXENAME_CHARS + 1] = {};
    const int result = lib->GetExecutable(file.c_str(), directory.c_str(), buffer);
    // Ends the text at the last position whatever the call wrote there, so the assignment below
    // cannot read past the array.
    buffer[QUARN_EXENAME_CHARS] = '\0';
    program = buffer;
    program = program.substr(0, program.find(' '));
    return result;
}

std::string NoActionText(int number) {
    return "There is no action defined for button" + ui::Str(number) + "." + CRLF2 +
           "Use the Edit menu to modify the Action button.";
}

// The number the file-count label shows, -1 when it holds none.
int FileCountLabel() {
    const std::string t = Trim(ui::Form().SinceFound.text);
    // Nine digits at most keep std::stoi in range: 999999999 fits a 32-bit int, while ten digits
    // might not and would throw. A label with other text in it, such as "12 files", gives -1.
    if (t.empty() || t.size() > 9) return -1;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::stoi(t);
}

void MinimiseMainWindow() {
    ui::Form().minimized = true;
    ui::Form().Changed();
}

void HideCancelForm() {
    if (CancelForm().Visible()) CancelForm().Hide();
}

// When the file box has no directory yet, the current directory of the current drive stands in for
// it.
std::string FileBoxDirectory() {
    const ui::MainForm& f = ui::Form();
    return f.currentDirectory.empty() ? dos::CurrentDirectory(dos::CurrentDrive())
                                      : f.currentDirectory;
}

// The table of start errors; `other` for a code outside it.
std::string StartErrorText(int code, const std::string& other) {
    switch (code) {
        case 0:
            return "System was out of memory, executable file was corrupt, or relocations were "
                   "invalid.";
        case 2:
            return "File was not found. Executable may not be on path.";
        case 3:
            return "Path was not found.";
        case 5:
            return "Attempt was made to dynamically link to a task, or there was a sharing or "
                   "network-protection error.";
        case 6:
            return "Library required separate data segments for each task.";
        case 8:
            return "There was insufficient memory to start the application.";
        case 10:
            return "Windows version was incorrect.";
        case 11:
            return "Executable file was invalid. Either it was not a Windows application or there "
                   "was an error in the .EXE image.";
        case 12:
            return "Application was designed for a different operating system.";
        case 13:
            return "Application was designed for MS-DOS 4.0.";
        case 14:
            return "Type of executable file was unknown.";
        case 15:
            return "Attempt was made to load a real-mode application (developed for an earlier "
                   "version of Windows).";
        case 16:
            return "Attempt was made to load a second instance of an executable file containing "
                   "multiple data segments that were not marked read-only.";
        case 19:
            return "Attempt was made to load a compressed executable file. The file must be "
                   "decompressed before it can be loaded.";
        case 20:
            return "Dynamic-link library (DLL) file was invalid. One of the DLLs required to run "
                   "this application was corrupt.";
        case 21:
            return "Application requires Microsoft Windows 32-bit extensions.";
        case 31:
            return "No associated executable for this extension type.";
        default:
            // Codes without a text of their own, negative ones included, come out as the caller's
            // wording followed by the number.
            return other + ui::Str(code);
    }
}

// The action batch file being built for one action.
class BatchFile {
  public:
    // Also tells the run that entries are being collected: while it is true RunProgramEntry starts
    // nothing itself, and RunOneAction starts the file after the loop.
    bool IsOpen() const { return open_; }
    int Lines() const { return lines_; }
    const std::string& Name() const { return name_; }
    // The first entry's command line, kept as the example in the question that StartBatchFile
    // asks.
    const std::string& FirstCommand() const { return first_; }

    // Creates it anew with its first line; false with the message shown.
    bool Open() {
        name_ = ActionBatchFileName();
        // An empty name means there is no temporary file name to derive one from. The 0 leaves the
        // system error out of the message.
        if (name_.empty()) return Failed(0);
        if (const int rc = file_.Open(name_, dos::File::ForPrivate); rc != 0) return Failed(rc);
        // Set only once the file exists, and before the first line is written; if that write
        // fails, Failed() clears it again.
        open_ = true;
        return Line("@echo off");
    }
    bool Line(const std::string& text) {
        const std::string line = text + CRLF;
        const int rc = file_.Write(line.data(), line.size());
        return rc == 0 || Failed(rc);
    }
    bool Command(const std::string& commandLine, const std::string& batchLine, int selected,
                 bool pauseBetween) {
        if (first_.empty()) first_ = commandLine;
        // Without "call", a batch file that names another one does not come back to its next line,
        // and the commands after the first would not run.
        if (!Line("call quarnrun.bat " + batchLine)) return false;
        ++lines_;
        if (pauseBetween && lines_ < selected) return Line("echo.") && Line("pause");
        return true;
    }
    bool Close() {
        // Cleared before the result is known, so the file no longer counts as open even when
        // closing fails.
        open_ = false;
        const int rc = file_.Close();
        return rc == 0 || Failed(rc);
    }

  private:
    // A batch file that cannot be written is never started half done.
    bool Failed(int rc) {
        // The result is false in every case, which lets callers write "rc == 0 || Failed(rc)" and
        // pass the failure straight up.
        std::string message = "Unable to write the Action batch file " + name_;
        if (rc != 0)
            message += CRLF2 + "Error is :" + dos::ErrorText(rc) + ", Error #" + ui::Str(rc);
        message += CRLF2 + "Ending this action for any remaining files.";
        qlog::Write(">> Error: " + message);
        ui::NoteRunStatus(ui::kStatusUndone);
        if (!MessagesToLog()) ui::Ui().MsgBox(message);
        // RunOneAction starts a batch file only while it is open, so clearing this keeps a partly
        // written one from being run.
        open_ = false;
        file_.Close();
        return false;
    }

    dos::File file_;
    std::string name_, first_;
    bool open_ = false;
    int lines_ = 0;
};

// Failed concerns one command line and the run goes on with the next entry; EndAction means the
// entries still to come would meet the same trouble.
enum class Started { Ok, Failed, EndAction };

// For a program named without its path that was not found: where to name
// the one to run for it. Empty for any other command line.
std::string ProgramsHint(const std::string& commandLine) {
    const std::vector<std::string> words = platform::SplitCommandLine(commandLine);
    // A name with a path or drive was looked for in one place only, so the hint about the search
    // would not apply. The same goes for the three endings below.
    if (words.empty() || words[0].find_first_of("\\/:") != std::string::npos) return {};
    const std::string word = Lower(words[0]);
    for (const char* own : {".bat", ".pif", ".desktop"})
        if (word.ends_with(own)) return {};
    return CRLF2 + word + " is looked for in the [Programs] section of win.ini, then on PATH." +
           CRLF + "A line in [Programs] names the program to run for it, as" + CRLF + word +
           "=/usr/bin/gedit" + CRLF + "(win.ini is in " + platform::WindowsDirectoryHost() + ")";
}

// Starts a command line as the run does and reports a failure.
Started RunCommand(const std::string& commandLine, int windowMode, const std::string& logHead) {
    // In minMode every program is started with code 2, whatever window mode the action has.
    const int code = ui::Run().minMode ? 2 : windowMode;
    qlog::Write(logHead + commandLine + " (Window Type" + ui::Str(code) + ")");
    const int result = StartProgram(commandLine, code);
    // Results from 33 up count as started; everything below is an error code, with texts in
    // StartErrorText.
    if (result >= 33) return Started::Ok;
    ui::NoteRunStatus(ui::kStatusUndone);
    std::string message =
        "Encountered WinExec Error running:  " + commandLine + CRLF2 + WinExecErrorText(result);
    if (result == 2) message += ProgramsHint(commandLine);
    if (result == 8) message += CRLF2 + "Ending this action for any remaining files.";
    if (!MessagesToLog()) ui::Ui().MsgBox(message);
    qlog::Write(">> Error: " + message);
    // Only code 8, too little memory, ends the action: the next entries would need memory as well.
    // Other failures concern this command line alone.
    return result == 8 ? Started::EndAction : Started::Failed;
}

// The word that begins at a typed "%%_".
std::string UnknownCommand(const std::string& definition) {
    // The definition must contain "%%_": with npos as the start, substr would throw. RunEntry
    // tests for it before calling. "%%_foo %A" gives "%%_foo".
    const size_t at = definition.find("%%_");
    const size_t end = definition.find(' ', at);
    return definition.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The lines past the File List's maximum could not be read back (or kept
// after a deletion): the action ends for the files still to come.
void BeyondReadFailed(int rc) {
    // Reports the failure and no more; ending the action is left to the caller. AfterDeletes also
    // calls this, when the loop is already over.
    ui::NoteRunStatus(ui::kStatusUndone);
    const std::string message = "Unable to read the files past the File List's maximum from" +
                                CRLF + filelist::BeyondLines::FileName() + CRLF2 +
                                "Error is :" + dos::ErrorText(rc) + ", Error #" + ui::Str(rc) +
                                CRLF2 + "Ending this action for any remaining files.";
    qlog::Write(">> Error: " + message);
    if (!MessagesToLog()) ui::Ui().MsgBox(message);
}

// Done lets ActionButton go on with the next member, even when this action was cut short; EndRun
// drops the members still to come.
enum class ActionEnd { Done, EndRun };

// One action (or one member of a combined action) while it runs: what its
// preparation found, the batch file it builds, what its entries did.
struct OneAction {
    explicit OneAction(int index) : index(index), action(ActionAt(index)) {}
    const int index;
    // A copy, so the run keeps working with the action as it was at the start, even if the table
    // changes while events are handled.
    const Action action;
    // Refers to the member above and not to the table. A copied OneAction would still refer to the
    // object it was copied from, so the functions here pass it by reference.
    const std::string& definition = action.ActionDefinition;
    ActionContext run;
    bool currentDirUsed = false;
    bool paging = false;
    bool dropped = false;
    bool noFile = false;
    // The number of rounds of the entry loop. It is 1 for a dropped file, and also for a
    // definition that needs no file.
    int selected = 0;
    // Entries of the list or the File Array; those after them are past its maximum.
    int inList = 0;
    // The last File Array record handed out; -1 means that none has been taken yet.
    int cursor = -1;
    std::string currentDirectory;
    BatchFile batch;
    // The rows to work through, fixed before the loop: a deletion marks rows
    // but removes them only afterwards.
    std::vector<int> rows;
};

// How one entry of the loop ended: on with the next, out of the loop (to
// the steps after it), the action ended at once, or a deletion that stopped.
enum class EntryEnd { NextEntry, LeaveLoop, EndAction, DeleteStop };

// Preparing one action: the run's state, the entries to work through and
// the log's lines. False when there is nothing to run it on.
bool PrepareAction(OneAction& a, int majorError) {
    ui::MainForm& form = ui::Form();
    ui::RunState& mode = ui::Run();
    filelist::ListBox& list = filelist::FileList1();
    ActionContext& run = a.run;

    // A cancel left over from an earlier action would otherwise end this one at its first entry.
    CancelPressed() = 0;
    CancelForm().Label1.clear();
    run.definition = a.definition;
    run.warn = a.action.ActionWarn;
    // The menu option silences the warning for each action. Answering 1 to a question in
    // RunProgramEntry sets the same field later, but only for the action that is running.
    run.noWarning = form.NoWarnMenu.checked ? 1 : 0;
    run.majorError = majorError;
    run.AskAction = [](const std::string& message, int dialog) {
        return AskAction(message, dialog);
    };
    run.ShowProgress = [] {
        CancelFormModel& c = CancelForm();
        // No progress window opens over a minimised main window, in minMode or in exitMode, so
        // ProgressVisible can still be false after this call.
        if (ui::Run().minMode || ui::Form().minimized || ui::Run().exitMode) return;
        if (!c.Visible()) {
            c.leftTwips = ui::Form().StartX + 3684;
            c.topTwips = ui::Form().StartY + 3350;
            c.Label1.clear();
            c.Show();
        }
        c.ToFront();
    };
    run.ProgressVisible = [] { return CancelForm().Visible(); };
    run.SetProgressText = [](const std::string& text) {
        CancelForm().Label1 = text;
        CancelForm().ToFront();
    };
    // Lets waiting window events be handled before the selection is read below.
    ui::Ui().DoEvents();

    a.paging = filelist::Paging();
    if (a.paging) filelist::SyncSelections();
    a.dropped = !DroppedFileEntry().empty();
    if (a.dropped) {
        run.dialogMode = 2;
        run.fileCount = -1;
        a.selected = 1;
        if (mode.minMode) MinimiseMainWindow();
    } else {
        // With one file, answers about the remaining ones have no use, so the two-answer window is
        // chosen.
        run.dialogMode = CountSelectedFiles() <= 1 ? 2 : 1;
        run.fileCount = FileCountLabel();
        if (mode.minMode) MinimiseMainWindow();
        if (a.paging) {
            filelist::CountSelected(a.selected);
            a.cursor = -1;
            int empty = 0;
            filelist::CheckArray(empty);
            if (empty > 0) filelist::ReportArrayProblems();
        } else {
            a.selected = list.SelCount();
        }
        // Taken before the lines past the maximum are added, so it marks the border between the
        // two sources. With 3 selected here and 2 beyond, `selected` is 5 and entries 4 and 5 come
        // from Beyond().
        a.inList = a.selected;
        a.selected += filelist::Beyond().SelectedCount();
        if (a.selected == 0) {
            // With nothing selected, a definition that names a file cannot run. One without file
            // macros, such as a plain program name, runs once with no entry behind it.
            if (ContainsFileMacro(a.definition)) {
                if (!mode.exitMode)
                    ui::Ui().MsgBox("There are no files selected." + CRLF2 +
                                    "Click on one or more files in the top left list box.");
                return false;
            }
            a.noFile = true;
            a.selected = 1;
        }
    }
    // Read once here, so the whole loop expands against the same directory.
    a.currentDirectory = FileBoxDirectory();

    qlog::Write("");
    qlog::Write("Action to perform: " + qlog::NumberItem(a.index + 1) + "= " + a.definition);
    qlog::Write("Action time      :" + qlog::DateTime());
    if (form.NoWarnMenu.checked)
        qlog::Write("No warning will be given before Actions, even if defined for Action");
    // For a definition without a file `selected` is 1 just to give the loop its one round, so the
    // log is given 0 instead.
    qlog::Write(a.noFile ? "Files selected   :" + qlog::NumberItem(0)
                         : "Files selected   : " + qlog::NumberItem(a.selected));
    qlog::Write("");

    if (!a.dropped && !a.paging && !a.noFile)
        for (int i = 0; i < list.Count(); ++i)
            if (list.Selected(i)) a.rows.push_back(i);
    return true;
}

// The entry text of the k-th entry: the dropped file, a selected row of the
// list, a record of the File Array, or a line past its maximum. Nothing when
// there is one, else how the loop goes on without it.
std::optional<EntryEnd> ChooseEntry(OneAction& a, int k, std::string& text) {
    filelist::ListBox& list = filelist::FileList1();
    ActionContext& run = a.run;
    if (a.dropped) {
        text = DroppedFileEntry();
        run.source = EntrySource::Dropped;
        run.entryIndex = -1;
    } else if (k > a.inList) {
        int index = -1;
        if (!filelist::Beyond().Next(text, index)) {
            BeyondReadFailed(filelist::Beyond().Error());
            return EntryEnd::EndAction;
        }
        run.source = EntrySource::Beyond;
        run.entryIndex = index;
    } else if (!a.paging) {
        // More entries were counted than rows collected. Leaving the loop, instead of ending the
        // action, keeps the follow-up for the entries already done.
        if (static_cast<size_t>(k) > a.rows.size()) return EntryEnd::LeaveLoop;
        const int row = a.rows[static_cast<size_t>(k - 1)];
        // In a list of more than one row the last two are the separator and the total: with 12
        // rows, 10 and 11 are skipped. The test holds during the run because deletions mark rows
        // and remove them only after the loop.
        if (list.Count() > 1 && row >= list.Count() - 2) {
            qlog::Write("Ignoring selected Total line");
            return EntryEnd::NextEntry;
        }
        text = list.Text(row);
        run.source = EntrySource::ListRow;
        run.entryIndex = row;
    } else {
        filelist::GetNextSelect(a.cursor);
        // Each round up to inList was counted as a selected record, so running out of them here
        // means that the count and the array disagree.
        if (a.cursor == -1)
            filelist::StopProgram(
                "ActionButton: NextSelect is -1 while still in loop. Exiting Quarnex.");
        text = filelist::Array().records[static_cast<size_t>(a.cursor)].Line;
        run.source = EntrySource::ArrayRecord;
        run.entryIndex = a.cursor;
    }
    return std::nullopt;
}

// A program command line: into the batch file, or confirmed and started.
EntryEnd RunProgramEntry(OneAction& a, const std::string& commandLine, const Expansion& expansion) {
    const Action& action = a.action;
    ActionContext& run = a.run;
    BatchFile& batch = a.batch;
    std::string line = commandLine;
    if (action.ActionIsWindows == 0) {
        // The batch file is made at the first entry that needs it, so an action whose entries are
        // all skipped or fail to expand leaves none to start.
        if (action.ActionBatch && !batch.IsOpen() && !batch.Open()) return EntryEnd::EndAction;
        if (!batch.IsOpen()) {
            line = "quarncls.pif " + line;
        } else if (!batch.Command(line, expansion.batchLine, a.selected,
                                  action.ActionPauseBetween != 0)) {
            return EntryEnd::EndAction;
        }
    }
    // While a batch file is being built the entries are not confirmed one by one; StartBatchFile
    // asks once for all of them.
    if (!run.noWarning && run.warn && !batch.IsOpen()) {
        const int answer =
            AskAction(CRLF2 + "Run the following Action ?" + CRLF2 + Lower(line), run.dialogMode);
        // 0 runs this command, 1 runs it and asks no more, 2 skips to the next entry and 3 ends
        // the action.
        if (answer == 2) return EntryEnd::NextEntry;
        if (answer == 3) return EntryEnd::EndAction;
        if (answer == 1) run.noWarning = 1;
    }
    if (batch.IsOpen()) return EntryEnd::NextEntry;
    // A plain failure was already reported in RunCommand, and the loop goes on with the next
    // entry.
    if (RunCommand(line, action.ActionWindowMode, ">Running: ") == Started::EndAction)
        return EntryEnd::EndAction;
    return EntryEnd::NextEntry;
}

// One entry of the loop: cancel, the entry, its expansion, the progress
// window, then the built-in operation or the program it names.
EntryEnd RunEntry(OneAction& a, int k) {
    ui::MainForm& form = ui::Form();
    ui::RunState& mode = ui::Run();
    ActionContext& run = a.run;
    // Looked at between entries only, so an operation in progress is finished first. Leaving the
    // loop, instead of ending the action, still refreshes the windows for what was copied or
    // deleted.
    if (CancelPressed() == 1) {
        qlog::Write("> Pressed Cancel to abort further Actions");
        CancelPressed() = 0;
        return EntryEnd::LeaveLoop;
    }
    Expansion expansion;
    if (a.noFile) {
        // With no entry there is nothing to expand: the definition is used as typed, apart from
        // its backslashes. The built-in flags of the expansion stay false.
        expansion.commandLine = CollapseBackslashes(a.definition);
        expansion.batchLine = expansion.commandLine;
    } else {
        std::string text;
        if (const std::optional<EntryEnd> without = ChooseEntry(a, k, text)) return *without;
        text = Lower(text);
        const size_t tab = text.rfind('\t');
        // A line with tabs is logged from its last tab on, any other line whole.
        qlog::Write(Upper(tab == std::string::npos ? text : text.substr(tab + 1)));
        std::string message;
        // An entry that cannot be expanded is reported and passed over; the others still run.
        if (!ExpandAction(a.definition, text, a.currentDirectory, expansion, message)) {
            ui::NoteRunStatus(ui::kStatusUndone);
            ui::Ui().MsgBox(message);
            return EntryEnd::NextEntry;
        }
        run.entryText = text;
    }
    const std::string commandLine = expansion.commandLine;
    const bool builtIn = expansion.copyWord || expansion.attribWord || expansion.deleteWord;
    // Stays set once an entry has used the current directory, because AfterCopies asks about the
    // whole action and not about its last entry.
    a.currentDirUsed = a.currentDirUsed || expansion.CurrentDirUsed;
    run.expansion = expansion;

    // A window is opened here only for built-in commands that run without questions. For anything
    // else one that is already visible is just brought forward.
    if (run.noWarning && !mode.minMode && !form.minimized && !mode.exitMode) {
        if (!CancelForm().Visible() && builtIn)
            run.ShowProgress();
        else if (CancelForm().Visible())
            CancelForm().ToFront();
    }

    Next next = Next::NextEntry;
    if (expansion.copyWord) {
        next = BuiltInCopy(commandLine, run);
    } else if (expansion.attribWord) {
        next = BuiltInAttrib(commandLine, run);
    } else if (expansion.deleteWord) {
        // Set before the attempt, so AfterDeletes also runs when this deletion stops the loop:
        // rows marked by earlier deletions still have to leave the list.
        run.deleteHappened = true;
        return DeleteEntryFile(commandLine, run) == 2 ? EntryEnd::DeleteStop : EntryEnd::NextEntry;
    } else if (a.definition.find("%%_") != std::string::npos) {
        // Only typed text can name a command word: a file name never does.
        ui::NoteRunStatus(ui::kStatusUndone);
        ui::Ui().MsgBox("Unknown command " + UnknownCommand(a.definition) +
                        " in the Action:" + CRLF2 + commandLine);
        // The word comes from the definition, which is the same for each entry, so going on would
        // only repeat the message.
        return EntryEnd::EndAction;
    } else {
        return RunProgramEntry(a, commandLine, expansion);
    }
    if (next == Next::LeaveLoop) return EntryEnd::LeaveLoop;
    if (next == Next::EndAction) return EntryEnd::EndAction;
    return EntryEnd::NextEntry;
}

// After the loop, when files were copied: the file box shows the copies,
// and sources found missing are summed up.
void AfterCopies(OneAction& a) {
    const ActionContext& run = a.run;
    HideCancelForm();
    const std::string& target = run.lastCopyTarget;
    // "d:\save\x.txt" gives "d:\save", "d:x.txt" gives "d:", and a bare name gives an empty
    // string.
    std::string dir;
    if (const size_t slash = target.rfind('\\'); slash != std::string::npos)
        dir = target.substr(0, slash);
    else if (const size_t colon = target.find(':'); colon != std::string::npos)
        dir = target.substr(0, colon + 1);
    std::string box = FileBoxDirectory();
    // Makes a root comparable: the box holds "c:\", while the target "c:\x.txt" gives "c:". Other
    // directories carry no closing backslash.
    if (!box.empty() && box.back() == '\\') box.pop_back();
    // Copies to a directory that the box does not show leave it as it is, unless the action used
    // the current directory.
    if (Lower(dir) == Lower(box) || a.currentDirUsed) RefreshFileBox();
    if (run.missingSources > 0) {
        const std::string text = MissingSourceSummary(run.missingSources, run.copiesAttempted);
        if (!MessagesToLog()) ui::Ui().MsgBox(text);
        qlog::Write(text);
    }
}

// After the loop, when files were deleted: their rows leave the list and the
// totals are counted again.
void AfterDeletes(OneAction& a) {
    ui::MainForm& form = ui::Form();
    filelist::ListBox& list = filelist::FileList1();
    a.run.deleteHappened = false;
    HideCancelForm();
    RefreshFileBox();
    filelist::RepaintOff repaint(list);
    if (!filelist::Paging()) {
        // The index moves on only when a row stays. After a removal the next row has slid into
        // position i, and stepping on would miss the second of two marked rows in a row.
        for (int i = 0; i < list.Count();) {
            // The marker is the whole row: a file named %DELETED.TMP is no marker.
            if (list.Text(i) == "%deleted")
                list.RemoveItem(i);
            else
                ++i;
        }
        // -1 means the label held no number when the action began, so there is no count to put
        // back.
        if (a.run.fileCount != -1) form.SinceFound.text = ui::Str(a.run.fileCount);
    } else {
        filelist::ReloadAfterDelete();
    }
    if (const int rc = filelist::Beyond().DropDeleted(); rc != 0) BeyondReadFailed(rc);
    ui::HourglassOn hourglass;
    filelist::RecountList();
    repaint.Resume();
    hourglass.End();
    form.Changed();
}

// After the loop, when the entries went into the batch file: its last lines,
// the confirmation and its start. False when the action ended before it.
bool StartBatchFile(OneAction& a) {
    const Action& action = a.action;
    BatchFile& batch = a.batch;
    // The && stops at the first write that fails. That failure has been reported by then, so this
    // only has to give up the start.
    if (action.ActionPauseAtEnd && !(batch.Line("echo.") && batch.Line("pause"))) return false;
    // Closed before it is started, so that everything written is in the file when the other
    // program reads it.
    if (!batch.Close()) return false;
    const std::string line = "quarncls.pif " + batch.Name();
    if (!a.run.noWarning && a.run.warn) {
        std::string message;
        if (batch.Lines() == 1)
            message = "Run the following Action Batch File ?" + CRLF2;
        else
            message = "Run the following Action Batch File" + CRLF + "on the" +
                      ui::Str(batch.Lines()) + " selected files ?" + CRLF2;
        message += "Format:    " + a.definition + CRLF + "Example: " + batch.FirstCommand();
        // Short texts get an empty line on top; once the definition and the example reach 110
        // characters together it is left out.
        if (batch.FirstCommand().size() + a.definition.size() < 110) message = CRLF + message;
        const int answer = AskAction(message, 2);
        if (answer == 2 || answer == 3) return false;
    }
    // The result is not needed: this is the last command of the action, so there are no entries
    // left to stop.
    RunCommand(line, action.ActionWindowMode, ">Running Batch: ");
    return true;
}

// One action (or one member of a combined action), from its preparation to
// its end.
ActionEnd RunOneAction(int index, int& majorError) {
    OneAction a(index);
    if (!PrepareAction(a, majorError)) return ActionEnd::EndRun;

    // A loop that runs through to its end counts the same as one that was left: the steps after it
    // are done.
    EntryEnd loopEnd = EntryEnd::LeaveLoop;
    filelist::BeyondLines& beyond = filelist::Beyond();
    // Next() reads the lines past the maximum in order, so they are rewound once before the first
    // entry, and only if some of them are selected: with 3 in the list, 5 selected in all means
    // two to read.
    if (!a.dropped && !a.noFile && a.selected > a.inList && beyond.Rewind() != 0) {
        BeyondReadFailed(beyond.Error());
        loopEnd = EntryEnd::EndAction;
    } else {
        for (int k = 1; k <= a.selected; ++k) {
            const EntryEnd end = RunEntry(a, k);
            if (end == EntryEnd::NextEntry) continue;
            loopEnd = end;
            break;
        }
    }
    // Handed back before any of the returns below, so ActionButton sees the error however this
    // action ended.
    majorError = a.run.majorError;

    // An action ended at once skips all the steps below, the start of the batch file included.
    if (loopEnd == EntryEnd::EndAction) return ActionEnd::Done;
    // A deletion that stopped goes straight to AfterDeletes, where the rows deleted so far leave
    // the list, and then returns without starting a batch file.
    if (loopEnd != EntryEnd::DeleteStop) {
        HideCancelForm();
        if (a.run.copyHappened) AfterCopies(a);
    }
    if (a.run.deleteHappened) AfterDeletes(a);
    if (loopEnd == EntryEnd::DeleteStop) return ActionEnd::Done;

    qlog::Write("");
    HideCancelForm();
    if (a.batch.IsOpen() && !StartBatchFile(a)) return ActionEnd::Done;
    HideCancelForm();
    return ActionEnd::Done;
}

}  // namespace

// ---- the platform's services ---------------------------------------------------

void SetProgramStarter(ProgramStarter starter) {
    Bound().starter = std::move(starter);
}

int StartProgram(const std::string& commandLine, int showCode) {
    if (Bound().starter) return Bound().starter(commandLine, showCode);
    return platform::WinExec(commandLine, showCode);
}

void SetAssociationFinder(AssociationFinder finder) {
    Bound().finder = std::move(finder);
}

std::string WinExecErrorText(int code) {
    return StartErrorText(code, "Unable to run selected program, error# ");
}

void SetBringMainWindowToFront(std::function<void()> toFront) {
    Bound().toFront = std::move(toFront);
}

void SetActionRunEnded(std::function<void()> ended) {
    Bound().runEnded = std::move(ended);
}

// ---- the windows ------------------------------------------------------------------

void CancelFormModel::ClickCancel() {
    // Nothing is interrupted here. The flag waits until RunEntry looks at it before the next
    // entry.
    CancelPressed() = 1;
    Hide();
}

CancelFormModel& CancelForm() {
    static CancelFormModel form;
    return form;
}

int& CancelPressed() {
    static int pressed = 0;
    return pressed;
}

int AskAction(const std::string& message, int mode) {
    const ui::MainForm& f = ui::Form();
    // Nobody can answer: the safe answer, as every question without a display.
    if (!ui::Ui().HasDisplay()) {
        ui::NoOneToAnswer(message, mode == 1 ? "Cancel" : "No");
        return mode == 1 ? 3 : 2;
    }
    // Mode 1 can answer 0 to 3; mode 2 only 0 or 2. Callers test for 2 and 3 as refusals, so any
    // other answer lets the command run.
    if (mode == 1) {
        YesFormModel form;
        form.Label1 = message;
        form.leftTwips = f.StartX + 3684;
        form.topTwips = f.StartY + 3350;
        form.result = -1;
        ui::Ui().ShowModal(form);
        // A window closed without a button is Cancel, never Yes.
        return form.result >= 0 && form.result <= 3 ? form.result : 3;
    }
    YesForm2Model form;
    form.Label1 = message;
    form.leftTwips = f.StartX + 3684;
    form.topTwips = f.StartY + 3350;
    form.result = -1;
    ui::Ui().ShowModal(form);
    // A window closed without an answer still holds -1 and counts as 2, so nothing runs that
    // nobody confirmed.
    return form.result == 0 || form.result == 2 ? form.result : 2;
}

int CountSelectedFiles() {
    if (filelist::Paging()) {
        int n = 0;
        filelist::CountSelected(n);
        return n + filelist::Beyond().SelectedCount();
    }
    const filelist::ListBox& list = filelist::FileList1();
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) {
        if (!list.Selected(i)) continue;
        // The separator and total rows can be selected but are not files, so they are left out; a
        // list of one row has neither.
        if (list.Count() > 1 && i >= list.Count() - 2) continue;
        ++n;
    }
    return n;
}

// ---- running --------------------------------------------------------------------

std::string& DroppedFileEntry() {
    static std::string entry;
    return entry;
}

std::string ActionBatchFileName() {
    const std::string& data = filelist::TempDataFileName();
    // Shorter names have no three-character ending to replace, and the empty result makes
    // BatchFile::Open fail with a message. "c:\temp\q1.dat" gives "c:\temp\q1.bat".
    if (data.size() < 3) return {};
    return data.substr(0, data.size() - 3) + "bat";
}

void ActionButton(int index) {
    ui::RunState& mode = ui::Run();
    // Events are handled during a run, so a button can be pressed again before it ends. Such a
    // press only brings the main window forward.
    if (mode.actionRunning) {
        if (Bound().toFront) Bound().toFront();
        return;
    }
    if (index < 0 || index >= kAllActions) return;
    const Action& action = ActionAt(index);
    if (action.ActionDefinition.empty()) {
        ui::Ui().MsgBox(NoActionText(index + 1));
        return;
    }
    // Set after the early returns, so none of them can leave it on. From here on each path reaches
    // the line that clears it.
    mode.actionRunning = true;
    int majorError = 0;

    // Holds action numbers counted from 1, as CombinedActionList() does; the loop below subtracts
    // one for the table index.
    std::vector<int> members{index + 1};
    bool combined = false;
    if (Upper(action.ActionDefinition).find("%ACTION") != std::string::npos) {
        combined = true;
        if (ParseCombination(action.ActionDefinition, 0, index) != 1) {
            ui::Ui().MsgBox("Selected Action contains an invalid %ACTION command." + CRLF2 +
                            "Use the Edit screen to test Action" + ui::Str(index + 1) +
                            " using the OK button.");
            ui::NoteRunStatus(ui::kStatusUndone);
            qlog::Write(">> Selected Action contains an invalid %ACTION command.");
            // An empty list skips the loop but not the steps after it, so the running flag is
            // still cleared.
            members.clear();
        } else {
            members = CombinedActionList();
            if (!ui::Form().NoWarnMenu.checked && action.ActionWarn &&
                ui::Ui().MsgBox("Begin running the combination of" +
                                    ui::Str(static_cast<long long>(members.size())) + " Actions ?",
                                static_cast<int>(ui::YesNo) | ui::IconQuestion,
                                "About to start a combined Action") != ui::AnswerYes)
                members.clear();
        }
    }

    for (size_t position = 0; position < members.size(); ++position) {
        // RunOneAction writes majorError back after each member, so this reacts to the members
        // before this one. The first member has none, and a single action never stops here.
        if (combined && position > 0 && majorError == CopyMajorError) {
            ui::Ui().MsgBox("Terminating combined Actions due to major error.");
            break;
        }
        const int member = members[position] - 1;
        if (ActionAt(member).ActionDefinition.empty()) {
            ui::Ui().MsgBox(NoActionText(member + 1));
            // An undefined member is reported and skipped; the rest of the combination still runs.
            continue;
        }
        if (RunOneAction(member, majorError) == ActionEnd::EndRun) break;
    }

    // Cleared before runEnded is called, so a callback that starts another action is not turned
    // away.
    mode.actionRunning = false;
    // An action ended at once leaves no progress window behind.
    HideCancelForm();
    filelist::FileList1().Changed();
    ui::Form().Changed();
    if (Bound().runEnded) Bound().runEnded();
}

void DropOnActionButton(int index, bool fromFileBox, bool fileBoxHasCurrent,
                        const std::string& entry) {
    if (fromFileBox && fileBoxHasCurrent && !entry.empty()) {
        // PrepareAction takes a non-empty entry as a sign to run on the dropped file instead of
        // the selection. It has to be emptied afterwards, or the next button press would use this
        // file again.
        DroppedFileEntry() = Lower(entry);
        ActionButton(index);
    }
    DroppedFileEntry().clear();
    filelist::ClearDrag();
}

// ---- double click -------------------------------------------------------------------

void RunEntryProgram(const std::string& entryText) {
    if (ui::Run().actionRunning) return;
    const std::string entry = Lower(entryText);
    const ui::MainForm& form = ui::Form();

    // Twelve characters hold the longest 8.3 name (8 + 1 + 3); a shorter one ends at its first
    // blank. "readme.txt" gives the extension "txt", a name without a dot an empty one.
    std::string F = entry.substr(0, 12);
    F = F.substr(0, F.find(' '));
    const size_t dot = F.find('.');
    const std::string E = dot == std::string::npos ? std::string() : F.substr(dot + 1);

    const std::string noPath = "No path found in the entry for" + CRLF + entry;
    // The first colon belongs to the time column and not to the path, which is why the search goes
    // on from here.
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) {
        ui::Ui().MsgBox(noPath);
        return;
    }
    // In "readme.txt   00:00   c:\dos\readme.txt" this starts at ":00". The first blank after it
    // is at 3 and the next colon at 7, the drive's, so the path begins one character earlier, at
    // 6.
    const std::string t = entry.substr(colon);
    const size_t blank = t.find(' ');
    const size_t driveColon = blank == std::string::npos ? blank : t.find(':', blank);
    if (driveColon == std::string::npos || driveColon == 0) {
        ui::Ui().MsgBox(noPath);
        return;
    }
    const std::string pathText = t.substr(driveColon - 1);
    const std::string A = pathText.substr(0, pathText.find(' '));
    // For "c:\dos\readme.txt" the directory is "c:\dos"; for a file in the root it is "c:",
    // without the backslash.
    const size_t slash = A.rfind('\\');
    const std::string directory = slash == std::string::npos ? std::string() : A.substr(0, slash);

    std::string program;
    const int found = Bound().finder ? Bound().finder(F, directory, program)
                                     : LibraryAssociation(F, directory, program);
    if (found < 33) {
        const std::string text =
            StartErrorText(found, "Unable to determine associated program name, error");
        const std::string head = "Error determining association: " + CRLF2 + text;
        const std::string detail = "File selected: " + directory + "\\" + F;
        ui::Ui().MsgBox(head + CRLF2 + detail);
        qlog::Write(">> Error: " + head + " - " + detail);
        return;
    }
    std::string commandLine = Lower(program) + " " + A;
    // With the option on, programs are started directly by their path; other files are passed to
    // the program found for their type.
    if (form.ExeOnOwn.checked && (E == "exe" || E == "com" || E == "bat" || E == "pif"))
        commandLine = A;
    if (form.WarnBefore.checked &&
        ui::Ui().MsgBox("Run the following command ?" + CRLF2 + commandLine + CRLF2 +
                            "(this warning can be turned off in Options)",
                        static_cast<int>(ui::YesNo) | ui::IconQuestion,
                        "About to run double clicked file") != ui::AnswerYes)
        return;
    const int code = ui::Run().minMode ? 2 : 1;
    qlog::Write(">Double click: " + commandLine + " (Window Type" + ui::Str(code) + ")");
    const int result = StartProgram(commandLine, code);
    if (result >= 33) return;
    const std::string text = StartErrorText(result, "Unable to run selected program, error");
    const std::string head = "Error running associated program: " + CRLF2 + text;
    const std::string detail = "Command attempted: " + commandLine;
    ui::Ui().MsgBox(head + CRLF2 + detail);
    qlog::Write(">> Error: " + head + " - " + detail);
}

void FileList1_DblClick() {
    if (ui::Run().actionRunning) return;
    const filelist::ListBox& list = filelist::FileList1();
    const int row = list.CurrentRow();
    // Only a file row: not the separator or total line, not beyond the files.
    if (row < 0 || row >= list.Count()) return;
    if (list.Count() > 1 && row >= list.Count() - 2) return;
    RunEntryProgram(list.Text(row));
}

void Show1File_DblClick() {
    const std::string& row = ui::Form().Show1File.text;
    if (row.empty()) return;
    RunEntryProgram(row);
}

void File1_DblClick(const std::string& fileName) {
    if (fileName.empty()) return;
    std::string dir = FileBoxDirectory();
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    // Builds a line in the form RunEntryProgram takes apart. The time is made up, but its colon
    // must be there: the parser skips the first colon and looks for the drive after it.
    RunEntryProgram(fileName + "   00:00   " + dir + fileName);
}

// ---- the description row ---------------------------------------------------------------

void Perm2_MouseMove(int i) {
    if (i < 0 || i > 9) return;
    ui::MainForm& form = ui::Form();
    const std::string text = PermanentDescription(i);
    // Mouse moves arrive again and again over the same button, so an unchanged text is not
    // announced.
    if (form.PList.text == text) return;
    form.PList.text = text;
    form.Changed();
}

void ClearPermanentDescription() {
    ui::MainForm& form = ui::Form();
    if (form.PList.text.empty()) return;
    form.PList.text.clear();
    form.Changed();
}

}  // namespace actions
