// quarndos: the DOS box on its own, as the DOS window runs it.
//
//   quarndos /c command line   runs the command line (a batch file too) and ends
//   quarndos /k command line   runs it, then stays at the prompt until "exit"
//   quarndos                   the prompt alone
//
// The exit status is the error level of the last command.
#include <string>

#include "platform/dosbox.h"

int main(int argc, char** argv) {
    bool stay = false;
    int first = 1;
    if (argc > 1) {
        const std::string a = argv[1];
        if (a == "/c" || a == "/C" || a == "/k" || a == "/K") {
            stay = a == "/k" || a == "/K";
            first = 2;
        }
    }
    // The command may come as one argument or as several words: words that
    // hold a blank were one quoted word.
    std::string line;
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        if (argc - first > 1 && word.find_first_of(" \t") != std::string::npos &&
            word.find('"') == std::string::npos)
            word = "\"" + word + "\"";
        if (!line.empty()) line += ' ';
        line += word;
    }
    platform::DosBox box;
    if (!line.empty()) box.Run(line);
    if ((stay || line.empty()) && !box.Exited()) box.Interactive();
    return box.ErrorLevel() & 0xFF;
}
