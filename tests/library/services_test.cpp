// SPDX-License-Identifier: GPL-3.0-or-later
// The library's small services and its loader.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "library/quarnfree.h"
#include "platform/associations.h"
#include "platform/dosview.h"
#include "platform/profile.h"
#include "tests/library/quarn_fixture.h"

namespace quarntest {
namespace {

// Checks the disk-space figures, the program lookup, the win.ini section removal and the loader
// that maps a DLL name to a host library. The arithmetic is tested on plain numbers; the service
// calls go through the quarn table against a drive laid out on the host, so each result can be
// compared with what the host holds. The lookup test replaces the process environment and puts
// PATH back at its end. The loader test needs libquarn.so and the older library beside the test
// program.
TEST(FreeFigures, FromClusterCounts) {
    struct Case {
        // Both counts are in clusters: 1000 free clusters of 4 * 512 bytes give 2048000 bytes. A
        // total of 0 must give 0 percent, not a division by zero.
        uint64_t clusterBytes, total, free;
        int64_t bytes;
        // The whole percentage is cut, not rounded up, while the exact one keeps its fraction: 1
        // of 3 gives 33 and 33.33.
        int32_t percent;
        float exact;
    } cases[] = {
        {4 * 512, 4000, 1000, 2048000, 25, 25.0f},
        {512, 3, 1, 512, 33, 100.0f / 3.0f},
        {4096, 0, 0, 0, 0, 0.0f},
        // 16 TiB free of 32: the 32-bit products would overflow.
        {4096, 8ull << 30, 4ull << 30, 16ll << 40, 50, 50.0f},
        {4096, 1000, 1000, 4096000, 100, 100.0f},
    };
    for (const Case& c : cases) {
        const quarn::FreeFigures f = quarn::ComputeFreeFigures(c.clusterBytes, c.total, c.free);
        EXPECT_EQ(f.bytesFree, c.bytes);
        EXPECT_EQ(f.percentFree, c.percent);
        EXPECT_FLOAT_EQ(f.percentExact, c.exact);
    }
}

class Services : public QuarnFixture {};

TEST_F(Services, GetFreeBytes) {
    struct statvfs sv {};
    ASSERT_EQ(statvfs(root.c_str(), &sv), 0);
    // 256 + 3 is 259, whose low 8 bits are 3, so both numbers must mean drive C.
    for (int16_t number : {int16_t(3), int16_t(256 + 3)}) {
        // Starting at -1 shows whether the call wrote the figure, since a real one is never
        // negative.
        int64_t bytes = -1;
        int32_t percent = -1;
        float exact = -1;
        ASSERT_EQ(quarn->GetFreeBytes(&number, &bytes, &percent, &exact), 1) << number;
        // Free space moves while tests run: compare loosely with the host's figure.
        const double host = static_cast<double>(sv.f_bavail) * static_cast<double>(sv.f_frsize);
        EXPECT_NEAR(static_cast<double>(bytes), host, host * 0.05 + 64e6);
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        // Holds exact between percent and percent + 1. With 33.7 the pair 33 passes (0.2 from
        // 33.5), but a rounded 34 fails (0.8 from 34.5).
        EXPECT_NEAR(exact, percent + 0.5, 0.5 + 1e-3);
    }
    // Drive 0 is the current drive; 256 has the same low 8 bits.
    int16_t zero = 0, wrapped = 256;
    int64_t b0 = -1, b256 = -1;
    int32_t p0 = -1, p256 = -1;
    float e0 = -1, e256 = -1;
    EXPECT_EQ(quarn->GetFreeBytes(&zero, &b0, &p0, &e0), 1);
    EXPECT_EQ(quarn->GetFreeBytes(&wrapped, &b256, &p256, &e256), 1);
    EXPECT_NEAR(static_cast<double>(b0), static_cast<double>(b256), 64e6);

    // Unmapped drives: 0 and nothing written.
    for (int16_t number : {int16_t(5), int16_t(27), int16_t(255)}) {
        int64_t bytes = -1;
        int32_t percent = -1;
        float exact = -1;
        EXPECT_EQ(quarn->GetFreeBytes(&number, &bytes, &percent, &exact), 0) << number;
        EXPECT_EQ(bytes, -1);
        EXPECT_EQ(percent, -1);
        EXPECT_EQ(exact, -1);
    }
}

TEST_F(Services, GetExecutable) {
    // No desktop lookup on this machine's settings: an empty PATH and data dirs.
    const std::string bin = top + "/bin", data = top + "/share";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(data + "/applications");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // With only this empty directory on PATH, no xdg-mime can be found until the test writes its
    // own, so PIC.PNG has no program at first.
    setenv("PATH", bin.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    // The blank value after doc= must count as no association, which the LETTER.DOC case expects.
    WriteWinIni("[Extensions]\r\ntxt=gedit ^.txt\r\ndoc=  \r\n");
    MakeFile("tools/app.exe");
    MakeFile("tools/run.bat");
    MakeFile("docs/note.txt");
    MakeFile("docs/letter.doc");
    MakeFile("docs/pic.png");
    // The DOS path of long.exe has 101 characters: 3 for the drive, ten names of 8 with a
    // backslash each, and 8 for the file name.
    const std::string deep =
        "longdir1/longdir2/longdir3/longdir4/longdir5/longdir6/longdir7/"
        "longdir8/longdir9/longdir0";
    MakeFile(deep + "/long.exe");

    // A program file is its own answer, given as a full upper-case path; a document gives the
    // program from win.ini. A file name with its own path wins over dir, and a directory such as
    // DOCS counts as not found.
    struct Case {
        const char* file;
        const char* dir;
        int result;
        // Null means that only the return code is checked.
        const char* program;
    } cases[] = {
        {"APP.EXE", "C:\\TOOLS", platform::AssocFound, "C:\\TOOLS\\APP.EXE"},
        {"run.bat", "c:\\tools\\", platform::AssocFound, "C:\\TOOLS\\RUN.BAT"},
        {"C:\\TOOLS\\APP.EXE", "C:\\DOCS", platform::AssocFound, "C:\\TOOLS\\APP.EXE"},
        {"NOTE.TXT", "C:\\DOCS", platform::AssocFound, "gedit"},
        {"LETTER.DOC", "C:\\DOCS", platform::AssocNone, nullptr},
        {"PIC.PNG", "C:\\DOCS", platform::AssocNone, nullptr},
        {"GONE.TXT", "C:\\DOCS", platform::AssocFileNotFound, nullptr},
        {"APP.EXE", "C:\\NODIR", platform::AssocFileNotFound, nullptr},
        {"DOCS", "C:\\", platform::AssocFileNotFound, nullptr},
    };
    for (const Case& c : cases) {
        char exename[QUARN_EXENAME_CHARS + 1];
        // Hands over a buffer of blanks with a terminator in its last place, so its full width is
        // usable. The exact comparison below then also fails if blanks are left after the name.
        std::fill(std::begin(exename), std::end(exename) - 1, ' ');
        exename[QUARN_EXENAME_CHARS] = '\0';
        const int16_t rc = quarn->GetExecutable(c.file, c.dir, exename);
        EXPECT_EQ(rc, c.result) << c.file;
        if (c.program) {
            EXPECT_STREQ(exename, c.program) << c.file;
        }
    }

    // A program name longer than the caller's buffer is refused, not cut.
    char exename[QUARN_EXENAME_CHARS + 1] = "unchanged";
    EXPECT_EQ(quarn->GetExecutable("LONG.EXE",
                                   "C:\\LONGDIR1\\LONGDIR2\\LONGDIR3\\LONGDIR4\\LONGDIR5\\LONGDIR6"
                                   "\\LONGDIR7\\LONGDIR8\\LONGDIR9\\LONGDIR0",
                                   exename),
              32);
    EXPECT_STREQ(exename, "unchanged");

    // The desktop's default application, through xdg-mime.
    {
        // The block closes the stream, so the script is complete on disk before the lookup runs
        // it.
        std::ofstream script(bin + "/xdg-mime");
        // Answers the two queries in turn: the file type is image/png, and the default program for
        // that type is viewer.desktop.
        script << "#!/bin/sh\n"
                  "case \"$2\" in\n"
                  "  filetype) echo image/png ;;\n"
                  "  default) [ \"$3\" = image/png ] && echo viewer.desktop ;;\n"
                  "esac\n";
    }
    chmod((bin + "/xdg-mime").c_str(), 0755);
    std::ofstream(data + "/applications/viewer.desktop")
        << "[Desktop Entry]\nName=Viewer\nExec=env LANG=C \"pic-viewer\" --open %f\n";
    char viewer[QUARN_EXENAME_CHARS + 1] = "";
    std::fill(std::begin(viewer), std::end(viewer) - 1, ' ');
    viewer[QUARN_EXENAME_CHARS] = '\0';
    // The same file had no program in the table above; only the script and the desktop entry have
    // been added since.
    EXPECT_EQ(quarn->GetExecutable("PIC.PNG", "C:\\DOCS", viewer), platform::AssocFound);
    EXPECT_STREQ(viewer, "viewer.desktop");  // the starter runs the entry's Exec line

    // The environment belongs to the whole process, so later tests would otherwise search the
    // test's bin directory.
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
}

TEST_F(Services, DeleteWinSection) {
    WriteWinIni("; keep me\r\n[Old Quarn]\r\nA=1\r\nB=2\r\n\r\n[Other]\r\nC=3\r\n");
    // The section is written as [Old Quarn], so this also checks that letter case does not matter.
    EXPECT_NE(quarn->DeleteWinSection("old quarn"), 0);
    // The default comes back only if the key can no longer be found.
    EXPECT_EQ(platform::GetProfileString("Old Quarn", "A", "gone", 80), "gone");
    EXPECT_EQ(platform::GetProfileString("Other", "C", "", 80), "3");
    EXPECT_EQ(platform::GetProfileString("Drives", "C", "", 400), root);
    // Comments are not reachable through the profile calls, so the file itself is read.
    EXPECT_NE(ReadHost(windir + "/win.ini").find("; keep me"), std::string::npos);
}

TEST(Loader, MapsTheDllNameAndReportsFailures) {
    char self[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string dir =
        std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path().string();
    // Any DOS directory is dropped, the base name is put in lower case, and the result is looked
    // for beside the running program.
    EXPECT_EQ(quarnlib::LibraryHostPath("Quarn.DLL"), dir + "/libquarn.so");
    EXPECT_EQ(quarnlib::LibraryHostPath("C:\\WINDOWS\\QUARN.DLL"), dir + "/libquarn.so");

    quarnlib::Library missing;
    EXPECT_FALSE(missing.Load("Nothere.DLL"));
    EXPECT_FALSE(missing.Loaded());
    EXPECT_NE(missing.Error().find("Unable to load Nothere.DLL"), std::string::npos)
        << missing.Error();
    EXPECT_NE(missing.Error().find(dir + "/libnothere.so"), std::string::npos);

    quarnlib::Library quarn;
    ASSERT_TRUE(quarn.Load()) << quarn.Error();
    EXPECT_NE(quarn.Get().QuarnAll, nullptr);
    EXPECT_NE(quarn.Get().DeleteWinSection, nullptr);
    // The optional entries point at the No functions when a library lacks them, so a different
    // address shows that the real export was bound.
    EXPECT_NE(quarn.Get().QuarnCancel, &quarnlib::NoQuarnCancel);
    EXPECT_NE(quarn.Get().QuarnUnreadDir, &quarnlib::NoQuarnUnreadDir);
    EXPECT_NE(quarn.Get().QuarnWritten, &quarnlib::NoQuarnWritten);
    quarn.Unload();
    EXPECT_FALSE(quarn.Loaded());

    // A library without the optional exports still loads; their calls do nothing.
    quarnlib::Library old;
    ASSERT_TRUE(old.Load("QuarnOld.DLL")) << old.Error();
    EXPECT_EQ(old.Get().QuarnCancel, &quarnlib::NoQuarnCancel);
    // Callers need no null check: the entry is callable even though the library does not export
    // it.
    old.Get().QuarnCancel();
    EXPECT_EQ(old.Get().QuarnUnread(), 0);
    EXPECT_EQ(old.Get().QuarnUnreadDir(0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(old.Get().QuarnWritten(), -1);  // the List File's size tells then
}

}  // namespace
}  // namespace quarntest
