#!/bin/bash
# Measures how long the soundtrack goes on reaching the device after Escape:
# the demo plays into a FIFO read at the pace of a sound card through a
# one-page pipe, so what the decoder writes arrives within one read.
# Prints the time from the key press to the last byte and to the device's
# close, for a few runs. Needs Xvfb, xdotool, sox, lame and python3.
#   bash tests/sound_escape_measure.sh build/zimbokvarri [runs]
set -uo pipefail
binary=$(realpath "$1")
runs=${2:-5}
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb"; rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
xvfb_start 800x600
xvfb=$XVFB_PID
sox -n -r 44100 -c 2 -b 16 "$work/m.wav" synth 60 sine 100-8000 pinknoise vol 0.5
lame --quiet -b 128 "$work/m.wav" "$work/music"
mkfifo "$work/dsp"
export AUDIODEV=$work/dsp

for run in $(seq "$runs"); do
    # The reader: 4096 bytes every 4096/176400 s, stamped; prints the time of
    # the last data and of the end of the stream.
    rm -f "$work/ready"
    python3 - "$work/dsp" "$work/ready" >"$work/reader.out" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, 1031, 4096)  # F_SETPIPE_SZ: one page
open(sys.argv[2], "w").close()  # the demo opens its device only if a reader is there
seen = False
started = time.time()
last = 0.0
period = 4096 / 176400
next_read = time.time()
while True:
    time.sleep(max(0.0, next_read - time.time()))
    next_read += period
    try:
        chunk = os.read(fd, 4096)
    except BlockingIOError:
        continue
    if chunk:
        seen = True
        last = time.time()
    elif seen or time.time() - started > 30:
        break
print(last, time.time())
PY
    reader=$!
    while [ ! -e "$work/ready" ]; do sleep 0.05; done
    (cd "$work" && exec "$binary" --window) &
    demo=$!
    sleep 3
    window=$(xdotool search --name "^zimbokvarri$" 2>/dev/null | tail -1)
    kill -0 "$demo" || { echo "the demo did not start"; exit 1; }
    pressed=$(date +%s.%N)
    xdotool key --window "$window" Escape || echo "xdotool: $?"
    wait "$demo"
    wait "$reader"
    read -r last closed <"$work/reader.out"
    python3 -c "print('run $run: last byte %.1f ms, device closed %.1f ms after Escape' % (($last - $pressed) * 1000, ($closed - $pressed) * 1000))"
done
