// SPDX-License-Identifier: GPL-3.0-or-later
// quarndos: the DOS box on its own, as the DOS window runs it.
//
//   quarndos /c command line   runs the command line (a batch file too) and ends
//   quarndos /k command line   runs it, then stays at the prompt until "exit"
//   quarndos                   the prompt alone
//
// The exit status is the error level of the last command.
#include <cstdlib>
#include <string>

#include "platform/dosbox.h"
#include "platform/starter.h"

int main(int argc, char** argv) {
    // The lock on the batch file this box was started for: kept for the
    // box's life, never handed on to the programs it starts.
    const int batchLock = platform::TakeBatchLock(std::getenv(platform::kBatchLockVariable));
    unsetenv(platform::kBatchLockVariable);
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
    if (batchLock >= 0) platform::DoneWithBatchFile(batchLock);
    return box.ErrorLevel() & 0xFF;
}
