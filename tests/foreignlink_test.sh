#!/bin/bash
# A symbolic link that another user put where an output goes, in a
# directory open to all (sticky and writable by others, as /tmp is), is not
# followed: the run refuses it in one line and the file it names stays as
# it was. Links of our own, or of the directory's owner, and links in other
# directories are followed as usual. Runs as root, with a second user made
# for the test; skipped otherwise. usage: foreignlink_test.sh BINARY SOURCE-DIR
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"

SKIP=77
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null; then
    echo "skipped: needs root and useradd to make a second user"
    exit $SKIP
fi
OTHER=zkplanter
if ! id "$OTHER" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$OTHER" || { echo "FAIL: useradd"; exit 1; }
    trap 'cd /; rm -rf "$WORK"; userdel "$OTHER"' EXIT
fi

# Sets args to the command line that writes OUTPUT to PATH.
options() {
    case $1 in
        record) args=("--record=$2" --size=64x48 --last-frame=3) ;;
        trace) args=(--offscreen --size=64x48 --last-frame=3 "--trace=$2") ;;
        shots) args=(--offscreen --size=64x48 --last-frame=3 "--shots=$(dirname "$2")" --at=2) ;;
        shotdir) args=(--offscreen --size=64x48 --last-frame=3 "--shots=$2" --at=2) ;;
    esac
}

# The link's directory: its owner and mode; the link's owner; the output;
# whether the link is followed.
#  dir owner | mode | link owner | output  | followed
cases="
root       | 1777 | other      | record  | no
root       | 1777 | other      | trace   | no
root       | 1777 | other      | shots   | no
root       | 1777 | other      | shotdir | no
root       | 1777 | root       | trace   | yes
root       | 1777 | root       | shots   | yes
other      | 1777 | other      | trace   | yes
other      | 1777 | other      | shotdir | yes
root       | 1775 | other      | trace   | yes
root       | 0777 | other      | shots   | yes
"
n=0
while IFS='|' read -r owner mode linkowner output followed; do
    read -r owner <<<"$owner"; read -r mode <<<"$mode"; read -r linkowner <<<"$linkowner"
    read -r output <<<"$output"; read -r followed <<<"$followed"
    [ -n "$owner" ] || continue
    n=$((n + 1))
    [ "$owner" = other ] && owner=$OTHER
    [ "$linkowner" = other ] && linkowner=$OTHER
    what="$output through a link of $linkowner's in a $mode directory of $owner's"
    case=$WORK/case$n
    mkdir -p "$case/shared" "$case/private"
    chown "$owner" "$case/shared" && chmod "$mode" "$case/shared"
    # What the link points at: a file of root's, or a directory for stills.
    case $output in
        record) name=video.mp4 ;;
        trace) name=trace.json ;;
        shots) name=000002.png ;;
        shotdir) name=shots ;;
    esac
    if [ "$output" = shotdir ]; then
        mkdir "$case/private/dir"
        ln -s "$case/private/dir" "$case/shared/$name"
        precious=$case/private/dir/000002.png
    else
        echo precious >"$case/private/file"
        ln -s "$case/private/file" "$case/shared/$name"
        precious=$case/private/file
    fi
    chown -h "$linkowner" "$case/shared/$name"
    options "$output" "$case/shared/$name"
    (cd "$case" && "$BIN" "${args[@]}") >"$case/out" 2>"$case/err"
    got=$?
    echo "$what: status $got $(cat "$case/err")"
    [ -L "$case/shared/$name" ] || fail "$what: the link was replaced"
    if [ "$followed" = yes ]; then
        [ "$got" = 0 ] || fail "$what: status $got ($(cat "$case/err"))"
        [ -s "$precious" ] && [ "$(cat "$precious")" != precious ] || fail "$what: the file behind the link was not written"
    else
        [ "$got" = 1 ] || fail "$what: status $got, not 1"
        [ "$(wc -l <"$case/err")" = 1 ] &&
            grep -q "^zimbokvarri: .*: it is a symbolic link in $case/shared, a directory open to all, owned neither by you nor by the directory's owner, and is not followed; remove it or choose another name$" "$case/err" ||
            fail "$what: not the one line that says why: $(cat "$case/err")"
        if [ "$output" = shotdir ]; then
            [ -z "$(ls -A "$case/private/dir")" ] || fail "$what: wrote into the directory behind the link"
        else
            [ "$(cat "$precious")" = precious ] || fail "$what: the file behind the link was changed"
        fi
    fi
    left=$(find "$case" -name '.zk-*')
    [ -z "$left" ] || fail "$what: left behind: $left"
done <<<"$cases"
echo "link cases run: $n"

echo "foreign link failures: $failures"
[ "$failures" = 0 ]
