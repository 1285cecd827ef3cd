// SPDX-License-Identifier: GPL-3.0-or-later
// The text search over a system header tree (/usr/include, or the tree in
// $QUARN_BENCH_TREE) as whole processes: quarnex /exit searching every file
// for a text that is in none of them, against grep -rlF (-rliF when the case
// is ignored) over the same tree. Warm cache, paired, interleaved, medians.
#include <cstdlib>
#include <string>

#include "bench/wholeprocess.h"

int main() {
    const char* given = std::getenv("QUARN_BENCH_TREE");
    const std::string tree = given && *given ? given : "/usr/include";
    const std::string text = "QzxAbsentNeedle";
    bench::QuarnexSetup setup({{'C', tree}});
    for (bool caseSensitive : {true, false}) {
        const bench::Command ours =
            setup.Quarnex(std::string("/exit /subdir /find ") + (caseSensitive ? "/case " : "") +
                          "/text=" + text + "} /filetype=*.* /cleardate /dir=c:\\");
        const bench::Command peer{{"grep", caseSensitive ? "-rlF" : "-rliF", text, tree}, {}};
        bench::Print(std::string("text search over ") + tree + ", " +
                         (caseSensitive ? "case-sensitive" : "ignoring case") + ", every file",
                     caseSensitive ? "grep -rlF" : "grep -rliF", bench::TimePaired(ours, peer),
                     0.5);
    }
    return 0;
}
