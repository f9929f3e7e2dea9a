#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every file sits
# where a desktop looks for it: the programs in bin, the resources and the
# status menu's icon images in share/tesk, the desktop entry (valid, handling
# the "tesk" scheme) in share/applications, the themed icon in each hicolor
# size in share/icons.
#
# Usage: install.sh BUILD_DIR APP_ID
set -u
build=$1
app=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tesk-install.XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "install: $*" >&2; failed=1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    { cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

for program in tesk tesk-extension; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
done
share=$prefix/share
for file in tesk/web/index.html tesk/Tesk_Tesk.bundle/glossary.json tesk/AppIcon.png \
    tesk/tesk-mac-cantonese.png tesk/tesk-mac-mandarin.png tesk/tesk-mac-paused.png \
    "applications/$app.desktop" "icons/hicolor/scalable/apps/$app.svg"; do
    [ -s "$share/$file" ] || fail "share/$file missing"
done
for leftover in tesk/CMakeLists.txt tesk/linux; do
    [ -e "$share/$leftover" ] && fail "share/$leftover should not be installed"
done

# Each size's icon is a PNG of that size (width and height from its header).
for size in 16 22 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/$app.png
    [ -s "$icon" ] || { fail "no ${size} px icon"; continue; }
    header=$(od -An -tx1 -j12 -N12 "$icon" | tr -d ' \n')
    want=$(printf '49484452%08x%08x' "$size" "$size")
    [ "$header" = "$want" ] || fail "$icon is not a ${size}×${size} PNG ($header)"
done

entry=$share/applications/$app.desktop
if [ -s "$entry" ]; then
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "$entry does not validate"
    fi
    for line in "Exec=tesk %u" "Icon=$app" "MimeType=x-scheme-handler/tesk;" \
        "Categories=Education;Languages;"; do
        grep -qxF "$line" "$entry" || fail "$entry lacks $line"
    done
fi

[ $failed -eq 0 ] && echo "install: all files in place under a temporary prefix"
exit $failed
