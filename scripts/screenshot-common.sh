# shellcheck shell=bash
# What the two screenshot scripts share, sourced by both: the tools they need, a work folder, and
# a virtual X server on a display of its own.

# screenshots_begin NAME TOOL...: without one of the tools it says so and ends the script,
# having done nothing; otherwise a fresh folder $work. The folder and the X server go when the
# script ends, after whatever the script's own screenshots_stop ends first.
screenshots_begin() {
    local tool
    screenshots_name=$1
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$screenshots_name: $tool is missing, nothing done"
            exit 0
        fi
    done
    work=$(mktemp -d)
    xvfb=""
    trap screenshots_end EXIT
}

screenshots_stop() { :; }

screenshots_end() {
    screenshots_stop
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}

# screenshots_start_x SIZE: Xvfb with a screen of SIZE (WxH) on the display SCREENSHOTS_DISPLAY
# names (=:N, for machines shared with other sessions), or on the first free one from :90 on;
# DISPLAY is exported.
screenshots_start_x() {
    local display=${SCREENSHOTS_DISPLAY:-${SCREENSHOT_DISPLAY:-}} n
    if [ -z "$display" ]; then
        for n in $(seq 90 150); do
            if [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
        done
    fi
    [ -n "$display" ] || { echo "$screenshots_name: no free display" >&2; exit 1; }
    Xvfb "$display" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    export DISPLAY=$display
}
