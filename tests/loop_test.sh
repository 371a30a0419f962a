#!/bin/bash
# --loop offscreen: each time round the chain is the first again, picture
# for picture and event for event; --start and --last-frame with it; and
# memory that does not grow from one time round to the next.
# usage: loop_test.sh BINARY SOURCE-DIR
set -u
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$HERE/scriptlib.sh"
TOOLS=$(dirname "$BIN")/tests
DEMO=
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() { [ -n "$DEMO" ] && kill "$DEMO" 2>/dev/null; cd /; rm -rf "$WORK"; }
trap cleanup EXIT

still() { printf '%s/%06d%s.png' "$1" "$2" "${3:+-$3}"; }

# A frame in every scene, fades included: the random choices (the intro's
# cubes, the pipes' radii), the physics (the greetings' boxes), the
# captions and the GL state each scene leaves must all start again as
# they were at start-up for the second time round to match the first.
frames="1 600 2300 3000 3950 4400 4800 5500 6560 7500 8300 9010"
"$BIN" --offscreen --loop --size=160x120 --shots=s --at="${frames// /,}" --trace=trace.json >out 2>err &
DEMO=$!
for _ in $(seq 3000); do [ -e "$(still s 9010 2)" ] || ! kill -0 $DEMO 2>/dev/null && break; sleep 0.2; done
kill -TERM $DEMO 2>/dev/null
wait $DEMO
status=$?
DEMO=
[ "$status" = 143 ] || fail "the loop ended with status $status, not by the signal it was sent ($(cat err))"
for frame in $frames; do
    cmp -s "$(still s "$frame")" "$(still s "$frame" 2)" || fail "frame $frame differs the second time round"
done
# The trace shows the chain starting again at frame 0, as at start-up,
# and the second time round is the first, line for line.
first=$(grep -n '"event":"loop"' trace.json | head -1 | cut -d: -f1)
if [ -z "$first" ] || [ "$(sed -n "${first}p" trace.json)" != '{"frame":0,"event":"loop","loop":2}' ]; then
    fail "no loop event in the trace"
else
    head -n $((first - 1)) trace.json >round1
    tail -n +$((first + 1)) trace.json | sed '/"event":"loop"/,$d; /"event":"exit"/,$d' >round2
    cmp -s round1 round2 || fail "the second time round's trace differs: $(diff round1 round2 | head -4 | tr '\n' ' ')"
fi

# --start concerns the first time round, and --last-frame, which may then
# come before it, ends the run in the second; the second time round still
# starts at frame 1, as a fresh run does. A --start past the end is the
# error it is without --loop.
"$BIN" --offscreen --loop --size=160x120 --start=8990 --last-frame=15 --shots=late --at=9000,15 --trace=late.json >out 2>err
status=$?
[ "$status" = 0 ] || fail "--loop --start=8990 --last-frame=15: status $status ($(cat err))"
"$BIN" --offscreen --size=160x120 --last-frame=15 --shots=fresh --at=15 --trace=fresh.json >/dev/null 2>&1
cmp -s "$(still late 15 2)" "$(still fresh 15)" || fail "--loop --start=8990: frame 15 of the second time round is not a fresh run's"
[ -e "$(still late 9000)" ] || fail "--loop --start=8990: no still of frame 9000 in the first time round"
[ "$(tail -1 late.json)" = '{"frame":15,"event":"exit","status":0}' ] &&
    cmp -s <(sed '1,/"event":"loop","loop":2/d' late.json) fresh.json ||
    fail "--loop --start=8990 --last-frame=15: the trace after the loop event is not a fresh run's"
"$BIN" --offscreen --loop --start=20000 >out 2>err
status=$?
[ "$status" = 1 ] && grep -q 'start=20000 is past the end' err || fail "--loop --start=20000: status $status, $(cat err)"

# Memory: what one time round makes, it gives back before the next (the
# scenes, the physics world, the captions). Measured at the first frame of
# each time round, that is after the one before; the first has not yet
# made most of what a run holds, so the others are compared with the
# second. What counts is the heap in use, as malloc tells it: the resident
# set moves by a megabyte or two with where the allocator and the driver
# happen to place things, and does not show a leak of a few hundred
# kilobytes a time round at all (the physics world left behind each time
# grows the heap by 230 kB, and the resident set not visibly). It is
# printed all the same. The rasteriser draws in this thread alone, so
# that its helpers' heaps do not blur the figures.
LP_NUM_THREADS=0 "$TOOLS/loopprobe" 6 --offscreen --loop --size=64x48 >memory 2>err || fail "loopprobe failed: $(cat err)"
cat memory
base=$(sed -n 's/^loop 2: .*heap in use \([0-9]*\) kB$/\1/p' memory)
if grep -q '^sanitized' memory; then
    :
elif [ -z "$base" ] || [ "$(grep -c '^loop' memory)" != 6 ]; then
    fail "loopprobe reported $(wc -l <memory) lines"
else
    while read -r _ round _ _ _ _ _ _ kb _; do
        [ "${round%:}" -ge 2 ] && [ $((kb - base)) -gt 64 ] &&
            fail "time round ${round%:} starts with $((kb - base)) kB more heap in use than the second"
    done <memory
fi

[ $failures = 0 ] && echo "all loop checks passed"
exit $failures
