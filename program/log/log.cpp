// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/log/log.h"

#include <cctype>
#include <cstdio>

#include "platform/dosview.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"
#include "program/ui/uiport.h"
#include "program/ui/waitform.h"
#include "platform/text.h"

namespace qlog {

namespace {
dos::File logFile;
// Set when an open succeeds and kept after Close, so an empty name means that no log has been
// opened since the start or the last reset.
std::string logName;
bool appendFlag = false;
// While this holds a time, Now returns it in place of the system clock.
std::optional<std::time_t> fixedNow;

using platform::Lower;
std::tm Local(std::time_t t) {
    std::tm tm{};
    // Fills a tm owned by the caller, so two conversions cannot overwrite each other's result, as
    // they could with localtime.
    localtime_r(&t, &tm);
    return tm;
}

std::string Format(const char* fmt, int a, int b, int c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// The attribute column of the list: A R H S L D or a blank each.
std::string AttributeColumn(uint8_t a) {
    // Each flag has its own position, so an archive and hidden file shows as "A H" followed by
    // three blanks.
    std::string s = "      ";
    if (a & dos::AttrArchive) s[0] = 'A';
    if (a & dos::AttrReadOnly) s[1] = 'R';
    if (a & dos::AttrHidden) s[2] = 'H';
    if (a & dos::AttrSystem) s[3] = 'S';
    if (a & dos::AttrVolume) s[4] = 'L';
    if (a & dos::AttrDirectory) s[5] = 'D';
    return s;
}
}  // namespace

bool IsOpen() {
    return logFile.IsOpen();
}

int Open(const std::string& dosPath, bool append, bool dated) {
    Close();
    // A dated name comes round again (next year's run at the same moment, two
    // runs started in the same second): the run goes on in that log when it
    // is this user's own plain file, and never through a link or another's.
    int rc = logFile.Open(dosPath, dated    ? dos::File::ForNew
                                   : append ? dos::File::ForAppend
                                            : dos::File::ForWrite);
    bool appended = append;
    if (dated && rc == dos::ErrNameTaken) {
        rc = logFile.Open(dosPath, dos::File::ForPrivateAppend);
        appended = true;
    }
    if (rc == 0) {
        logName = dosPath;
        appendFlag = appended;
    }
    return rc;
}

void Close() {
    if (logFile.IsOpen()) logFile.Close();
}

const std::string& Name() {
    return logName;
}

void ResetForTests() {
    Close();
    logName.clear();
    appendFlag = false;
}
bool Appending() {
    return appendFlag;
}

void Write(const std::string& line) {
    if (!logFile.IsOpen()) return;
    const std::string text = line + "\r\n";
    const int rc = logFile.Write(text.data(), text.size());
    if (rc != 0) {
        Close();
        ui::NoteRunStatus(ui::kStatusUndone);
        ui::Ui().MsgBox("Unable to write to log file " + logName + "\r\n\r\n" + dos::ErrorText(rc) +
                        "\r\n\r\nThe log file has been closed.");
    }
}

void ReportUnansweredQuestions() {
    ui::SetNoOneToAnswerListener([](const std::string& line) {
        Write(line);
        ui::NoteRunStatus(ui::kStatusUndone);
    });
}

// ---- clock ------------------------------------------------------------

std::time_t Now() {
    return fixedNow ? *fixedNow : std::time(nullptr);
}
void SetNowForTests(std::optional<std::time_t> fixed) {
    fixedNow = fixed;
}

std::string DateText(std::time_t t) {
    const std::tm tm = Local(t);
    // The month in tm counts from 0 and the year from 1900, hence the two additions.
    return Format("%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

std::string TimeText(std::time_t t) {
    const std::tm tm = Local(t);
    return Format("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string DateTime() {
    // The clock is read once for both parts; two readings around midnight could pair the old date
    // with the new time.
    const std::time_t t = Now();
    return DateText(t) + " " + TimeText(t);
}

// ---- names --------------------------------------------------------------

std::string DatedName(const std::string& name, std::time_t when) {
    // The mark is looked for in lower case, so a caller that accepts "%DATE" has to lower the name
    // first, as OpenFromMenu does.
    const size_t at = name.find("%date");
    if (at == std::string::npos) return name;
    const std::tm tm = Local(when);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    const std::string d(digits, 10);
    // Seven digits go before the dot and three after it: for 5 March, 14:07:09 the digits are
    // "0305140709", and "c:\%date" becomes "c:\w0305140.709". Text behind the mark is kept.
    return name.substr(0, at) + "w" + d.substr(0, 7) + "." + d.substr(7) + name.substr(at + 5);
}

// ---- closing ------------------------------------------------------------

void CloseWithBlock(const std::string& suffix) {
    // A failed Write closes the log itself; the remaining calls then do nothing, including the
    // Close at the end.
    if (!IsOpen()) return;
    Write("");
    Write("Closed log file on " + DateTime() + suffix);
    Write("");
    Write(kStars);
    Close();
}

void CloseAtExit() {
    CloseWithBlock("");
}

void CheckFreeSpace() {
    if (!IsOpen() || logName.empty()) return;
    dos::FreeSpace space;
    // The drive is taken from the first character of the name, so the log has to be opened with a
    // path that starts with its drive letter. A failed query is passed on as not known.
    const int rc = dos::GetFreeSpace(
        static_cast<char>(std::toupper(static_cast<unsigned char>(logName[0]))), space);
    CheckFreeSpace(rc == 0, space.FreeBytes());
}

void CheckFreeSpace(bool known, uint64_t freeBytes) {
    if (!IsOpen() || logName.empty()) return;
    const char letter = logName[0];
    std::string text;
    std::string shown;
    if (!known) {
        // The library's free-space query reports status 0 for a drive it cannot ask.
        text = std::string("Unable to determine free disk space on drive ") + letter +
               " (status:" + ui::Str(0) + " )";
        shown = text + "Closing log file " + logName;
    } else if (freeBytes < kLowDiskBytes) {
        text = std::string("Very little free disk space on drive ") + letter + ": (" +
               ui::Str(static_cast<long long>(freeBytes)) + " bytes )";
        shown = text + ui::CRLF + ui::CRLF + "Closing log file " + logName;
    } else {
        return;
    }
    // The rest of the run goes unrecorded.
    ui::NoteRunStatus(ui::kStatusUndone);
    if (!ui::Run().exitMode) {
        // The search's wait window would hide the message.
        ui::WaitForm().Hide();
        ui::Ui().MsgBox(shown);
    } else {
        ui::TellStandardError(text + " Closing log file " + logName);
    }
    Write("");
    Write(">> " + text + " Closing log file " + logName);
    Write("");
    Write(kStars);
    Write("");
    Close();
}

// ---- the Log File menu ----------------------------------------------------

namespace {

// The checks of a name typed into the menu's input box; empty when it passes.
std::string MenuNameProblem(const std::string& name) {
    const std::string head = "Format for selecting log file is" + ui::CRLF + ui::CRLF +
                             "c:\\whatever\\filename.log" + ui::CRLF + ui::CRLF;
    // The first colon must be the second character. This also turns away an empty name, so name[0]
    // can be read in the drive test below.
    if (name.find(':') != 1) return head + "with a drive letter specified.";
    if (name.find('\\') != 2) return head + "with a \\ in the third position.";
    if (!dos::DriveExists(static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))))
        return "Drive for log file not known: " + ui::CRLF + ui::CRLF + name;
    // A lowered copy is searched, so "%DATE" is accepted too, and positions in it match those in
    // name.
    const size_t at = Lower(name).find("%date");
    if (at != std::string::npos) {
        const std::string dated = "Format for selecting dated log file is" + ui::CRLF + ui::CRLF;
        if (at + 5 != name.size())
            return dated + "  /log=c:\\whatever\\%date  with the %date at the end.";
        // The first three characters are already known to be a letter position, a colon and a
        // backslash, so the mark starts at 3 or later and at - 1 is a valid index.
        if (name[at - 1] != '\\')
            return dated + "  /log=c:\\whatever\\%date  with the %date right after the last \\.";
    }
    return "";
}

}  // namespace

void OpenFromMenu() {
    if (IsOpen()) {
        ui::Ui().MsgBox("Log file is already open (" + logName + ")");
        return;
    }
    std::string proposal = logName.empty() ? "c:\\quarnex.log" : logName;
    const std::string prompt = "Enter name of log file." + ui::CRLF + ui::CRLF +
                               "Example 1: c:\\quarnex.log" + ui::CRLF + ui::CRLF +
                               "Example 2: c:\\%date" + ui::CRLF + ui::CRLF +
                               "(for a time-stamped log file of the format Wmmddhhm.mss)";
    for (;;) {
        std::string answer;
        if (!ui::Ui().InputBox(prompt, "Log File Open", proposal, answer) || answer.empty()) return;
        proposal = answer;
        const std::string problem = MenuNameProblem(answer);
        if (!problem.empty()) {
            ui::Ui().MsgBox(problem);
            continue;
        }
        const bool dated = Lower(answer).find("%date") != std::string::npos;
        const std::string name = Lower(DatedName(Lower(answer), Now()));
        std::string host;
        const int found = dos::ToHost(name, host);
        bool append = false;
        if (found == 0 && !dated) {
            const int choice =
                ui::Ui().MsgBox("Append information to the existing log file ?" + ui::CRLF +
                                    ui::CRLF + "Answer No to overwrite the existing log file.",
                                ui::YesNoCancel, "Log File Open");
            if (choice == ui::AnswerCancel) return;
            append = choice == ui::AnswerYes;
        } else if (found != 0 && found != dos::ErrFileNotFound) {
            ui::Ui().MsgBox(
                "Unable to create log file. Directory may not exist. Check path name : " +
                ui::CRLF + ui::CRLF + name);
            continue;
        }
        if (Open(name, append, dated) != 0) {
            ui::Ui().MsgBox("Unable to create log file. Check path name : " + ui::CRLF + ui::CRLF +
                            name);
            continue;
        }
        Write("");
        Write("Logged results from QUARNEX, as of " + DateTime());
        Write("");
        Write("Name of log file:        " + logName +
              (appendFlag ? " (Opened as Append from Menu)" : " (Opened as New from Menu)"));
        Write("");
        return;
    }
}

void CloseFromMenu() {
    if (!IsOpen()) {
        ui::Ui().MsgBox("Log file is already closed");
        return;
    }
    if (ui::Ui().MsgBox("Close the log file (" + logName + ") ?", ui::YesNo,
                        "About to close the log file") != ui::AnswerYes)
        return;
    // The suffix follows the time in the closing line, which tells a log closed here from one
    // closed at exit.
    CloseWithBlock(" from Menu");
}

void ShowInformation() {
    if (logName.empty()) {
        ui::Ui().MsgBox("No log file was specified with /log= when Quarnex was started");
        return;
    }
    std::string text = IsOpen() ? "The log file is open" : "The log file is closed";
    text += ui::CRLF + ui::CRLF + "Log file is " + logName;
    if (appendFlag) text += " (appending to log)";
    text += ui::CRLF + ui::CRLF;
    // The open log's pending writes are on disk (every write goes straight
    // through), so the size shown is current.
    dos::FileDetails details;
    // The details are asked for by name, so they can be shown for a closed log too.
    if (dos::GetDetails(logName, details) == 0) {
        const dos::DosDateTime& s = details.stamp;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d  %02d:%02d:%02d", s.Month(), s.Day(),
                      s.Year(), s.Hour(), s.Minute(), s.Second());
        text += "Created on " + std::string(stamp).substr(0, 20) +
                " ,  Size:" + std::to_string(details.size) +
                " ,  Attributes: " + AttributeColumn(details.attrib);
    } else {
        text += "Unable to get log file details";
    }
    text += ui::CRLF + ui::CRLF;
    const char letter = logName[0];
    dos::FreeSpace space;
    // The query gets the letter in upper case, while the text shows it as it stands in the name.
    if (dos::GetFreeSpace(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))),
                          space) == 0) {
        text += std::string("Free disk space on drive ") + letter + ": " +
                ui::Str(static_cast<long long>(space.FreeBytes())) + " bytes";
    } else {
        text += std::string("Unable to determine free disk space on drive ") + letter +
                " (status:" + ui::Str(0) + " )";
    }
    text += ui::CRLF + "Log file is closed once disk space falls below" +
            ui::Str(static_cast<long long>(kInfoDiskBytes));
    ui::Ui().MsgBox(text);
}

// ---- option switches --------------------------------------------------------

std::string SwitchLine(Switch s, bool on) {
    switch (s) {
        case Switch::AllFiles:
            return on ? "Will select all files afer each search"
                      : "Will not select all files afer each search";
        case Switch::AttribErrors:
            return on ? "No warning will be given if error while setting attributes"
                      : "Will show attribute setting errors";
        case Switch::CopyErrors:
            return on ? "No warning will be given if non-fatal error copying a file"
                      : "Will show file copy errors";
        case Switch::CopyIfDifferent:
            return on ? "Will not copy file if target file has same date and size"
                      : "Will copy files even if same date and size";
        case Switch::CopyIfNewer:
            return on ? "Will not copy file unless source file is newer"
                      : "Will copy files even if not newer";
        case Switch::ActionWarnings:
            return on ? "Will not show Action warnings" : "Will show Action warnings";
        case Switch::HiddenFiles:
            return on ? "Will include hidden files in searches"
                      : "Will not include hidden files in searches";
    }
    // Reached only by a value outside the listed switches, which gives an empty text.
    return "";
}

void LogSwitchChange(const void* menuItem, bool on) {
    // Must stay a reference. The items are recognised by their addresses, and those in a copy of
    // the form would match nothing the caller passes.
    const ui::MainForm& f = ui::Form();
    const std::pair<const void*, Switch> items[] = {
        {&f.AllFilesMenu, Switch::AllFiles},     {&f.AttribIgnoreMenu, Switch::AttribErrors},
        {&f.IgnoreCopyMenu, Switch::CopyErrors}, {&f.CopyDiffMenu, Switch::CopyIfDifferent},
        {&f.CopyNewerMenu, Switch::CopyIfNewer}, {&f.NoWarnMenu, Switch::ActionWarnings},
        {&f.IncludeHiddenMenu, Switch::HiddenFiles},
    };
    // A pointer that is not in the table writes no line.
    for (const auto& [item, s] : items)
        if (item == menuItem) Write(SwitchLine(s, on));
}

// ---- shared lines -----------------------------------------------------------

std::string ArchiveLine(bool archiveOnly) {
    return archiveOnly ? "Finding files with the Archive attribute flag set"
                       : "Ignoring Archive attribute flag";
}

std::string RemovedLine(long long count) {
    return "Removed" + ui::Str(count) +
           (count == 1 ? " file from File List" : " files from File List");
}

std::string SizeLimitLine(long long count, const std::string& path, bool strForm) {
    std::string upper = path;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // characters above 127 can have where char is signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // strForm picks which of the two number formats follows the colon; the rest of the line is the
    // same.
    return ">> Reached size limit of File List :" +
           (strForm ? ui::Str(count) : std::to_string(count)) + ". Could not load " + upper;
}

std::string NumberItem(long long n) {
    return " " + std::to_string(n) + " ";
}

}  // namespace qlog
