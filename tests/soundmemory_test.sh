#!/bin/bash
# A soundtrack of 1 GiB under --record: the demo and its children (ffmpeg)
# stay within a bounded memory, because the file is read a block at a time,
# never whole; the late start reads past all of it. Prints the peaks.
#   bash soundmemory_test.sh <zimbokvarri binary> <source dir>
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"

# Ten seconds of real MP3, then a hole up to 1 GiB (no disk used).
sox -n -r 44100 -c 2 -b 16 m.wav synth 10 sine 100-8000 pinknoise vol 0.5 && lame --quiet -b 128 m.wav music || exit 1
rm m.wav
truncate -s 1G music

# Runs the command in a session of its own and samples the resident memory
# of every process in it; sets status and peak (KiB, the largest sum seen).
measure() {
    setsid "$@" >out 2>err &
    local pid=$! sum
    peak=0
    while kill -0 "$pid" 2>/dev/null; do
        sum=$(ps -o rss= --sid "$pid" | awk '{ total += $1 } END { print total + 0 }')
        [ "$sum" -gt "$peak" ] && peak=$sum
        sleep 0.02
    done
    wait "$pid"
    status=$?
}

limit=$((768 * 1024))  # KiB: well below the file, far above what the demo needs, sanitized or not
for stretch in "--last-frame=300" "--start=620 --last-frame=680"; do
    # shellcheck disable=SC2086  # the options are separate words
    measure "$BIN" --record=v.mkv --size=64x48 $stretch
    echo "1 GiB soundtrack, --record $stretch: status $status, peak $((peak / 1024)) MiB for the demo and ffmpeg"
    [ "$status" = 0 ] || fail "$stretch: status $status: $(cat err)"
    [ "$peak" -lt "$limit" ] || fail "$stretch: $((peak / 1024)) MiB at the peak"
    [ -s v.mkv ] || fail "$stretch: no video"
    rm -f v.mkv
done
[ "$failures" = 0 ] && echo "all soundtrack memory checks passed"
exit $((failures > 0))
