// SPDX-License-Identifier: GPL-3.0-or-later
// The name-first directory search of the walk against the DOS view's own
// directory search: the same entries with the same details.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "platform/dosview.h"
#include "platform/doswalk.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::Fixture;

// Lists the same directories through two searches, turns every entry into one line of text and
// compares the two maps by name. The line holds name, attributes, date, time, size and whether the
// search would go down into the entry, so a difference in any of them shows up in the failure
// message. A second test covers entries and directories that are not there.
std::string Describe(const dos::DirEntry& e, bool descendable) {
    return e.name + " " + std::to_string(e.attrib) + " " + std::to_string(e.stamp.date) + " " +
           std::to_string(e.stamp.time) + " " + std::to_string(e.size) +
           (descendable ? " descend" : "");
}

// The directory holds the kinds that could be treated differently: long and dotted names, a pipe,
// and links to the directory itself, to a file and to nothing.
TEST(WalkSearch, SeesWhatTheDirectorySearchSees) {
    Fixture fx;
    fx.File("d/plain.txt",
            Fixture::FileSpec{.size = 10, .mtime = Fixture::Time(1999, 1, 2, 3, 4, 5)});
    fx.File("d/ro.txt", Fixture::FileSpec{.mode = 0444});
    fx.File("d/Long Name.text", "x");
    fx.File("d/.hidden");
    fx.File("d/stored.txt");
    fx.File("d/sys.txt");
    fx.File("d/clean.txt");
    fx.Dir("d/sub");
    fx.Dir("d/.git");
    fx.Fifo("d/pipe");
    fx.Symlink("d/loop", ".");
    fx.Symlink("d/tofile", "plain.txt");
    fx.Symlink("d/broken", "nowhere");
    // DOS dates begin in 1980, so this stamp cannot be stored as it is and both searches must
    // treat it alike.
    fx.File("old.txt", Fixture::FileSpec{.mtime = Fixture::Time(1970, 1, 2)});
    // False if an attribute could not be set; the checks at the end that depend on them are then
    // skipped.
    const bool stored = dos::SetAttributes("C:\\D\\STORED.TXT", dos::AttrHidden) == 0 &&
                        dos::SetAttributes("C:\\D\\SYS.TXT", dos::AttrSystem) == 0 &&
                        dos::SetAttributes("C:\\D\\CLEAN.TXT", 0) == 0;

    for (const char* dir : {"C:\\D", "C:"}) {
        std::map<std::string, std::string> want, got;
        dos::DirSearch search;
        // Hidden and system are not asked for, so such entries stay out of want and must stay out
        // of got as well.
        for (int rc = search.First(dir, "*.*",
                                   dos::AttrReadOnly | dos::AttrArchive | dos::AttrDirectory);
             rc == 0; rc = search.Next()) {
            const dos::DirEntry& e = search.Entry();
            // The walk is expected not to report these two, so they are left out before comparing.
            if (e.name != "." && e.name != "..") want[e.name] = Describe(e, search.Descendable());
        }
        dos::WalkSearch walk;
        ASSERT_EQ(walk.Open(dir), 0);
        while (walk.Next()) {
            dos::DirEntry e;
            if (walk.Details(e)) {
                got[walk.Name()] = Describe(e, walk.Descendable());
                EXPECT_EQ(e.name, walk.Name());
                // The hint may be unknown, but when given it must agree with the attributes read
                // later.
                if (walk.KindHint() != dos::WalkSearch::KindUnknown) {
                    EXPECT_EQ(walk.KindHint() == dos::WalkSearch::KindDirectory,
                              (e.attrib & dos::AttrDirectory) != 0);
                }
            }
        }
        EXPECT_EQ(got, want) << dir;
        // Two empty maps would be equal and prove nothing.
        EXPECT_FALSE(want.empty());
    }
    if (stored) {
        dos::WalkSearch walk;
        ASSERT_EQ(walk.Open("C:\\D"), 0);
        std::map<std::string, int> attrib;
        while (walk.Next()) {
            dos::DirEntry e;
            if (walk.Details(e)) attrib[e.name] = e.attrib;
        }
        EXPECT_EQ(attrib.count("STORED.TXT"), 0u);
        EXPECT_EQ(attrib.count("SYS.TXT"), 0u);
        EXPECT_EQ(attrib.at("CLEAN.TXT"), 0);
    }
}

TEST(WalkSearch, EntryGoneBeforeItsDetailsAndMissingDirectories) {
    Fixture fx;
    fx.File("gone.txt");
    dos::WalkSearch walk;
    ASSERT_EQ(walk.Open("C:"), 0);
    ASSERT_TRUE(walk.Next());
    EXPECT_EQ(walk.Name(), "GONE.TXT");
    // Removes the file after its name was read but before its details are, as another process
    // might do during a walk.
    ASSERT_EQ(unlink(fx.Host("gone.txt").c_str()), 0);
    dos::DirEntry e;
    EXPECT_FALSE(walk.Details(e));
    EXPECT_FALSE(walk.Next());

    dos::WalkSearch none;
    EXPECT_NE(none.Open("C:\\NOWHERE"), 0);
    // After a failed Open, Next must end the loop at once.
    EXPECT_FALSE(none.Next());
    EXPECT_NE(none.Open("Q:"), 0);
    EXPECT_NE(none.Open("C:\\GONE.TXT"), 0);
}

}  // namespace
