#!/usr/bin/env bash
# Starts bankhaul.exe under Wine with the given arguments and checks that it comes up and stays
# up (a missing DLL, a crash or a refused manifest ends it at once), then ends it.
# Usage: scripts/win32-window-starts.sh PREFIX BANKHAUL_EXE [ARGS]...
set -uo pipefail
prefix=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/cmake/wine-run.sh" "$prefix" "$@" &
runner=$!
sleep 8
if ! kill -0 "$runner" 2>/dev/null; then
    wait "$runner"
    echo "win32-window-starts: $1 ended by itself (status $?)" >&2
    exit 1
fi
# Only this prefix's processes: the window and Wine's own helpers.
WINEPREFIX=$prefix wineserver -k
wait "$runner" 2>/dev/null
echo "win32-window-starts: $(basename "$1") came up and stayed"
