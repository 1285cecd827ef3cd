#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR and runs the installed program:
# the README's headless example, then, with the installed tree moved to
# another prefix, a DOS action that needs the support files, the DOS box and
# the library from where they were installed.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
# Names on drive C: are DOS names: keep the fixture's own names 8.3.
work=$(mktemp -d /tmp/qiXXXXXX)
trap 'rm -rf "$work"' EXIT
dos=c:${work//\//\\}

fail() { echo "check_install: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.txt" ||
    { cat "$work/install.txt" >&2; fail "cmake --install failed"; }
prefix=$work/root/usr
for f in bin/quarnex share/quarnex/quarncls.pif share/quarnex/quarnrun.bat \
         share/quarnex/quarnex.hlp share/applications/quarnex.desktop \
         share/icons/hicolor/scalable/apps/quarnex.svg share/man/man1/quarnex.1.gz; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
ls "$prefix"/lib*/quarnex/libquarn.so >/dev/null && ls "$prefix"/lib*/quarnex/quarndos >/dev/null ||
    fail "the library or the DOS box is not installed"
# The build tree must not be what the installed program uses.
[ ! -e "$prefix/bin/libquarn.so" ] || fail "the library was installed beside the program"

mkdir -p "$work/win" "$work/tmp"
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QUARNEX_WINDIR="$work/win" \
        TEMP="$work/tmp" timeout 120 "$@"
}

# The headless example, as the README gives it, with the log in the work folder.
status=0
run "$prefix/bin/quarnex" '/dir=c:\usr\share\doc' /subdir /since=01-01-2020 \
    '/filetype=*.txt;*.md' /exit "/log=$dos\\quarnex.log" >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt" >&2; fail "the headless example ended with $status"; }
grep -q "Number of files found" "$work/quarnex.log" ||
    { cat "$work/quarnex.log" >&2; fail "the headless example's log has no result"; }

# A timed service needs the windowed half, installed beside the library.
status=0
run "$prefix/bin/quarnex" '/dir=c:\usr\share\doc' /timer=0:00:00:01 /timercount=1 \
    "/log=$dos\\timer.log" >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt" >&2; fail "the timed service ended with $status"; }
grep -q "Timer turned off by Timer" "$work/timer.log" ||
    { cat "$work/timer.log" >&2; fail "the timed service's log has no end"; }

# Moved elsewhere, the installed tree still works; a DOS action through
# quarncls.pif and quarnrun.bat copies every file found.
mv "$work/root/usr" "$work/moved"
prefix=$work/moved
mkdir -p "$work/src" "$work/out"
echo one >"$work/src/one.txt"
echo two >"$work/src/two.txt"
# A support file of the same name in the current directory is not the one run.
printf '@echo hijacked > %s\\hijack.txt\r\n' "$dos" >"$work/src/quarnrun.bat"
printf '[Quarn]\r\nAction1=Copy}} 0}}call quarnrun.bat copy %%a %s\\out}} }}dos}} }} }} }}\r\n' \
    "$dos" >"$work/win/quarn.ini"
status=0
run "$prefix/bin/quarnex" "/dir=$dos\\src" '/filetype=*.txt' /action=1 /nowarn /exit \
    "/log=$dos\\action.log" >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt" "$work/action.log" >&2; fail "the action run ended with $status"; }
# The DOS boxes run on their own: give them a moment.
for _ in $(seq 100); do
    [ -f "$work/out/one.txt" ] && [ -f "$work/out/two.txt" ] && break
    sleep 0.1
done
[ -f "$work/out/one.txt" ] && [ -f "$work/out/two.txt" ] ||
    { cat "$work/action.log" >&2; fail "the installed DOS box did not copy the files"; }
[ ! -e "$work/hijack.txt" ] || fail "a quarnrun.bat in the current directory was run"
echo "check_install: installed tree runs the headless example and, moved, a DOS action"
