// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' own attributes and short names where Windows keeps them: NTFS
// volumes (ntfs-3g's system.ntfs_attrib_be and system.ntfs_dos_name, the
// kernel ntfs3 driver's system.dos_attrib) and Samba shares (user.DOSATTRIB).
// Where they exist they are the file's read-only, hidden, system and archive
// bits, so that a backup on Linux and one on Windows agree on what changed.
// Not for use outside platform/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dosinternal.h"

namespace dos::winattrib {

// Which store the entries of a directory have.
enum class Store : uint8_t {
    None,   // the view's own rules
    Ntfs,   // the volume's attribute of every entry
    Samba,  // user.DOSATTRIB where an entry holds one
};

// The store of the open directory dirFd on device dev. The file system
// tells NTFS (asked once a device); a Samba share tells by the directory
// itself or its first entries (entries may be null: then only the directory
// is asked).
// With ownStores, also DirectoryHasStores's answer, from the same look.
Store StoreOf(int dirFd, dev_t dev, const std::vector<internal::Listing::Entry>* entries,
              bool* ownStores = nullptr);
// Forgets what devices held: a device number may be another file system's
// once its own is unmounted. At each walk's start and drive table reading.
void ForgetDevices();

// Windows' bits (read-only 1, hidden 2, system 4, archive 32) of entry
// `name` of dirFd (a final link followed), whose status is st. False when it
// holds none: the view's own rules apply.
bool ReadBits(Store store, int dirFd, const char* name, const struct stat& st, uint8_t& bits);
// The same for a host path, its store found from its directory.
bool ReadBitsOfPath(const std::string& hostPath, const struct stat& st, uint8_t& bits);

// The attribute byte from the view's own reading with nothing stored (own:
// directory, read-only from the mode, hidden from a dot name, system for a
// special file) and Windows' bits: Windows decides hidden, system and
// archive; read-only is either's.
uint8_t Merge(uint8_t own, uint8_t bits, bool directory);

// Sets read-only, hidden, system and archive on a file whose store is
// Windows': 0 or the DOS code, with the reason (TakeReason) on a refusal.
// Returns kNotWindows when the file has no Windows store: the caller keeps
// to its own.
// `self` names the very file (its /proc name once opened), `hostPath` is
// the view's path of it.
constexpr int kNotWindows = -1;
int WriteAttributes(const std::string& self, const std::string& hostPath, const struct stat& st,
                    uint8_t attrib);

// The real short names of a directory's entries, by entry: empty where an
// entry has none or the directory has no NTFS store (then the whole vector
// is empty).
std::vector<std::string> ShortNames(int dirFd, dev_t dev,
                                    const std::vector<internal::Listing::Entry>& entries);

// Why the last refusal of this thread was made, once: empty when it gave none.
std::string TakeReason();
void SetReason(std::string why);

// The private-file check of an open file of the program's own (status st):
// this user's, with one name, and no one else may write it. Where the mount
// fixes the modes (ntfs-3g, FAT, exFAT show 0777 or 0755 for all) only owner
// and link count can tell. 0, or ErrAccess with the reason. A file just
// created (with the owner's mode) is only checked where the modes are fixed.
int CheckPrivate(int fd, const struct stat& st, bool created = false);

// ---- Samba's record --------------------------------------------------------

// user.DOSATTRIB: the attributes as hexadecimal text ("0x20") and a NUL,
// followed (but in the oldest form) by an NDR record: its version twice, as
// 16 bits each, and the version's fields, attrib among them.
struct DosAttrib {
    enum Form { TextOnly, Record, Unknown, Malformed } form = Malformed;
    uint16_t version = 0;
    uint32_t attrib = 0;      // the record's, else the text's
    bool readable = false;    // attrib tells: a whole record, or text that parses
    bool hasChange = false;   // the record holds a change time
    uint64_t changeTime = 0;  // 100 ns since 1601
    std::string why;          // for Unknown and Malformed
};
DosAttrib ParseDosAttrib(const std::string& value);
// The value with new attributes, in the same version with every other field
// kept, the text and the record agreeing; changeTime, when not zero, as the
// record's change time (where it holds one). Empty (why set) where the value
// cannot be rewritten.
std::string RewriteDosAttrib(const std::string& value, uint32_t attrib, uint64_t changeTime,
                             std::string& why);
// One extended attribute of the entry `name` of an open directory, as
// getxattr gives it: getxattrat(2) by the handle where the kernel has it,
// without walking the whole path again, else by the handle's /proc name.
ssize_t GetAt(int dirFd, const char* name, const char* attr, void* buf, size_t size);
// A host time as Windows counts it (100 ns since 1601).
uint64_t NtTime(const timespec& t);

}  // namespace dos::winattrib
