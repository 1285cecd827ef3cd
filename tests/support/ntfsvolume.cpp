// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ntfsvolume.h"

#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dosview.h"

namespace testing_support {

namespace {
// Builds an 8 MB NTFS image, mounts it through ntfs-3g and reads or writes the attribute word of
// files on it. The constructor does this as root and otherwise leaves the object unmounted.
// Remount and the destructor have the DOS view reload its drives before unmounting, since a file
// it keeps open would make the mount busy. mounted_ tells the destructor whether there is a mount
// to take down.
bool Mount(const std::string& image, const std::string& at, const std::string& options) {
    const std::string cmd = "ntfs-3g " + (options.empty() ? "" : "-o '" + options + "' ") + "'" +
                            image + "' '" + at + "' 2>/dev/null";
    // The driver of an earlier mount may still be closing the image for a moment.
    for (int tries = 0; tries < 50; ++tries) {
        // With 100 ms after each failed try, 50 tries wait about five seconds before giving up.
        if (std::system(cmd.c_str()) == 0) return true;
        usleep(100000);
    }
    return false;
}
}  // namespace

NtfsVolume::NtfsVolume(const std::string& base) : base_(base), root_(base + "/mnt") {
    if (geteuid() != 0) return;
    std::filesystem::create_directories(root_);
    const std::string img = base_ + "/vol.img";
    const std::string make =
        "truncate -s 8M '" + img + "' && mkntfs -F -Q -q '" + img + "' >/dev/null 2>&1";
    mounted_ = std::system(make.c_str()) == 0 && Mount(img, root_, "");
}

NtfsVolume::~NtfsVolume() {
    if (!mounted_) return;
    dos::ReloadDrives();
    umount2(root_.c_str(), MNT_DETACH);
}

bool NtfsVolume::Remount(const std::string& options) {
    dos::ReloadDrives();
    // A plain unmount fails while something is open on the volume; mounted_ then stays true, so
    // the destructor still detaches it.
    if (umount2(root_.c_str(), 0) != 0) return false;
    mounted_ = Mount(base_ + "/vol.img", root_, options);
    dos::ReloadDrives();
    return mounted_;
}

uint32_t NtfsVolume::Attrib(const std::string& host) {
    unsigned char b[4] = {};
    if (getxattr(host.c_str(), "system.ntfs_attrib_be", b, 4) != 4) return 0xFFFFFFFF;
    // The bytes are big-endian: 00 00 00 21 gives 0x21.
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

bool NtfsVolume::SetAttrib(const std::string& host, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return setxattr(host.c_str(), "system.ntfs_attrib_be", b, 4, 0) == 0;
}

}  // namespace testing_support
