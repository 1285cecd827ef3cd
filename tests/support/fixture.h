// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary drive for tests: a fixture tree that is drive C: of the DOS view,
// a Windows directory of its own, and a fixed time zone.
//
//   testing_support::Fixture fx;                 // C: is fx.Root(), TZ=UTC0
//   fx.File("docs/report.txt", "text");          // parents are made as needed
//   fx.File("big.bin", {.size = 5'000'000'000}); // sparse
//   fx.File("old.txt", {.mtime = fx.Time(1979, 6, 1)});
//   fx.File("ro.txt", {.mode = 0444});
//   fx.Dir("sub"); fx.Fifo("pipe"); fx.Symlink("loop", ".");   // a link to its own directory
//   char d = fx.AddDrive('D');                   // another temporary drive
//
// Every path argument is relative to the root of drive C (or absolute). The
// destructor removes everything and puts QUARNEX_WINDIR and TZ back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct FileSpec {
    uint64_t size = 0;                           // bytes; content is a repeating pattern
    std::optional<time_t> mtime = std::nullopt;  // modification time (seconds since the epoch)
    long mtimeNsec = 0;                          // its nanoseconds
    std::optional<mode_t> mode = std::nullopt;   // permission bits
    std::optional<std::string> content = std::nullopt;  // exact content instead of size
};

class Fixture {
  public:
    using FileSpec = testing_support::FileSpec;

    // tz: the time zone for the whole test, e.g. "UTC0" or "EST5EDT".
    explicit Fixture(const std::string& tz = "UTC0");
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Host root of drive C:, and the Windows directory (holds win.ini).
    const std::string& Root() const { return root_; }
    const std::string& WinDir() const { return winDir_; }
    // Host path of a fixture path.
    std::string Host(const std::string& rel) const;

    // Creates a file (parent directories too) and returns its host path.
    std::string File(const std::string& rel, const FileSpec& shape = {});
    std::string File(const std::string& rel, const std::string& content);
    std::string Dir(const std::string& rel, std::optional<mode_t> mode = std::nullopt);
    std::string Fifo(const std::string& rel);
    // A symbolic link at rel pointing to target (taken as given: relative
    // targets are relative to the link's directory). A link to "." or ".."
    // is a walk loop; two links naming each other are a broken loop.
    std::string Symlink(const std::string& rel, const std::string& target);
    void SetTime(const std::string& rel, time_t mtime, long nsec = 0);
    void SetMode(const std::string& rel, mode_t mode);

    // Seconds since the epoch of a local time in the fixture's time zone.
    static time_t Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    // Makes another drive with a fresh root (or the given host directory),
    // rewrites win.ini and reloads the drive table. Returns the letter.
    char AddDrive(char letter, const std::string& hostRoot = {});
    // Host root of a drive added with AddDrive (or 'C').
    std::string DriveRoot(char letter) const;
    // Replaces win.ini with this text (CR LF or LF as given) and reloads the drives.
    void WriteWinIni(const std::string& text);
    // Extra text kept in win.ini after [Drives] whenever it is rewritten.
    void SetWinIniExtra(const std::string& text);

    // Host directory beside the drive roots: on no drive.
    std::string Outside(const std::string& rel = {}) const;

  private:
    void WriteDrives();
    std::string base_, root_, winDir_;
    std::vector<std::pair<char, std::string>> drives_;
    std::string extra_;
    std::optional<std::string> oldWinDir_, oldTz_;
};

}  // namespace testing_support
