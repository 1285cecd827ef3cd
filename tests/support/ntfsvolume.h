// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh NTFS image mounted through ntfs-3g, in a temporary directory of the
// test's own (other tests may mount theirs at the same time). Needs root.
//
//   testing_support::NtfsVolume vol(fx.Outside("ntfs"));
//   if (!vol.Mounted()) ...;  fx.AddDrive('N', vol.Root());
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

class NtfsVolume {
  public:
    // Makes base/vol.img (8 MB) and mounts it at base/mnt.
    explicit NtfsVolume(const std::string& base);
    ~NtfsVolume();
    NtfsVolume(const NtfsVolume&) = delete;
    NtfsVolume& operator=(const NtfsVolume&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Root() const { return root_; }
    // Mounts it again with these ntfs-3g options ("ro"); the DOS view lets
    // go of what it kept open first.
    bool Remount(const std::string& options);

    // The volume's attribute of a file, as getfattr -n system.ntfs_attrib_be shows it.
    static uint32_t Attrib(const std::string& host);
    static bool SetAttrib(const std::string& host, uint32_t value);

  private:
    std::string base_, root_;
    bool mounted_ = false;
};

}  // namespace testing_support
