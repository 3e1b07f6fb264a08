#!/usr/bin/env bash
# Runs a Windows console program under Wine for the cross build: CMake's crosscompiling
# emulator, so test discovery and ctest start the .exe files through it.
# Usage: wine-run.sh PREFIX PROGRAM [ARGS]...
#
# PREFIX is a Wine prefix of the build's own, made on first use without asking anything:
# no display, no Mono or Gecko installer, no debug chatter. Its windows are drawn by Wine's null
# display driver, so the window's tests run headless: they create, lay out, measure and drive
# real windows, and nothing is shown. No sound driver either: the tests hear nothing, and the
# window says it has no sound output.
set -uo pipefail

prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Parallel builds and ctest -j start several programs at once; one of them sets the prefix
# up while the others wait. The first start of a fresh prefix can hang on a half-started
# wineserver, so it gets a bounded time and one more try from scratch.
if [ ! -e "$prefix/.ready-headless" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -e "$prefix/.ready-headless" ]; then
            for _ in 1 2; do
                if timeout 300 wineboot -i >/dev/null 2>&1 &&
                    timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
                        >/dev/null 2>&1 &&
                    timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f \
                        >/dev/null 2>&1 &&
                    timeout 60 wineserver -w; then
                    touch "$prefix/.ready-headless"
                    break
                fi
                wineserver -k >/dev/null 2>&1
                rm -rf "$prefix"
            done
        fi
    ) 9>"$prefix.lock"
    if [ ! -e "$prefix/.ready-headless" ]; then
        echo "wine-run: could not set up the Wine prefix $prefix" >&2
        exit 125
    fi
fi

# A console program's text-mode stdout ends its lines with CR LF; test discovery reads the
# test names from it and needs bare LF.
wine "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
