// SPDX-License-Identifier: GPL-3.0-or-later
// A hook that runs before every growth of the File Array; it may throw to
// stand for an allocation that fails (tests use it).
#pragma once

#include <cstddef>
#include <functional>

namespace filelist {

std::function<void(size_t slots)>& GrowHook();

}  // namespace filelist
