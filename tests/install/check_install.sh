#!/usr/bin/env bash
# Installs a build into a scratch folder and checks the tree that a desktop and a shell look at:
# every file in its place, the installed CLI running, the manual page, completion, desktop entry
# and metainfo sound, the desktop entry's MIME types known by the shared MIME database with the
# package's own file in it, the versions of metainfo and changelog the program's own.
# Usage: check_install.sh CMAKE BUILD_DIR VERSION WITH_WINDOW(0|1)
# Exit 77 (skipped) when a validator is missing, once everything else has passed.
set -euo pipefail
cmake=$1 build=$2 version=$3 window=$4

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$root/usr
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

files=(bin/bankhaul-cli share/bash-completion/completions/bankhaul-cli
    share/man/man1/bankhaul-cli.1.gz share/doc/bankhaul/copyright
    share/doc/bankhaul/changelog.Debian.gz)
sizes=(16 24 32 48 64 128 256)
desktop=share/applications/bankhaul.desktop
metainfo=share/metainfo/io.github.bankhaul.Bankhaul.metainfo.xml
mime=share/mime/packages/bankhaul.xml
if [ "$window" = 1 ]; then
    files+=(bin/bankhaul "$desktop" "$metainfo" "$mime" share/icons/hicolor/scalable/apps/bankhaul.svg
        share/man/man1/bankhaul.1.gz)
    for s in "${sizes[@]}"; do files+=("share/icons/hicolor/${s}x${s}/apps/bankhaul.png"); done
fi
for f in "${files[@]}"; do
    [ -f "$usr/$f" ] || fail "/usr/$f is not installed"
done
[ $failed -eq 0 ] || exit 1

for f in "$usr"/bin/*; do
    [ -x "$f" ] || fail "${f#"$root"} is not executable"
done
got=$("$usr/bin/bankhaul-cli" --version)
[ "$got" = "bankhaul-cli $version" ] || fail "installed bankhaul-cli --version says '$got'"
gzip -dc "$usr/share/man/man1/bankhaul-cli.1.gz" | grep -q '^\.SH NAME' ||
    fail "bankhaul-cli.1.gz is no manual page"
gzip -dc "$usr/share/doc/bankhaul/changelog.Debian.gz" | head -n 1 | grep -q "^bankhaul ($version-" ||
    fail "the changelog's latest entry is not version $version"

# The completion asks the installed program for its commands.
words=$(PATH="$usr/bin:$PATH" bash -c 'source "$1"
    COMP_WORDS=(bankhaul-cli se); COMP_CWORD=1; _bankhaul_cli; echo "${COMPREPLY[*]}"' - \
    "$usr/share/bash-completion/completions/bankhaul-cli")
[ "$words" = search ] || fail "completion of 'bankhaul-cli se' gives '$words'"

if [ "$window" = 1 ]; then
    grep -q "<release version=\"$version\"" "$usr/$metainfo" ||
        fail "the metainfo's releases do not name version $version"
    for s in "${sizes[@]}"; do
        png=$usr/share/icons/hicolor/${s}x${s}/apps/bankhaul.png
        dims=$(od -An -tu4 --endian=big -j16 -N8 "$png" | xargs)
        [ "$dims" = "$s $s" ] || fail "${s}x${s}/apps/bankhaul.png is $dims pixels"
    done
fi

missing=()
if [ "$window" = 1 ]; then
    if command -v desktop-file-validate >/dev/null; then
        out=$(desktop-file-validate "$usr/$desktop" 2>&1) || fail "desktop-file-validate: $out"
        [ -z "$out" ] || fail "desktop-file-validate: $out"
    else
        missing+=(desktop-file-validate)
    fi
    if command -v appstreamcli >/dev/null; then
        # validate-tree also finds the desktop entry the metainfo launches.
        for how in validate validate-tree; do
            target=$usr/$metainfo
            [ $how = validate ] || target=$root
            out=$(appstreamcli $how --no-net --strict "$target" 2>&1) ||
                fail "appstreamcli $how: $out"
        done
    else
        missing+=(appstreamcli)
    fi
fi

# The types the desktop entry names are known once the package's MIME file is in the database:
# each is ours or the shared database's, and a file manager finds each one's files by name.
if [ "$window" = 1 ]; then
    if command -v update-mime-database >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
        share=$root/mimecheck/share
        mkdir -p "$share/mime/packages" "$root/mimecheck/home"
        cp "$usr/$mime" /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/"
        # Told the scratch tree is where it looks, it has nothing to warn of but the file's faults.
        out=$(XDG_DATA_HOME=$root/mimecheck/home XDG_DATA_DIRS=$share \
            update-mime-database "$share/mime" 2>&1) || fail "update-mime-database: $out"
        [ -z "$out" ] || fail "update-mime-database: $out"
        types=$(sed -n 's/^MimeType=//p' "$usr/$desktop" | tr ';' ' ')
        [ -n "$types" ] || fail "the desktop entry names no MIME type"
        for type in $types; do
            grep -q "^[0-9]*:$type:" "$share/mime/globs2" || fail "no file name is of type $type"
        done
        declare -A expected=([game.z64]=application/x-n64-rom [game.v64]=application/x-n64-rom
            [game.n64]=application/x-n64-rom [b.ctl]=application/x-bankhaul-control
            [b.tbl]=application/x-bankhaul-table [s.sbk]=application/x-bankhaul-sequence-bank)
        files_dir=$root/mimecheck/files
        mkdir -p "$files_dir"
        for name in "${!expected[@]}"; do
            # Bytes that are no text, as in the real files.
            printf '\x80\x37\x12\x40\x00\x01' >"$files_dir/$name"
            if command -v gio >/dev/null; then
                got=$(XDG_DATA_HOME=$root/mimecheck/home XDG_DATA_DIRS=$share \
                    gio info -a standard::content-type "$files_dir/$name" |
                    sed -n 's/^ *standard::content-type: //p')
            else
                glob=$(grep -F ":*.${name##*.}" "$share/mime/globs2" | head -n 1)
                got=$(echo "$glob" | cut -d: -f2)
            fi
            [ "$got" = "${expected[$name]}" ] || fail "$name is of type '$got', not ${expected[$name]}"
        done
    else
        missing+=(update-mime-database)
    fi
fi

[ $failed -eq 0 ] || exit 1
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: ${missing[*]} not installed (scripts/install-deps.sh installs them)"
    exit 77
fi
echo "install tree complete and valid"
