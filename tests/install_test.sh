#!/bin/bash
# What a person picks up: what `cmake --install` puts in place, a manual
# page that documents every option the program lists in clean roff, one
# version in the program, its manual page and the build, and the run
# command recording a video where there is no display.
# usage: install_test.sh BINARY SOURCE-DIR
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"

cmake --install "$(dirname "$BIN")" --prefix "$WORK/prefix" >/dev/null || fail "cmake --install failed"
[ -x "$WORK/prefix/bin/zimbokvarri" ] || fail "no executable in bin/"
PAGE="$WORK/prefix/share/man/man1/zimbokvarri.1.gz"
page=$(zcat "$PAGE") || fail "no gzip-compressed manual page in share/man/man1/"
"$WORK/prefix/bin/zimbokvarri" --help >/dev/null || fail "the installed program does not run"

# The version is set once, in the build, and shows up everywhere.
version=$(sed -n 's/^project(zimbokvarri VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ -n "$version" ] || fail "CMakeLists.txt sets no version"
said=$("$WORK/prefix/bin/zimbokvarri" --version)
[ "$said" = "zimbokvarri $version" ] || fail "--version says '$said', not version $version"
head -n 1 <<<"$page" | grep -q " \"zimbokvarri $version\" " || fail "the manual page's title does not name version $version"
grep -q '@[A-Z_]*@' <<<"$page" && fail "the manual page has a placeholder left: $(grep -m 1 '@[A-Z_]*@' <<<"$page")"

# Printing is checked like any other write.
for option in --version --help; do
    "$BIN" $option >/dev/full 2>"$WORK/err"
    status=$?
    [ "$status" = 1 ] || fail "$option into a full disk: status $status"
    grep -q '^zimbokvarri: .*standard output' "$WORK/err" || fail "$option into a full disk: '$(cat "$WORK/err")'"
done

# Every option of --help, and the environment the program reads.
text=${page//\\-/-}
options=$("$BIN" --help | grep -o -- ' -[-a-z]*' | sort -u)
[ -n "$options" ] || fail "--help lists no options"
for option in $options AUDIODEV DISPLAY XSCREENSAVER_WINDOW; do
    grep -q -- "$option" <<<"$text" || fail "the manual page does not mention $option"
done

# groff warns about anything it has to guess at.
warnings=$(groff -man -ww -z <<<"$page" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"

# The run command without a display: a video instead, and where it went.
mkdir "$WORK/run"
(cd "$WORK/run" && env -u DISPLAY ZIMBOKVARRI="$BIN" "$SRC/tools/run" --last-frame=30 --size=64x48 >out 2>err)
status=$?
[ "$status" = 0 ] || fail "tools/run without a display: status $status ($(cat "$WORK/run/err"))"
[ -s "$WORK/run/zimbokvarri.mp4" ] || fail "tools/run without a display made no video"
grep -q "$WORK/run/zimbokvarri.mp4" "$WORK/run/err" || fail "tools/run does not say where the video went"

echo "install failures: $failures"
[ "$failures" = 0 ]
