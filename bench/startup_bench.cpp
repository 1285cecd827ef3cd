// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of a batch run: quarnex /exit with an empty search on an empty
// drive, as a whole process, against a bare Qt Widgets program that only
// starts and ends (bareqt, built beside it). Paired, interleaved, medians.
// Also a command file of one such search.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/wholeprocess.h"

int main() {
    char pattern[] = "/tmp/quarnstartXXXXXX";
    char filePattern[] = "/tmp/quarnstartXXXXXX";
    if (!mkdtemp(pattern) || !mkdtemp(filePattern)) return 1;
    const std::string empty = pattern, files = filePattern;
    const std::string search = "/exit /filetype=NOSUCH.XYZ /cleardate /dir=c:\\";
    const std::string commandFile = files + "/one.cmd";
    if (FILE* f = std::fopen(commandFile.c_str(), "w")) {
        std::fputs((search + "\r\n").c_str(), f);
        std::fclose(f);
    }
    {
        // The command file on a drive of its own: drive C stays empty.
        bench::QuarnexSetup setup({{'C', empty}, {'D', files}});
        const bench::Command peer{{bench::BinDir() + "/bareqt"}, setup.env};
        const bench::Command ours = setup.Quarnex(search);
        bench::Print("start-up of a batch run (an empty search, no display)", "bare QApplication",
                     bench::TimePaired(ours, peer, 21), 1.3);
        // The program's own line searches too: two empty searches.
        const bench::Command listed{
            {bench::BinDir() + "/quarnex", "/listfile=d:\\one.cmd", search}, setup.env};
        bench::Print("a command file of one empty search (no display)", "bare QApplication",
                     bench::TimePaired(listed, peer, 21), 1.3);
    }
    unlink(commandFile.c_str());
    rmdir(files.c_str());
    rmdir(empty.c_str());
    return 0;
}
