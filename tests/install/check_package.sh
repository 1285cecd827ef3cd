#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build tree into a temporary folder and
# checks what apt would install: the runtime dependencies dpkg-shlibdeps
# found, the program, its private files, the menu entry and icons, and what
# lintian says of it.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/qpXXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.txt" 2>&1) ||
    { cat "$work/cpack.txt" >&2; fail "cpack failed"; }
deb=$(ls "$work"/quarnex_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libstdc++6 libc6; do
    [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] ||
        fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
    fail "the package version is not the project's"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/quarnex ./usr/libexec/quarnex/quarndos ./usr/libexec/quarnex/libquarnexgui.so \
         ./usr/share/quarnex/quarncls.pif \
         ./usr/share/applications/quarnex.desktop ./usr/share/man/man1/quarnex.1.gz \
         ./usr/share/doc/quarnex/copyright ./usr/share/doc/quarnex/changelog.gz \
         ./usr/share/icons/hicolor/scalable/apps/quarnex.svg; do
    grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
for size in 16 32 48 128 256; do
    grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/quarnex.png" <<<"$contents" ||
        fail "the package lacks the ${size}x${size} icon"
done

dpkg-deb -x "$deb" "$work/root"

# Built hardened: position-independent, relocations read-only and bound at
# start, the stack protector and checked libc calls in use.
# (Each readelf output is read whole first: grep -q leaving early would end
# readelf with SIGPIPE, a failure under pipefail.)
for f in usr/bin/quarnex usr/libexec/quarnex/quarndos usr/libexec/quarnex/libquarnexgui.so \
         usr/libexec/quarnex/libquarn.so; do
    elf=$work/root/$f
    grep -q 'Type: *DYN' <<<"$(readelf -h "$elf")" || fail "$f is not position-independent"
    grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "$f has no read-only relocations"
    grep -q 'BIND_NOW\|FLAGS.*NOW' <<<"$(readelf -dW "$elf")" || fail "$f is not bound at start"
    grep -q __stack_chk_fail <<<"$(readelf --dyn-syms -W "$elf")" || fail "$f has no stack protector"
done
grep -q '__[a-z]*_chk@' <<<"$(readelf --dyn-syms -W "$work/root/usr/bin/quarnex")" ||
    fail "quarnex calls no checked libc function (_FORTIFY_SOURCE)"

# As a distribution's checks see it: no error, no warning.
lintian --fail-on error,warning -I --pedantic "$deb" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt" >&2; fail "lintian found errors or warnings"; }

# The desktop files as a desktop and a software centre read them.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/quarnex.desktop" ||
        fail "desktop-file-validate refused the menu entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$work/root" >"$work/appstream.txt" 2>&1 ||
        { cat "$work/appstream.txt" >&2; fail "appstreamcli refused the metadata"; }
fi
echo "check_package: $(basename "$deb"): Depends: $depends"
