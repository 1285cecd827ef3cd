// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/library/quarn_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarntest {

time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    return testing_support::Fixture::Time(year, month, day, hour, minute, second);
}

void QuarnFixture::SetUp() {
    fx = std::make_unique<testing_support::Fixture>("UTC0");
    root = fx->Root();
    windir = fx->WinDir();
    fx->AddDrive('D');
    listRoot = fx->DriveRoot('D');
    listHost = listRoot + "/list.tmp";
    top = std::filesystem::path(root).parent_path().string() + "/scratch";
    std::filesystem::create_directories(top);
    std::string error;
    quarn = quarnlib::Quarn(&error);
    // A fatal failure here makes GoogleTest skip the test body, so tests may use `quarn` without
    // checking it.
    ASSERT_NE(quarn, nullptr) << error;
}

void QuarnFixture::TearDown() {
    fx.reset();
}

std::string QuarnFixture::Host(const std::string& rel) const {
    return fx->Host(rel);
}

void QuarnFixture::MakeDir(const std::string& rel) {
    fx->Dir(rel);
}

void QuarnFixture::MakeFile(const std::string& rel, uint64_t size, time_t mtime, mode_t mode) {
    testing_support::FileSpec shape;
    shape.size = size;
    // Zero stands for the fixed default, noon on 2020-06-01, so a file dated at the epoch itself
    // cannot be asked for here.
    shape.mtime = mtime ? mtime : Utc(2020, 6, 1, 12, 0, 0);
    shape.mode = mode;
    fx->File(rel, shape);
}

void QuarnFixture::WriteWinIni(const std::string& extra) {
    fx->SetWinIniExtra(extra);
}

// A file that cannot be opened reads as an empty string, the same as an empty one.
std::string QuarnFixture::ReadHost(const std::string& hostPath) const {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int16_t QuarnFixture::Sub(const std::string& patterns, const std::string& dir,
                          const std::string& flag, int32_t since) {
    // A value no search counts to: a test that still finds -7 knows the call failed without
    // setting the count.
    count = -7;
    return quarn->QuarnSub(patterns.c_str(), dir.c_str(), flag.c_str(), "D:\\LIST.TMP", &since,
                           &count);
}

int16_t QuarnFixture::All(const std::string& patterns, const std::string& drives, int32_t since) {
    count = -7;
    return quarn->QuarnAll(patterns.c_str(), " ", drives.c_str(), "D:\\LIST.TMP", &since, &count);
}

std::vector<std::string> QuarnFixture::Blocks() const {
    const std::string data = ReadHost(listHost);
    EXPECT_EQ(data.size() % 128, 0u) << "List File of " << data.size() << " bytes";
    std::vector<std::string> blocks;
    // A cut last block is left out: 300 bytes fail the check above, yet still give two blocks.
    for (size_t i = 0; i + 128 <= data.size(); i += 128) blocks.push_back(data.substr(i, 128));
    return blocks;
}

std::vector<std::string> QuarnFixture::Names() const {
    std::vector<std::string> names;
    for (const std::string& b : Blocks()) {
        // A block starting with a TAB continues the directory of the record before it and holds no
        // name.
        if (b[0] == '\t') continue;
        std::string name;
        // Blanks go only from the eight name columns: "READ    .ME " becomes "READ.ME ".
        for (size_t i = 0; i < 12; ++i)
            if (i >= 8 || b[i] != ' ') name += b[i];
        // Trims the extension's padding but keeps the dot, so "README  .   " ends as "README.".
        names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    return names;
}

}  // namespace quarntest
