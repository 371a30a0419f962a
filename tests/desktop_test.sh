#!/bin/bash
# What the desktop picks up from `cmake --install`: a desktop entry and
# software metadata that the freedesktop and AppStream validators accept
# and that agree with each other, the program and its version, and the
# icon at every size it is installed under.
# usage: desktop_test.sh BINARY SOURCE-DIR
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"

# Laid out under /usr in a scratch root, as a package would put it.
ROOT="$WORK/root"
DESTDIR="$ROOT" cmake --install "$(dirname "$BIN")" --prefix /usr >/dev/null || fail "cmake --install failed"
ID=example.vuuk.zimbokvarri
ENTRY="$ROOT/usr/share/applications/$ID.desktop"
META="$ROOT/usr/share/metainfo/$ID.metainfo.xml"
[ -f "$ENTRY" ] || fail "no desktop entry in share/applications/"
[ -f "$META" ] || fail "no software metadata in share/metainfo/"

# desktop-file-validate passes warnings with status 0: any output fails.
report=$(desktop-file-validate "$ENTRY" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
# Checks the metadata and the desktop entry it launches together; the one
# remark left is that the reserved .example domain of the ID is unknown.
report=$(appstreamcli validate-tree --no-net "$ROOT" 2>&1) || fail "appstreamcli validate-tree: $report"
echo "$report"

version=$(sed -n 's/^project(zimbokvarri VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"" "$META" ||
    fail "the metadata's releases do not name version $version with a date"
grep -q '@[A-Z_]*@' "$META" && fail "the metadata has a placeholder left: $(grep -m 1 '@[A-Z_]*@' "$META")"

# The entry starts the installed program with no options (full screen), and
# names the icon installed beside it.
[ "$(sed -n 's/^Exec=//p' "$ENTRY")" = zimbokvarri ] || fail "Exec is not plain zimbokvarri"
[ -x "$ROOT/usr/bin/zimbokvarri" ] || fail "the program the entry starts is not installed"
[ "$(sed -n 's/^Icon=//p' "$ENTRY")" = "$ID" ] || fail "the entry's icon is not $ID"
for size in 16 22 24 32 48 64 128 256; do
    icon="$ROOT/usr/share/icons/hicolor/${size}x$size/apps/$ID.png"
    file -b "$icon" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "icon ${size}x$size: $(file -b "$icon")"
done

echo "desktop failures: $failures"
[ "$failures" = 0 ]
