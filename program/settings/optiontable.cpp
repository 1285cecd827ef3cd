// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/settings/optiontable.h"

#include <algorithm>
#include <string_view>

#include "platform/text.h"
#include "program/settings/settingsfile.h"

namespace settings {

namespace {

// The option and its value, then its meaning from column `width` on (on the
// next line when the option is too long for the column).
std::string Row(const OptionSpec& o, size_t width) {
    std::string head = std::string("  ") + o.name + o.value;
    if (head.size() + 2 > width) return head + "\n" + std::string(width, ' ') + o.meaning + "\n";
    head.resize(width, ' ');
    return head + o.meaning + "\n";
}

bool KnownOption(std::string_view word) {
    const size_t eq = word.find('=');
    const std::string_view name = eq == std::string_view::npos ? word : word.substr(0, eq + 1);
    return std::any_of(std::begin(kOptionTable), std::end(kOptionTable),
                       [name](const OptionSpec& o) { return name == o.name; });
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
    size_t at = commandLine.find('/');
    while (at != std::string::npos) {
        size_t end = commandLine.find_first_of(" /", at + 1);
        if (end == std::string::npos) end = commandLine.size();
        const std::string word = commandLine.substr(at, end - at);
        if (word.starts_with("/text=")) {
            // The text to find may hold blanks and "/": it ends at "}".
            const size_t close = commandLine.find('}', at);
            if (close == std::string::npos) break;
            end = close + 1;
        } else if (!KnownOption(word)) {
            unknown.push_back(word);
        }
        at = commandLine.find('/', end);
    }
    return unknown;
}

std::string UnknownOptionLine(const std::string& word) {
    return ">> Unknown option " + word + " on the command line (quarnex --help lists the options)";
}

bool BatchLine(const std::string& commandLine) {
    const std::string line = platform::Lower(commandLine);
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
    return "Quarnex needs a display for its window, /exit for a batch run or /timer= for a\n"
           "timed service (quarnex --help lists the options).\n";
}

}  // namespace settings
