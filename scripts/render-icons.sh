#!/usr/bin/env bash
# Renders the icon's PNG sizes from its drawings into data/icons/hicolor. The PNGs are committed,
# so a build needs no SVG renderer; run this after changing a drawing.
# Needs rsvg-convert and ImageMagick: scripts/install-deps.sh icons
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 24 32 48 64 128 256; do
    # Below 24 pixels the full drawing blurs into a grey blot; the small one is drawn on the grid.
    src=bankhaul.svg
    [ "$size" -lt 24 ] && src=bankhaul-16.svg
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" "$src" -o "hicolor/${size}x${size}/apps/bankhaul.png"
done
# The Windows window's icon: the same sizes in one .ico (the 256 one kept as PNG inside).
convert hicolor/{16x16,24x24,32x32,48x48,64x64,256x256}/apps/bankhaul.png bankhaul.ico
