// SPDX-License-Identifier: GPL-3.0-or-later
// What the host's time stamps can tell: whether a file or directory is as it
// was when it was read, and whether that reading may be trusted again.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace platform {

inline bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

inline int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The same object with the same stamps as one seen before (size aside).
inline bool SameStamps(const struct stat& st, dev_t dev, ino_t ino, const timespec& mtime,
                       const timespec& ctime) {
    return st.st_dev == dev && st.st_ino == ino && SameTime(st.st_mtim, mtime) &&
           SameTime(st.st_ctim, ctime);
}

// The clock, read before reading a file or directory whose status is then
// checked with ReadLateEnough.
inline timespec ReadingStarts() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// A change in the same clock tick as the stamp would not move it: what was
// read that soon after the last change may not be all of it, and is not
// reused on the strength of unchanged stamps.
inline bool ReadLateEnough(const timespec& readAt, const struct stat& st) {
    return Nanoseconds(readAt) - std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)) >
           50'000'000;
}

}  // namespace platform
