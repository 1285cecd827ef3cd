// SPDX-License-Identifier: GPL-3.0-or-later
// The loader of the QUARN search library: opens "Quarn.DLL" at run time and
// binds its exports by name, as the program binds a DLL. The file name maps
// to libquarn.so among the program's own files (platform/programfiles.h).
#pragma once

#include <string>

#include "library/quarn.h"

namespace quarnlib {

using QuarnAllFn = decltype(&QUARNALL);
using QuarnSubFn = decltype(&QUARNSUB);
using QuarnXFn = decltype(&QUARNX);
using GetFreeBytesFn = decltype(&GETFREEBYTES);
using GetExecutableFn = decltype(&GETEXECUTABLE);
using DeleteWinSectionFn = decltype(&DELETEWINSECTION);
using QuarnCancelFn = decltype(&QUARNCANCEL);
using QuarnHiddenFn = decltype(&QUARNHIDDEN);
using QuarnUnreadFn = decltype(&QUARNUNREAD);
using QuarnUnreadDirFn = decltype(&QUARNUNREADDIR);
using QuarnWrittenFn = decltype(&QUARNWRITTEN);

// Stand in for optional exports that an older library lacks.
inline void NoQuarnCancel() {}
inline void NoQuarnHidden(int16_t) {}
inline int32_t NoQuarnUnread() {
    return 0;
}
inline int32_t NoQuarnUnreadDir(int32_t, char*, int32_t, char*, int32_t) {
    return -1;
}
// -1: not known; the List File's size is the count then.
inline int32_t NoQuarnWritten() {
    return -1;
}

// The bound exports under the names the program declares them by.
struct Exports {
    QuarnAllFn QuarnAll = nullptr;
    QuarnSubFn QuarnSub = nullptr;
    QuarnXFn QuarnX = nullptr;
    GetFreeBytesFn GetFreeBytes = nullptr;
    GetExecutableFn GetExecutable = nullptr;
    DeleteWinSectionFn DeleteWinSection = nullptr;
    // Optional exports: always callable, a no-op when the library lacks them.
    QuarnCancelFn QuarnCancel = NoQuarnCancel;
    QuarnHiddenFn QuarnHidden = NoQuarnHidden;
    QuarnUnreadFn QuarnUnread = NoQuarnUnread;
    QuarnUnreadDirFn QuarnUnreadDir = NoQuarnUnreadDir;
    QuarnWrittenFn QuarnWritten = NoQuarnWritten;
};

// The host file that a library file name stands for: "Quarn.DLL" gives
// libquarn.so beside the running program or in its installed private
// directory.
std::string LibraryHostPath(const std::string& dllName);

class Library {
  public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens the library, binds every export and runs its start entry. On
    // failure nothing stays open and Error() tells what went wrong.
    bool Load(const std::string& dllName = "Quarn.DLL");
    // Runs the exit entry and closes the library.
    void Unload();
    bool Loaded() const { return handle_ != nullptr; }
    const Exports& Get() const { return exports_; }
    const std::string& Error() const { return error_; }

  private:
    void* handle_ = nullptr;
    Exports exports_;
    decltype(&WEP) wep_ = nullptr;
    std::string error_;
};

// The program's one instance, loaded on first use. Returns nullptr when the
// library cannot be loaded; `error` then holds the reason.
const Exports* Quarn(std::string* error = nullptr);

}  // namespace quarnlib
