// SPDX-License-Identifier: GPL-3.0-or-later
// manpage: writes the manual page from its template, with the options section
// made from the same table as --help, so the two never disagree.
//   manpage TEMPLATE OUTPUT
// The template's line "@QUARNEX_OPTIONS@" becomes the options.
#include <fstream>
#include <iostream>
#include <string>

#include "program/settings/optiontable.h"

namespace {

// Text for roff: backslashes escaped, "-" as the minus of an option (so it is
// copied and searched as typed), and no control character at a line's start.
std::string Roff(const std::string& text, bool option) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && option)
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

void Entry(std::ostream& out, const settings::OptionSpec& o) {
    out << ".TP\n";
    if (*o.value)
        out << ".BI \"" << Roff(o.name, true) << "\" \"" << Roff(o.value, true) << "\"\n";
    else
        out << ".B \"" << Roff(o.name, true) << "\"\n";
    out << Roff(o.meaning, false) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: manpage TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "manpage: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    std::string line;
    bool placed = false;
    while (std::getline(in, line)) {
        if (line != "@QUARNEX_OPTIONS@") {
            out << line << "\n";
            continue;
        }
        for (const settings::OptionSpec& o : settings::kOptionTable) Entry(out, o);
        for (const settings::OptionSpec& o : settings::kConventionTable) Entry(out, o);
        placed = true;
    }
    out.close();
    if (!placed || !out) {
        std::cerr << "manpage: " << (placed ? "cannot write " : "no @QUARNEX_OPTIONS@ line in ")
                  << (placed ? argv[2] : argv[1]) << "\n";
        return 1;
    }
    return 0;
}
