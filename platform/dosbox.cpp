// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/dosview.h"
#include "platform/starter.h"

namespace platform {
namespace {

// Deep enough for any real batch file; stops a batch that calls itself.
constexpr int kMaxBatchDepth = 64;

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes of 0x80
// and above become where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

// A carriage return goes along with the blanks, so a line from a CR LF batch file or from typed
// input ends at its last visible character.
std::string TrimRight(std::string s) {
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.pop_back();
    return s;
}

bool HasWildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

// Reads one word from pos, quotes kept; pos ends after it.
std::string NextRawWord(const std::string& text, size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    const size_t start = pos;
    // A quote may open in the middle of a word: a"b c"d is one word. An unclosed quote takes
    // everything up to the end of the text.
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        if (text[pos] == '"') quoted = !quoted;
        if (!quoted && IsBlank(text[pos])) break;
    }
    return text.substr(start, pos - start);
}

std::vector<std::string> RawWords(const std::string& text) {
    std::vector<std::string> words;
    size_t pos = 0;
    for (;;) {
        std::string w = NextRawWord(text, pos);
        // An empty result can only mean that the text is used up, since a quoted empty word still
        // comes back as its two quote characters.
        if (w.empty()) break;
        words.push_back(w);
    }
    return words;
}

std::string Unquote(const std::string& word) {
    std::string out;
    for (char c : word)
        if (c != '"') out += c;
    return out;
}

// Arguments and switches apart: "/b" is a switch, everything else a name.
void SplitSwitches(const std::vector<std::string>& args, std::vector<std::string>& names,
                   std::string& switches) {
    for (const std::string& a : args) {
        // Just the letter after the slash is kept, so "/p/w" adds "p" alone. A single "/" is too
        // short to be a switch and counts as a name.
        if (a.size() >= 2 && a[0] == '/')
            switches += Lower(a.substr(1, 1));
        else
            names.push_back(a);
    }
}

// A write may take less than it was given, so the loop goes on from where it stopped. An
// interrupted call is tried again; on any other failure the rest of the text is dropped and the
// caller is not told.
void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string WithCommas(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits still to come, this one included, are a
        // multiple of three. For 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving
        // 1,234,567. The test on i keeps 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// With right set the spaces go in front. Text already wider than the column is returned whole, so
// a long value pushes the line out and is not cut.
std::string Pad(const std::string& s, size_t width, bool right) {
    if (s.size() >= width) return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// Matches the bare word in any case, with or without the colon. A path that ends in NUL has to be
// split first, as If does with the pattern it gets from DirAndPattern.
bool IsNul(const std::string& word) {
    const std::string u = Upper(word);
    return u == "NUL" || u == "NUL:";
}

bool IsCon(const std::string& word) {
    const std::string u = Upper(word);
    return u == "CON" || u == "CON:";
}

// The files (not directories) of a DOS directory matching a pattern.
int ListFiles(const std::string& dir, const std::string& pattern, std::vector<std::string>& names) {
    dos::DirSearch search;
    int rc = search.First(dir, pattern, 0);
    // A first search without a match reports "no more files"; it is turned into "file not found"
    // here so that callers get one code for an empty result.
    if (rc == dos::ErrNoMoreFiles) return dos::ErrFileNotFound;
    if (rc != 0) return rc;
    // Any nonzero result from Next ends the list, and the names gathered so far stand.
    do {
        if (!(search.Entry().attrib & dos::AttrDirectory)) names.push_back(search.Entry().name);
    } while (search.Next() == 0);
    // Name order: a copy or delete of many files goes the same way every time.
    std::sort(names.begin(), names.end());
    // A pattern that matched nothing but directories counts as not found too. The test looks at
    // the whole vector, so callers must pass an empty one.
    return names.empty() ? dos::ErrFileNotFound : 0;
}

// The box's own commands take DOS names, while an action's %F, %N and %E
// give a found file's host name (quoted, "./" before a leading "-"): a word
// that is the host name of an entry of the current directory stands for
// that entry's DOS name. Any other word is left as it is.
std::string HostNameAsDos(const std::string& word) {
    // Switches, DOS paths, drive names and patterns cannot be a plain host name and go through
    // untouched. This also keeps "*.TXT" a pattern for DirAndPattern.
    if (word.empty() || word[0] == '/' || word.find_first_of("\\:*?") != std::string::npos)
        return word;
    // The "./" that shields a leading "-" is taken off for the lookup alone: "./-x.txt" is looked
    // up as "-x.txt". If the lookup fails, the word goes back with its "./" still on.
    const std::string name = word.rfind("./", 0) == 0 ? word.substr(2) : word;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return word;
    std::string dir;
    if (dos::ToHost(dos::CurrentDirectory(dos::CurrentDrive()), dir) != 0) return word;
    struct stat st;
    // The link itself is tested and not what it points to, so a symbolic link whose target is gone
    // still counts as an entry of the directory.
    if (fstatat(AT_FDCWD, (dir + "/" + name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return word;
    const std::string dosName = dos::DosName(dir, name);
    return dosName.empty() ? word : dosName;
}

// A root already ends in a backslash: "C:\" and "A.TXT" give "C:\A.TXT", while "C:\DOS" gives
// "C:\DOS\A.TXT". The directory must not be empty, because back() is undefined on an empty string.
std::string JoinDos(const std::string& dir, const std::string& name) {
    return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// A name argument as a directory and a pattern: a directory stands for all
// its files.
bool DirAndPattern(const std::string& arg, std::string& dir, std::string& pattern) {
    std::string full;
    if (dos::FullPath(arg, full) != 0) return false;
    // A full path of three characters or fewer is the root of a drive, such as "C:\", and is taken
    // as a directory without asking. Wildcards are tested before IsDirectory, so a pattern is not
    // looked up as a directory name.
    if (full.size() <= 3 || (!HasWildcard(full) && dos::IsDirectory(full))) {
        dir = full;
        pattern = "*.*";
        return true;
    }
    dos::SplitPath(full, dir, pattern);
    // Two characters are a bare drive such as "C:". The backslash makes it the root, the form
    // JoinDos and the searches are given elsewhere.
    if (dir.size() == 2) dir += '\\';
    return true;
}

// A descriptor holding text written by one side of a pipe for the other.
int PipeBuffer() {
    // The buffer holds all that the writing stage puts out, so RunLine can run the stages one
    // after the other. With a real pipe, a writer that filled it would wait for a reader that had
    // not started yet.
    const int fd = memfd_create("quarndos-pipe", MFD_CLOEXEC);
    if (fd >= 0) return fd;
    FILE* f = tmpfile();
    if (!f) return -1;
    // The duplicate keeps the temporary file open after fclose. If fcntl fails, its -1 reaches the
    // caller as the failure value.
    const int dupFd = fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
    fclose(f);
    return dupFd;
}

// The whole file is read before its first line runs, so a batch that changes or deletes its own
// file still finishes with the lines it started with. An empty dosPath means that the file is
// reached by its host path instead. Returns false when it cannot be opened.
bool ReadBatchLines(const std::string& host, const std::string& dosPath,
                    std::vector<std::string>& lines) {
    std::string text;
    if (!dosPath.empty()) {
        dos::File f;
        if (f.Open(dosPath, dos::File::ForRead) != 0) return false;
        char buffer[8192];
        size_t got = 0;
        while (f.Read(buffer, sizeof buffer, got) == 0 && got > 0) text.append(buffer, got);
    } else {
        // A support file installed beside the program on no mapped drive.
        std::ifstream in(host, std::ios::binary);
        if (!in) return false;
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    // Ctrl-Z ends a DOS text file.
    const size_t eof = text.find('\x1a');
    // Ctrl-Z is cut off with everything after it, so what follows it in the file does not become
    // batch lines.
    if (eof != std::string::npos) text.resize(eof);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(TrimRight(line));
    return true;
}

// %0 to %9, %* and %% in one pass: substituted text is not looked at again.
std::string ExpandParams(const std::string& line, const std::vector<std::string>& params) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // A "%" as the last character has nothing after it to name a parameter and is copied as it
        // is.
        if (line[i] != '%' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        const char next = line[i + 1];
        if (std::isdigit(static_cast<unsigned char>(next))) {
            const size_t n = static_cast<size_t>(next - '0');
            // With the parameters {T.BAT, a, b}, "copy %1 %2 %%x" becomes "copy a b %x". A number
            // past the last parameter puts in nothing, so "%5" vanishes here.
            if (n < params.size()) out += params[n];
            ++i;
        } else if (next == '*') {
            // Starts at 1, because params[0] is the name of the batch itself and does not belong
            // to %*.
            for (size_t p = 1; p < params.size(); ++p) {
                if (p > 1) out += ' ';
                out += params[p];
            }
            ++i;
        } else if (next == '%') {
            out += '%';
            ++i;
        } else {
            // The "%" alone is put out and the next character is left for the following round, so
            // "%PATH%" on a line of its own comes out unchanged.
            out += '%';
        }
    }
    return out;
}

// Serves the codes of FindProgram, DesktopProgram, WinExec and Spawn alike; a code not listed gets
// the general text.
const char* StartErrorText(int code) {
    switch (code) {
        case ExecFileNotFound:
        case ExecPathNotFound:
            return "Bad command or file name";
        case ExecAccessDenied:
            return "Access denied";
        case ExecOutOfMemory:
            return "Insufficient memory";
        default:
            return "Cannot execute program";
    }
}

// Whether a command line names an internal command: its name in lower case
// and the text after it. Otherwise `name` is the first word in lower case.
bool InternalCommand(const std::string& text, std::string& name, std::string& rest) {
    size_t pos = 0;
    // Quotes stay on the word, so "echo" typed in quotes does not match the table and is started
    // as a program. RunProgram takes the quotes off later.
    name = Lower(NextRawWord(text, pos));
    rest = text.substr(pos);
    static const char* const kInternal[] = {
        "echo",  "rem", "pause",  "cls", "cd",    "chdir", "dir",   "type", "copy", "del",
        "erase", "ren", "rename", "md",  "mkdir", "rd",    "rmdir", "call", "if",   "exit"};
    for (const char* cmd : kInternal)
        if (name == cmd) return true;
    // DOS takes "echo.", "cd..", "cd\" and "md\x": the name ends at "\" or "/",
    // and for echo and cd also at "." (so TYPE.EXE stays a program).
    for (const char* cmd : {"echo", "chdir", "cd", "mkdir", "md", "rmdir", "rd", "dir", "type"}) {
        const std::string c = cmd;
        const bool dotEnds = c == "echo" || c == "cd" || c == "chdir";
        if (name.size() > c.size() && name.compare(0, c.size(), c) == 0 &&
            std::string(dotEnds ? ".\\/" : "\\/").find(name[c.size()]) != std::string::npos) {
            // For "cd..\x" the name becomes "cd" and rest "..\x"; for "echo.hi" rest is ".hi", and
            // Echo relies on that leading dot. The position is counted from the start of text, so
            // callers must trim leading blanks before the call.
            rest = text.substr(c.size());
            name = c;
            return true;
        }
    }
    return false;
}

// DOS's answer to a copy whose target is one of its sources; type and a
// redirection that would read the file they write get it too.
constexpr const char* kDestinationLost = "Content of destination lost before copy";

// A file as the host knows it, so that another spelling of the same file
// (case, alias, link, another drive) is still the same file.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// Regular files alone get an id. A terminal, a real pipe or /dev/null gives nullopt, because
// reading and writing the same one of these destroys no stored content.
std::optional<FileId> IdOfStat(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// stat follows links, so a link and its target get the same id. A file that does not exist yet has
// none. Two missing ids compare equal, so callers check that the output has an id before they
// compare anything with it.
std::optional<FileId> IdOfPath(const std::string& dosPath) {
    std::string full, host;
    if (dos::FullPath(dosPath, full) != 0 || dos::ToHost(full, host) != 0) return std::nullopt;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return std::nullopt;
    return IdOfStat(st);
}

std::optional<FileId> IdOfHandle(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return std::nullopt;
    return IdOfStat(st);
}

// The name words of a command's arguments, quotes removed, switches left out.
std::vector<std::string> NameArguments(const std::string& rest) {
    std::vector<std::string> names;
    for (const std::string& w : RawWords(rest)) {
        const std::string a = Unquote(w);
        if (!a.empty() && a[0] != '/') names.push_back(a);
    }
    return names;
}

// "a+b", "a + b" and "a+ b" are one argument: the sources of a concatenation.
std::vector<std::string> JoinPlusArguments(const std::vector<std::string>& names) {
    std::vector<std::string> joined;
    for (const std::string& n : names) {
        // {"a", "+", "b", "c"} is built up as "a", "a+", "a+b"; then "c" starts an argument of its
        // own because neither side of the gap has a plus. The result is {"a+b", "c"}, the sources
        // and the target for Copy.
        if (!joined.empty() && (joined.back().back() == '+' || n[0] == '+'))
            joined.back() += n;
        else
            joined.push_back(n);
    }
    return joined;
}

}  // namespace

// Base and extension are split at the last dot and matched apart: "*.BAK" on "REPORT.TXT" gives
// "REPORT.BAK". A "*" copies the name from the same position on and ends that half, so "N*" on
// "REPORT" gives "NEPORT". A "?" beyond the end of the name adds nothing.
std::string ApplyNamePattern(const std::string& pattern, const std::string& name) {
    auto split = [](const std::string& s, std::string& base, std::string& ext) {
        const size_t dot = s.rfind('.');
        base = dot == std::string::npos ? s : s.substr(0, dot);
        ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    };
    auto apply = [](const std::string& p, const std::string& n) {
        std::string out;
        for (size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '*') {
                if (i < n.size()) out += n.substr(i);
                break;
            }
            if (p[i] == '?') {
                if (i < n.size()) out += n[i];
            } else {
                out += p[i];
            }
        }
        return out;
    };
    std::string pb, pe, nb, ne;
    split(pattern, pb, pe);
    split(name, nb, ne);
    const std::string base = apply(pb, nb);
    const std::string ext = apply(pe, ne);
    // Without an extension the dot goes too: "*.*" on "README" stays "README".
    return ext.empty() ? base : base + "." + ext;
}

DosBox::DosBox(int in, int out, int err) : in_(in), out_(out), err_(err) {}

// Messages go to the output of the command, not to err, so a redirected command puts its messages
// into the file or on to the next stage. RunLine passes the streams of the whole line when a
// redirection itself fails, so that those messages stay visible.
void DosBox::Say(const Io& io, const std::string& text) const {
    WriteAll(io.out, text + "\r\n");
}

std::string DosBox::Prompt() const {
    return dos::CurrentDirectory(dos::CurrentDrive()) + ">";
}

void DosBox::Run(const std::string& line) {
    const Io io{in_, out_, err_};
    // The null batch says that no batch file is calling, so a batch started from this line has no
    // caller to end.
    RunLine(line, io, nullptr);
}

void DosBox::Interactive() {
    const Io io{in_, out_, err_};
    while (!exited_) {
        if (echoOn_) WriteAll(io.out, Prompt());
        std::string line;
        char c;
        bool any = false;
        for (;;) {
            // Reading byte by byte takes nothing beyond the end of the line. Whatever follows
            // stays in the descriptor for the program, pause or question that this line starts.
            const ssize_t n = read(io.in, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            any = true;
            if (c == '\n') break;
            line += c;
        }
        // any tells an empty line from the end of input: a lone newline sets it and runs an empty
        // line, while end of input leaves it false and ends the box. A last line without a newline
        // still runs before that.
        if (!any) {
            WriteAll(io.out, "\r\n");
            return;
        }
        RunLine(TrimRight(line), io, nullptr);
    }
}

// Runs one line: labels and remarks go first, then ParsePipeline cuts the rest into stages, and
// each stage gets its streams and goes to RunCommand. batch is the batch the line came from, or
// null, and is handed down so that a program started here can end it.
void DosBox::RunLine(const std::string& rawLine, const Io& io, Batch* batch) {
    std::string line = TrimLeft(rawLine);
    if (!line.empty() && line[0] == '@') line = TrimLeft(line.substr(1));
    if (line.empty() || line[0] == ':') return;  // a label
    // A remark is not a command line: nothing in it redirects or pipes.
    {
        size_t pos = 0;
        const std::string first = Lower(NextRawWord(line, pos));
        if (first == "rem") return;
    }
    std::vector<Stage> stages;
    if (!ParsePipeline(line, stages)) {
        Say(io, "Syntax error");
        errorLevel_ = 1;
        return;
    }
    // The buffer the previous stage wrote, owned by this loop; -1 when there is none. It is closed
    // once its reader has run.
    int fromPrevious = -1;
    for (size_t k = 0; k < stages.size() && !exited_; ++k) {
        const Stage& stage = stages[k];
        // Each stage starts from the streams of the line and replaces just those it redirects. sio
        // goes to the command, while messages about a failed redirection use io.
        Io sio = io;
        // Declared outside the branches that open them, because sio uses their handles until
        // RunCommand has returned.
        dos::File inFile, outFile;
        int nulIn = -1, nulOut = -1, toNext = -1;
        bool failed = false;
        if (!stage.in.empty()) {
            if (IsNul(stage.in)) {
                sio.in = nulIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
            } else if (!IsCon(stage.in)) {
                if (const int rc = inFile.Open(stage.in, dos::File::ForRead); rc != 0) {
                    Say(io, dos::ErrorText(rc) + " - " + stage.in);
                    failed = true;
                } else {
                    sio.in = inFile.Handle();
                }
            }
        } else if (fromPrevious >= 0) {
            // The writing stage left the shared file position at the end of its text; without
            // going back to the start the reader would find nothing.
            lseek(fromPrevious, 0, SEEK_SET);
            sio.in = fromPrevious;
        }
        if (!failed && !stage.out.empty() && FeedsItself(stage)) {
            Say(io, kDestinationLost);
            failed = true;
        }
        if (!failed && !stage.out.empty()) {
            if (IsNul(stage.out)) {
                sio.out = nulOut = open("/dev/null", O_WRONLY | O_CLOEXEC);
            } else if (!IsCon(stage.out)) {
                const auto mode = stage.append ? dos::File::ForAppend : dos::File::ForWrite;
                if (const int rc = outFile.Open(stage.out, mode); rc != 0) {
                    Say(io, dos::ErrorText(rc) + " - " + stage.out);
                    failed = true;
                } else {
                    sio.out = outFile.Handle();
                }
            }
        } else if (!failed && k + 1 < stages.size()) {
            // Reached only when the stage has no ">" of its own, since a named output takes
            // precedence over the pipe.
            toNext = PipeBuffer();
            if (toNext < 0) {
                Say(io, "Insufficient memory");
                failed = true;
            } else {
                sio.out = toNext;
            }
        }
        if (!failed) RunCommand(stage.text, sio, batch);
        if (nulIn >= 0) close(nulIn);
        if (nulOut >= 0) close(nulOut);
        if (fromPrevious >= 0) close(fromPrevious);
        // Ownership moves on: the old buffer has been closed just above, and the one this stage
        // filled becomes the input of the next.
        fromPrevious = toNext;
        // A stage whose streams could not be set up ends the line, so later stages do not run on
        // missing input.
        if (failed) {
            errorLevel_ = 1;
            break;
        }
    }
    // Catches the buffer left over when the loop stops early. In "exit | more" the first stage
    // sets exited_, and the buffer meant for the second is still open here.
    if (fromPrevious >= 0) close(fromPrevious);
}

// Cuts a line at "|" and takes the redirections out of each piece. "sort < a.txt | more" gives a
// first stage with the text "sort" and the input a.txt, and a second with "more". Blanks around
// the texts stay and are trimmed by RunCommand. Returns false on a syntax error.
bool DosBox::ParsePipeline(const std::string& line, std::vector<Stage>& stages) const {
    stages.assign(1, Stage{});
    bool quoted = false;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        // Inside quotes "|", "<" and ">" are plain text. The quotes stay in the stage text, since
        // the commands split their words by them, but are dropped from a redirection target.
        if (c == '"') quoted = !quoted;
        if (quoted || (c != '|' && c != '<' && c != '>')) {
            stages.back().text += c;
            ++i;
            continue;
        }
        if (c == '|') {
            stages.emplace_back();
            ++i;
            continue;
        }
        bool append = false;
        ++i;
        if (c == '>' && i < line.size() && line[i] == '>') {
            append = true;
            ++i;
        }
        while (i < line.size() && IsBlank(line[i])) ++i;
        std::string target;
        bool q = false;
        for (; i < line.size(); ++i) {
            const char t = line[i];
            if (t == '"') {
                q = !q;
                continue;
            }
            if (!q && (IsBlank(t) || t == '|' || t == '<' || t == '>')) break;
            target += t;
        }
        // A redirection without a name, as in "dir >", is an error and not a file with an empty
        // name.
        if (target.empty()) return false;
        if (c == '<') {
            // A second redirection of the same kind replaces the first, so the last name on the
            // line counts.
            stages.back().in = target;
        } else {
            stages.back().out = target;
            stages.back().append = append;
        }
    }
    // Once there is a pipe, each side needs a command. A single stage may be empty: ">new.txt"
    // passes, the output is opened, and RunCommand then has nothing to do.
    if (stages.size() > 1) {
        for (const Stage& s : stages)
            if (TrimLeft(s.text).empty()) return false;
    }
    return true;
}

// Checked before the output is opened, so that ">" truncates nothing: the
// stage's "<" file, or a file that type shows, may not be its output.
bool DosBox::FeedsItself(const Stage& stage) const {
    if (IsNul(stage.out) || IsCon(stage.out)) return false;
    const std::optional<FileId> out = IdOfPath(stage.out);
    // An output with no id does not exist yet or is no regular file, so there is no content to
    // lose. Leaving here is also what keeps two missing ids from passing as the same file in the
    // loop below.
    if (!out) return false;
    std::vector<std::string> inputs;
    if (!stage.in.empty() && !IsNul(stage.in) && !IsCon(stage.in)) inputs.push_back(stage.in);
    // Trimmed and freed of "@" in the same way as in RunCommand, so that both see the same command
    // name.
    std::string text = TrimLeft(stage.text);
    if (!text.empty() && text[0] == '@') text = TrimLeft(text.substr(1));
    std::string name, rest;
    if (InternalCommand(text, name, rest) && name == "type") {
        const std::vector<std::string> shown = NameArguments(rest);
        inputs.insert(inputs.end(), shown.begin(), shown.end());
    }
    for (const std::string& in : inputs)
        if (IdOfPath(in) == out) return true;
    return false;
}

// Runs one command with its streams already in place: a drive change, an internal command, or else
// a program. If calls back into it with the command that follows its condition, so the text may
// again begin with blanks or "@".
void DosBox::RunCommand(const std::string& rawText, const Io& io, Batch* batch) {
    std::string text = TrimLeft(rawText);
    if (!text.empty() && text[0] == '@') text = TrimLeft(text.substr(1));
    if (text.empty()) return;
    std::string name, rest;
    const bool internal = InternalCommand(text, name, rest);
    size_t pos = 0;
    const std::string word = NextRawWord(text, pos);
    if (!internal) {
        // name is the first word here, because InternalCommand said no. A letter and a colon with
        // nothing after them changes the drive; with more text the word is looked up as a program.
        if (name.size() == 2 && name[1] == ':' &&
            std::isalpha(static_cast<unsigned char>(name[0])) && TrimLeft(rest).empty()) {
            if (dos::SetCurrentDrive(static_cast<char>(std::toupper(name[0]))) != 0)
                Say(io, "Invalid drive");
            return;
        }
        RunProgram(word, TrimLeft(rest), io, batch, false);
        return;
    }

    std::vector<std::string> args;
    // These commands work on existing files, so a host name put in by an action is turned into its
    // DOS name. The other commands get their words with just the quotes removed.
    const bool names = name == "type" || name == "copy" || name == "del" || name == "erase" ||
                       name == "ren" || name == "rename";
    for (const std::string& w : RawWords(rest))
        args.push_back(names ? HostNameAsDos(Unquote(w)) : Unquote(w));
    // Echo gets the raw text and not args, because quotes and runs of blanks belong to what it
    // prints.
    if (name == "echo") return Echo(rest, io);
    if (name == "rem") return;
    if (name == "pause") return Pause(io);
    if (name == "cls") {
        // The escape sequence is for terminals; in a file or a pipe it would end up as stray
        // bytes.
        if (isatty(io.out)) WriteAll(io.out, "\x1b[H\x1b[2J");
        return;
    }
    if (name == "cd" || name == "chdir") return ChangeDirectory(args, io);
    if (name == "dir") return Dir(args, io);
    if (name == "type") return Type(args, io);
    if (name == "copy") return Copy(args, io);
    if (name == "del" || name == "erase") return Delete(args, io);
    if (name == "ren" || name == "rename") return Rename(args, io);
    if (name == "md" || name == "mkdir") return MakeDir(args, io);
    if (name == "rd" || name == "rmdir") return RemoveDir(args, io);
    // If needs the raw text: its comparison counts quotes, and the command after the condition
    // must keep its own.
    if (name == "if") return If(rest, io, batch);
    if (name == "exit") {
        // The flag unwinds everything: RunLine, RunBatch and Interactive each test it before their
        // next step, so exit in a nested batch also ends its callers.
        exited_ = true;
        return;
    }
    if (name == "call") {
        size_t p = 0;
        const std::string target = NextRawWord(rest, p);
        if (!target.empty()) RunProgram(target, TrimLeft(rest.substr(p)), io, batch, true);
    }
}

// Finds the program, then takes one of three ways: a batch is run by this object, a PIF goes to
// WinExec, and the rest is spawned with the streams in io. errorLevel_ is set on each failure;
// after a batch it stays as the batch left it. call says whether a calling batch goes on
// afterwards.
void DosBox::RunProgram(const std::string& rawWord, const std::string& rest, const Io& io,
                        Batch* batch, bool call) {
    const std::string word = Unquote(rawWord);
    ProgramFile program;
    int rc = FindProgram(word, program);
    if (rc != 0 && word.find('.') == std::string::npos) {
        // DOS finds NAME.BAT when the bare NAME is asked for.
        ProgramFile asBatch;
        if (FindProgram(word + ".bat", asBatch) == 0) {
            program = asBatch;
            rc = 0;
        }
    }
    if (rc != 0) {
        Say(io, StartErrorText(rc));
        errorLevel_ = 1;
        return;
    }
    if (program.kind == ProgramFile::Batch) {
        RunBatch(word, program.host, program.dosPath, rest, io);
        // Without call, control does not come back to the calling batch.
        if (batch && !call) batch->chained = true;
        return;
    }
    if (program.kind == ProgramFile::Pif) {
        // A program information file opens a DOS window of its own.
        rc = WinExec(word + (rest.empty() ? "" : " " + rest), 1);
        if (rc < ExecStarted) Say(io, StartErrorText(rc));
        // The error level tells just whether the start worked: results below ExecStarted are error
        // codes.
        errorLevel_ = rc < ExecStarted ? 1 : 0;
        return;
    }
    std::vector<std::string> args;
    for (const std::string& a : SplitCommandLine(rest)) args.push_back(HostArgument(a));
    // The program's own path comes first, then the arguments its file type asks for, then those of
    // the user.
    std::vector<std::string> argv = {program.host};
    argv.insert(argv.end(), program.leadArgs.begin(), program.leadArgs.end());
    argv.insert(argv.end(), args.begin(), args.end());
    if (program.kind == ProgramFile::Desktop) {
        if (rc = DesktopProgram(program, args, program.host, argv); rc != 0) {
            Say(io, StartErrorText(rc));
            errorLevel_ = 1;
            return;
        }
    }
    SpawnOptions options;
    options.in = io.in;
    options.out = io.out;
    options.err = io.err;
    options.detach = false;
    options.cwd = CurrentHostDirectory();
    // Ctrl-C while a program runs stops the program, not the box; a box
    // that was started with it ignored passes that on.
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    // Set before Spawn, so that there is no moment when Ctrl-C would end the box while the program
    // starts.
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    // oldInt holds the handling from before the call above, so this must come after it. The child
    // gets the default back unless the box itself was ignoring Ctrl-C.
    options.defaultInterrupts = oldInt.sa_handler != SIG_IGN;
    int status = 0;
    rc = Spawn(program.host, argv, options, &status);
    // Put back before rc is looked at, so a failed start also leaves the box with its former
    // signal handling.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (rc < ExecStarted) {
        Say(io, StartErrorText(rc));
        errorLevel_ = 1;
        return;
    }
    errorLevel_ = status;
}

void DosBox::RunBatch(const std::string& word, const std::string& host, const std::string& dosPath,
                      const std::string& rest, const Io& io) {
    // The depth counts chained batches as well as called ones, because a batch started without
    // call also runs inside its caller, which is marked as chained once it returns. A batch that
    // restarts itself by name therefore stops here after 64 levels.
    if (batchDepth_ >= kMaxBatchDepth) {
        Say(io, "Insufficient memory");
        errorLevel_ = 1;
        return;
    }
    std::vector<std::string> lines;
    if (!ReadBatchLines(host, dosPath, lines)) {
        Say(io, "Batch file missing");
        errorLevel_ = 1;
        return;
    }
    Batch batch;
    // Becomes %0, so it must go in before the arguments.
    batch.params.push_back(word);
    // Parameters keep their quotes, so a quoted one stays one word when it
    // is put into a line.
    for (const std::string& w : RawWords(rest)) batch.params.push_back(w);
    ++batchDepth_;
    for (const std::string& raw : lines) {
        // Tested before each line: chained is set when the previous line started another batch
        // without call, and the remaining lines are then given up.
        if (exited_ || batch.chained) break;
        // Parameters are put in before the line is shown or parsed, so the echoed line is the one
        // that runs.
        const std::string line = ExpandParams(raw, batch.params);
        const std::string shown = TrimLeft(line);
        if (shown.empty()) continue;
        // A line with "@" runs unseen even while echo is on, and labels are not shown since
        // RunLine skips them.
        if (echoOn_ && shown[0] != '@' && shown[0] != ':')
            WriteAll(io.out, Prompt() + shown + "\r\n");
        RunLine(line, io, &batch);
    }
    --batchDepth_;
    // Echo comes back when the outermost batch ends. "echo off" in a called batch therefore still
    // holds for its caller.
    if (batchDepth_ == 0) echoOn_ = true;
}

void DosBox::Echo(const std::string& rest, const Io& io) {
    std::string text;
    // InternalCommand leaves the dot in rest. "echo." prints an empty line, and "echo.on" prints
    // "on" without touching the switch.
    if (!rest.empty() && rest[0] == '.') {
        Say(io, TrimRight(rest.substr(1)));
        return;
    }
    // One character, the separator, is dropped, and further blanks are part of the text: "echo
    // hi" prints two blanks and "hi".
    text = TrimRight(rest.empty() ? rest : rest.substr(1));
    if (TrimLeft(text).empty()) {
        Say(io, echoOn_ ? "ECHO is on" : "ECHO is off");
        return;
    }
    // The switch words count in any case but must be the whole text: "echo OFF" switches, "echo
    // off now" is printed.
    const std::string word = Lower(TrimLeft(text));
    if (word == "off") {
        echoOn_ = false;
    } else if (word == "on") {
        echoOn_ = true;
    } else {
        Say(io, text);
    }
}

void DosBox::Pause(const Io& io) {
    WriteAll(io.out, "Press any key to continue . . .");
    char c;
    if (isatty(io.in)) {
        termios saved;
        tcgetattr(io.in, &saved);
        termios raw = saved;
        // Without ICANON the key arrives with no Enter after it, and without ECHO it does not
        // show. VMIN 1 and VTIME 0 make read wait for one byte with no time limit.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(io.in, TCSANOW, &raw);
        while (read(io.in, &c, 1) < 0 && errno == EINTR) {
        }
        // The terminal keeps its modes after this call, so without this step later lines would be
        // typed unseen and without line editing.
        tcsetattr(io.in, TCSANOW, &saved);
    } else {
        // A pipe or file: one byte, or nothing at its end.
        while (read(io.in, &c, 1) < 0 && errno == EINTR) {
        }
    }
    WriteAll(io.out, "\r\n");
}

void DosBox::ChangeDirectory(const std::vector<std::string>& args, const Io& io) {
    if (args.empty()) {
        Say(io, dos::CurrentDirectory(dos::CurrentDrive()));
        return;
    }
    const std::string& a = args[0];
    // "cd d:" shows the current directory of that drive and changes nothing. An empty answer
    // stands for a drive that does not exist.
    if (a.size() == 2 && a[1] == ':') {
        const std::string dir = dos::CurrentDirectory(a[0]);
        Say(io, dir.empty() ? "Invalid drive" : dir);
        return;
    }
    std::string full;
    if (dos::FullPath(a, full) != 0 || dos::SetCurrentDirectory(full) != 0) {
        Say(io, "Invalid directory");
        errorLevel_ = 1;
    }
}

void DosBox::Dir(const std::vector<std::string>& args, const Io& io) {
    std::vector<std::string> names;
    std::string switches;
    SplitSwitches(args, names, switches);
    const bool bare = switches.find('b') != std::string::npos;
    std::string dir, pattern;
    // Without a name the current directory is listed. Further names are not looked at.
    if (!DirAndPattern(names.empty() ? std::string(".") : names[0], dir, pattern)) {
        Say(io, "Invalid drive");
        return;
    }
    dos::DirSearch search;
    int rc = search.First(dir, pattern, dos::AttrDirectory);
    // The heading is printed before rc is examined, so "File not found" appears below it. A bare
    // listing has no heading but still gives the message.
    if (!bare) {
        Say(io, "");
        Say(io, std::string(" Volume in drive ") + dir[0] + " has no label");
        Say(io, " Directory of " + dir);
        Say(io, "");
    }
    if (rc == dos::ErrNoMoreFiles || rc == dos::ErrFileNotFound) {
        Say(io, "File not found");
        return;
    }
    if (rc != 0) {
        Say(io, dos::ErrorText(rc));
        return;
    }
    uint64_t files = 0, bytes = 0;
    do {
        const dos::DirEntry& e = search.Entry();
        const bool isDir = e.attrib & dos::AttrDirectory;
        if (bare) {
            if (e.name != "." && e.name != "..") Say(io, e.name);
            // In a do loop, continue goes to the condition, so Next still runs and the listing
            // moves on.
            continue;
        }
        // "." and ".." are kept whole; the split at the last dot would turn ".." into a base of
        // "." and an empty extension.
        const size_t dot = e.name == "." || e.name == ".." ? std::string::npos : e.name.rfind('.');
        const std::string base = dot == std::string::npos ? e.name : e.name.substr(0, dot);
        const std::string ext = dot == std::string::npos ? std::string() : e.name.substr(dot + 1);
        char stamp[32];
        // The 24 hours become 12 with a letter: 0 is 12a, 9 is 9a, 12 is 12p and 13 is 1p. Without
        // the test for zero, midnight and noon would show as 0.
        const int hour = e.stamp.Hour();
        snprintf(stamp, sizeof stamp, "%02d-%02d-%02d %2d:%02d%c", e.stamp.Month(), e.stamp.Day(),
                 e.stamp.Year() % 100, hour % 12 == 0 ? 12 : hour % 12, e.stamp.Minute(),
                 hour < 12 ? 'a' : 'p');
        const std::string size = isDir ? "<DIR>    " : Pad(WithCommas(e.size), 13, true);
        Say(io, Pad(base, 8, false) + " " + Pad(ext, 3, false) + " " + Pad(size, 13, true) + " " +
                    stamp);
        if (!isDir) {
            ++files;
            bytes += e.size;
        }
    } while (search.Next() == 0);
    if (bare) return;
    Say(io, Pad(std::to_string(files), 9, true) + " file(s) " + Pad(WithCommas(bytes), 14, true) +
                " bytes");
    dos::FreeSpace space;
    // The line is left out when the free space of the drive cannot be found.
    if (dos::GetFreeSpace(dir[0], space) == 0)
        Say(io, Pad(WithCommas(space.FreeBytes()), 33, true) + " bytes free");
}

void DosBox::Type(const std::vector<std::string>& args, const Io& io) {
    if (args.empty()) {
        Say(io, "Required parameter missing");
        return;
    }
    // Output that is one of the files shown (a redirection made outside this
    // line) would grow for ever: nothing is shown.
    if (const std::optional<FileId> out = IdOfHandle(io.out)) {
        for (const std::string& a : args) {
            if (a[0] != '/' && IdOfPath(a) == out) {
                // Goes to err, because out is the very file that must not be written.
                WriteAll(io.err, std::string(kDestinationLost) + "\r\n");
                errorLevel_ = 1;
                return;
            }
        }
    }
    for (const std::string& a : args) {
        if (a[0] == '/') continue;
        dos::File f;
        // A file that cannot be opened is reported and the others are still shown; the error level
        // stays 1 afterwards.
        if (const int rc = f.Open(a, dos::File::ForRead); rc != 0) {
            Say(io, dos::ErrorText(rc) + " - " + a);
            errorLevel_ = 1;
            continue;
        }
        char buffer[65536];
        size_t got = 0;
        while (f.Read(buffer, sizeof buffer, got) == 0 && got > 0)
            WriteAll(io.out, std::string(buffer, got));
    }
}

void DosBox::Copy(const std::vector<std::string>& args, const Io& io) {
    std::vector<std::string> words;
    std::string switches;
    SplitSwitches(args, words, switches);
    const std::vector<std::string> names = JoinPlusArguments(words);
    if (names.empty()) {
        Say(io, "Required parameter missing");
        return;
    }
    // One "+" in the first argument makes it a concatenation, which has its own rules for the
    // target.
    if (names[0].find('+') != std::string::npos)
        return Concatenate(names[0], names.size() > 1 ? names[1] : std::string(), io);
    std::string srcDir, srcPattern;
    if (!DirAndPattern(names[0], srcDir, srcPattern)) {
        Say(io, "Invalid drive");
        return;
    }
    std::vector<std::string> sources;
    // The list is complete before the first copy, so files that the copying itself creates in the
    // same directory are not picked up.
    if (const int rc = ListFiles(srcDir, srcPattern, sources); rc != 0) {
        Say(io, dos::ErrorText(rc) + " - " + names[0]);
        Say(io, "        0 file(s) copied");
        errorLevel_ = 1;
        return;
    }
    // The target: a directory takes the source names, a wildcard name maps
    // them, a plain name takes one file.
    std::string dstDir, dstName;
    std::string full;
    // With a source alone, the files go to the current directory under their own names, since
    // dstName stays empty.
    if (names.size() < 2) {
        dstDir = dos::CurrentDirectory(dos::CurrentDrive());
    } else if (dos::FullPath(names[1], full) != 0) {
        Say(io, "Invalid drive");
        return;
    } else if (full.size() <= 3 || dos::IsDirectory(full)) {
        dstDir = full;
    } else {
        dos::SplitPath(full, dstDir, dstName);
        if (dstDir.size() == 2) dstDir += '\\';
    }
    // Several sources under one plain name would overwrite one another, so this is refused before
    // anything is copied.
    if (!dstName.empty() && !HasWildcard(dstName) && sources.size() > 1) {
        Say(io, "Cannot copy several files onto one file");
        Say(io, "        0 file(s) copied");
        errorLevel_ = 1;
        return;
    }
    int copied = 0;
    for (const std::string& src : sources) {
        // For "copy *.TXT D:\*.BAK", dstDir is "D:\" and dstName "*.BAK", so A.TXT becomes A.BAK.
        // An empty dstName, meaning a directory target, keeps the source name.
        const std::string target = dstName.empty()        ? src
                                   : HasWildcard(dstName) ? ApplyNamePattern(dstName, src)
                                                          : dstName;
        const std::string from = JoinDos(srcDir, src);
        // Names are listed for a pattern or a directory, even when it matched one file. A single
        // file named outright gives just the count.
        if (sources.size() > 1 || HasWildcard(srcPattern)) Say(io, from);
        if (const int rc = dos::CopyFile(from, JoinDos(dstDir, target)); rc != 0) {
            Say(io, dos::ErrorText(rc) + " - " + from);
            errorLevel_ = 1;
            // A failed file does not stop the others, and the count at the end covers the
            // successful copies alone.
            continue;
        }
        ++copied;
    }
    Say(io, Pad(std::to_string(copied), 9, true) + " file(s) copied");
}

// copy a+b c: the sources one after the other into one target, which
// without a name is the first source. A target that is one of the sources
// is refused, as DOS refuses it, before anything is written.
void DosBox::Concatenate(const std::string& sourceList, const std::string& targetArg,
                         const Io& io) {
    auto fail = [&](const std::string& message) {
        Say(io, message);
        Say(io, "        0 file(s) copied");
        errorLevel_ = 1;
    };
    std::vector<std::string> sources;
    size_t start = 0;
    // For "a+b" the parts are "a" (start 0) and "b" (start 2), and start then becomes 4, past the
    // size of 3. With <= a trailing "+" yields one last empty part, which is passed over.
    while (start <= sourceList.size()) {
        size_t plus = sourceList.find('+', start);
        if (plus == std::string::npos) plus = sourceList.size();
        const std::string part = sourceList.substr(start, plus - start);
        start = plus + 1;
        std::string dir, pattern;
        std::vector<std::string> files;
        // A part that names nothing is passed over, as DOS does.
        if (part.empty() || !DirAndPattern(part, dir, pattern) ||
            ListFiles(dir, pattern, files) != 0)
            continue;
        // A part with wildcards adds its files in name order, so the order in the target is the
        // order of the parts and, within a part, of the names.
        for (const std::string& f : files) sources.push_back(JoinDos(dir, f));
    }
    if (sources.empty()) return fail("File not found - " + sourceList);

    std::string target;
    std::string dir, firstName, full;
    dos::SplitPath(sources[0], dir, firstName);
    if (targetArg.empty()) {
        target = sources[0];
    } else if (dos::FullPath(targetArg, full) != 0) {
        return fail("Invalid drive");
    } else if (full.size() <= 3 || dos::IsDirectory(full)) {
        target = JoinDos(full, firstName);
    } else if (HasWildcard(full)) {
        std::string targetDir, targetName;
        dos::SplitPath(full, targetDir, targetName);
        if (targetDir.size() == 2) targetDir += '\\';
        target = JoinDos(targetDir, ApplyNamePattern(targetName, firstName));
    } else {
        target = full;
    }
    if (const std::optional<FileId> out = IdOfPath(target)) {
        for (const std::string& src : sources)
            if (IdOfPath(src) == out) return fail(kDestinationLost);
    }

    for (const std::string& src : sources) Say(io, src);
    // The first source is copied as a whole, which creates or replaces the target; the loop below
    // starts at 1 and appends the others.
    if (const int rc = dos::CopyFile(sources[0], target); rc != 0)
        return fail(dos::ErrorText(rc) + " - " + sources[0]);
    dos::File out;
    if (const int rc = out.Open(target, dos::File::ForAppend); rc != 0)
        return fail(dos::ErrorText(rc) + " - " + target);
    for (size_t i = 1; i < sources.size(); ++i) {
        dos::File in;
        int rc = in.Open(sources[i], dos::File::ForRead);
        char buffer[65536];
        size_t got = 0;
        // rc carries a failure of open, read or write out of the loop, while got at zero with rc
        // at zero is the normal end of the file. A failing source is reported and the next one
        // follows.
        while (rc == 0 && (rc = in.Read(buffer, sizeof buffer, got)) == 0 && got > 0)
            rc = out.Write(buffer, got);
        if (rc != 0) {
            Say(io, dos::ErrorText(rc) + " - " + sources[i]);
            errorLevel_ = 1;
        }
    }
    Say(io, "        1 file(s) copied");
}

void DosBox::Delete(const std::vector<std::string>& args, const Io& io) {
    std::vector<std::string> names;
    std::string switches;
    SplitSwitches(args, names, switches);
    if (names.empty()) {
        Say(io, "Required parameter missing");
        return;
    }
    std::string dir, pattern;
    if (!DirAndPattern(names[0], dir, pattern)) {
        Say(io, "Invalid drive");
        return;
    }
    // "del DIR" asks as well, because DirAndPattern turns a directory into the pattern "*.*".
    if (pattern == "*.*" || pattern == "*") {
        WriteAll(io.out, "All files in directory will be deleted!\r\nAre you sure (Y/N)?");
        // The answer is read up to the newline, so its remaining characters do not reach the next
        // command. At the end of input it stays empty and counts as no.
        std::string answer;
        char c;
        while (read(io.in, &c, 1) == 1 && c != '\n') answer += c;
        WriteAll(io.out, "\r\n");
        if (Lower(TrimLeft(TrimRight(answer))).substr(0, 1) != "y") return;
    }
    std::vector<std::string> files;
    if (const int rc = ListFiles(dir, pattern, files); rc != 0) {
        Say(io, dos::ErrorText(rc));
        errorLevel_ = 1;
        return;
    }
    // The names were gathered beforehand, so deleting does not disturb a running search. A file
    // that cannot be deleted is reported and the rest still go.
    for (const std::string& f : files) {
        const std::string path = JoinDos(dir, f);
        if (const int rc = dos::DeleteFile(path); rc != 0) {
            Say(io, dos::ErrorText(rc) + " - " + path);
            errorLevel_ = 1;
        }
    }
}

void DosBox::Rename(const std::vector<std::string>& args, const Io& io) {
    if (args.size() < 2) {
        Say(io, "Required parameter missing");
        return;
    }
    // The new name may not hold a drive or a directory: a renamed file stays in the directory of
    // the old one, which is joined to both names below.
    if (args[1].find_first_of("\\:") != std::string::npos) {
        Say(io, "Invalid parameter");
        return;
    }
    std::string dir, pattern;
    std::vector<std::string> files;
    if (!DirAndPattern(args[0], dir, pattern) || ListFiles(dir, pattern, files) != 0) {
        Say(io, "Duplicate file name or file not found");
        errorLevel_ = 1;
        return;
    }
    for (const std::string& f : files) {
        // "ren *.TXT *.BAK" works out a name for each file, so A.TXT becomes A.BAK; a name without
        // wildcards is used as it stands.
        const std::string to = HasWildcard(args[1]) ? ApplyNamePattern(args[1], f) : args[1];
        if (dos::RenameFile(JoinDos(dir, f), JoinDos(dir, to)) != 0) {
            Say(io, "Duplicate file name or file not found");
            errorLevel_ = 1;
        }
    }
}

void DosBox::MakeDir(const std::vector<std::string>& args, const Io& io) {
    if (args.empty()) {
        Say(io, "Required parameter missing");
        return;
    }
    std::string full;
    // The path is made full first, and MakeDirectory is not called when that fails. Both failures
    // share one message.
    if (dos::FullPath(args[0], full) != 0 || dos::MakeDirectory(full) != 0) {
        Say(io, "Unable to create directory");
        errorLevel_ = 1;
    }
}

void DosBox::RemoveDir(const std::vector<std::string>& args, const Io& io) {
    if (args.empty()) {
        Say(io, "Required parameter missing");
        return;
    }
    std::string full;
    if (dos::FullPath(args[0], full) != 0 || dos::RemoveDirectory(full) != 0) {
        Say(io, "Invalid path, not directory,\r\nor directory not empty");
        errorLevel_ = 1;
    }
}

// pos moves through the text word by word; what is left after the condition is the command.
// RunLine has already opened any redirection on the line, so "if exist a echo x > b" opens b even
// when the condition is false.
void DosBox::If(const std::string& rest, const Io& io, Batch* batch) {
    size_t pos = 0;
    std::string word = NextRawWord(rest, pos);
    bool negate = false;
    if (Lower(word) == "not") {
        negate = true;
        word = NextRawWord(rest, pos);
    }
    bool condition = false;
    const std::string kind = Lower(word);
    if (kind == "exist") {
        const std::string name = Unquote(NextRawWord(rest, pos));
        std::string dir, pattern;
        if (name.empty()) {
            Say(io, "Syntax error");
            return;
        }
        // A name that cannot be made into a path leaves the condition false, so "if not exist"
        // runs its command.
        if (DirAndPattern(name, dir, pattern)) {
            std::vector<std::string> files;
            // DIR\NUL stands for the directory itself.
            condition =
                IsNul(pattern) ? dos::IsDirectory(dir) : ListFiles(dir, pattern, files) == 0;
        }
    } else if (kind == "errorlevel") {
        const std::string number = NextRawWord(rest, pos);
        char* end = nullptr;
        const long n = std::strtol(number.c_str(), &end, 10);
        // strtol reports 0 for text without digits, so the end pointer decides: anything left
        // over, as in "1x", is an error. An empty word leaves nothing over and needs its own test.
        if (number.empty() || *end != 0) {
            Say(io, "Syntax error");
            return;
        }
        // True for the number and everything above it: a level of 2 also satisfies "errorlevel 1",
        // so a batch has to test the highest value first.
        condition = errorLevel_ >= n;
    } else {
        // string1==string2, the two sides compared exactly, quotes included.
        std::string left = word, right;
        // The operator may stand with or without blanks: a==b, "a== b", "a ==b" and "a == b" all
        // give a and b. Quotes count as text, which lets a batch test for a missing parameter:
        // "%1"=="" becomes ""=="" and holds.
        const size_t eq = word.find("==");
        if (eq != std::string::npos) {
            left = word.substr(0, eq);
            right = word.substr(eq + 2);
            if (right.empty()) right = NextRawWord(rest, pos);
        } else {
            const std::string op = NextRawWord(rest, pos);
            if (op.compare(0, 2, "==") != 0) {
                Say(io, "Syntax error");
                return;
            }
            // "==b" is longer than the operator and carries the right side with it; a bare "=="
            // leaves it to the next word.
            right = op.size() > 2 ? op.substr(2) : NextRawWord(rest, pos);
        }
        condition = left == right;
    }
    const std::string command = TrimLeft(rest.substr(pos));
    // Checked before the condition is used, so a missing command is an error whether or not the
    // condition holds.
    if (command.empty()) {
        Say(io, "Syntax error");
        return;
    }
    // The two differ when the condition holds without "not" or fails with it. Passing batch on
    // lets a batch started from here end its caller, and going through RunCommand allows one if
    // after another.
    if (condition != negate) RunCommand(command, io, batch);
}

}  // namespace platform
