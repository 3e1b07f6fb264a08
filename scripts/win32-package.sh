#!/usr/bin/env bash
# The Windows zip: bankhaul.exe, bankhaul-cli.exe, the README and the licence, the programs
# stripped of their debugging data. Each program must import nothing but the system's own DLLs,
# so that the zip runs on a Windows machine with nothing else installed.
# Usage: scripts/win32-package.sh [BUILD_DIR]   (default: build-win32)
set -euo pipefail
build=$(cd "${1:-build-win32}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(Bankhaul VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
name=bankhaul-$version-win32
strip=i686-w64-mingw32-strip
objdump=i686-w64-mingw32-objdump

# What every Windows since 7 has: the programs may ask for these and no others.
system_dlls="advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi user32 uxtheme winmm ws2_32"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name"
for exe in bankhaul.exe bankhaul-cli.exe; do
    "$strip" -o "$stage/$name/$exe" "$build/$exe"
    for dll in $("$objdump" -p "$stage/$name/$exe" | sed -n 's/^\tDLL Name: //p'); do
        lower=$(tr 'A-Z' 'a-z' <<<"${dll%.*}")
        if ! grep -qw "$lower" <<<"$system_dlls"; then
            echo "win32-package: $exe needs $dll, which Windows does not bring" >&2
            exit 1
        fi
    done
done
# Text files with the line ends Windows' own editors expect.
sed 's/$/\r/' "$here/README.md" >"$stage/$name/README.txt"
sed 's/$/\r/' "$here/LICENSE" >"$stage/$name/LICENSE.txt"
rm -f "$build/$name.zip"
(cd "$stage" && zip -q -r -X "$build/$name.zip" "$name")
echo "win32-package: $build/$name.zip"
unzip -l "$build/$name.zip"
