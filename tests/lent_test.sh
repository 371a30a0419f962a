#!/bin/bash
# Drawing into windows that someone else made (--window-id, --root with
# XSCREENSAVER_WINDOW), under a real X server: the picture in its 4:3 shape
# with bars, following the window's size; two at once; hidden and shown
# again on time; SIGTERM and the window's end as ordinary ends; quiet
# unless asked; bad ids refused. Then --loop in a window of our own and
# full screen. usage: lent_test.sh BINARY SOURCE-DIR
set -u
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$HERE/scriptlib.sh"
. "$HERE/xvfb.sh"
TOOLS=$(dirname "$BIN")/tests
PIDS=()
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() { for pid in "${PIDS[@]}" ${XVFB_PID:-}; do kill "$pid" 2>/dev/null; done; cd /; rm -rf "$WORK"; }
trap cleanup EXIT
xvfb_start 1280x800

# Makes a window of size $1 at $2 $3 and sets WIN, PIXMAP and OWNER (the
# process that keeps them; killing it destroys them).
make_window() {
    rm -f ids
    "$TOOLS/xlend" make "$1" "$2" "$3" >ids &
    OWNER=$!
    PIDS+=("$OWNER")
    for _ in $(seq 100); do [ -s ids ] && break; sleep 0.1; done
    read -r WIN PIXMAP <ids
}

# The frame of the last line of a trace, 0 before the first.
last_frame() { tail -1 "$1" 2>/dev/null | sed -n 's/^{"frame":\([0-9]*\),.*/\1/p' | grep . || echo 0; }

# Waits up to $2 seconds until trace $1 has got past frame $3.
wait_past() {
    for _ in $(seq $(($2 * 10))); do [ "$(last_frame "$1")" -gt "$3" ] && return 0; sleep 0.1; done
    return 1
}

# Waits up to $2 seconds for pid $1 to end; sets status to its exit
# status, or to "running".
wait_for() {
    for _ in $(seq $(($2 * 10))); do
        if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return; fi
        sleep 0.1
    done
    status=running
}

# The picture must fill the largest 4:3 area in the middle of the window,
# with black bars around it: the box around the non-black pixels.
expect_picture() {
    local window=$1 want=$2 what=$3 seen
    for _ in $(seq 20); do
        seen=$("$TOOLS/xlend" look "$window")
        [ "$seen" = "$want" ] && return
        sleep 0.2
    done
    fail "$what: the window shows '$seen' (size, then the box of what is drawn), not '$want'"
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

make_window 640x360 0 0
WIN1=$WIN PIXMAP1=$PIXMAP OWNER1=$OWNER
make_window 640x360 640 0
WIN2=$WIN OWNER2=$OWNER

# Two at once, side by side: one named on the command line, one as a
# screensaver names it to a hack that asks for the root window. The
# second starts near the end, in a window at once unmapped: it keeps time
# unseen, and its chain starts again (--loop is implied) while nobody sees it.
"$BIN" --window-id="$WIN1" --trace=- >a.json 2>a.err &
DEMO1=$!
PIDS+=("$DEMO1")
XSCREENSAVER_WINDOW=$WIN2 "$BIN" --root --start=8900 --trace=- >b.json 2>b.err &
DEMO2=$!
PIDS+=("$DEMO2")
"$TOOLS/xlend" unmap "$WIN2"
wait_past a.json 30 60 || fail "nothing drawn in the window given by --window-id: $(cat a.err)"
expect_picture "$WIN1" "640 360 80 0 559 359" "a 16:9 window"
"$TOOLS/xlend" resize "$WIN1" 400x400
expect_picture "$WIN1" "400 400 0 50 399 349" "the window made square"

for _ in $(seq 300); do grep -q '"event":"loop"' b.json 2>/dev/null && break; sleep 0.1; done
grep -q '"event":"loop","loop":2' b.json || fail "the hidden window's chain did not start again"
# Unmapped, nothing was shown: every frame from --start on was run unseen.
skips=$(grep -c '"event":"skip"' b.json || true)
[ "$skips" -ge 100 ] || fail "hidden: only $skips frames were run unseen"
# Shown again, it draws the picture where the clock has got to.
ticks=$(cpu_ticks "$DEMO2")
sleep 2
hidden_ticks=$(($(cpu_ticks "$DEMO2") - ticks))
"$TOOLS/xlend" map "$WIN2"
expect_picture "$WIN2" "640 360 80 0 559 359" "shown again after the chain started again unseen"
ticks=$(cpu_ticks "$DEMO2")
sleep 2
shown_ticks=$(($(cpu_ticks "$DEMO2") - ticks))
echo "CPU over 2 s: hidden $hidden_ticks ticks, shown $shown_ticks ticks (of $(getconf CLK_TCK) a second)"

# Fully covered by another window, it draws nothing either.
make_window 640x360 640 0
COVER=$OWNER
sleep 0.5
mark=$(last_frame b.json)
sleep 1
grep -q "\"frame\":$((mark + 30)),\"event\":\"skip\"" b.json ||
    fail "covered: frame $((mark + 30)) was not run unseen ($(tail -1 b.json))"
kill "$COVER"
expect_picture "$WIN2" "640 360 80 0 559 359" "uncovered"

# SIGTERM is how a screensaver ends its hack: an ordinary end, status 0,
# the trace complete, nothing left; the other goes on.
start=$(date +%s.%N)
kill -TERM "$DEMO1"
wait_for "$DEMO1" 20
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
echo "SIGTERM to exit: $elapsed s"
[ "$status" = 0 ] || fail "SIGTERM: status $status ($(cat a.err))"
[ "$(tail -1 a.json)" = "{\"frame\":$(last_frame a.json),\"event\":\"exit\",\"status\":0}" ] ||
    fail "SIGTERM: the trace ends with $(tail -1 a.json)"
mark=$(last_frame b.json)
wait_past b.json 10 $((mark + 30)) || fail "the other demo stopped when the first ended"

# The window's end ends the run, status 0.
kill "$OWNER2"
wait_for "$DEMO2" 20
[ "$status" = 0 ] || fail "window destroyed: status $status ($(cat b.err))"
tail -1 b.json | grep -q '"event":"exit","status":0' || fail "window destroyed: the trace ends with $(tail -1 b.json)"
[ -z "$(find . -name '.zk-*')" ] || fail "left behind: $(find . -name '.zk-*')"

# Quiet there unless --music asks; asked, the player goes with the demo,
# whether SIGTERM or SIGINT ends it. The device is a FIFO held open and
# never read: a player blocks on it. Job control keeps SIGINT from being
# ignored in the background.
mkfifo dsp
exec 3<>dsp
make_window 320x240 0 400
set -m
for case in "TERM" "INT --music"; do
    read -r sig music <<<"$case"
    AUDIODEV=$WORK/dsp "$BIN" --window-id="$WIN" ${music:+"$music"} 2>/dev/null &
    demo=$!
    sleep 2
    player=$(pgrep -P "$demo")
    if [ -z "$music" ]; then
        [ -z "$player" ] || fail "a player was started without --music"
    else
        [ -n "$player" ] || fail "--music: no player was started"
    fi
    kill -"$sig" "$demo"
    wait_for "$demo" 20
    [ "$status" = 0 ] || fail "SIG$sig ${music:-without --music}: status $status"
    for pid in $player; do ! kill -0 "$pid" 2>/dev/null || fail "the player $pid outlived the demo"; done
done
set +m
exec 3<&-

# What cannot be had is refused in one line, status 2, before anything
# is written: a destroyed window, a pixmap, 0, words, --root without a
# display, a window id with another display choice, --loop with a video.
kill "$OWNER1"
sleep 0.5
while IFS='|' read -r env args; do
    rm -rf out.mp4 t.json shots
    # shellcheck disable=SC2086  # the table's words
    env $env "$BIN" $args --trace=t.json --shots=shots --at=1 >out 2>err
    status=$?
    [ "$status" = 2 ] && [ "$(wc -l <err)" = 1 ] || fail "$env $args: status $status, stderr: $(cat err)"
    [ ! -e out.mp4 ] && [ ! -e t.json ] && [ ! -e shots ] && [ -z "$(find . -name '.zk-*')" ] ||
        fail "$env $args: left $(ls -A)"
done <<EOF
DISPLAY=$DISPLAY|--window-id=$WIN1
DISPLAY=$DISPLAY|--window-id=$PIXMAP1
DISPLAY=$DISPLAY|--window-id=0
DISPLAY=$DISPLAY|--window-id=abc
XSCREENSAVER_WINDOW=abc|--root
XSCREENSAVER_WINDOW=$PIXMAP1|--root
DISPLAY=|--root
DISPLAY=$DISPLAY|--window-id=$WIN --window
DISPLAY=$DISPLAY|--loop --record=out.mp4
EOF

# --loop in a window of our own and full screen: --last-frame, before
# --start, ends the run in the second time round.
for mode in --window ""; do
    "$BIN" --music=none $mode --loop --start=9000 --last-frame=5 --trace=own.json >out 2>err
    status=$?
    [ "$status" = 0 ] && grep -q '"event":"loop","loop":2' own.json &&
        [ "$(tail -1 own.json)" = '{"frame":5,"event":"exit","status":0}' ] ||
        fail "--loop ${mode:-full screen}: status $status, trace ends $(tail -1 own.json) ($(cat err))"
done

[ $failures = 0 ] && echo "all lent window checks passed"
exit $failures
