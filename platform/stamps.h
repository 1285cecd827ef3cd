// SPDX-License-Identifier: GPL-3.0-or-later
// What the host's time stamps can tell: whether a file or directory is as it
// was when it was read, and whether that reading may be trusted again.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace platform {

inline bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A time in nanoseconds since the epoch, held within half of int64_t's
// range (the years 1824 to 2116): the difference of two never overflows,
// whatever date a file carries.
inline int64_t Nanoseconds(const timespec& t) {
    constexpr int64_t kLimit = INT64_MAX / 2;
    constexpr int64_t kSeconds = kLimit / 1000000000 - 1;
    if (t.tv_sec > kSeconds) return kLimit;
    if (t.tv_sec < -kSeconds) return -kLimit;
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The clock the kernel stamps files with (it moves in ticks).
inline timespec ReadingStarts() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// How finely a file system's stamps tell two changes apart, and whether it
// keeps a change time of its own: where it does not (FAT), a modification
// time put back leaves no trace in any status.
struct Granularity {
    int32_t ms = 50;
    bool changeTimeKept = true;
};

// The granularity of the file system that holds an object of status st,
// found out once for each device; fd (or else path) is the object, for
// asking the file system when its device is new.
Granularity GranularityOf(const struct stat& st, int fd, const char* path);

// A reading kept for later (a directory listing, a profile, the drive
// table): the status of what was read, to the nanosecond, and how long it
// may be trusted. The one rule: a reading holds while the status is the
// same, and only when it began later than the last change by more than the
// file system's granularity (a change in the same tick moves no stamp).
// Where the file system keeps no change time, or shows no stamps at all,
// it holds for the granularity only.
class Reading {
  public:
    Reading() = default;  // never trusted

    // Before reading what has status st (taken before the read): the clock
    // now against the stamps. fd or path name the object, for the file
    // system's granularity. `earlier` is the reading this one replaces,
    // when there is one: after a change this process made itself and
    // folded in, a reading again in the same tick holds for the granularity.
    static Reading Begin(const struct stat& st, int fd, const char* path,
                         const Reading* earlier = nullptr);

    // The rule, for the status the object has now.
    bool Trusted(const struct stat& st) const;

    // After this process changed the object itself by one system call:
    // `before` and `after` are its status just before and just after that
    // call. True when the reading was of `before` and nothing else shows in
    // between; it then holds for `after` (the caller brings what it keeps up
    // to date), for the granularity only, since another change in the same
    // tick would move no stamp. False: the reading is to be dropped.
    bool Fold(const struct stat& before, const struct stat& after);

    dev_t Device() const { return dev_; }
    // Its last change is one of this process's own, folded in.
    bool OwnChange() const { return own_; }
    bool SameStatus(const struct stat& st) const;

    // For tests: a reading of status st trusted for ever, or never.
    static Reading ForTests(const struct stat& st, bool trusted);
    bool operator==(const Reading& o) const {
        return SameTime(o.mtime_, mtime_) && SameTime(o.ctime_, ctime_) && o.dev_ == dev_ &&
               o.ino_ == ino_ && o.size_ == size_ && o.until_ == until_ && o.grainMs_ == grainMs_ &&
               o.own_ == own_;
    }

  private:
    static constexpr int64_t kForever = INT64_MAX;
    static constexpr int64_t kNever = INT64_MIN;
    void Take(const struct stat& st);

    dev_t dev_ = 0;
    ino_t ino_ = 0;
    off_t size_ = 0;
    timespec mtime_{};
    timespec ctime_{};
    int64_t until_ = kNever;  // clock time in nanoseconds it is trusted up to
    int32_t grainMs_ = 0;
    bool own_ = false;  // its last change is one this process folded in
};

// For tests: the clock moved on by hand (0 puts the real one back).
void ShiftClockForTests(int64_t nanoseconds);

}  // namespace platform
