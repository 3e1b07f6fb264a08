#!/usr/bin/env bash
# Installs what building and testing Bankhaul needs on Debian, and only what is missing.
# Usage: scripts/install-deps.sh [base|asan|fuzz|win32|screenshots|package|icons]...   (default: base)
set -euo pipefail

# qt6-multimedia-dev: the sound browser's player; fonts-liberation2: faces with the metrics the
# window's fixed sizes were drawn for, which the window asks for by name. help2man writes
# bankhaul-cli's manual page from its --help; the validators check the desktop entry and the
# AppStream metainfo in the install-tree test, shared-mime-info's update-mime-database and glib's
# gio the package's MIME types; the SoundFont export's tests play what they wrote through
# fluidsynth; nlohmann-json3-dev: the JSON of bankhaul-cli --json.
want=(g++ make cmake qt6-base-dev qt6-multimedia-dev fonts-liberation2 libgtest-dev libgmock-dev
      help2man desktop-file-utils appstream shared-mime-info libglib2.0-bin fluidsynth
      nlohmann-json3-dev)
for extra in "$@"; do
    case "$extra" in
        base) ;;
        asan|fuzz) want+=(clang libclang-rt-dev) ;;
        # fonts-wine: the faces the Windows window asks for (MS Sans Serif, Tahoma, Marlett for
        # the frame's buttons), which Wine does not always bring along.
        win32) want+=(g++-mingw-w64-i686 googletest wine wine32 fonts-wine) ;;
        # The screenshots of both windows under a virtual X server.
        screenshots) want+=(xvfb xdotool imagemagick) ;;
        # dpkg-shlibdeps names the package's library dependencies; lintian checks the package.
        package) want+=(dpkg-dev file lintian) ;;
        icons) want+=(librsvg2-bin imagemagick) ;;
        *) echo "install-deps: unknown set '$extra'" >&2; exit 2 ;;
    esac
done

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for pkg in "${want[@]}"; do
    installed "$pkg" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q '^wine32$'; then
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
