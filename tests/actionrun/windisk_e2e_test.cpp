// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on an NTFS volume through ntfs-3g: /archive lists what
// Windows' own archive bit says, Attrib -A clears that bit, short names show
// in the List File, and the temporary files may lie on the volume.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/log/logtext.h"
#include "tests/support/captured_errors.h"
#include "tests/support/fixture.h"
#include "tests/support/ntfsvolume.h"
#include "tests/support/ordinary_user.h"

namespace {

using testing_support::Fixture;
using testing_support::NtfsVolume;

class WindowsDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
        ASSERT_TRUE(vol.Mounted());
        drive.SetWinIniExtra("[intl]\r\nsShortDate=M/d/yyyy\r\n");
        drive.AddDrive('N', vol.Root());
        std::filesystem::create_directories(vol.Root() + "/tmp");
        drive.File(drive.WinDir() + "/quarn.ini",
                   "[Quarn]\r\nAction1=Clear}} 1}}%attrib %a -A}} }}win}} }} }} }}\r\n");
    }
    std::string Put(const std::string& name) {
        const std::string host = vol.Root() + "/" + name;
        FILE* f = fopen(host.c_str(), "w");
        EXPECT_TRUE(f) << host;
        if (f) {
            fputs("text", f);
            fclose(f);
        }
        return host;
    }
    // Runs quarnex over N:\ with TEMP on the volume; asUser: as nobody.
    int Run(const std::vector<std::string>& args, bool asUser = false) {
        std::string prefix, bin = QUARN_BIN_DIR;
        if (asUser) {
            bin = testing_support::ProgramFilesFor(drive.Outside("bin"), bin);
            const std::string own = "chown -R 65534:65534 '" + drive.Root() + "' '" +
                                    drive.WinDir() + "' && chown 65534:65534 '" +
                                    std::filesystem::path(drive.Root()).parent_path().string() +
                                    "'";
            if (std::system(own.c_str()) != 0) return -1;
            prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        std::string command = "cd '" + drive.Root() + "' && " + prefix +
                              "env QT_QPA_PLATFORM=offscreen TZ=UTC0 QUARNEX_WINDIR='" +
                              drive.WinDir() + "' TEMP='" + vol.Root() + "/tmp' timeout 60 '" + bin +
                              "/quarnex' /exit /nowarn '/dir=n:\\' /since=01-01-2000" +
                              " '/log=c:\\out.log'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " >'" + drive.Host("stdout.txt") + "' 2>'" + drive.Host("stderr.txt") + "'";
        const int status = std::system(command.c_str());
        captured.Add(command.substr(command.find("/quarnex'") + 1), Read("stderr.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The attribute's line as getfattr prints it.
    static std::string Getfattr(const std::string& host) {
        const std::string command =
            "getfattr --absolute-names -e hex -n system.ntfs_attrib_be '" + host + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        std::string out;
        char line[256];
        while (p && fgets(line, sizeof line, p))
            if (std::string(line).rfind("system.", 0) == 0) out = line;
        if (p) pclose(p);
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string Read(const std::string& rel) const {
        return testing_support::ReadHostFile(drive.Host(rel));
    }

    Fixture drive;
    NtfsVolume vol{drive.Outside("ntfs")};
    // Printed when the test fails.
    testing_support::CapturedErrors captured;
};

TEST_F(WindowsDisk, ArchiveRunAgreesWithWindowsOwnBit) {
    const std::string longName = Put("Long File Name.txt");
    ASSERT_EQ(setxattr(longName.c_str(), "system.ntfs_dos_name", "LONGFI~1.TXT", 12, 0), 0);
    const std::string fresh = Put("fresh.txt");
    const std::string backedUp = Put("backedup.txt");
    ASSERT_TRUE(NtfsVolume::SetAttrib(backedUp, 0x80));  // cleared by a Windows backup

    ASSERT_EQ(Run({"/archive", "/action=1"}), 0) << Read("stderr.txt");
    const std::string log = Read("out.log");
    EXPECT_NE(log.find("Temporary file:          n:\\tmp\\quarn001.tmp"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nLONGFI~1.TXT\t"), std::string::npos) << log;
    EXPECT_NE(log.find("\tN:\\LONGFI~1.TXT"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nFRESH.TXT   \t"), std::string::npos) << log;
    EXPECT_EQ(log.find("BACKEDUP"), std::string::npos) << log;
    EXPECT_NE(log.find("Number of files found :2"), std::string::npos) << log;
    EXPECT_EQ(log.find(">> Error"), std::string::npos) << log;
    // As getfattr shows it: Windows' next backup skips them too.
    for (const std::string& f : {longName, fresh, backedUp}) {
        EXPECT_EQ(NtfsVolume::Attrib(f), 0x80u) << f;
        EXPECT_EQ(Getfattr(f), "system.ntfs_attrib_be=0x00000080") << f;
    }

    ASSERT_EQ(Run({"/archive"}), 0) << Read("stderr.txt");
    EXPECT_NE(Read("out.log").find("Number of files found :0"), std::string::npos)
        << Read("out.log");
    // Written again: ntfs-3g sets the bit, and the next run lists the file.
    Put("fresh.txt");
    ASSERT_EQ(Run({"/archive"}), 0);
    EXPECT_NE(Read("out.log").find("Number of files found :1"), std::string::npos);
    EXPECT_NE(Read("out.log").find("\r\nFRESH.TXT   \t"), std::string::npos);
}

// The volume's files all show as root's: an ordinary user's temporary file
// there would be no private file, and the run says why.
TEST_F(WindowsDisk, TemporaryFileOfAnotherOwnerIsRefusedWithTheReason) {
    EXPECT_EQ(Run({}, true), 3);
    const std::string err = Read("stderr.txt");
    EXPECT_NE(err.find("The temporary directory lies on a file system without permissions: its "
                       "files belong to user 0, not to user 65534"),
              std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(vol.Root() + "/tmp/quarn001.tmp"));
}

}  // namespace
