// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/filelist/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dosview.h"
#include "program/filelist/filearray.h"
#include "program/filelist/growth.h"
#include "program/filelist/listbox.h"
#include "program/filelist/paging.h"
#include "program/filelist/sorting.h"
#include "program/ui/mainform.h"
#include "program/ui/waitform.h"

namespace filelist_test {

namespace fs = std::filesystem;
using namespace filelist;

void FileListTest::SetUp() {
    setenv("TZ", "UTC", 1);
    std::string pattern = (fs::temp_directory_path() / "quarnfl-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    tmp_ = buf.data();
    root_ = tmp_ + "/c";
    fs::create_directories(root_);
    fs::create_directories(tmp_ + "/win");
    std::ofstream(tmp_ + "/win/win.ini") << "[Drives]\nC=" << root_ << "\n";
    setenv("QUARNEX_WINDIR", (tmp_ + "/win").c_str(), 1);
    dos::ReloadDrives();
    SetTempDataFileName("C:\\quarn001.tmp");
    SetEndProgram([] { throw ProgramEnded{}; });
    SetFreeBytesFunction(nullptr);
    GrowHook() = nullptr;
    ASSERT_TRUE(SetLimits());
    SetTwipsPerPixel(15);
    ClearAll();
    SortList().Clear();
    FileList1().SetVisibleRows(11);
    BindScrollHandling();
    Array().scrollBusy = false;
    Array().currentTop = Array().previousTop = 0;
    ui::Form().WarnClear.checked = false;
    ui::Form().minimized = false;
    ui::Form().StartX = ui::Form().StartY = 0;
}

void FileListTest::TearDown() {
    // A procedure that ended early (a consistency stop) must not leave the
    // list frozen or the pointer busy for whatever runs next.
    EXPECT_FALSE(FileList1().RepaintSuspended()) << "repainting left suspended";
    EXPECT_EQ(ui_.hourglassDepth, 0) << "hourglass left on";
    SetEndProgram(nullptr);
    GrowHook() = nullptr;
    SetFreeBytesFunction(nullptr);
    ui::WaitForm().SetOnChange(nullptr);
    ui::WaitForm().Hide();
    ClearAll();
    std::error_code ec;
    // A test may have removed permissions on the root, which would stop remove_all. The error code
    // keeps both calls from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(tmp_, ec);
}

std::string FileListTest::Entry(const std::string& name, const std::string& dateTime, int64_t size,
                                const std::string& attr, const std::string& dir) {
    return ListLine(name, dateTime, size, attr, dir);
}

std::string FileListTest::Numbered(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    return Entry(name, "01-02-1995  10:00:00", 10 + i);
}

// Loading stops at the first refused line, so the total covers just the lines taken. The bottom
// lines must be in place before BuildBlocks decides between paging and folding back.
void FileListTest::Load(const std::vector<std::string>& lines) {
    int64_t total = 0;
    for (const std::string& l : lines) {
        if (AppendLine(l) != 0) break;
        int64_t size = 0;
        if (ReadSize(l, size) == SizeRead::Ok) total += size;
    }
    if (EntryCount() > 1 || FileList1().Count() > 1) AppendTotalLines(total);
    BuildBlocks();
}

void FileListTest::LoadNumbered(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(Numbered(i));
    Load(lines);
}

// While paging the list shows just part of the entries, so the records are read instead; the
// bottom rows are left out either way.
std::vector<std::string> FileListTest::Entries() {
    std::vector<std::string> out;
    if (Paging()) {
        for (int i = 0; i <= Array().LastIndex; ++i) out.push_back(Array().records[i].Line);
    } else {
        int n = EntryCount();
        for (int i = 0; i < n; ++i) out.push_back(FileList1().Text(i));
    }
    return out;
}

std::string FileListTest::Shown(int row) {
    return FileList1().Text(row);
}

}  // namespace filelist_test
