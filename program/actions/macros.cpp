// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/macros.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "platform/dosview.h"
#include "platform/text.h"
#include "program/actions/actiondefs.h"
#include "program/ui/uiport.h"

namespace actions {
namespace {

using platform::Lower;
using platform::Upper;
// From the 1-based position `from` on (empty past the end).
std::string From(const std::string& s, size_t from) {
    // The size test comes first because substr throws for a start past the end. A from of 0 would
    // wrap to the largest size_t and so gives an empty string too.
    return from - 1 < s.size() ? s.substr(from - 1) : std::string();
}

const std::string kExample = "Example: %ACTION1+%ACTION2";

// Characters a name may hold bare on a command line: those of DOS names.
// (ASCII only, whatever the locale).
bool PlainNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-~!#%@^{}.").find(static_cast<char>(c)) != std::string_view::npos;
}

// The host name of the entry's file (empty when it cannot be found), and
// its parts before and after the first ".".
struct HostPieces {
    std::string F, N, E;
};
HostPieces HostPiecesOf(const std::string& dosPath) {
    HostPieces h;
    std::string host;
    if (dos::ToHost(dosPath, host) != 0) return h;
    h.F = host.substr(host.rfind('/') + 1);
    const size_t dot = h.F.find('.');
    h.N = dot == std::string::npos ? h.F : h.F.substr(0, dot);
    h.E = dot == std::string::npos ? std::string() : h.F.substr(dot + 1);
    return h;
}

// Empty until SetFocusDefinitionField fills it, so a caller must test it before the call; calling
// an empty std::function throws.
std::function<void()>& FocusHook() {
    static std::function<void()> hook;
    return hook;
}

// A piece of an expanded definition: typed text, or a value put in.
struct Piece {
    std::string text;
    bool typed;
    std::string upper;
    char name = 0;  // of a value: 'F', 'N' or 'E' for a name the host may spell otherwise
};

// A name that a macro makes for a started program goes as the file's host
// name, so that the program gets the file the list shows: never its alias
// or a spelling in another case, and never an option ("./" before a leading
// "-"), quoted where it holds a blank or another character that a command
// line would read. A name within a DOS path stays a DOS name: the starter
// hands the whole path over as the host path. A host name that no quoting
// carries safely (a double quote, a control character) keeps its DOS name.
void UseHostNames(std::vector<Piece>& pieces, const std::string& dosPath) {
    bool any = false;
    for (const Piece& piece : pieces) any = any || (piece.name && !piece.text.empty());
    if (!any) return;
    const HostPieces host = HostPiecesOf(dosPath);
    if (host.F.empty()) return;
    std::string line;
    std::vector<size_t> at;
    for (const Piece& piece : pieces) {
        at.push_back(line.size());
        line += piece.text;
    }
    // Whether each place of the line lies within double quotes.
    std::vector<uint8_t> quoted(line.size() + 1);
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        quoted[i] = inQuotes;
        if (line[i] == '"') inQuotes = !inQuotes;
    }
    quoted[line.size()] = inQuotes;
    const auto blank = [&](size_t i) { return (line[i] == ' ' || line[i] == '\t') && !quoted[i]; };
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& piece = pieces[k];
        if (!piece.name || piece.text.empty()) continue;
        const std::string& name = piece.name == 'F' ? host.F : piece.name == 'N' ? host.N : host.E;
        size_t begin = at[k], end = at[k] + piece.text.size();
        while (begin > 0 && !blank(begin - 1)) --begin;
        while (end < line.size() && !blank(end)) ++end;
        if (line.substr(begin, end - begin).find_first_of("\\:") != std::string::npos) continue;
        bool plain = true, safe = true;
        for (const char ch : name) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c == 0x7f || c == '"') safe = false;
            if (!PlainNameChar(c)) plain = false;
        }
        if (!safe) continue;
        std::string text = name;
        bool startsWord = true;
        for (size_t i = begin; i < at[k]; ++i) startsWord = startsWord && line[i] == '"';
        if (startsWord && !text.empty() && text[0] == '-') text = "./" + text;
        if (!plain && !quoted[at[k]]) text = "\"" + text + "\"";
        piece.text = text;
    }
}

}  // namespace

// Works on a lower-case copy, so every piece comes out in lower case. On failure the name pieces
// F, N and E are already filled, while the path pieces and the attribute fields are left at their
// defaults.
bool CutEntryPieces(const std::string& entryText, EntryPieces& out, std::string& message) {
    const std::string e = Lower(entryText);
    out = EntryPieces{};
    auto fail = [&](const std::string& head) {
        message = head + ui::CRLF + e;
        return false;
    };

    // The name is what stands before the first blank within the first 12 characters. It splits at
    // its first dot: "a.b.c" gives N "a" and E "b.c", and without a dot E is empty.
    std::string name = e.substr(0, 12);
    name = name.substr(0, name.find(' '));
    out.F = name;
    const size_t dot = name.find('.');
    out.N = dot == std::string::npos ? name : name.substr(0, dot);
    out.E = dot == std::string::npos ? std::string() : name.substr(dot + 1);

    std::string pathText;
    if (e.find("   ?") != std::string::npos) {
        // An entry without known details: the path is the last column.
        const size_t last = e.find_last_not_of(' ');
        const size_t tab = last == std::string::npos ? std::string::npos : e.rfind('\t', last);
        pathText = tab == std::string::npos ? e : e.substr(tab + 1);
    } else {
        // The first colon is taken to be the one in the time. With one tab ahead of it, the second
        // tab after it is also the third tab of the whole entry, which is how the attribute text
        // and its position come to agree.
        const size_t colon = e.find(':');
        if (colon == std::string::npos) return fail("No path found in the entry for");
        const std::string t = e.substr(colon);
        const size_t tab1 = t.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : t.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) return fail("Unable to find file Attributes for");
        out.attributeColumn = t.substr(tab2 + 1, 6);
        size_t tab = std::string::npos;
        for (int i = 0, from = 0; i < 3; ++i) {
            tab = e.find('\t', static_cast<size_t>(from));
            if (tab == std::string::npos) break;
            from = static_cast<int>(tab) + 1;
        }
        if (tab == std::string::npos) {
            out.attributeColumn.clear();
            return fail("Unable to find position of file Attributes for");
        }
        // 1-based position of the character after the tab: a tab at index 30 gives 32.
        out.attributePosition = static_cast<int>(tab) + 2;
        // Going to the first blank before looking for a colon skips the second colon of a time
        // such as 04:05:06, so the next one found belongs to the drive. The path then starts one
        // character earlier, at the drive letter.
        const size_t blank = t.find(' ');
        const size_t driveColon = blank == std::string::npos ? blank : t.find(':', blank);
        if (driveColon == std::string::npos || driveColon == 0) {
            out.attributeColumn.clear();
            out.attributePosition = 0;
            return fail("No path found in the entry for");
        }
        pathText = t.substr(driveColon - 1);
    }
    // The path ends at its first blank. For "c:\dir\sub\a.txt" the directory is "c:\dir\sub", D is
    // "c" and P is "dir\sub"; for "c:\a.txt" the directory is "c:" and P is empty.
    out.A = pathText.substr(0, pathText.find(' '));
    const size_t slash = out.A.rfind('\\');
    out.directory = slash == std::string::npos ? std::string() : out.A.substr(0, slash);
    out.D = out.directory.substr(0, 1);
    out.P = From(out.directory, 4);
    return true;
}

// Needed because an empty piece leaves two separators side by side: "%D:\%P\%F" for a file in the
// root gives "c:\\a.txt", which becomes "c:\a.txt".
std::string CollapseBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out += c;
    }
    return out;
}

bool ExpandAction(const std::string& definition, const std::string& entryText,
                  const std::string& currentDirectory, Expansion& out, std::string& message) {
    out = Expansion{};
    if (!CutEntryPieces(entryText, out.pieces, message)) return false;
    const EntryPieces& p = out.pieces;
    std::string curdir = From(currentDirectory, 4);
    if (!curdir.empty() && curdir.back() == '\\') curdir.pop_back();

    struct Token {
        const char* text;
        std::string value;
        char name = 0;  // 'F', 'N' or 'E': a name the host may spell otherwise
    };
    const std::array<Token, 11> tokens{{{"%ATTRIB", kAttribMarker},
                                        {"%CURDRV", currentDirectory.substr(0, 1)},
                                        {"%CURDIR", curdir},
                                        {"%DEL", kDeleteMarker},
                                        {"%A", p.A},
                                        {"%COPY", kCopyMarker},
                                        {"%D", p.D},
                                        {"%P", p.P},
                                        {"%F", p.F, 'F'},
                                        {"%N", p.N, 'N'},
                                        {"%E", p.E, 'E'}}};

    // Tokens are looked for only in the typed text, never in a value put in:
    // a file name such as %copy.txt or a%d.txt must not turn into a command
    // word or another file.
    // Each typed piece keeps its upper-case form: the search for every token
    // in every round must not make it again.
    std::vector<Piece> pieces{{definition, true, Upper(definition)}};
    for (size_t round = 0; round < definition.size(); ++round) {
        bool replaced = false;
        for (const Token& token : tokens) {
            const std::string name = token.text;
            for (size_t i = 0; i < pieces.size() && !replaced; ++i) {
                if (!pieces[i].typed) continue;
                const size_t at = pieces[i].upper.find(name);
                if (at == std::string::npos) continue;
                Piece before{pieces[i].text.substr(0, at), true, pieces[i].upper.substr(0, at)};
                Piece after{pieces[i].text.substr(at + name.size()), true,
                            pieces[i].upper.substr(at + name.size())};
                pieces[i] = Piece{token.value, false, {}, token.name};
                pieces.insert(pieces.begin() + static_cast<long>(i) + 1, after);
                pieces.insert(pieces.begin() + static_cast<long>(i), before);
                if (name == "%CURDIR") out.CurrentDirUsed = true;
                if (name == "%COPY") out.copyWord = true;
                if (name == "%ATTRIB") out.attribWord = true;
                if (name == "%DEL") out.deleteWord = true;
                replaced = true;
            }
            if (replaced) break;
        }
        if (!replaced) break;
    }
    if (!out.copyWord && !out.attribWord && !out.deleteWord) UseHostNames(pieces, p.A);
    std::string line, batch;
    for (const Piece& piece : pieces) {
        line += piece.text;
        if (piece.typed) {
            batch += piece.text;
            continue;
        }
        for (char c : piece.text) {
            batch += c;
            if (c == '%') batch += '%';
        }
    }
    out.commandLine = CollapseBackslashes(line);
    out.batchLine = CollapseBackslashes(batch);
    return true;
}

bool ContainsFileMacro(const std::string& definition) {
    std::string u = Upper(definition);
    // %ATTRIB and %ACTION begin with %A but name no entry.
    for (const char* word : {"%ATTRIB", "%ACTION"}) {
        // A blank is put in rather than nothing, so the text on both sides can't close up into a
        // token: "%%ATTRIBP" would otherwise leave "%P".
        for (size_t at = u.find(word); at != std::string::npos; at = u.find(word, at))
            u.replace(at, std::char_traits<char>::length(word), " ");
    }
    for (const char* token : {"%P", "%F", "%N", "%E", "%D", "%A", "%COPY", "%DEL"})
        if (u.find(token) != std::string::npos) return true;
    return false;
}

std::vector<int>& CombinedActionList() {
    static std::vector<int> list;
    return list;
}

// Set only when a whole combination has passed. A rejected parse can leave the list partly filled
// beside the earlier count.
int& CombinedActionCount() {
    static int count = 0;
    return count;
}

void SetFocusDefinitionField(std::function<void()> focus) {
    FocusHook() = std::move(focus);
}

// Returns 1 for a valid combination, and 0 both for a rejected one and for a definition without
// %ACTION, the latter without any message. Messages and the focus change happen only when
// interactive is 1. ownIndex counts from 0, the typed numbers from 1.
int ParseCombination(const std::string& definition, int interactive, int ownIndex) {
    const std::string crlf2 = ui::CRLF + ui::CRLF;
    auto reject = [&](const std::string& text) {
        if (interactive == 1) {
            ui::Ui().MsgBox(text);
            if (FocusHook()) FocusHook()();
        }
        return 0;
    };
    const size_t at = Upper(definition).find("%ACTION");
    if (at == std::string::npos) return 0;
    if (at != 0) return reject("%ACTION command needs to be at the start of the line");
    if (definition.find(' ') != std::string::npos)
        return reject("%ACTION command should have no extra spaces." + crlf2 + kExample);
    if (definition.find('+') == std::string::npos)
        return reject("%ACTION command needs to have at least one '+'" + crlf2 + kExample);
    // The loop below takes an empty rest as the successful end, so a closing '+' has to be refused
    // here.
    if (definition.back() == '+')
        return reject("%ACTION command should not end with a '+'" + crlf2 + kExample);

    std::vector<int>& list = CombinedActionList();
    list.clear();
    int count = 0;
    std::string rest = definition;
    size_t p = rest.find('+') + 1;  // 1-based
    for (;;) {
        // For "%ACTION1+%ACTION12" p is 9: the piece is "%ACTION1", the number "1" and the rest
        // "%ACTION12". With no further '+', p becomes 10, one past the end, so the last piece is
        // taken whole and the rest is empty.
        const std::string piece = rest.substr(0, p - 1);
        const std::string number = From(piece, 8);
        int n = 0;
        // Comparing as text accepts just the plain forms "1" to "20"; "01", "2x" and an empty
        // number leave n at 0. This also keeps the index given to ActionAt within 0 to 19.
        for (int k = 1; k <= 20; ++k)
            if (number == std::to_string(k)) n = k;
        if (n == 0)
            return reject("%ACTION number needs to be 1 to" + ui::Str(20) + crlf2 +
                          "Example: %ACTION1+%ACTION10");
        if (n - 1 == ownIndex)
            return reject("Cannot add the current Action to itself." + crlf2 + "%ACTION" +
                          std::to_string(n) + " cannot be part of Action" + ui::Str(n));
        for (int m : list)
            if (m == n) return reject("%ACTION" + std::to_string(n) + " is included twice.");
        // Refusing an action that itself holds %ACTION keeps combinations one level deep, so two
        // actions can't refer to each other in a circle.
        if (Upper(ActionAt(n - 1).ActionDefinition).find("%ACTION") != std::string::npos)
            return reject("Action number" + ui::Str(n) + " already uses a %ACTION command." +
                          crlf2 + "Remove %ACTION" + std::to_string(n) +
                          " or point to a different Action.");
        if (++count > kMaxCombined)
            return reject("Too many %ACTIONS being added together: the limit is 9.");
        list.push_back(n);
        rest = p < rest.size() ? rest.substr(p) : std::string();
        if (rest.empty()) {
            CombinedActionCount() = count;
            if (interactive == 1)
                ui::Ui().MsgBox(
                    "Created a combined Action out of" + ui::Str(count) + " other Actions." +
                    crlf2 + "Only the Action to do, the Caption, and the Warning before" +
                    ui::CRLF + "start are needed. The complete set of Action definitions" +
                    ui::CRLF + "from each of the combined Actions will still be used" + ui::CRLF +
                    "when each Action starts.");
            return 1;
        }
        const size_t plus = rest.find('+');
        p = plus == std::string::npos ? rest.size() + 1 : plus + 1;
        // The first piece was checked by the position test at the top; this covers the later ones.
        // A doubled '+' is caught here as well, since the rest then begins with '+'.
        if (Upper(rest).rfind("%ACTION", 0) != 0)
            return reject("%ACTION commands can be the only commands in" + ui::CRLF +
                          "the definition, along with the separating '+' signs." + crlf2 +
                          kExample + crlf2 + "Found '" + rest + "'");
    }
}

}  // namespace actions
