// SPDX-License-Identifier: GPL-3.0-or-later
// A slow drive for the tests that need a long walk or copy, preloaded into the
// real program (LD_PRELOAD): a directory whose name begins with "slow" takes a
// second to open, and each piece of a copy from such a file a second, as on
// a busy network drive. Each delay creates the file named by
// $QUARN_SLOWDRIVE_MARK, so a test knows the work is under way.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Delay(const char* path) {
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    if (strncmp(base, "slow", 4) != 0) return;
    if (const char* mark = getenv("QUARN_SLOWDRIVE_MARK")) {
        static const auto real = Next<int (*)(const char*, int, ...)>("open");
        const int fd = real(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    timespec left{1, 0};
    while (nanosleep(&left, &left) != 0) {
    }
}

mode_t ModeArgument(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    if (flags & O_DIRECTORY) Delay(path);
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    if (flags & O_DIRECTORY) Delay(path);
    static const auto real = Next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    if (flags & O_DIRECTORY) Delay(path);
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    if (flags & O_DIRECTORY) Delay(path);
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length,
                        unsigned flags) {
    char link[40], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", in);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        Delay(path);
    }
    static const auto real =
        Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    return real(in, inOffset, out, outOffset, length, flags);
}

DIR* opendir(const char* path) {
    Delay(path);
    static const auto real = Next<DIR* (*)(const char*)>("opendir");
    return real(path);
}

}  // extern "C"
