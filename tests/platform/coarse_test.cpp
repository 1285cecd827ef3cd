// SPDX-License-Identifier: GPL-3.0-or-later
// Kept readings on file systems whose stamps are coarse: ext2 with 128-byte
// inodes (whole seconds) and FAT through fusefat (two seconds, no change
// time of its own, a root without stamps). Each case makes its own image and
// mounts it in a temporary directory of its own; mounting needs root, as CI
// runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/stamps.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* name;
    const char* make;   // makes the image $0
    const char* mount;  // mounts image $0 on $1
    const char* unmount;
    int grainMs;
};

const Kind kExt2{"ext2, 128-byte inodes", "mkfs.ext2 -q -F -I 128 \"$0\"",
                 "mount -o loop \"$0\" \"$1\"", "umount \"$0\"", 1000};
const Kind kFat{"FAT through fusefat", "mkfs.vfat \"$0\"", "fusefat -o rw+ \"$0\" \"$1\"",
                "umount \"$0\" || fusermount3 -u \"$0\"", 2000};

int Shell(const std::string& script, const std::string& a, const std::string& b = {}) {
    const std::string line = "sh -c '" + script + "' \"" + a + "\" \"" + b + "\" >/dev/null 2>&1";
    return std::system(line.c_str());
}

// An image of its own, mounted below a fresh temporary directory while the
// object lives.
class Volume {
  public:
    explicit Volume(const Kind& kind) : kind_(kind) {
        char pattern[] = "/tmp/quarncoarseXXXXXX";
        if (!mkdtemp(pattern)) return;
        base_ = pattern;
        mount_ = base_ + "/mnt";
        const std::string image = base_ + "/image";
        mkdir(mount_.c_str(), 0700);
        close(open(image.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        if (truncate(image.c_str(), 16 << 20) != 0) return;
        mounted_ = Shell(kind.make, image) == 0 && Shell(kind.mount, image, mount_) == 0;
    }
    ~Volume() {
        if (mounted_) Shell(kind_.unmount, mount_);
        std::error_code ec;
        if (!base_.empty()) fs::remove_all(base_, ec);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return mount_; }

  private:
    const Kind& kind_;
    std::string base_, mount_;
    bool mounted_ = false;
};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

void Sleep(int ms) {
    usleep(static_cast<useconds_t>(ms) * 1000);
}

// Waits for the start of the next grain of the clock (a whole second, an
// even one), so that what follows shares one stamp.
void WaitForGrainStart(int grainMs) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    Sleep(static_cast<int>(grainMs - ms % grainMs) + 20);
}

std::set<std::string> Names(const std::string& dosDir) {
    std::set<std::string> out;
    dos::DirSearch search;
    for (int rc = search.First(dosDir, "*.*", 0); rc == 0; rc = search.Next())
        out.insert(search.Entry().name);
    return out;
}

struct stat StatusOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

bool SameStamps(const struct stat& a, const struct stat& b) {
    return platform::SameTime(a.st_mtim, b.st_mtim) && platform::SameTime(a.st_ctim, b.st_ctim) &&
           a.st_size == b.st_size;
}

class CoarseStamps : public ::testing::TestWithParam<const Kind*> {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
        volume_ = std::make_unique<Volume>(*GetParam());
        ASSERT_TRUE(volume_->Mounted()) << GetParam()->name;
        fx_.AddDrive('D', volume_->Path());
        grain_ = GetParam()->grainMs;
    }
    void TearDown() override {
        // The drive goes before its volume does.
        fx_.WriteWinIni("[Drives]\r\nC=" + fx_.Root() + "\r\n");
        volume_.reset();
    }
    std::string On(const std::string& rel) const { return volume_->Path() + "/" + rel; }

    testing_support::Fixture fx_;
    std::unique_ptr<Volume> volume_;
    int grain_ = 0;
};

// Two changes within one grain leave the stamps as the first left them: a
// listing or a profile read between them is not trusted again.
TEST_P(CoarseStamps, ASecondChangeInTheSameGrainIsSeen) {
    // The two changes must share a grain: a machine too busy for that tries again.
    for (int attempt = 0;; ++attempt) {
        const std::string dir = "dir" + std::to_string(attempt);
        const std::string dosDir = "D:\\DIR" + std::to_string(attempt);
        const std::string ini = dir + "/p.ini", dosIni = dosDir + "\\P.INI";
        fs::create_directory(On(dir));
        WaitForGrainStart(grain_);
        Write(On(dir + "/a.txt"), "a");
        Write(On(ini), "[S]\nk=aaaa\n");
        Sleep(150);  // far more than a fine file system's tick
        EXPECT_EQ(Names(dosDir), (std::set<std::string>{"A.TXT", "P.INI"}));
        EXPECT_EQ(platform::GetPrivateProfileString("S", "k", "", 64, dosIni), "aaaa");
        const struct stat first = StatusOf(On(dir)), firstIni = StatusOf(On(ini));
        Write(On(dir + "/b.txt"), "b");
        Write(On(ini), "[S]\nk=bbbb\n");
        if (!SameStamps(first, StatusOf(On(dir))) || !SameStamps(firstIni, StatusOf(On(ini)))) {
            ASSERT_LT(attempt, 4) << "two changes never shared a grain";
            continue;
        }
        EXPECT_EQ(Names(dosDir), (std::set<std::string>{"A.TXT", "B.TXT", "P.INI"}));
        EXPECT_EQ(platform::GetPrivateProfileString("S", "k", "", 64, dosIni), "bbbb");
        // Once the grain is over the listing is kept, and still right.
        Sleep(grain_ + 100);
        EXPECT_EQ(Names(dosDir), (std::set<std::string>{"A.TXT", "B.TXT", "P.INI"}));
        EXPECT_EQ(Names(dosDir), (std::set<std::string>{"A.TXT", "B.TXT", "P.INI"}));
        break;
    }
}

// A change of our own is folded into the kept listing; another process's
// change in the same grain moves no stamp, and is seen once the grain is over.
TEST_P(CoarseStamps, AnotherChangeInTheGrainOfOurOwnIsSeenAfterIt) {
    for (int attempt = 0;; ++attempt) {
        const std::string dir = "dir" + std::to_string(attempt);
        const std::string dosDir = "D:\\DIR" + std::to_string(attempt);
        fs::create_directory(On(dir));
        Write(On(dir + "/a.txt"), "a");
        Sleep(grain_ + 100);
        EXPECT_EQ(Names(dosDir), (std::set<std::string>{"A.TXT"}));
        WaitForGrainStart(grain_);
        ASSERT_EQ(dos::MakeDirectory(dosDir + "\\SUB"), 0);
        const struct stat ours = StatusOf(On(dir));
        Write(On(dir + "/other.txt"), "b");
        if (!SameStamps(ours, StatusOf(On(dir)))) {
            ASSERT_LT(attempt, 4) << "two changes never shared a grain";
            continue;
        }
        Sleep(grain_ + 100);
        EXPECT_EQ(Names(dosDir), (std::set<std::string>{"A.TXT", "OTHER.TXT"}));
        EXPECT_EQ(dos::DosName(On(dir), "other.txt"), "OTHER.TXT");
        break;
    }
}

// Rewritten in place with the same size and its modification time put
// back: a kept profile and a kept listing follow. Where the file system
// keeps a change time that shows at once; on FAT, whose status then tells
// nothing at all, once the grain is over.
TEST_P(CoarseStamps, SameSizeWithTheModificationTimePutBackIsSeen) {
    const bool changeTime = GetParam() != &kFat;
    fs::create_directory(On("dir"));
    Write(On("dir/keep.txt"), "k");
    const std::string ini = On("p.ini");
    Write(ini, "[S]\nk=aaaa\n");
    const timespec old[2] = {{1577880000, 0}, {1577880000, 0}};  // 2020-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, ini.c_str(), old, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, On("dir").c_str(), old, 0), 0);
    Sleep(grain_ + 100);
    EXPECT_EQ(platform::GetPrivateProfileString("S", "k", "", 64, "D:\\P.INI"), "aaaa");
    EXPECT_EQ(Names("D:\\DIR"), (std::set<std::string>{"KEEP.TXT"}));
    Write(ini, "[S]\nk=bbbb\n");
    Write(On("dir/new.txt"), "n");
    ASSERT_EQ(utimensat(AT_FDCWD, ini.c_str(), old, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, On("dir").c_str(), old, 0), 0);
    if (!changeTime) Sleep(grain_ + 100);
    EXPECT_EQ(platform::GetPrivateProfileString("S", "k", "", 64, "D:\\P.INI"), "bbbb");
    EXPECT_EQ(Names("D:\\DIR"), (std::set<std::string>{"KEEP.TXT", "NEW.TXT"}));
}

// The root of a FAT volume has no stamps at all: what it holds is read
// again once the grain is over, however old its reading.
TEST(CoarseStampsFat, TheRootWithoutStampsIsReadAgain) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
    testing_support::Fixture fx;
    Volume volume(kFat);
    ASSERT_TRUE(volume.Mounted());
    fx.AddDrive('D', volume.Path());
    Write(volume.Path() + "/a.txt", "a");
    Sleep(kFat.grainMs + 100);
    EXPECT_EQ(Names("D:\\"), (std::set<std::string>{"A.TXT"}));
    Write(volume.Path() + "/b.txt", "b");
    Sleep(kFat.grainMs + 100);
    EXPECT_EQ(Names("D:\\"), (std::set<std::string>{"A.TXT", "B.TXT"}));
    fx.WriteWinIni("[Drives]\r\nC=" + fx.Root() + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Volumes, CoarseStamps, ::testing::Values(&kExt2, &kFat),
                         [](const auto& info) {
                             return std::string(info.param == &kFat ? "Fat" : "Ext2");
                         });

// The rule itself, on the clock moved by hand.
TEST(Reading, TrustFollowsTheStampsTheGrainAndOurOwnChanges) {
    struct stat st {};
    st.st_dev = 1;  // no file system to ask: the stamps tell
    st.st_ino = 2;
    st.st_size = 10;
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    st.st_mtim = st.st_ctim = {now.tv_sec - 10, 5};
    const platform::Reading settled = platform::Reading::Begin(st, -1, nullptr);
    EXPECT_TRUE(settled.Trusted(st));
    struct stat other = st;
    other.st_size = 11;
    EXPECT_FALSE(settled.Trusted(other));
    // Read in the tick of the last change, or of one dated far ahead (2446).
    struct stat fresh = st;
    fresh.st_ctim = now;
    EXPECT_FALSE(platform::Reading::Begin(fresh, -1, nullptr).Trusted(fresh));
    struct stat future = st;
    future.st_mtim = {15000000000, 1};
    EXPECT_FALSE(platform::Reading::Begin(future, -1, nullptr).Trusted(future));

    // A change of our own: folded when nothing else shows, trusted for the grain.
    platform::Reading folded = settled;
    struct stat after = st;
    after.st_mtim = after.st_ctim = now;
    after.st_size = 20;
    EXPECT_TRUE(folded.Fold(st, after));
    EXPECT_TRUE(folded.Trusted(after));
    // Read again in that tick, nothing else shown: trusted for the grain too.
    const platform::Reading again = platform::Reading::Begin(after, -1, nullptr, &folded);
    EXPECT_TRUE(again.Trusted(after));
    platform::ShiftClockForTests(int64_t{60} * 1000000);
    EXPECT_FALSE(folded.Trusted(after));
    EXPECT_FALSE(again.Trusted(after));
    platform::ShiftClockForTests(0);
    // Not folded: a status before that the reading did not hold for, or one
    // after whose stamps show another change.
    platform::Reading stale = settled;
    EXPECT_FALSE(stale.Fold(other, after));
    platform::Reading moved = settled;
    struct stat chmodded = after;
    chmodded.st_ctim.tv_nsec += 1;
    EXPECT_FALSE(moved.Fold(st, chmodded));
    // One read in the tick of a change (a directory just made) takes our
    // change on, for the grain: copies into a new directory read it once.
    platform::Reading young = platform::Reading::Begin(fresh, -1, nullptr);
    struct stat later = fresh;
    later.st_mtim = later.st_ctim = {now.tv_sec, now.tv_nsec + 1};
    EXPECT_TRUE(young.Fold(fresh, later));
    EXPECT_TRUE(young.Trusted(later));
}

}  // namespace
