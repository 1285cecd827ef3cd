// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/optiontable.h"

#include <algorithm>
#include <string_view>

#include "platform/text.h"
#include "program/settings/settingsfile.h"
#include "program/ui/uiport.h"

namespace settings {

namespace {

// The option and its value, then its meaning from column `width` on (on the
// next line when the option is too long for the column).
std::string Row(const OptionSpec& o, size_t width) {
    std::string head = std::string("  ") + o.name + o.value;
    // The two extra columns keep a gap before the meaning: "/timer=ddd:hh:mm:ss" with its indent
    // makes 21, and 23 fits in 24, while "/listfile=c:\path\file" makes 24 and wraps.
    if (head.size() + 2 > width) return head + "\n" + std::string(width, ' ') + o.meaning + "\n";
    head.resize(width, ' ');
    return head + o.meaning + "\n";
}

// A word holds an option when the option's text occurs in it, as every
// option is recognised (/nowarnings is /nowarn); "/timer=" also as "/timer".
bool HoldsOption(std::string_view word) {
    return std::any_of(std::begin(kOptionTable), std::end(kOptionTable),
                       [word](const OptionSpec& o) {
                           std::string_view name = o.name;
                           if (name.ends_with('=')) name.remove_suffix(1);
                           return word.find(name) != std::string_view::npos;
                       });
}

}  // namespace

std::string UsageText() {
    constexpr size_t width = 24;
    std::string text =
        "Usage: quarnex [option]...\n"
        "Lists the files changed since a date and runs actions on them, in its window\n"
        "or unattended (/exit for a batch run, /timer for a timed service).\n"
        "Options may be written in any letter case; values hold no blanks.\n\n";
    for (const OptionSpec& o : kOptionTable) text += Row(o, width);
    text += "\n";
    for (const OptionSpec& o : kConventionTable) text += Row(o, width);
    text +=
        "\nExit status of an unattended run: 0 all done, 1 an option, the command file\n"
        "or the log was refused, 2 something was left undone, 3 the job could not be\n"
        "done at all; 128 + n when ended by signal n.\n";
    return text;
}

std::string VersionText(const std::string& libraryName) {
    return "Quarnex " + kVersion + "\nSearch library: " + libraryName + "\n";
}

std::vector<std::string> UnknownOptions(const std::string& commandLine) {
    std::vector<std::string> unknown;
    const std::string line = platform::Lower(commandLine);
    size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        const std::string_view word(line.data() + at, end - at);
        if (const size_t text = word.find("/text="); text != std::string_view::npos) {
            // The text to find may hold blanks and "/": it ends at "}", and
            // what follows it in the same word is looked at as a word.
            const size_t close = line.find('}', at + text);
            if (close == std::string::npos) break;
            const std::string_view before = word.substr(0, text);
            if (!before.empty() && !HoldsOption(before)) unknown.emplace_back(before);
            at = close + 1;
            if (at < line.size() && line[at] != ' ') {
                end = line.find(' ', at);
                if (end == std::string::npos) end = line.size();
                const std::string_view rest(line.data() + at, end - at);
                if (!HoldsOption(rest)) unknown.emplace_back(rest);
                at = end;
            }
        } else {
            if (!HoldsOption(word)) unknown.emplace_back(word);
            at = end;
        }
        at = line.find_first_not_of(' ', at);
    }
    return unknown;
}

std::string UnknownOptionLine(const std::string& word) {
    return ">> Unknown option " + word + " on the command line (quarnex --help lists the options)";
}

std::string UnknownOptionMessage(const std::string& word) {
    return "Unknown option " + word + " on the command line: no option is named so." + ui::CRLF +
           ui::CRLF + "quarnex --help lists the options.";
}

std::string NoLimitInWindow() {
    return "/nolimit lists every file found only in a batch run (/exit) or a timed service" +
           ui::CRLF + "without a window. The File List keeps its maximum of 7000 files.";
}

std::string NoLimitLine(bool inForce) {
    return inForce ? std::string("Listing every file found, also past 7000")
                   : ">> /nolimit ignored: the window's File List keeps its maximum of 7000 files";
}

bool BatchLine(const std::string& commandLine) {
    const std::string line = platform::Lower(commandLine);
    // "/timercount=" contains "/timer" too, so either one rules out a batch line.
    return line.find("/exit") != std::string::npos && line.find("/timer") == std::string::npos;
}

bool BatchOnly(const std::string& commandLine) {
    return BatchLine(commandLine) &&
           platform::Lower(commandLine).find("/listfile=") == std::string::npos;
}

std::string NoDisplayRefusal(const std::string& commandLine) {
    const std::string line = platform::Lower(commandLine);
    if (line.find("/exit") != std::string::npos || line.find("/timer") != std::string::npos)
        return "";
    return "Quarnex needs a display for its window, /exit for a batch run or /timer= for a "
           "timed service (quarnex --help lists the options).";
}

}  // namespace settings
