#!/bin/bash
# The window backend under a real X server: Escape, the close button, signals,
# full screen, the pacing at 60 and 50 frames a second, and the server going
# away mid-run. usage: window_test.sh BINARY SOURCE-DIR
set -u
BIN=$(readlink -f "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TOOLS=$(dirname "$BIN")/tests
WORK=$(mktemp -d)
cd "$WORK" || exit 1
XPID=
XPID2=
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() { for x in $XPID $XPID2; do kill "$x" 2>/dev/null; done; rm -rf "$WORK"; }
trap cleanup EXIT

. "$HERE/xvfb.sh"
xvfb_start 800x600
XPID=$XVFB_PID

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits up to $2 seconds for pid $1 to end; sets status to its exit
# status, or to "running".
wait_for() {
    local pid=$1 limit=$2
    for _ in $(seq $((limit * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; return; fi
        sleep 0.1
    done
    status=running
}

start_demo() {
    "$BIN" --music=none "$@" >"$WORK/out" 2>"$WORK/err" &
    DEMO=$!
    xdotool search --sync --onlyvisible --name '^zimbokvarri$' >/dev/null 2>&1 &
    local search=$!
    for _ in $(seq 100); do kill -0 $search 2>/dev/null || break; sleep 0.1; done
    kill $search 2>/dev/null
    sleep 0.5
}

# Escape, pressed as a user would (XTEST through the focused window).
start_demo --window --trace=escape.json
WIN=$(xdotool search --name '^zimbokvarri$' | head -1)
xdotool windowfocus --sync "$WIN" key Escape
wait_for $DEMO 10
[ "$status" = 0 ] || fail "Escape: status $status"
tail -1 escape.json | grep -q '"event":"exit","status":0' || fail "Escape: no exit event in the trace"

# Other keys change nothing.
start_demo --window
WIN=$(xdotool search --name '^zimbokvarri$' | head -1)
xdotool windowfocus --sync "$WIN" key a space Return Left 8 2
sleep 0.5
kill -0 $DEMO 2>/dev/null || fail "an ordinary key ended the demo"
"$TOOLS/xclose" zimbokvarri || fail "xclose could not find the window"
wait_for $DEMO 10
[ "$status" = 0 ] || fail "closing the window: status $status ($(cat "$WORK/err"))"

# Signals end it at once, through the same orderly end as Escape (the trace
# is closed with the signal's status), and the process dies of the signal.
# Job control keeps SIGINT from being ignored in the background, as it would
# be in a terminal's foreground.
set -m
for sig in INT TERM USR1; do
    start_demo --window --trace=signal.json
    kill -$sig $DEMO
    wait_for $DEMO 10
    [ "$status" != running ] || { fail "SIG$sig: still running"; kill -9 $DEMO; }
    want=$((128 + $(kill -l $sig)))
    [ "$status" = "$want" ] || fail "SIG$sig: status $status, not $want"
    tail -1 signal.json | grep -q "\"event\":\"exit\",\"status\":$want" || fail "SIG$sig: the trace does not end with its exit"
done
set +m

# Full screen by default; on a software rasteriser the picture is the
# demo's own 640x480 whatever the screen, and --size chooses another.
"$BIN" --music=none --last-frame=3 --shots=full --at=3 >/dev/null 2>"$WORK/err" || fail "full screen run failed: $(cat "$WORK/err")"
size=$(file full/000003.png 2>/dev/null | grep -o '[0-9]* x [0-9]*')
[ "$size" = "640 x 480" ] || fail "full screen still is '$size', not 640 x 480"
"$BIN" --music=none --last-frame=3 --shots=sized --at=3 --size=1000x600 >/dev/null 2>&1
size=$(file sized/000003.png 2>/dev/null | grep -o '[0-9]* x [0-9]*')
[ "$size" = "800 x 600" ] || fail "full screen --size=1000x600 still is '$size', not 800 x 600"

# Pacing: 300 frames at 60 a second and 250 at 50 each take five seconds.
for mode in "300" "250 -pal"; do
    read -r frames pal <<<"$mode"
    start=$(date +%s.%N)
    "$BIN" --music=none --window --last-frame="$frames" ${pal:+"$pal"} >/dev/null 2>&1
    status=$?
    elapsed=$(echo "$(date +%s.%N) - $start" | bc)
    [ $status = 0 ] || fail "--last-frame=$frames $pal: status $status"
    # Start-up comes on top, and a loaded machine drops frames after stalls;
    # a loop that does not pace would take well under a second.
    if [ "$(echo "$elapsed < 4.9 || $elapsed > 15" | bc)" = 1 ]; then
        fail "$frames frames $pal took $elapsed s, not about 5"
    fi
done

# --start in the window: the frames before it run unpaced, the ones after
# it paced, and the trace is that of the same frames offscreen.
start=$(date +%s.%N)
"$BIN" --music=none --window --start=601 --last-frame=660 --trace=start-window.json >/dev/null 2>"$WORK/err"
status=$?
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
[ $status = 0 ] || fail "--start in the window: status $status ($(cat "$WORK/err"))"
"$BIN" --offscreen --start=601 --last-frame=660 --trace=start-offscreen.json >/dev/null 2>&1
# A loaded machine may skip a late frame in the window; it runs all the same.
cmp -s <(grep -v '"event":"skip"' start-window.json) start-offscreen.json ||
    fail "--start in the window: trace differs from offscreen: $(diff <(grep -v '"event":"skip"' start-window.json) start-offscreen.json | head -6 | tr '\n' ' ')"
# Sixty paced frames take at least a second; pacing, which never runs
# ahead of the clock, would make all 660 take at least eleven, however
# busy the machine; the room between is for start-up on a busy one.
if [ "$(echo "$elapsed < 0.95 || $elapsed > 10.9" | bc)" = 1 ]; then
    fail "--start=601 --last-frame=660 took $elapsed s, not about 1"
fi

# ... and the soundtrack starts where frame 301 is in it, 300 frames of 735
# stereo samples in: what the device gets is a full run's from that point.
# The device is a FIFO read as fast as the decoder writes, so each run's
# capture is the soundtrack from where it started to its end.
sox -n -r 44100 -c 2 -b 16 track.wav synth 8 sine 100-8000 vol 0.5 && lame --quiet track.wav music && rm track.wav
mkfifo dsp
capture() {
    cat dsp >"$1" &
    local reader=$!
    sleep 0.2  # a reader in the FIFO's open lets the demo's open without waiting succeed
    AUDIODEV=$WORK/dsp "$BIN" --window "${@:2}" >/dev/null 2>&1
    for _ in $(seq 20); do kill -0 $reader 2>/dev/null || break; sleep 0.1; done
    kill $reader 2>/dev/null
    wait $reader 2>/dev/null
}
capture full.pcm --last-frame=60
capture late.pcm --start=301 --last-frame=360
offset=$((300 * 735 * 4))
length=$(stat -c %s late.pcm)
if [ "$length" -lt 100000 ] || ! cmp -s -n "$length" late.pcm <(tail -c +$((offset + 1)) full.pcm); then
    fail "--start=301: the soundtrack did not start 300 frames in ($length bytes)"
fi
# The same for the built-in music, made ahead of the device as fast as it
# is read: two runs give the same samples, and a late one those of the
# first from its start frame on, here across the first hand-over (frame 2020).
rm music
capture built-in.pcm --last-frame=240  # long enough to reach the late start's point, even sanitized
capture built-in-again.pcm --last-frame=60
capture built-in-late.pcm --start=2000 --last-frame=2060
offset=$((1999 * 735 * 4))
length=$(stat -c %s built-in-late.pcm)
[ "$(stat -c %s built-in.pcm)" -gt $((offset + 200000)) ] || fail "built-in music: only $(stat -c %s built-in.pcm) bytes made in four seconds"
shorter=$(stat -c %s built-in.pcm built-in-again.pcm | sort -n | head -1)
[ "$shorter" -gt 100000 ] && cmp -s -n "$shorter" built-in.pcm built-in-again.pcm || fail "built-in music: two runs differ"
# ... and what they give is the track from its very first sample, as the
# synthesizer makes it on its own: the music starts with frame 1.
cmp -s -n "$shorter" built-in.pcm <("$TOOLS/synthdump" 60 0 $((shorter / 4))) ||
    fail "built-in music: a whole run does not start at the track's first sample"
if [ "$length" -lt 100000 ] || ! cmp -s -n "$length" built-in-late.pcm <(tail -c +$((offset + 1)) built-in.pcm); then
    fail "--start=2000: the built-in music did not start 1999 frames in ($length bytes)"
fi
rm -f music dsp

# The frame count keeps to the clock over a longer run: never ahead of it,
# and behind only by what stalls of a busy machine drop (generous bounds).
line=$("$TOOLS/pacingprobe" --window 480)
rate=$(echo "$line" | sed -n 's/.* rate \([0-9.]*\).*/\1/p')
if [ -z "$rate" ] || [ "$(echo "$rate < 45 || $rate > 60.1" | bc)" = 1 ]; then
    fail "paced rate $rate, not 60 ($line)"
fi

# The X server going away mid-run: one line that says so, status 1, and no
# hidden trace or still left; no line of Xlib's own. The trace keeps what
# was written, whole lines of JSON up to the frame that was being run,
# ending with the exit it was.
xvfb_start 800x600
XPID2=$XVFB_PID
mkdir -p lost
# From frame 400 on, the first caption (frame 403) is in the trace.
"$BIN" --music=none --window --trace=lost/trace.json --start=400 --shots=lost --at=400-9010 >"$WORK/out" 2>"$WORK/err" &
DEMO=$!
for _ in $(seq 200); do [ -e lost/000410.png ] && break; sleep 0.1; done
kill "$XPID2"
wait_for $DEMO 20
[ "$status" = 1 ] || fail "X server gone: status $status ($(cat "$WORK/err"))"
grep -q "^zimbokvarri: lost the X display $DISPLAY " "$WORK/err" && [ "$(wc -l <"$WORK/err")" = 1 ] ||
    fail "X server gone: stderr is not the one line: $(cat "$WORK/err")"
[ -z "$(find lost -name '.zk-*')" ] || fail "X server gone: left behind: $(find lost -name '.zk-*')"
if [ -s lost/trace.json ]; then
    # Flat JSON objects: a frame, an event, then strings and numbers.
    string='"([^"\\[:cntrl:]]|\\["\\/bfnrt]|\\u[0-9a-f]{4})*"'
    number='-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?'
    bad=$(grep -Evc "^\{\"frame\":[0-9]+,\"event\":$string(,$string:($string|$number))*\}$" lost/trace.json)
    [ "$bad" = 0 ] || fail "X server gone: $bad lines of the trace are not JSON objects"
    grep -qx '{"frame":0,"event":"scene","name":"VuukEffect"}' lost/trace.json ||
        fail "X server gone: the trace has lost its beginning: $(head -n 2 lost/trace.json)"
    tail -n 1 lost/trace.json | grep -Eq '^\{"frame":[1-9][0-9]*,"event":"exit","status":1\}$' ||
        fail "X server gone: the trace does not end with the exit: $(tail -n 1 lost/trace.json)"
    shown=$(find lost -name '*.png' | wc -l)
    last=$(tail -n 1 lost/trace.json | sed 's/{"frame":\([0-9]*\).*/\1/')
    [ "$last" -ge $((399 + shown)) ] || fail "X server gone: the trace ends at frame $last, before the $shown stills taken"
    grep -q '"event":"write","id":1,"text":"vuuk esittelee"' lost/trace.json || fail "X server gone: the trace lacks the first caption"
    echo "X server gone: the trace kept $(wc -l <lost/trace.json) lines up to frame $last; $shown stills"
else
    fail "X server gone: the trace was lost"
fi

[ $failures = 0 ] && echo "all window checks passed"
exit $failures
