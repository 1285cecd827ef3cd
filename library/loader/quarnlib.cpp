// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/loader/quarnlib.h"

#include <dlfcn.h>
#include <limits.h>

#include <cctype>

#include "platform/programfiles.h"

namespace quarnlib {
namespace {

// Turns a DLL-style name into a host path, opens that shared object and fills a table of function
// pointers looked up by export name. Load works on local variables and stores the handle, table
// and exit entry in the Library only after the required exports are bound and LIBMAIN has returned
// nonzero, so a failed attempt leaves just an error text. Unload reverses this. Quarn wraps both
// in one static instance that callers share.
template <typename Fn>
bool Bind(void* handle, const char* name, Fn& fn, std::string& error) {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        const char* why = dlerror();
        error = std::string("The export ") + name + " is missing" +
                (why ? std::string(": ") + why : "");
        return false;
    }
    fn = reinterpret_cast<Fn>(symbol);
    return true;
}

// An export that older libraries lack: the stand-in stays when it is missing.
template <typename Fn>
void BindOptional(void* handle, const char* name, Fn& fn) {
    if (void* symbol = dlsym(handle, name)) fn = reinterpret_cast<Fn>(symbol);
}

}  // namespace

std::string LibraryHostPath(const std::string& dllName) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept. "C:\APPS\Quarn.DLL" becomes "Quarn.DLL", then "quarn.dll", "quarn" and finally
    // "libquarn.so".
    std::string base = dllName.substr(dllName.find_last_of("\\/:") + 1);
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && base.substr(dot) == ".dll") base.resize(dot);
    const std::string file = "lib" + base + ".so";
    const std::string found = platform::FindPrivateFile(file);
    if (!found.empty()) return found;
    // None there: the name beside the program, for the load error to show.
    const std::string dir = platform::ProgramDirectory();
    // The result holds a slash in each case, so dlopen takes it as a path and does not search the
    // system's library directories. An empty dir gives "./libquarn.so", and "/" gives
    // "/libquarn.so" without a doubled slash.
    return (dir.empty() ? std::string(".") : dir == "/" ? std::string() : dir) + "/" + file;
}

Library::~Library() {
    Unload();
}

bool Library::Load(const std::string& dllName) {
    // Once loaded, a further call succeeds without looking at dllName; another library needs
    // Unload first.
    if (handle_) return true;
    error_.clear();
    const std::string host = LibraryHostPath(dllName);
    void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        const std::string file = host.substr(host.rfind('/') + 1);
        if (platform::FindPrivateFile(file).empty()) {
            // Not there at all: every place it was looked for.
            std::string tried;
            for (const std::string& dir : platform::PrivateDirectories())
                tried += (tried.empty() ? "" : ", ") + (dir == "/" ? "" : dir) + "/" + file;
            error_ = "Unable to load " + dllName + ": no " + file + " at " +
                     (tried.empty() ? host : tried);
        } else {
            error_ = "Unable to load " + dllName + " (" + host + ")" +
                     (why ? std::string(": ") + why : "");
        }
        return false;
    }
    Exports e;
    decltype(&LIBMAIN) libmain = nullptr;
    decltype(&WEP) wep = nullptr;
    std::string why;
    // The && chain stops at the first missing export, so why names that one.
    const bool bound = Bind(handle, "QUARNALL", e.QuarnAll, why) &&
                       Bind(handle, "QUARNSUB", e.QuarnSub, why) &&
                       Bind(handle, "QUARNX", e.QuarnX, why) &&
                       Bind(handle, "GETFREEBYTES", e.GetFreeBytes, why) &&
                       Bind(handle, "GETEXECUTABLE", e.GetExecutable, why) &&
                       Bind(handle, "DELETEWINSECTION", e.DeleteWinSection, why) &&
                       Bind(handle, "LIBMAIN", libmain, why) && Bind(handle, "WEP", wep, why);
    BindOptional(handle, "QUARNCANCEL", e.QuarnCancel);
    BindOptional(handle, "QUARNUNREAD", e.QuarnUnread);
    BindOptional(handle, "QUARNUNREADDIR", e.QuarnUnreadDir);
    BindOptional(handle, "QUARNHIDDEN", e.QuarnHidden);
    BindOptional(handle, "QUARNWRITTEN", e.QuarnWritten);
    if (!bound) {
        dlclose(handle);
        error_ = "Unable to use " + dllName + " (" + host + "): " + why;
        return false;
    }
    // A start entry that returns 0 refuses the load; WEP is not called then.
    if (libmain(reinterpret_cast<uintptr_t>(handle), 0, 0, "") == 0) {
        dlclose(handle);
        error_ = "Unable to start " + dllName + " (" + host + ")";
        return false;
    }
    handle_ = handle;
    exports_ = e;
    wep_ = wep;
    return true;
}

void Library::Unload() {
    if (!handle_) return;
    // The exit entry is code inside the library, so it must run before dlclose can unmap it.
    if (wep_) wep_(0);
    dlclose(handle_);
    handle_ = nullptr;
    exports_ = Exports{};
    wep_ = nullptr;
}

const Exports* Quarn(std::string* error) {
    static Library library;
    // A failed load is not remembered: the next call tries again.
    if (!library.Loaded() && !library.Load()) {
        if (error) *error = library.Error();
        return nullptr;
    }
    return &library.Get();
}

}  // namespace quarnlib
