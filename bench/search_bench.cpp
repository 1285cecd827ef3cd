// SPDX-License-Identifier: GPL-3.0-or-later
// A whole search run, from "Find Files" to the filled list, unattended, on a
// tree of 100,000 files of which 7,000 changed since the since-date, against
// find -newermt listing the same files. Warm cache, best of three runs each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/besttime.h"
#include "library/loader/quarnlib.h"
#include "platform/dosview.h"
#include "program/dates/sincedate.h"
#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/search/drivebox.h"
#include "program/search/searchrun.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"

namespace fs = std::filesystem;

namespace {

// The tree is kDirs * kPerDir = 100,000 files. Multiples of 14 below that number 7,143, so
// kChanged is a real cap: the marking in main stops at 7,000, before the tree ends.
constexpr int kDirs = 1000;
constexpr int kPerDir = 100;
constexpr int kChanged = 7000;

double Seconds(const std::function<void()>& f) {
    return bench::BestSeconds(f);
}

// Noon UTC on the given day. struct tm counts years from 1900 and months from 0, hence the two
// subtractions; timegm ignores TZ, so the file times don't depend on the local zone.
time_t Utc(int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    return timegm(&tm);
}

// Counts through a shell pipeline and returns -1 when popen fails or no number can be read, a
// value that can never equal the expected count in main.
long FindCount(const fs::path& root) {
    const std::string cmd =
        "find " + root.string() + " -type f -newermt '2020-06-01 00:00:00' | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    long n = -1;
    if (p && std::fscanf(p, "%ld", &n) != 1) n = -1;
    if (p) pclose(p);
    return n;
}

}  // namespace

int main() {
    // find inherits this zone and reads its -newermt date in it, so the zone has to be set before
    // the first FindCount.
    setenv("TZ", "UTC", 1);
    tzset();
    char pattern[] = "/tmp/quarnrunbenchXXXXXX";
    const fs::path base = mkdtemp(pattern);
    const fs::path root = base / "c";
    fs::create_directories(base / "windows");
    fs::create_directories(base / "temp");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // well before ReloadDrives runs.
    std::ofstream(base / "windows" / "win.ini")
        << "[Drives]\r\nC=" << root.string() << "\r\nD=" << (base / "temp").string()
        << "\r\n[intl]\r\nsShortDate=M/d/yy\r\n";
    setenv("QUARNEX_WINDIR", (base / "windows").c_str(), 1);
    setenv("TEMP", (base / "temp").c_str(), 1);

    // Every 14th file (7,000 of 100,000) changed after the since-date.
    const time_t oldTime = Utc(2019, 3, 1), newTime = Utc(2020, 6, 10);
    int changed = 0;
    for (int d = 0; d < kDirs; ++d) {
        char dir[32];
        std::snprintf(dir, sizeof dir, "d%04d", d);
        fs::create_directories(root / dir);
        for (int f = 0; f < kPerDir; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "f%03d.txt", f);
            const fs::path p = root / dir / name;
            const int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) {
                (void)!write(fd, "data\n", 5);
                // The running index is d * kPerDir + f: directory 0 gets f000, f014 and so on to
                // f098, directory 1 starts at f012 (index 112). A file that could not be opened is
                // not counted, so changed stays the number to expect.
                const bool isNew = changed < kChanged && (d * kPerDir + f) % 14 == 0;
                if (isNew) ++changed;
                const timespec ts[2] = {{isNew ? newTime : oldTime, 0},
                                        {isNew ? newTime : oldTime, 0}};
                // Set after the write, which would otherwise move the modification time to now.
                futimens(fd, ts);
                close(fd);
            }
        }
    }
    dos::ReloadDrives();
    if (!filelist::ChooseTempFile()) return 1;
    search::FillDriveBoxesAllChecked();
    ui::Run().exitMode = true;
    ui::Run().minMode = true;
    ui::MainForm& form = ui::Form();
    form.DriveSelect = search::ScopeSubdirectories;
    form.currentDirectory = "C:\\";
    form.FilesToGet.text = "*.*";

    auto run = [&] {
        // Set again inside the lambda so that each run starts from the same date text.
        form.Result.text = "06-01-2020 00:00:00";
        search::GetFileButton();
    };
    run();  // warms the cache
    FindCount(root);
    const double ours = Seconds(run);
    const int32_t listed = search::FoundFiles();
    // The library's walk alone, for where the time goes.
    double walk = 0;
    // Without the library walk stays 0 and is printed as 0.000 s.
    if (const quarnlib::Exports* lib = quarnlib::Quarn()) {
        const int32_t since = dates::HandOver().SinceDayNumber;
        int32_t matched = 0;
        const std::string list = filelist::TempFileName();
        walk = Seconds([&] { lib->QuarnSub("*.*", "C:", " ", list.c_str(), &since, &matched); });
    }
    long found = 0;
    const double theirs = Seconds([&] { found = FindCount(root); });

    int status = 0;
    // A mismatch sets the exit status but the timings are still printed and the tree removed;
    // missing the ratio goal does not affect the status.
    if (listed != changed || found != changed) {
        std::printf("MISMATCH: the run listed %d, find %ld, expected %d\n", listed, found, changed);
        status = 1;
    }
    std::printf(
        "search run, %d files, %d changed: Find Files %.3f s, find -newermt %.3f s, "
        "ratio %.2f (goal 1.5 or less); the library's walk alone %.3f s\n",
        kDirs * kPerDir, changed, ours, theirs, ours / theirs, walk);
    filelist::DeleteTempFiles();
    std::error_code ec;
    fs::remove_all(base, ec);
    return status;
}
