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

}  // namespace testing_support
