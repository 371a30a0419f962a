#!/bin/bash
# Recording that fails is never reported as success: no ffmpeg, a directory
# that cannot be written, ffmpeg failing at each of its steps or hanging,
# a full disk and an interrupt each end with one line on stderr, a
# non-zero status, no file under the requested name, no hidden leftovers
# and no ffmpeg left running. usage: record_test.sh BINARY SOURCE-DIR
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"
REAL_FFMPEG=$(command -v ffmpeg)

find_mount

# Lists what is in DIR that is not listed in DIR/.before.
new_entries() {
    (cd "$1" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | grep -v -x -F -f .before)
}

# Whether stderr in $1 is one line of error, the last: progress lines,
# which a slow machine prints before the failure, aside.
one_error_line() {
    local progress='^zimbokvarri: recording frame [0-9/]+( [0-9]+%)?  [0-9]+ fps(  [0-9:]+ left)?$'
    [ "$(grep -Evc "$progress" "$1")" = 1 ] && ! tail -n 1 "$1" | grep -Eq "$progress"
}

# check NAME EXPECTED-STATUS WORDS DIR: after a run in DIR whose output is
# in out/err, the status, stderr as one line naming WORDS, and DIR holding
# nothing but what was there before (listed in DIR/.before).
check() {
    local name=$1 want=$2 words=$3 dir=$4
    [ "$status" = "$want" ] || fail "$name: status $status, want $want ($(cat err))"
    one_error_line err || fail "$name: stderr is not one line: $(cat err)"
    grep -q -- "$words" err || fail "$name: stderr does not say '$words': $(cat err)"
    [ ! -e "$dir/video.mp4" ] || fail "$name: a file was left under the requested name"
    local left
    left=$(new_entries "$dir")
    [ -z "$left" ] || fail "$name: left behind: $left"
    if pgrep -f "$dir/.zk-" >/dev/null; then fail "$name: ffmpeg still runs"; fi
}

fresh() { rm -rf "$1"; mkdir -p "$1"; (cd "$1" && ls -A >.before && echo .before >>.before); }

# A PATH without ffmpeg; the error says what to install.
fresh out1
PATH=/nonexistent "$BIN" --record="$WORK/out1/video.mp4" --last-frame=30 >out 2>err
status=$?
check "no ffmpeg" 1 "ffmpeg is not on the PATH" out1

# A directory that does not exist, and one that cannot be written.
fresh out2
"$BIN" --record="$WORK/out2/missing/video.mp4" --last-frame=30 >out 2>err
status=$?
check "missing directory" 1 "cannot write in its directory" out2
fresh out3
if [ "$(id -u)" != 0 ]; then
    chmod a-w out3
    "$BIN" --record="$WORK/out3/video.mp4" --last-frame=30 >out 2>err
    status=$?
    chmod u+w out3
    check "read-only directory" 1 "cannot write in its directory" out3
elif [ -n "$MOUNT" ]; then
    # shellcheck disable=SC2016  # expanded by the inner shell, from its arguments
    $MOUNT sh -c 'mount -t tmpfs -o ro tmpfs "$1" && "$2" --record="$1/video.mp4" --last-frame=30' \
        sh "$WORK/out3" "$BIN" >out 2>err
    status=$?
    check "read-only filesystem" 1 "cannot write in its directory" out3
else
    echo "skipped: read-only directory (root without mount rights)"
fi

# A trace that cannot be written, found once the recording is set up:
# the recording is taken back with it.
fresh out7
"$BIN" --record="$WORK/out7/video.mp4" --trace="$WORK/out7/missing/trace.json" --last-frame=30 >out 2>err
status=$?
check "trace not writable" 1 "cannot write the trace to" out7

# ffmpeg failing at each step: at once, while taking the pictures, killed
# while taking them, and while laying the sound under them. The fake hands
# whatever it does not fail on to the real ffmpeg.
fake() {
    mkdir -p fake
    printf '#!/bin/sh\ncase "$*" in\n%s) %s ;;\nesac\nexec %s "$@"\n' "$1" "$2" "$REAL_FFMPEG" >fake/ffmpeg
    chmod +x fake/ffmpeg
}
# The built-in soundtrack makes the sound step run.
cases=(
    '*|echo "encoder: no licence for today" >&2; exit 3|encoder: no licence for today'
    '*rawvideo*|head -c 1000000 >/dev/null; echo "encoder: broke down" >&2; exit 1|encoder: broke down'
    '*rawvideo*|head -c 1000000 >/dev/null; kill -9 $$|killed by signal 9'
    '*s16le*|echo "muxer: out of ideas" >&2; exit 1|muxer: out of ideas'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r pattern action words <<<"$entry"
    fake "$pattern" "$action"
    fresh out4
    PATH="$WORK/fake:$PATH" "$BIN" --record="$WORK/out4/video.mp4" --size=320x240 --last-frame=60 >out 2>err
    status=$?
    check "ffmpeg failing ($pattern)" 1 "$words" out4
done

# ffmpeg that stops reading, while taking the pictures and while taking
# the sound: once nothing has gone through for 30 s, the recording is given
# up with one line that says so, and the stuck ffmpeg is ended. Both run
# at once, so that the 30 s are waited once.
stuck() {
    mkdir -p "$1"
    printf '#!/bin/sh\ncase "$*" in\n%s) echo $$ >"%s/pid"; exec sleep 600 ;;\nesac\nexec %s "$@"\n' \
        "$2" "$WORK/$1" "$REAL_FFMPEG" >"$1/ffmpeg"
    chmod +x "$1/ffmpeg"
}
stuck stuck-pictures '*rawvideo*'
stuck stuck-sound '*s16le*'
fresh out8
fresh out9
PATH="$WORK/stuck-pictures:$PATH" "$BIN" --record="$WORK/out8/video.mp4" --size=320x240 --last-frame=60 >out 2>err8 &
pictures=$!
PATH="$WORK/stuck-sound:$PATH" "$BIN" --record="$WORK/out9/video.mp4" --size=320x240 --last-frame=60 >out 2>err9 &
sound=$!
for entry in "pictures|$pictures|out8" "sound|$sound|out9"; do
    IFS='|' read -r name pid dir <<<"$entry"
    wait "$pid"
    status=$?
    cp "err${dir#out}" err
    check "ffmpeg stuck on the $name" 1 "ffmpeg stopped reading for 30 s" "$dir"
    if [ ! -s "stuck-$name/pid" ]; then fail "ffmpeg stuck on the $name: the stuck ffmpeg never ran"
    elif kill -0 "$(cat "stuck-$name/pid")" 2>/dev/null; then fail "ffmpeg stuck on the $name: it still runs"; fi
done

# A full disk, on a filesystem of 48 KiB.
fresh out5
if [ -n "$MOUNT" ]; then
    # shellcheck disable=SC2016  # expanded by the inner shell, from its arguments
    $MOUNT sh -c 'mount -t tmpfs -o size=48k tmpfs "$1" && cd "$1" && ls -A >.before && echo .before >>.before &&
                  "$2" --record="$1/video.mp4" --size=320x240 --last-frame=600 2>"$3/err"; status=$?;
                  ls -A "$1" | grep -v -x -F -f "$1/.before" >"$3/left"; exit $status' \
        sh "$WORK/out5" "$BIN" "$WORK" >out
    status=$?
    [ "$status" = 1 ] || fail "full disk: status $status ($(cat err))"
    one_error_line err || fail "full disk: stderr is not one line: $(cat err)"
    grep -q "No space left on device" err || fail "full disk: stderr does not say so: $(cat err)"
    [ ! -s left ] || fail "full disk: left behind: $(cat left)"
else
    echo "skipped: full disk (no right to mount a small filesystem)"
fi

# Interrupted mid-way by any signal that ends a program (Ctrl-C, a kill,
# a hang-up, a timer, a CPU or file size limit, a broken pipe sent by
# someone): the process dies of that very signal, and neither the video,
# a hidden file nor ffmpeg is left. Job control keeps SIGINT from being
# ignored in the background, as it would be in a terminal's foreground (a
# signal ignored from the start, as under nohup, stays so).
set -m
for sig in INT TERM HUP QUIT USR1 USR2 ALRM PIPE XCPU XFSZ VTALRM PROF; do
    fresh out6
    "$BIN" --record="$WORK/out6/video.mp4" --size=640x480 >out 2>err &
    demo=$!
    # Mid-way: ffmpeg has taken two frames (or, where its reads cannot be
    # seen, has written some of the hidden video).
    for _ in $(seq 300); do
        pictures=$(find out6 -maxdepth 1 -name '.zk-*.nut' -print -quit)
        [ -n "$pictures" ] && [ -s "$pictures" ] && break
        encoder=$(pgrep -f "$WORK/out6/.zk-" | head -1)
        read_bytes=$(awk '$1 == "rchar:" { print $2 }' "/proc/$encoder/io" 2>/dev/null)
        [ -n "$pictures" ] && [ "${read_bytes:-0}" -ge $((2 * 640 * 480 * 3)) ] && break
        sleep 0.1
    done
    kill -$sig $demo
    wait $demo
    status=$?
    [ "$status" = $((128 + $(kill -l $sig))) ] || fail "SIG$sig: status $status, not death by SIG$sig ($(cat err))"
    left=$(new_entries out6)
    [ -z "$left" ] || fail "SIG$sig: left behind: $left"
    if pgrep -f "$WORK/out6/.zk-" >/dev/null; then fail "SIG$sig: ffmpeg still runs"; fi
done
set +m

echo "record failures: $failures"
[ "$failures" = 0 ]
