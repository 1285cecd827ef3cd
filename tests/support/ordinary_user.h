// SPDX-License-Identifier: GPL-3.0-or-later
// Permission checks do not bind root, and CI runs as root: a test part that
// needs them runs as an ordinary user (nobody) in a child process that owns
// the fixture tree. Run by an ordinary user, the part runs in place.
//
//   testing_support::AsOrdinaryUser(fixtureBase, [&] { ...EXPECT_...; });
#pragma once

#include <functional>
#include <string>

namespace testing_support {

// The user and group the part runs as under root.
constexpr unsigned kOrdinaryId = 65534;

// Gives `tree` (recursively) to the ordinary user, then runs `body` as that
// user in a child process; a failure in the child fails the calling test.
void AsOrdinaryUser(const std::string& tree, const std::function<void()>& body);

// Where a part run as the ordinary user finds the program: under root, its
// own files (the program, its libraries, helper programs and support files)
// copied from `binDir` into `dir`, since the build tree may lie where that
// user cannot reach (a private clone in a home directory of mode 0700);
// otherwise `binDir` itself. Returns the directory to run them from.
std::string ProgramFilesFor(const std::string& dir, const std::string& binDir);

}  // namespace testing_support
