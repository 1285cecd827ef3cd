// SPDX-License-Identifier: GPL-3.0-or-later
// Files opened through a folder resolved once give what opening them by
// their whole DOS path gives: the same file, or the same error code.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/dosview.h"
#include "tests/support/fixture.h"
#include "tests/support/lockholder.h"

using testing_support::Fixture;

namespace {

// The first bytes of an open file, or the error code as text.
std::string Outcome(int rc, dos::File& f) {
    // A failed open returns here, before anything is read from f. The code stays in the text, so
    // two failures compare equal only when their codes match.
    if (rc != 0) return "error " + std::to_string(rc);
    char buf[16];
    size_t got = 0;
    if (f.Read(buf, sizeof buf, got) != 0) return "unreadable";
    return std::string(buf, got);
}

std::string ByPath(const std::string& path) {
    dos::File f;
    return Outcome(f.Open(path, dos::File::ForRead), f);
}

// The length is added only after a successful open, so an error reads the same as the one from
// ByPath, while a success has " / " and the length at its end.
std::string ByFolder(const std::shared_ptr<dos::Folder>& folder, const std::string& name) {
    dos::File f;
    uint64_t length = 0;
    const int rc = folder->OpenFile(name, f, &length);
    std::string out = Outcome(rc, f);
    if (rc == 0) out += " / " + std::to_string(length);
    return out;
}

// The folder of a DOS directory built from the root down, one level at a time.
std::shared_ptr<dos::Folder> Chain(const std::string& dir) {
    auto folder = dos::Folder::Open("C:\\");
    // Skips the three characters of "C:\". For "C:\SUB\DEEP" the loop takes "SUB" from 3 to 6,
    // then "DEEP" from 7 to 11, the end of the string. For the root alone it never runs, and the
    // root folder is returned.
    size_t from = 3;
    while (from < dir.size()) {
        size_t to = dir.find('\\', from);
        if (to == std::string::npos) to = dir.size();
        folder = dos::Folder::Below(folder, dir.substr(from, to - from));
        from = to + 1;
    }
    return folder;
}

}  // namespace

TEST(DosFolder, OpensEveryFileAsItsPathDoes) {
    Fixture fx;
    fx.File("a.txt", "alpha");
    fx.File("readme", "no extension");
    fx.File("sub/b.txt", "bravo");
    fx.File("sub/deep/c.txt", "charlie");
    fx.File("My Report.txt", "long name");
    fx.File("twin.txt", "older twin");
    fx.File("TWIN.TXT", "newer twin");
    fx.File("ro.txt", {.mode = 0444, .content = "read-only"});
    const std::string locked = fx.File("locked.txt", "locked");
    fx.Fifo("pipe");
    fx.Symlink("link.txt", "a.txt");
    fx.Symlink("broken.txt", "gone.txt");
    fx.Symlink("pipelink", "pipe");
    fx.Symlink("dirlink", "sub");
    fx.File("unread/x.txt", "x");
    // Comes after x.txt is created, since a directory without permissions would refuse new entries
    // to an ordinary user.
    fx.SetMode("unread", 0);
    // The aliases are asked for rather than written out, and only once all the files exist, so the
    // twins are named with both present.
    const std::string alias = dos::DosName(fx.Root(), "My Report.txt");
    // Case twins: one keeps the plain name, the other takes an alias.
    const std::string twinA = dos::DosName(fx.Root(), "twin.txt");
    const std::string twinB = dos::DosName(fx.Root(), "TWIN.TXT");
    // With equal names, two of the paths below would open the same file and one twin would go
    // untested.
    ASSERT_NE(twinA, twinB);

    const std::vector<std::string> paths = {
        "C:\\A.TXT",
        "C:\\README.",
        "C:\\README",
        "C:\\" + alias,
        "C:\\" + twinA,
        "C:\\" + twinB,
        "C:\\RO.TXT",
        "C:\\LOCKED.TXT",
        "C:\\NONE.TXT",
        "C:\\PIPE",
        "C:\\SUB",
        "C:\\LINK.TXT",
        "C:\\BROKEN.TXT",
        "C:\\PIPELINK",
        "C:\\BAD NAME.TXT",
        "C:\\SUB\\B.TXT",
        "C:\\SUB\\DEEP\\C.TXT",
        "C:\\DIRLINK\\B.TXT",
        "C:\\NODIR\\X.TXT",
        "C:\\A.TXT\\X.TXT",
        "C:\\SUB\\NO\\DEEPER\\X.TXT",
        "C:\\UNREAD\\X.TXT",
        "C:\\TOOLONGNAME\\X.TXT",
    };
    testing_support::LockHolder hold(locked);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string dir, name;
        dos::SplitPath(path, dir, name);
        // The expected text comes from the open by path, not from a constant, so the test demands
        // agreement and not a particular error code.
        const std::string expected = ByPath(path);
        int openRc = -1;
        const auto folder = dos::Folder::Open(dir, &openRc);
        // The folder is used even when its directory is missing, as with "C:\NODIR", so the error
        // has to come out of OpenFile.
        std::string viaFolder = ByFolder(folder, name);
        std::string viaChain = ByFolder(Chain(dir), name);
        // The folder adds the length it learnt at the open.
        for (std::string* s : {&viaFolder, &viaChain}) {
            if (s->find(" / ") != std::string::npos) s->erase(s->find(" / "));
        }
        EXPECT_EQ(viaFolder, expected);
        EXPECT_EQ(viaChain, expected);
    }
    // The loop cuts the lengths off, so this line checks one: "charlie" has 7 bytes.
    EXPECT_EQ(ByFolder(dos::Folder::Open("C:\\SUB\\DEEP"), "C.TXT"), "charlie / 7");
}

TEST(DosFolder, ManyThreadsShareOneFolderResolvedOnFirstUse) {
    Fixture fx;
    for (int i = 0; i < 64; ++i)
        fx.File("one/two/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    const auto folder =
        dos::Folder::Below(dos::Folder::Below(dos::Folder::Open("C:\\"), "ONE"), "TWO");
    // One vector for each thread, so the results need no lock.
    std::vector<std::string> got[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it; folder and got are held by reference
        // and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 64; ++i)
                got[t].push_back(ByFolder(folder, "F" + std::to_string(i) + ".TXT"));
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 64; ++i) {
            const std::string text = "file " + std::to_string(i);
            // Each thread pushed its results in order of i, so the index finds the file: 5 gives
            // "file 5 / 6" and 10 gives "file 10 / 7".
            EXPECT_EQ(got[t][i], text + " / " + std::to_string(text.size()));
        }
    }
    EXPECT_EQ(folder->DosPath(), "C:\\ONE\\TWO");
}
