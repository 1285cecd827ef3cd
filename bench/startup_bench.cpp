// Start-up of a batch run: quarnex /exit with an empty search on an empty
// drive, as a whole process, against a bare Qt Widgets program that only
// starts and ends (bareqt, built beside it). Paired, interleaved, medians.
#include <sys/stat.h>

#include <string>

#include "bench/wholeprocess.h"

int main() {
    char pattern[] = "/tmp/quarnstartXXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string empty = pattern;
    {
        bench::QuarnexSetup setup({{'C', empty}});
        const bench::Command ours =
            setup.Quarnex("/exit /filetype=NOSUCH.XYZ /cleardate /dir=c:\\");
        const bench::Command peer{{bench::BinDir() + "/bareqt"}, setup.env};
        bench::Print("start-up of a batch run (an empty search, no display)", "bare QApplication",
                     bench::TimePaired(ours, peer, 21), 1.3);
    }
    rmdir(empty.c_str());
    return 0;
}
