#!/bin/bash
# Figures for the soundtrack, printed, never judged: how soon after launch
# the first sound reaches the device (built-in music and an MP3), and the
# loudness of the built-in music as the device gets it (ffmpeg's EBU R128
# meter). The cost of making the music is BM_SynthRender in zimbobench;
# the memory with a 1 GiB soundtrack is printed by soundmemory_test.sh.
# Needs Xvfb, sox, lame and ffmpeg.
#   bash tests/soundtrack_measure.sh build/zimbokvarri [runs]
set -uo pipefail
binary=$(realpath "$1")
runs=${2:-5}
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb"; rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
xvfb_start 800x600
xvfb=$XVFB_PID
cd "$work" || exit 1
sox -n -r 44100 -c 2 -b 16 m.wav synth 30 sine 100-8000 pinknoise vol 0.5 && lame --quiet -b 128 m.wav track.mp3
mkfifo dsp
exec 3<>dsp  # held open: the demo's open finds a reader, and the reads below wait for data
export AUDIODEV=$work/dsp
now_ms() { echo $(($(date +%s%N) / 1000000)); }

for name in built-in MP3; do
    option=
    [ "$name" = MP3 ] && option=--music=track.mp3
    for run in $(seq "$runs"); do
        started=$(now_ms)
        # shellcheck disable=SC2086  # no option, or one word
        "$binary" --window --last-frame=30 $option >/dev/null 2>&1 &
        demo=$!
        head -c 4 <&3 >/dev/null
        echo "$name, run $run: first sound $(($(now_ms) - started)) ms after launch"
        wait "$demo"
        timeout 2 cat <&3 >/dev/null  # what is left of this run
    done
done

# The whole built-in track as the device receives it, made as fast as it is read.
"$binary" --window --last-frame=300 >/dev/null 2>&1 &
demo=$!
head -c $((9010 * 735 * 4)) <&3 >built-in.raw
wait "$demo"
ffmpeg -hide_banner -nostats -f s16le -ar 44100 -ac 2 -i built-in.raw -af ebur128=peak=true -f null - 2>&1 |
    sed -n '/Summary/,$p' | grep -E 'I:|LRA:|Peak:' | sed 's/^ */built-in music: /'
