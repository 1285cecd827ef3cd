// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/commandline.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/dosview.h"
#include "platform/exename.h"
#include "program/actions/actiondefs.h"
#include "program/dates/sincedate.h"
#include "program/filelist/tempfile.h"
#include "program/search/filebox.h"
#include "program/log/log.h"
#include "program/search/drivebox.h"
#include "program/search/filetypes.h"
#include "program/search/textsearch.h"
#include "program/settings/optiontable.h"
#include "program/settings/startup.h"
#include "program/ui/driveform.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"

namespace cmdline {

namespace {

// Two line breaks leave one blank line between the paragraphs of a message. The string is built on
// the first call and shared after that.
const std::string& BL() {
    static const std::string blank = ui::CRLF + ui::CRLF;
    return blank;
}

// The state of the pass in progress. BeginPass resets it, the sections fill it in and read what
// earlier sections left there, and WriteStartupReport prints from it, so the order of the sections
// matters.
PassState pass;
// Stays empty outside tests; ShowCommandLineValues then asks platform::ExeName() for the program's
// path.
std::string ownProgram;

// An empty string is not a number here. ParseTimer therefore tests for a missing day count
// separately before it calls this.
bool IsDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A number as the window fields take it: optional sign, digits, an optional
// fraction. Its whole part goes to `whole`.
bool Numeric(const std::string& s, long long& whole) {
    size_t i = 0;
    bool negative = false;
    // The sign is consumed only in first place; a second sign is left unread and fails the
    // end-of-string test below.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string digits;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) digits += s[i++];
    bool fraction = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            fraction = true;
        }
    }
    // Unread characters mean the text is not a number, and at least one digit is needed on either
    // side of the point. So "5." gives 5 and ".5" gives 0, while "", "-" and "." are refused.
    if (i != s.size() || (digits.empty() && !fraction)) return false;
    // Far beyond every range checked here; keeps the value from overflowing.
    if (digits.size() > 12) digits = "999999999999";
    // The fraction is dropped, not rounded: "7308.9" gives 7308 and "-1.5" gives -1. The range
    // checks of the callers see only this whole part.
    whole = digits.empty() ? 0 : std::stoll(digits);
    if (negative) whole = -whole;
    return true;
}

char UpperChar(char c) {
    // The cast matters: toupper is undefined for negative values, which a plain char holds for
    // letters beyond ASCII wherever char is signed.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The letters of the drive window's checked boxes, upper case, in box order.
std::string CheckedDrives() {
    std::string letters;
    // The first character of a box's label is its drive letter. A box with an empty label is
    // skipped, since it has no letter to give.
    for (const search::DriveBox& box : search::DriveBoxes())
        if (box.checked && !box.label.empty()) letters += UpperChar(box.label[0]);
    return letters;
}

bool DriveKnown(char letter) {
    return dos::DriveOffered(UpperChar(letter));
}

}  // namespace

// ---- scanning -------------------------------------------------------------

bool HasOption(const std::string& text, const std::string& option) {
    // A plain substring test, sensitive to case, so the options are spelled in lower case and the
    // text must have been through Lower first. It also matches longer words: "/timer" is found in
    // "/timercount=5".
    return text.find(option) != std::string::npos;
}

// Takes the first occurrence and reads up to the next space or slash: "/height=7308 /add" gives
// "7308". A value can therefore contain neither of the two. An absent option and an option with
// nothing after it both give an empty string, so callers that must tell them apart ask HasOption
// first.
std::string OptionValue(const std::string& text, const std::string& option) {
    const size_t at = text.find(option);
    if (at == std::string::npos) return "";
    const size_t start = at + option.size();
    const size_t end = text.find_first_of(" /", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = UpperChar(c);
    return s;
}

// ---- the command file -------------------------------------------------------

namespace {
// A command file is a handful of command lines; anything bigger is no command file.
constexpr uint64_t kMaxCommandFileBytes = 1 << 20;
}  // namespace

// Reads up to the first empty line or the end of the file, leaving out lines that start with "rem"
// in upper or lower case. On failure it returns false with `message` ready to show and `lines`
// empty, so no caller can run half a command file.
bool LoadCommandFile(const std::string& name, std::vector<std::string>& lines,
                     std::string& message) {
    lines.clear();
    const std::string exiting = ". Exiting program.";
    dos::File file;
    // A directory is turned down before any attempt to open it and is reported with the access
    // error.
    int rc = dos::IsDirectory(name) ? static_cast<int>(dos::ErrAccess)
                                    : file.Open(name, dos::File::ForRead);
    if (rc != 0) {
        message =
            "Error opening Quarnex command file " + name + ui::CRLF + dos::ErrorText(rc) + exiting;
        return false;
    }
    // Shared exit for failures after the file is open: it builds the message, closes the file and
    // drops the lines collected so far.
    const auto readError = [&](const std::string& description) {
        message = "Error reading Quarnex command file " + name + ui::CRLF + description + exiting;
        file.Close();
        lines.clear();
        return false;
    };
    uint64_t length = 0;
    if ((rc = file.Length(length)) != 0) return readError(dos::ErrorText(rc));
    // Checked before the first read, so a huge file named by mistake costs neither time nor
    // memory. The limit is 1 << 20 = 1048576 bytes; a file of exactly that size still passes.
    if (length > kMaxCommandFileBytes)
        return readError("The file is too long for a file of command lines (more than " +
                         std::to_string(kMaxCommandFileBytes) + " bytes)");
    std::string line;
    char buffer[4096];
    bool ended = false;
    // `line` lives outside this loop because a command line may begin in one 4096-byte block and
    // end in the next.
    while (!ended) {
        size_t got = 0;
        if ((rc = file.Read(buffer, sizeof buffer, got)) != 0) return readError(dos::ErrorText(rc));
        if (got == 0) break;
        for (size_t i = 0; i < got && !ended; ++i) {
            const unsigned char c = static_cast<unsigned char>(buffer[i]);
            // A NUL never occurs in a text file: this is a binary file.
            if (c == 0) return readError("The file is not a text file");
            if (c == '\n') {
                // An empty line ends the list, and whatever follows it in the file is ignored.
                // Carriage returns are dropped below, so a line holding just CR LF counts as
                // empty; one holding a space does not.
                if (line.empty()) {
                    ended = true;
                } else if (Lower(line.substr(0, 3)) != "rem") {
                    lines.push_back(line);
                }
                // Cleared for skipped "rem" lines too, or their text would run into the next line.
                line.clear();
            } else if (c >= 32) {
                // Control characters, among them tab and carriage return, never reach the line:
                // they fall through both branches.
                line += static_cast<char>(c);
            }
        }
    }
    // The last line may lack its line feed and is still waiting in `line`. After an empty line has
    // ended the list nothing may be added.
    if (!ended && !line.empty() && Lower(line.substr(0, 3)) != "rem") lines.push_back(line);
    file.Close();
    return true;
}

// An empty name brings back the real program path.
void SetProgramFileForTests(const std::string& programFile) {
    ownProgram = programFile;
}

void ShowCommandLineValues() {
    std::string program = ownProgram;
    if (program.empty()) program = platform::ExeName();
    const std::string& ownLine = settings::ProgramCommandLine();
    std::string text =
        ownLine.empty()
            ? std::string("No command line qualifiers used to start Quarnex")
            : "The command line used to start Quarnex for this instance is:" + BL() + ownLine;
    // A DOS path in capitals; a host path (the program on no drive) as it is,
    // since in capitals it would name a file that does not exist.
    const bool dosPath = program.size() >= 2 && program[1] == ':';
    text += BL() + "Quarnex program being run is  " + (dosPath ? Upper(program) : program);
    ui::Ui().MsgBox(text);
}

// ---- one start-up pass ------------------------------------------------------

PassState& Pass() {
    return pass;
}

// Replaces the whole state, so nothing of an earlier pass survives, including the start-up mark
// RestoreGetStart would put back; call that first. The text is put in lower case as a whole, which
// lets options match however they were typed, and option values arrive in lower case as well.
void BeginPass(const std::string& text) {
    pass = PassState{};
    pass.text = Lower(text);
}

// Shows two boxes, first the reason and then the general advice naming the option. It only marks
// the pass as aborted and returns; the section that calls it must itself return false to stop.
void Abort(const std::string& message, const std::string& offendingOption,
           const std::string& title) {
    ui::Ui().MsgBox(message, ui::OkOnly, title.empty() ? ui::kTitle : title);
    pass.aborted = true;
    pass.OffendingOption = offendingOption;
    ui::Ui().MsgBox("There was some problem with the command line. Aborting Quarnex." + BL() +
                    "Restart Quarnex without the option that caused the problem ( " +
                    offendingOption + " )" + ui::CRLF +
                    "or modify the startup command line to correct the problem.");
}

namespace {

// A message that ends the program at once, without the general abort message.
bool EndAtOnce(const std::string& message) {
    // Returns false in every case so that ListFile can report and leave in one statement. The pass
    // is marked as Abort would mark it.
    ui::Ui().MsgBox(message);
    pass.aborted = true;
    pass.OffendingOption = "/listfile";
    return false;
}

bool ListFile() {
    const std::string& t = pass.text;
    // Command-file lines never load another command file.
    settings::CommandFileState& commandFile = settings::CommandFile();
    // A name already stored means a command file is loaded; the option is then passed over without
    // an error.
    if (!HasOption(t, "/listfile=") || !commandFile.name.empty()) return true;
    const std::string name = OptionValue(t, "/listfile=");
    std::string host;
    // Only the path is translated here, which lets a missing file and a malformed name have
    // messages of their own. LoadCommandFile then opens the file by its DOS name.
    const int rc = dos::ToHost(name, host);
    if (rc == dos::ErrFileNotFound)
        return EndAtOnce("File of Quarnex command lines does not exist: /LISTFILE=" + Upper(name) +
                         ". Exiting program.");
    if (rc != 0)
        return EndAtOnce("Invalid file of Quarnex command lines: /LISTFILE=" + Upper(name) +
                         ". Exiting program.");
    std::vector<std::string> lines;
    std::string message;
    if (!LoadCommandFile(name, lines, message)) return EndAtOnce(message);
    // The shared state changes only after the whole file has loaded. Index 0 means that no line
    // has been taken yet: WriteStartupReport prints "Loaded" for 0 and "Using ... with command n"
    // for other values.
    commandFile.name = name;
    commandFile.lines = std::move(lines);
    commandFile.index = 0;
    return true;
}

// Only ever sets a mark. An item that is already checked stays checked when its option is absent,
// so the command line adds to the saved settings and does not replace them.
void Check(ui::MenuCheck& item, const char* option) {
    if (HasOption(pass.text, option)) item.checked = true;
}

// Reads one window measure. True means the option is absent or its value was stored; after an
// error `target` keeps its old value. `option` includes the equals sign.
bool SizeOption(const char* option, const std::string& what, const std::string& usual,
                int& target) {
    const std::string name = std::string(option);  // "/height="
    if (!HasOption(pass.text, name)) return true;
    const std::string value = OptionValue(pass.text, name);
    const std::string shows = "Command line shows " + name + value;
    const std::string format = "Format is " + name + usual;
    // The abort message names the option without its equals sign: "/height=" becomes "/height".
    const std::string offending = name.substr(0, name.size() - 1);
    long long n = 0;
    if (!Numeric(value, n)) {
        Abort(what + " is not a number." + BL() + shows + BL() + format, offending);
        return false;
    }
    // The range is tested on the whole part, so "100.5" passes as 100 and "99.9" is refused as 99.
    // It also ensures that the cast to int below loses nothing.
    if (n < 100 || n > 20000) {
        Abort(what + " is not a number from 100 to 20000 (usually is " + usual +
                  "). Will not set the " + Lower(what) + "." + BL() + shows + BL() + format,
              offending);
        return false;
    }
    target = static_cast<int>(n);
    return true;
}

}  // namespace

// Loads the command file first, because a failure there ends the program before any window mark is
// touched. The remaining switches only turn things on.
static bool Section25() {
    if (!ListFile()) return false;
    ui::MainForm& f = ui::Form();
    Check(f.AttribIgnoreMenu, "/noattribwarn");
    Check(f.IgnoreCopyMenu, "/nocopywarn");
    Check(f.CopyDiffMenu, "/ifdiff");
    Check(f.CopyNewerMenu, "/ifnewer");
    Check(f.IncludeHiddenMenu, "/hidden");
    if (HasOption(pass.text, "/nowarn")) {
        f.NoWarnMenu.checked = true;
        f.WarningLabel.visible = true;
    }
    Check(f.AllFilesMenu, "/all");
    if (HasOption(pass.text, "/archive")) f.ArchCheck.checked = true;
    if (HasOption(pass.text, "/add")) f.AddCheck.checked = true;
    if (HasOption(pass.text, "/find")) {
        // The menu mark and the box on the window show the same setting and must change together,
        // as the click handlers of the text search do it.
        f.FindNextMenu.checked = true;
        f.FindTextCheck.checked = true;
    }
    Check(f.CaseSensMenu, "/case");
    Check(f.IgnoreFindWarn, "/nofindwarn");
    // The text to find may contain spaces and slashes, where OptionValue would stop, so it is
    // closed by a brace instead. "/text=two words}" leaves "two words}" after the six characters
    // of the option, and the brace at position 9 cuts it to "two words".
    const size_t at = pass.text.find("/text=");
    if (at != std::string::npos) {
        const std::string rest = pass.text.substr(at + 6);
        const size_t close = rest.find('}');
        if (close == std::string::npos) {
            Abort("Text to find needs to end with }." + BL() + "Command line shows /text=" + rest +
                      BL() + "Format is /text=find these 4 words}",
                  "/text");
            return false;
        }
        search::TextSearch().text = rest.substr(0, close);
    }
    f.Changed();
    return true;
}

// Has to run before section 126, which looks at pass.subdir to refuse /subdir together with
// /drives=. DriveSelect 2 is the search down subdirectories.
static bool Section26() {
    if (HasOption(pass.text, "/subdir")) {
        pass.subdir = true;
        ui::Form().DriveSelect = 2;
    }
    return SizeOption("/height=", "Height", "7308", ui::Form().heightTwips);
}

static bool Section26a() {
    return SizeOption("/width=", "Width", "9612", ui::Form().widthTwips);
}

static bool Section126() {
    if (!HasOption(pass.text, "/drives=")) return true;
    const std::string value = OptionValue(pass.text, "/drives=");
    // Kept as typed so that the report can show it beside the drives really checked.
    pass.drivesValue = value;
    const std::string tail = BL() + "Command line shows /drives=" + value + BL() +
                             "Format is /drives=CDE or other combination of disk drives.";
    if (value.empty()) {
        Abort("No disk drives selected on command line." + tail, "/drives");
        return false;
    }
    std::string selected;
    bool any = false;
    for (char c : value) {
        // Characters that are no letter or no offered drive are passed over, so separators do no
        // harm. With C and D offered and Z not, "c,dzc" selects "CD": the comma and z are skipped
        // and the second c is a duplicate. Only a value without one usable drive is an error.
        if (!std::isalpha(static_cast<unsigned char>(c)) || !DriveKnown(c)) continue;
        any = true;
        if (selected.find(UpperChar(c)) == std::string::npos) selected += UpperChar(c);
    }
    if (!any) {
        Abort("No valid disk drives selected on command line." + tail, "/drives");
        return false;
    }
    if (pass.subdir) {
        Abort("Cannot use both /subdir and /drives= on command line.", "/drives");
        return false;
    }
    // Both views of the drive window follow: its boxes and the search's.
    ui::Form().SelectedDrives = selected;
    ui::FillDriveBoxes();
    search::CheckDrives(selected);
    // Read back from the boxes and not copied from `selected`, so it holds the drives that really
    // got a check mark, in box order.
    pass.selectedDrives = CheckedDrives();
    ui::Form().DriveSelect = 1;
    ui::Form().Changed();
    return true;
}

// Touches neither the window nor the pass. `ok` becomes true only at the very end; each earlier
// return leaves it false with `message` saying why.
TimerOption ParseTimer(const std::string& text) {
    TimerOption t;
    // "/timer=" itself when given; else the first "/timer" (so a lone
    // /timercount= is read, and refused, as an interval).
    size_t at = text.find("/timer=");
    if (at == std::string::npos) at = text.find("/timer");
    if (at == std::string::npos) return t;
    // The guard covers a text that ends in "/timer": position at + 7 then lies beyond the end,
    // where substr would throw.
    std::string interval = at + 7 <= text.size() ? text.substr(at + 7) : "";
    const size_t end = interval.find_first_of(" /");
    if (end != std::string::npos) interval.resize(end);
    t.intervalText = interval;
    // Set in advance as the answer for every early return below; it is cleared once the interval
    // has proved good.
    t.message = "Unable to determine timer increment. Found /timer=" + interval + BL() +
                "Expect /timer=ddd:hh:mm:ss format";
    // The relative since-date rules: day count, then ":hh:mm:ss".
    const size_t colon = interval.find(':');
    if (colon == std::string::npos) return t;
    // "1:02:03:04" splits into days "1" and time ":02:03:04". The time keeps its leading colon,
    // which is why it must be nine characters long.
    const std::string days = interval.substr(0, colon);
    const std::string time = interval.substr(colon);
    // The day count may be left out: ":00:05:00" means five minutes.
    if (!days.empty() && !IsDigits(days)) return t;
    // Longer day counts than this are no timer interval anyone means.
    if (days.size() > 6) return t;
    if (time.size() != 9 || time[3] != ':' || time[6] != ':') return t;
    int digits = 0;
    for (char c : time) digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
    // With colons at 0, 3 and 6, six digits fill the remaining six places. This makes the three
    // stoi calls below certain to find two digits each.
    if (digits != 6) return t;
    const int h = std::stoi(time.substr(1, 2));
    const int m = std::stoi(time.substr(4, 2));
    const int s = std::stoi(time.substr(7, 2));
    if (h > 23 || m > 59 || s > 59) return t;
    const int64_t d = days.empty() ? 0 : std::stoll(days);
    // "1:02:03:04" gives 4 + 180 + 7200 + 86400 = 93784 seconds, or 93784000 ms. `d` is 64-bit, so
    // the six-digit limit on days keeps the product far from overflow.
    t.intervalMs = 1000 * (s + 60 * m + 3600 * h + 86400 * d);
    // A tick lasts at most one minute: an interval of 93784000 ms ticks every 60000 ms, one of
    // 30000 ms ticks once per interval.
    t.tickMs = static_cast<int>(std::min<int64_t>(t.intervalMs, 60000));
    t.message.clear();
    if (HasOption(text, "/timercount=")) {
        const std::string value = OptionValue(text, "/timercount=");
        const std::string expect = "Expect /timercount=nnn format, where nnn is a number.";
        // An empty value passes this loop and is caught by the next check, which has a message of
        // its own.
        bool digitsOnly = true;
        for (char c : value) digitsOnly = digitsOnly && std::isdigit(static_cast<unsigned char>(c));
        if (!digitsOnly) {
            t.message =
                "Unable to determine timer count. Found /timercount=" + value + BL() + expect;
            return t;
        }
        // Nine digits at most, so the count stays below 2^31.
        if (value.empty() || value.size() > 9) {
            t.message = "Unable to convert timer count. Found /timercount=" + value + BL() +
                        "Expect /timercount=nnn format, , where nnn is a number.";
            return t;
        }
        t.count = std::stoll(value);
        if (t.count < 0) {
            t.message = "Timer count is negative. Found /timercount=" + value + BL() + expect;
            return t;
        }
    }
    t.ok = true;
    return t;
}

// Checks the action and the timer while the program starts, so a bad number is reported now and
// not when the action is due.
static bool Section27() {
    if (HasOption(pass.text, "/action=")) {
        const std::string value = OptionValue(pass.text, "/action=");
        long long n = 0;
        if (!Numeric(value, n) || n < 1 || n > 20) {
            pass.actionNumber = 0;
            Abort("Action is not a number from 1 to 20. Will not perform an action." + BL() +
                      "Command line shows /action=" + value + BL() + "Format is /action=4",
                  "/action");
            return false;
        }
        // Buttons are numbered from 1 and the table from 0: /action=4 reads entry 3. The range
        // check above must come first to keep the index within 0 to 19.
        if (actions::ActionAt(static_cast<int>(n) - 1).ActionDefinition.empty()) {
            Abort("There is no action defined for button" + ui::Str(n) + "." + BL() +
                      "Use the Edit menu to modify the Action button before" + ui::CRLF +
                      "using this Action in the /action startup command.",
                  "/action");
            return false;
        }
        pass.actionNumber = static_cast<int>(n);
        ui::Run().actionReadsList = true;
    }
    // Tested without the equals sign on purpose: a lone /timercount= gets in here and is refused
    // by ParseTimer.
    if (HasOption(pass.text, "/timer")) {
        pass.timerOption = ParseTimer(pass.text);
        if (!pass.timerOption.ok) {
            Abort(pass.timerOption.message, "/timer");
            return false;
        }
        pass.timer = true;
    }
    return true;
}

static bool Section28() {
    if (!HasOption(pass.text, "/since=")) return true;
    const dates::OptionResult r = dates::ApplySinceOption(OptionValue(pass.text, "/since="));
    if (!r.ok) {
        // The date code may name a more exact option or a title of its own; where it leaves them
        // empty, "/since" and the program's usual title are used.
        Abort(r.message, r.offendingOption.empty() ? "/since" : r.offendingOption, r.title);
        return false;
    }
    return true;
}

static bool Section29() {
    if (!HasOption(pass.text, "/filetype=")) return true;
    const std::string value = OptionValue(pass.text, "/filetype=");
    char bad = 0;
    // `bad` receives the offending character for the message. Characters are checked before the
    // shape of the pattern, so each kind of mistake gets its own explanation.
    if (!search::ValidName(value, bad)) {
        Abort("Invalid character in /filetype=" + value + " '" + std::string(1, bad) + "'" + BL() +
                  "Aborting command line mode.",
              "/filetype");
        return false;
    }
    ui::MainForm& f = ui::Form();
    if (!search::PatternAccepted(value)) {
        Abort("Invalid pattern in /filetype=" + value + BL() +
                  "Check for extra '.' and '*' and ';'" + BL() +
                  "Format is  *.bat  or  *.bat;*.exe" + BL() + "Aborting command line mode.",
              "/filetype");
        return false;
    }
    // The visible field and the pattern in use are set together; pass.fileType is the copy the
    // report prints.
    f.FilesToGet.text = value;
    f.filePattern = value;
    pass.fileType = value;
    f.Changed();
    return true;
}

static bool Section30() {
    const std::string& t = pass.text;
    if (HasOption(t, "/dir=")) {
        std::string value = OptionValue(t, "/dir=");
        const std::string head = "Format for selecting initial directory is" + BL();
        const std::string aborting = BL() + "Aborting command line mode.";
        // The colon must be the second character and, next, the first backslash the third, as in
        // "c:\temp". A character that is absent gives npos and fails too, so from there on the
        // value has at least three characters and value[0] is the drive.
        if (value.find(':') != 1) {
            Abort(head + "  /dir=c:\\whatever  with a drive letter specified." + aborting, "/dir");
            return false;
        }
        if (value.find('\\') != 2) {
            Abort(head + "  /dir=c:\\whatever  with a \\ in the third position." + aborting,
                  "/dir");
            return false;
        }
        if (!DriveKnown(value[0])) {
            Abort("Drive for initial directory not known: " + BL() + value +
                      "  Aborting command line mode.",
                  "/dir");
            return false;
        }
        // One closing backslash is removed, but "c:\" has just three characters and keeps it,
        // since without it the path would no longer name the root.
        if (value.size() > 3 && value.back() == '\\') value.pop_back();
        // The order counts: the || stops at the first failure, so the current drive is left alone
        // when the path is not a directory.
        if (!dos::IsDirectory(value) || dos::SetCurrentDrive(UpperChar(value[0])) != 0 ||
            dos::SetCurrentDirectory(value) != 0) {
            Abort("Directory for initial directory not known: " + BL() + value + aborting, "/dir");
            return false;
        }
        pass.dir = value;
        ui::Form().currentDirectory = dos::CurrentDirectory(UpperChar(value[0]));
        // The file box follows the directory, and so does its count.
        search::RefreshFilesFound();
        ui::Form().Changed();
    }
    pass.search = HasOption(t, "/search");
    // The two tests cannot be confused: in "/nosearch" no slash stands directly before "search".
    pass.nosearch = HasOption(t, "/nosearch");
    if (pass.search && pass.nosearch) {
        Abort("Cannot use both /search and /nosearch on command line.", "/search");
        return false;
    }
    if (pass.nosearch) {
        // Saved before the mark is cleared, for RestoreGetStart. Running this section twice in one
        // pass would save the cleared mark and lose the real one.
        pass.getStartBefore = ui::Form().GetStart.checked;
        ui::Form().GetStart.checked = false;
        ui::Form().Changed();
    }
    return true;
}

static bool Section31() {
    if (!HasOption(pass.text, "/cleardate")) return true;
    if (HasOption(pass.text, "/since=")) {
        Abort("Cannot use both /since= and /cleardate on command line.", "/since");
        return false;
    }
    dates::ClearDate();
    return true;
}

// There is no early return for an absent /log=: the empty value fails the colon test and aborts.
// Run it only when the option is given. It works out the log's name and mode; section 33 opens the
// file.
static bool Section32() {
    const std::string value = OptionValue(pass.text, "/log=");
    const std::string aborting = BL() + "Aborting command line mode.";
    const std::string head = "Format for selecting log file is" + BL();
    if (value.find(':') != 1) {
        Abort(head + "  /log=c:\\whatever\\filename.log  with a drive letter specified." + aborting,
              "/log");
        return false;
    }
    if (value.find('\\') != 2) {
        Abort(head + "  /log=c:\\whatever.log  with a \\ in the third position." + aborting,
              "/log");
        return false;
    }
    if (!DriveKnown(value[0])) {
        Abort("Drive for log file not known: " + BL() + value + "  Aborting command line mode.",
              "/log");
        return false;
    }
    const size_t at = value.find("%date");
    if (at != std::string::npos) {
        const std::string dated = "Format for selecting dated log file is" + BL();
        // %date has to be the last five characters. In "c:\logs\%date" it starts at 8, and 8 + 5
        // equals the length of 13.
        if (at + 5 != value.size()) {
            Abort(dated + "  /log=c:\\whatever\\%date  with the %date at the end." + aborting,
                  "/log");
            return false;
        }
        // Reading at - 1 stays inside the value: its first three characters are already known to
        // be drive, colon and backslash, so %date cannot start before position 3.
        if (value[at - 1] != '\\') {
            Abort(dated + "  /log=c:\\whatever\\%date  with the %date right after the last \\." +
                      aborting,
                  "/log");
            return false;
        }
    }
    pass.logName = qlog::DatedName(value, qlog::Now());
    pass.datedLog = value.find("%date") != std::string::npos;
    pass.append = HasOption(pass.text, "/append");
    return true;
}

// Needs the name and flags section 32 has stored. The report goes out as soon as the log is open,
// so sections whose results it should show must have run before.
static bool Section33() {
    // A directory of that name can be opened for appending on some systems;
    // it is never a log file.
    if (dos::IsDirectory(pass.logName) || qlog::Open(pass.logName, pass.append, pass.datedLog) != 0) {
        Abort("Unable to create log file. Check path name : " + BL() + pass.logName + BL() +
                  "Aborting command line mode.",
              "/log");
        return false;
    }
    pass.logOpened = true;
    WriteStartupReport();
    return true;
}

// Puts back the start-up search mark that /nosearch cleared for this pass. Without /nosearch
// nothing was saved, so it must leave the mark alone.
void RestoreGetStart() {
    if (!pass.nosearch) return;
    ui::Form().GetStart.checked = pass.getStartBefore;
    ui::Form().Changed();
}

void WriteStartupReport() {
    const ui::MainForm& f = ui::Form();
    const ui::RunState& run = ui::Run();
    qlog::Write("");
    qlog::Write("Logged results from QUARNEX, as of " + qlog::DateTime());
    qlog::Write("");
    qlog::Write("** Start up details **");
    qlog::Write("");
    qlog::Write("Command line is " + pass.text);
    qlog::Write("");
    qlog::Write("Name of log file:        " + qlog::Name() +
                (qlog::Appending() ? " (Opened as Append from Command Line)"
                                   : " (Opened as New from Command Line)"));
    if (HasOption(pass.text, "/dir=")) qlog::Write("Start up directory:      " + pass.dir);
    if (HasOption(pass.text, "/filetype="))
        qlog::Write("Start up file type:      " + pass.fileType);
    qlog::Write("Temporary file:          " + filelist::TempFileName());
    if (pass.timer) {
        const TimerOption& t = pass.timerOption;
        // A count of 0, which is also what remains when /timercount= is not given, means that the
        // timer goes on without end.
        qlog::Write("Timer will be run every " + t.intervalText +
                    (t.count == 0 ? " , continuously" : " ," + ui::Str(t.count) + " times"));
    }
    if (pass.actionNumber > 0)
        qlog::Write("Action to perform:      " + qlog::NumberItem(pass.actionNumber) + "= " +
                    actions::ActionAt(pass.actionNumber - 1).ActionDefinition);
    else
        qlog::Write("No action to perform");
    qlog::Write(dates::FindingSinceLine());
    qlog::Write(qlog::ArchiveLine(f.ArchCheck.checked));
    // /nosearch is asked first because it outranks the other reasons to search, batch mode
    // included.
    if (pass.nosearch)
        qlog::Write("Will not search for files (overriding Search on Startup option)");
    else if (f.GetStart.checked || run.exitMode || pass.search)
        qlog::Write("Will search for files");
    else
        qlog::Write("Will not search for files");
    qlog::Write(run.exitMode ? "Batch mode; exiting when complete" : "Not Batch mode");
    if (HasOption(pass.text, "/nolimit")) qlog::Write(settings::NoLimitLine(run.noLimit));
    const settings::CommandFileState& commandFile = settings::CommandFile();
    if (!commandFile.name.empty()) {
        if (commandFile.index == 0)
            qlog::Write("Loaded Quarnex command file " + commandFile.name + ". There are " +
                        std::to_string(commandFile.lines.size()) + " commands.");
        else
            qlog::Write("Using Quarnex command file " + commandFile.name + " with command " +
                        std::to_string(commandFile.index) + ".");
    }
    if (f.NoWarnMenu.checked)
        qlog::Write("No warning will be given before Actions, even if defined for Action");
    if (f.IgnoreCopyMenu.checked)
        qlog::Write("No warning will be given if non-fatal error copying a file");
    if (f.CopyDiffMenu.checked)
        qlog::Write("Will not copy file if target file has same date and size");
    if (f.CopyNewerMenu.checked) qlog::Write("Will not copy file unless source file is newer");
    if (f.AllFilesMenu.checked) qlog::Write("Selecting all files found after each search");
    if (f.IncludeHiddenMenu.checked)
        qlog::Write(qlog::SwitchLine(qlog::Switch::HiddenFiles, true));
    if (run.minMode) qlog::Write("Running minimized");
    if (f.DriveSelect == 2) {
        qlog::Write("Searching down subdirectories");
    } else if (f.DriveSelect == 1) {
        // Taken from the boxes as they stand now, since drives may be selected without /drives=.
        // If "cdz" was typed and only C and D are checked, the line shows CD and adds that /DRIVES
        // had CDZ.
        const std::string drives = CheckedDrives();
        std::string line = "Searching drives " + drives;
        if (!pass.drivesValue.empty() && Upper(pass.drivesValue) != drives)
            line += ". /DRIVES actually had drives " + Upper(pass.drivesValue);
        qlog::Write(line);
    } else {
        qlog::Write("Searching current directory");
    }
    qlog::Write("");
}

// Runs one step by its label. False means that the person has been told and pass.aborted is set,
// so the caller must stop; an unknown label does nothing and counts as success.
bool Section(const std::string& label) {
    if (label == "25") return Section25();
    if (label == "26") return Section26();
    if (label == "26a") return Section26a();
    if (label == "126") return Section126();
    if (label == "27") return Section27();
    if (label == "28") return Section28();
    if (label == "29") return Section29();
    if (label == "30") return Section30();
    if (label == "31") return Section31();
    if (label == "32") return Section32();
    if (label == "33") return Section33();
    return true;
}

}  // namespace cmdline
