#!/usr/bin/env bash
# Screenshots of every tab of the window under a virtual X server, at scale 1 and 2, to look for
# clipped text. Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]   (default: build, BUILD_DIR/screenshots)
# Needs Xvfb, xdotool and ImageMagick's import; without them it says so and does nothing.
# The display is the first free one from :90 on, or SCREENSHOTS_DISPLAY.
set -euo pipefail
build=${1:-build}
out=${2:-$build/screenshots}
. "$(dirname "$0")/screenshot-common.sh"
screenshots_begin screenshots Xvfb xdotool import
app=""
screenshots_stop() { [ -n "$app" ] && kill "$app" 2>/dev/null || true; }

"$build/mkimage" "$work/demo.v64" --tones --ctl-out "$work/demo.ctl" --tbl-out "$work/demo.tbl" >/dev/null
# Raw sounds only: nothing proves where the tables lie, so both lines are assumed.
"$build/mkimage" "$work/assumed.v64" --bank 0x1000 --bank 0x8000 --order 2 >/dev/null
"$build/mkimage" "$work/songs.z64" --size 16777216 --tones --bank 0x1000 --bank 0x200000 \
    --seq 0x400000 >/dev/null
screenshots_start_x 2400x1600
mkdir -p "$out"

# The window at $scale on the given files: $app its process, $window its id.
start_window() {
    QT_SCALE_FACTOR=$scale "$build/bankhaul" "$@" >/dev/null 2>&1 &
    app=$!
    window=$(xdotool search --sync --name "Bankhaul 0.9" | head -1)
    sleep 1
}
stop_window() {
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=""
}
# A click of button $1 at $2,$3 in the window, in pixels of scale 1.
click() { xdotool mousemove --window "$window" $(($2 * scale)) $(($3 * scale)) click "$1"; }

# Started with a control and a table file, the window shows "Sample Extractor" first; ctrl+Tab
# goes on from there.
tabs=(extractor sounds info ripper bankinfo)
for scale in 1 2; do
    start_window "$work/demo.ctl" "$work/demo.tbl"
    # Keys sent to a window are ignored by Qt: they go to the focused window, which needs no
    # window manager to be this one.
    xdotool windowfocus "$window" 2>/dev/null
    for tab in "${tabs[@]}"; do
        import -window "$window" "$out/scale${scale}_$tab.png"
        xdotool key ctrl+Tab 2>/dev/null
        sleep 0.3
    done
    # The Sounds tab once more in a larger window, where it grows.
    xdotool key ctrl+Tab 2>/dev/null
    xdotool windowsize "$window" $((800 * scale)) $((560 * scale))
    sleep 0.5
    import -window "$window" "$out/scale${scale}_sounds_large.png"
    stop_window
done
# Lib Ripper: Search (the button at 312,120 on the page, the page 2,23 into the window), then
# "Table at…" from the second line's menu, answered with an offset; the first line stays
# assumed. Coordinates are the window's, in pixels of scale 1.
for scale in 1 2; do
    start_window "$work/assumed.v64"
    click 1 342 155
    sleep 0.5
    click 3 60 117
    sleep 0.5
    xdotool key Down Return
    sleep 0.7
    dialog=$(xdotool search --name "Table at" | head -1)
    xdotool windowfocus "$dialog" 2>/dev/null
    xdotool key ctrl+a
    xdotool type 0x8200
    xdotool key Return
    sleep 0.5
    xdotool mousemove --window "$window" $((340 * scale)) $((212 * scale))
    sleep 0.3
    import -window "$window" "$out/scale${scale}_ripper_lines.png"
    # Tooltips show in the active window only.
    xdotool windowfocus "$window" 2>/dev/null
    xdotool mousemove --window "$window" $((100 * scale)) $((100 * scale))
    sleep 0.3
    xdotool mousemove --window "$window" $((102 * scale)) $((104 * scale))
    sleep 1.5
    import -window root -crop $((900 * scale))x$((300 * scale))+200+108 \
        "$out/scale${scale}_ripper_tooltip.png"
    stop_window
done
# A whole image in the Sounds tab, grown: its two sound banks and its songs in one tree, then a
# song's piano roll.
for scale in 1 2; do
    start_window "$work/songs.z64"
    xdotool windowsize "$window" $((900 * scale)) $((650 * scale))
    sleep 0.5
    click 1 328 12
    sleep 1
    import -window "$window" "$out/scale${scale}_image_tree.png"
    click 1 66 274
    sleep 1
    import -window "$window" "$out/scale${scale}_song_roll.png"
    stop_window
done
echo "screenshots: $(ls "$out"/*.png | wc -l) images in $out"
