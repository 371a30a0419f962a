#!/bin/bash
# What the demo costs in a lent window against a window of its own: the
# same stretch of the demo (by default the wave of cubes, from frame
# 2100) for the same time in a 640x480 window of its own, in a lent
# 640x480 window, and in that window unmapped; for each, the CPU time of
# the whole process (the rasteriser's threads included) per frame and as
# a share of one core. usage: lent_bench.sh BINARY [SECONDS [START]]
set -u
BIN=$(readlink -f "$1")
SECONDS_EACH=${2:-10}
START=${3:-2100}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TOOLS=$(dirname "$BIN")/tests
WORK=$(mktemp -d)
OWNER=
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() { for pid in $OWNER ${XVFB_PID:-}; do kill "$pid" 2>/dev/null; done; rm -rf "$WORK"; }
trap cleanup EXIT
cd "$WORK" || exit 1
. "$HERE/xvfb.sh"
xvfb_start 1280x800
TICK=$(getconf CLK_TCK)

"$TOOLS/xlend" make 640x480 0 0 >ids &
OWNER=$!
for _ in $(seq 100); do [ -s ids ] && break; sleep 0.1; done
read -r WIN _ <ids

# Runs the demo with the given options for SECONDS_EACH seconds, once it
# has started and reached START, and prints the figures under the label
# $1. It keeps time, shown or not: 60 frames come due a second.
measure() {
    local label=$1 before after
    shift
    "$BIN" --music=none --start="$START" "$@" 2>/dev/null &
    local demo=$!
    sleep 3
    before=$(awk '{print $14 + $15}' "/proc/$demo/stat")
    sleep "$SECONDS_EACH"
    after=$(awk '{print $14 + $15}' "/proc/$demo/stat")
    kill -TERM "$demo"
    wait "$demo"
    awk -v label="$label" -v ticks=$((after - before)) -v tick="$TICK" -v s="$SECONDS_EACH" \
        'BEGIN { printf "%-24s %6.2f ms CPU a frame  %5.1f %% of a core\n", label,
                 1000 * ticks / tick / (60 * s), 100 * ticks / tick / s }'
}

echo "$SECONDS_EACH s each from frame $START, 640x480, on $(nproc) cores ($(uptime | sed 's/.*load/load/'))"
measure "window of its own" --window
measure "lent window" --window-id="$WIN"
"$TOOLS/xlend" unmap "$WIN"
measure "lent window, unmapped" --window-id="$WIN"
