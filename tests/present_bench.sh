#!/bin/bash
# Figures for what showing a frame costs, on X servers of its own (Xvfb):
# CPU per frame in a window and full screen against the same frames drawn
# offscreen, at 640x480, 1280x1024 and 1920x1080; then the glowing trails
# full screen at 1920x1080 with every frame shown, against offscreen. The
# X server's CPU is counted apart (after the +): it copies and scales the
# picture for a software rasteriser. Each figure is the median of ROUNDS
# runs (3), taken in turn. A window shows at most 60 frames a second, so
# its wall time is never below 16.7 ms a frame; CPU time is the figure to
# compare. Prints figures, checks nothing; some ten minutes.
# usage: tests/present_bench.sh [BUILD-DIR] [ROUNDS]
set -u
BUILD=$(readlink -f "${1:-build}")
ROUNDS=${2:-3}
FRAMES=600
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
XPID=
cleanup() { [ -n "$XPID" ] && kill "$XPID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
. "$HERE/xvfb.sh"
cd "$WORK" || exit 1
TICK=$(getconf CLK_TCK)

# X server CPU seconds so far.
server_cpu() { awk -v t="$TICK" '{print ($14 + $15) / t}' "/proc/$XPID/stat"; }

screen() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
    xvfb_start "$1"
    XPID=$XVFB_PID
}

# Runs the pacing probe's empty frames (a clear, then showing it) and
# prints the process's and the X server's CPU per frame in ms.
# usage: empty_frame PROBE-OPTIONS...
empty_frame() {
    local before after line
    before=$(server_cpu)
    line=$("$BUILD/tests/pacingprobe" "$@" "$FRAMES" 2>/dev/null)
    after=$(server_cpu)
    echo "$line" | awk -v x="$(echo "$after - $before" | bc)" '
        { for (i = 1; i < NF; i++) { if ($i == "frames") n = $(i + 1); if ($i == "cpu") c = $(i + 1) } }
        END { if (n) printf "%.3f %.3f\n", 1000 * c / n, 1000 * x / n; else print "- -" }'
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "-" }'; }

# Column $2 of file $1, as a median.
column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }

echo "Showing an empty frame: CPU ms a frame, median of $ROUNDS runs of $FRAMES frames (+ the X server's)."
echo "A window draws the largest 4:3 picture that fits it, as --size does offscreen; full screen"
echo "draws the picture the program chooses (the demo's own 640x480 on a software rasteriser)."
echo
printf "%-10s %-18s %-18s %-18s %-18s\n" size "offscreen --size" window "offscreen" "full screen"
for size in 640x480 1280x1024 1920x1080; do
    rm -f sized window default full
    screen "$size"
    for _ in $(seq "$ROUNDS"); do
        empty_frame --offscreen --size="$size" >>sized
        empty_frame --window --size="$size" --every-frame >>window
        empty_frame --offscreen >>default
        empty_frame --every-frame >>full
    done
    printf "%-10s %-18s %-18s %-18s %-18s\n" "$size" "$(column_median sized 1)" \
        "$(column_median window 1) + $(column_median window 2)" "$(column_median default 1)" \
        "$(column_median full 1) + $(column_median full 2)"
done

# The glowing trails, the costliest scene: frames 5000 to 5599, every one
# shown, wall and CPU time from the first of them to the end.
echo
echo "The trails, frames 5000-5599, every frame shown: ms a frame, median of $ROUNDS runs"
echo
printf "%-24s %-10s %-20s\n" "" wall "CPU (+ X server)"
screen 1920x1080
rm -f off full
trails() {
    local before after line
    before=$(server_cpu)
    line=$("$BUILD/tests/demoprobe" trace.json --music=none --start=5000 --last-frame=5599 "$@" 2>&1 | grep 'from frame')
    after=$(server_cpu)
    echo "$line" | awk -v x="$(echo "$after - $before" | bc)" '
        { for (i = 1; i < NF; i++) { if ($i == "wall") w = $(i + 1); if ($i == "cpu") c = $(i + 1); if ($i == "for") n = $(i + 1) } }
        END { if (n) printf "%.2f %.2f %.2f\n", 1000 * w / n, 1000 * c / n, 1000 * x / n; else print "- - -" }'
}
for _ in $(seq "$ROUNDS"); do
    trails --offscreen >>off
    trails --every-frame >>full
done
printf "%-24s %-10s %-20s\n" offscreen "$(column_median off 1)" "$(column_median off 2)"
printf "%-24s %-10s %-20s\n" "full screen 1920x1080" "$(column_median full 1)" \
    "$(column_median full 2) + $(column_median full 3)"
