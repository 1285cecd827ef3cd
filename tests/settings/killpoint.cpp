// SPDX-License-Identifier: GPL-3.0-or-later
// Kills the real program with SIGKILL at a chosen point of a copy, preloaded
// into it (LD_PRELOAD): just before the first call of $QUARN_KILL_AT
// (copy_file_range, fchmod, futimens, linkat, renameat) that writes into a
// directory whose path holds $QUARN_KILL_IN. As the OOM killer or a power
// cut would, with nothing run after it.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The path of an open descriptor (AT_FDCWD: the working directory).
bool PathOf(int fd, char* out, size_t size) {
    char link[40];
    if (fd == AT_FDCWD)
        snprintf(link, sizeof link, "/proc/self/cwd");
    else
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    if (n <= 0) return false;
    out[n] = '\0';
    return true;
}

void MaybeDie(const char* function, int fd, const char* path = nullptr) {
    const char* at = getenv("QUARN_KILL_AT");
    const char* in = getenv("QUARN_KILL_IN");
    if (!at || !in || strcmp(at, function) != 0) return;
    char where[4096];
    if (path && path[0] == '/') {
        snprintf(where, sizeof where, "%s", path);
    } else if (!PathOf(fd, where, sizeof where)) {
        return;
    }
    if (strstr(where, in)) kill(getpid(), SIGKILL);
}

}  // namespace

extern "C" {

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length,
                        unsigned flags) {
    MaybeDie("copy_file_range", out);
    static const auto real =
        Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    return real(in, inOffset, out, outOffset, length, flags);
}

int fchmod(int fd, mode_t mode) {
    MaybeDie("fchmod", fd);
    static const auto real = Next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

int futimens(int fd, const struct timespec times[2]) {
    MaybeDie("futimens", fd);
    static const auto real = Next<int (*)(int, const struct timespec*)>("futimens");
    return real(fd, times);
}

int linkat(int oldDir, const char* oldPath, int newDir, const char* newPath, int flags) {
    MaybeDie("linkat", newDir, newPath);
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(oldDir, oldPath, newDir, newPath, flags);
}

int renameat(int oldDir, const char* oldPath, int newDir, const char* newPath) {
    MaybeDie("renameat", newDir, newPath);
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(oldDir, oldPath, newDir, newPath);
}

int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath, unsigned flags) {
    MaybeDie("renameat", newDir, newPath);
    static const auto real =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(oldDir, oldPath, newDir, newPath, flags);
}

int rename(const char* oldPath, const char* newPath) {
    MaybeDie("renameat", AT_FDCWD, newPath);
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    return real(oldPath, newPath);
}

}  // extern "C"
