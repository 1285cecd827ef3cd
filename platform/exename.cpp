// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/exename.h"

#include <limits.h>
#include <unistd.h>

#include "platform/dosview.h"

namespace platform {

std::string ExeHostPath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating NUL, so the count it returns sets the length; -1 on failure
    // gives the empty string.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ExeName() {
    const std::string host = ExeHostPath();
    std::string dosPath;
    return !host.empty() && dos::ToDos(host, dosPath) ? dosPath : host;
}

}  // namespace platform
