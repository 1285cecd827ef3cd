// SPDX-License-Identifier: GPL-3.0-or-later
// A library as it was before its optional exports: every export the program
// needs, and nothing newer. Only the binding is tested with it.
#include "library/quarn.h"

extern "C" {

int16_t QUARNALL(const char*, const char*, const char*, const char*, const int32_t*, int32_t*) {
    return 0;
}
int16_t QUARNSUB(const char*, const char*, const char*, const char*, const int32_t*, int32_t*) {
    return 0;
}
int16_t QUARNX(const char*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*,
               int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, char*, const char*, int64_t*,
               char*) {
    return 0;
}
int16_t GETFREEBYTES(const int16_t*, int64_t*, int32_t*, float*) {
    return 0;
}
int16_t GETEXECUTABLE(const char*, const char*, char*) {
    return 31;
}
int16_t DELETEWINSECTION(const char*) {
    return 0;
}
int16_t LIBMAIN(uintptr_t, uint16_t, uint16_t, const char*) {
    return 1;
}
int16_t WEP(int16_t) {
    return 1;
}

}  // extern "C"
