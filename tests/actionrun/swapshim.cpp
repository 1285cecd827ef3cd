// SPDX-License-Identifier: GPL-3.0-or-later
// Another user's swap at the worst moment, preloaded into the real program
// (LD_PRELOAD): just before the program first removes a file named
// $QUARN_SWAP_ON, the directory $QUARN_SWAP_DIR is moved aside and a link to
// $QUARN_SWAP_TARGET put in its place, as another user who owns that
// directory can do at any moment while a run works through the tree.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool swapped = false;

void SwapBefore(const char* path) {
    const char* on = getenv("QUARN_SWAP_ON");
    const char* dir = getenv("QUARN_SWAP_DIR");
    const char* target = getenv("QUARN_SWAP_TARGET");
    if (swapped || !on || !dir || !target) return;
    const char* base = strrchr(path, '/');
    if (strcmp(base ? base + 1 : path, on) != 0) return;
    swapped = true;
    const std::string aside = std::string(dir) + ".moved";
    if (rename(dir, aside.c_str()) != 0 || symlink(target, dir) != 0) {
        perror("swap");
        return;
    }
    // The other user's link, as theirs would be (where this runs as root).
    if (geteuid() == 0) (void)!lchown(dir, 65534, 65534);
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int unlink(const char* path) {
    SwapBefore(path);
    static const auto real = Next<int (*)(const char*)>("unlink");
    return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
    SwapBefore(path);
    static const auto real = Next<int (*)(int, const char*, int)>("unlinkat");
    return real(dir, path, flags);
}

}  // extern "C"
