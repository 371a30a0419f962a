#!/bin/bash
# Figures for watching the whole demo full screen on a 1920x1080 screen
# (its own X server): wall time against the demo's length, the share of
# frames shown in each scene, what presenting costs and the longest gap
# between two frames shown. Takes the demo's length, two and a half minutes.
# usage: tests/fullscreen_bench.sh [BUILD-DIR] [demo options]
set -u
BUILD=$(readlink -f "${1:-build}")
shift || true
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
XPID=
cleanup() { [ -n "$XPID" ] && kill "$XPID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
. "$HERE/xvfb.sh"
xvfb_start 1920x1080
XPID=$XVFB_PID

cd "$WORK" || exit 1
"$BUILD/tests/demoprobe" trace.json "$@" 2>err
grep '^probe:' err
grep -v '^probe:' err

# Frames shown per scene: a scene runs from its own line to the next one's.
awk -F'[:,}]' '
    /"event":"scene"/ { frame = $2; split($0, parts, "\"name\":\""); name = substr(parts[2], 1, index(parts[2], "\"") - 1)
                        if (scene != "") { total[scene] += frame - start }
                        scene = name; start = frame; order[++count] = name }
    /"event":"skip"/ { skipped[scene]++ }
    /"event":"exit"/ { total[scene] += $2 - start }
    END { for (i = 1; i <= count; i++) { s = order[i]; if (seen[s]++) continue
              printf "%-16s %5d frames, %5.1f%% shown\n", s, total[s], 100 * (total[s] - skipped[s]) / total[s] } }
' trace.json
