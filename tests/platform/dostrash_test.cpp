// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting to the desktop's trash: the file and its record land where the
// desktop looks for them, on the file's own device.
#include "platform/dostrash.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dosview.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The record's lines but the time of deletion, which is checked for its form.
std::string RecordWithoutDate(const fs::path& p) {
    std::string text = Read(p);
    const size_t at = text.find("DeletionDate=");
    if (at == std::string::npos) return text;
    const std::string date = text.substr(at + 13, 19);
    EXPECT_EQ(date.size(), 19u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], 'T');
    EXPECT_EQ(date[13], ':');
    return text.substr(0, at + 13) + text.substr(at + 13 + 19);
}

// The DOS name the directory search gives the only file of a directory.
std::string OnlyFile(const std::string& dosDir) {
    dos::DirSearch search;
    return search.First(dosDir, "*.*", 0) == 0 ? dosDir + "\\" + search.Entry().name
                                               : std::string();
}

class Trash : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        oldData_ = old ? old : "";
        hadData_ = old != nullptr;
        data_ = fx.Host("../xdgdata");
        fs::create_directories(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        dos::ReloadDrives();
    }
    void TearDown() override {
        if (hadData_)
            setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    testing_support::Fixture fx;
    std::string data_, oldData_;
    bool hadData_ = false;
};

TEST_F(Trash, AFileOnTheHomeDeviceGoesToTheHomeTrash) {
    const std::string host = fx.File("data/a b.txt", "first");
    const fs::path trash = fs::path(data_) / "Trash";
    ASSERT_EQ(dos::TrashFile(OnlyFile("C:\\DATA")), 0);
    EXPECT_FALSE(fs::exists(host));
    EXPECT_EQ(Read(trash / "files" / "a b.txt"), "first");
    EXPECT_EQ(RecordWithoutDate(trash / "info" / "a b.txt.trashinfo"),
              "[Trash Info]\nPath=" + fs::path(host).parent_path().string() +
                  "/a%20b.txt\nDeletionDate=\n");
    // The directory no longer lists it.
    dos::DirSearch search;
    EXPECT_NE(search.First("C:\\DATA", "*.*", 0), 0);
    // A second file of the same name takes a name of its own.
    fx.File("data/a b.txt", "second");
    ASSERT_EQ(dos::TrashFile(OnlyFile("C:\\DATA")), 0);
    EXPECT_EQ(Read(trash / "files" / "a b.txt.2"), "second");
    EXPECT_TRUE(fs::exists(trash / "info" / "a b.txt.2.trashinfo"));
    EXPECT_EQ(Read(trash / "files" / "a b.txt"), "first");
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Trash, WhatDeleteRefusesStays) {
    const std::string ro = fx.File("ro.txt", {.mode = 0444, .content = "x"});
    fx.Dir("sub");
    EXPECT_EQ(dos::TrashFile("C:\\RO.TXT"), dos::ErrAccess);
    EXPECT_EQ(dos::TrashFile("C:\\SUB"), dos::ErrAccess);
    EXPECT_EQ(dos::TrashFile("C:\\GONE.TXT"), dos::ErrFileNotFound);
    EXPECT_TRUE(fs::exists(ro));
    EXPECT_FALSE(fs::exists(fs::path(data_) / "Trash" / "info" / "ro.txt.trashinfo"));
    // Nor a temporary file of the program.
    const char* old = std::getenv("TEMP");
    const std::string kept = old ? old : "";
    const std::string temp = fx.File("tmp/quarn001.tmp", "x");
    setenv("TEMP", fx.Host("tmp").c_str(), 1);
    EXPECT_NE(dos::TrashFile("C:\\TMP\\QUARN001.TMP"), 0);
    if (old)
        setenv("TEMP", kept.c_str(), 1);
    else
        unsetenv("TEMP");
    EXPECT_TRUE(fs::exists(temp));
}

// On a device of its own the file goes to the trash at the top of that
// mount, named from there; never across devices to the home trash.
TEST_F(Trash, AFileOnAnotherDeviceGoesToItsMountsTrash) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root (CI runs as root)";
    const fs::path mount = fs::path(fx.Root()) / "mnt";
    fs::create_directories(mount);
    ASSERT_EQ(::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m,mode=0777"), 0);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount.string()};
    fx.File("mnt/docs/n.txt", "x");
    dos::ReloadDrives();
    const std::string uid = std::to_string(geteuid());
    ASSERT_EQ(dos::TrashFile("C:\\MNT\\DOCS\\N.TXT"), 0);
    const fs::path own = mount / (".Trash-" + uid);
    EXPECT_EQ(Read(own / "files" / "n.txt"), "x");
    EXPECT_EQ(RecordWithoutDate(own / "info" / "n.txt.trashinfo"),
              "[Trash Info]\nPath=docs/n.txt\nDeletionDate=\n");
    EXPECT_FALSE(fs::exists(fs::path(data_) / "Trash" / "files" / "n.txt"));
    // The administrator's shared trash, when it is a sticky directory.
    fs::create_directories(mount / ".Trash");
    chmod((mount / ".Trash").c_str(), 01777);
    fx.File("mnt/m.txt", "y");
    ASSERT_EQ(dos::TrashFile("C:\\MNT\\M.TXT"), 0);
    EXPECT_EQ(Read(mount / ".Trash" / uid / "files" / "m.txt"), "y");
    // A link in its place is not trusted: the user's own trash again.
    fs::remove_all(mount / ".Trash");
    fs::create_directory_symlink(data_, mount / ".Trash");
    fx.File("mnt/k.txt", "z");
    ASSERT_EQ(dos::TrashFile("C:\\MNT\\K.TXT"), 0);
    EXPECT_EQ(Read(own / "files" / "k.txt"), "z");
}

}  // namespace
