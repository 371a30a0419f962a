#!/bin/bash
# What `cmake --install` puts in place, and a manual page that documents
# every option the program lists, in clean roff.
# usage: install_test.sh BINARY SOURCE-DIR
set -u
BIN=$(readlink -f "$1")
SRC=$(readlink -f "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$(dirname "$BIN")" --prefix "$WORK/prefix" >/dev/null || fail "cmake --install failed"
[ -x "$WORK/prefix/bin/zimbokvarri" ] || fail "no executable in bin/"
PAGE="$WORK/prefix/share/man/man1/zimbokvarri.1"
[ -f "$PAGE" ] || fail "no manual page in share/man/man1/"
cmp -s "$PAGE" "$SRC/docs/zimbokvarri.1" || fail "the installed manual page is not the one in docs/"
"$WORK/prefix/bin/zimbokvarri" --help >/dev/null || fail "the installed program does not run"

# Every option of --help, and the environment the program reads.
text=$(sed 's/\\-/-/g' "$SRC/docs/zimbokvarri.1")
options=$("$BIN" --help | grep -o -- ' -[-a-z]*' | sort -u)
[ -n "$options" ] || fail "--help lists no options"
for option in $options AUDIODEV DISPLAY; do
    grep -q -- "$option" <<<"$text" || fail "the manual page does not mention $option"
done

# groff warns about anything it has to guess at.
warnings=$(groff -man -ww -z "$SRC/docs/zimbokvarri.1" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"

echo "install failures: $failures"
[ "$failures" = 0 ]
