#!/usr/bin/env bash
# Screenshots of every tab of the Windows window (bankhaul.exe) under Wine and a virtual X
# server, at 96 and at 192 dpi, to look for clipped text and misplaced controls.
# Usage: scripts/win32-screenshots.sh [BUILD_DIR] [OUT_DIR]   (default: build-win32, BUILD_DIR/screenshots)
# Needs Xvfb, xdotool, ImageMagick's import and Wine; without them it says so and does nothing.
# The display is the first free one from :90 on, or SCREENSHOTS_DISPLAY.
set -euo pipefail
build=${1:-build-win32}
out=${2:-$build/screenshots}
. "$(dirname "$0")/screenshot-common.sh"
screenshots_begin win32-screenshots Xvfb xdotool import wine wineboot wineserver
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)

# A prefix of its own: the tests' prefix draws with the null driver, this one on the X server.
export WINEPREFIX=$build/wineprefix-x11
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
screenshots_stop() { wineserver -k >/dev/null 2>&1 || true; }

screenshots_start_x 1600x1200
[ -e "$WINEPREFIX/.ready" ] || { timeout 300 wineboot -i >/dev/null 2>&1; wineserver -w; touch "$WINEPREFIX/.ready"; }

# The demo bank beside its image, in a folder whose name is not ASCII: what the window shows
# is the wide-character path.
files="$work/Bänke"
mkdir -p "$files"
# mkimage takes its arguments in the ANSI code page: it writes into a plain folder first.
"$here/cmake/wine-run.sh" "$build/wineprefix" "$build/mkimage.exe" "Z:$work/demo.v64" --tones \
    --bank 0x1000 --bank 0x52344 --ctl-out "Z:$work/demo.ctl" --tbl-out "Z:$work/demo.tbl" >/dev/null
mv "$work"/demo.* "$files/"
mkdir -p "$out"

# Wine draws the frame itself on a desktop of its own, so the shot shows the window whole.
# The window's caption is clicked once, so that the keys that follow go to it.
start() {
    wine explorer /desktop=shot,$1 "$build/bankhaul.exe" "${@:2}" >/dev/null 2>&1 &
    for _ in $(seq 1 100); do
        xdotool search --name "Bankhaul 0.9" >/dev/null 2>&1 && break
        sleep 0.2
    done
    sleep 2
    xdotool mousemove $((200 * dpi / 96 + 120)) $((108 * dpi / 96 + 8 * dpi / 96)) click 1
    sleep 0.5
}
shot() {
    import -window root "$out/$1.png"
}
key() {
    xdotool key --delay 150 "$@"
    sleep 0.6
}

for dpi in 96 192; do
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
    wineserver -w
    size=$((dpi == 96 ? 900 : 1500))x$((dpi == 96 ? 640 : 1100))
    # Started with a control and a table file: "Sample Extractor" first, then round the tabs.
    start "$size" "$(winepath -w "$files/demo.ctl")" "$(winepath -w "$files/demo.tbl")"
    shot "dpi${dpi}_extractor"
    for tab in sounds info ripper bankinfo; do
        key ctrl+Tab
        shot "dpi${dpi}_$tab"
    done
    # View on "Bank Info": from the tab control past Open and the list to View.
    key Tab Tab Tab space
    shot "dpi${dpi}_bankinfo_view"
    # "Sounds" once more, the window maximized by a double click on its caption: the tab grows
    # with it.
    key ctrl+Tab ctrl+Tab
    xdotool mousemove $((200 * dpi / 96 + 120)) $((108 * dpi / 96 + 8 * dpi / 96)) click --repeat 2 --delay 80 1
    sleep 1
    shot "dpi${dpi}_sounds_large"
    wineserver -k >/dev/null 2>&1 || true
    sleep 1
    # Started with the image: "Lib Ripper", and Search from the keyboard.
    start "$size" "$(winepath -w "$files/demo.v64")"
    key Tab Tab Tab space
    shot "dpi${dpi}_ripper_search"
    wineserver -k >/dev/null 2>&1 || true
    sleep 1
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
echo "win32-screenshots: $(ls "$out"/*.png | wc -l) images in $out"
