#!/bin/bash
# The soundtrack in the running demo, in a window on Xvfb: no soundtrack,
# however broken, and no missing or refusing audio device stops the
# pictures or their orderly end, and each says so in one line; every way
# the demo ends takes the player along within a second; offscreen runs are
# silent.
#   bash soundtrack_test.sh <zimbokvarri binary> <source dir>
set -uo pipefail
binary=$1
tools=$(dirname "$binary")/tests  # xclose: a window manager's close request
work=$(mktemp -d)
xvfb=
reader=
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
    [ -n "$reader" ] && kill -KILL "$reader" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
xvfb_start 800x600
xvfb=$XVFB_PID
# Job control: every demo runs in a process group of its own, which its
# decoder joins, and keeps SIGINT at its default.
set -m

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Soundtracks: long enough to be playing whenever the demo ends.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 60 sine 100-8000 pinknoise vol 0.5 &&
    lame --quiet -b 128 "$work/long.wav" "$work/long.mp3" || exit 1
rm "$work/long.wav"

# The device: a FIFO that the script holds open for reading (so the demo's
# open without waiting succeeds) and never reads, so that the decoder sits
# blocked in a write, the hardest state to stop. `paced` adds a reader that
# takes the PCM at the speed of a sound card.
device=$work/dsp
mkfifo "$device"
exec 7<>"$device"
export AUDIODEV=$device
# The paced reader gets a FIFO of its own, free of what the blocked runs left.
paced_device=$work/dsp-paced
mkfifo "$paced_device"
exec 8<>"$paced_device"
start_paced_reader() {
    ffmpeg -v quiet -re -f s16le -ar 44100 -ac 2 -i "$paced_device" -f null - </dev/null &
    reader=$!
    AUDIODEV=$paced_device
}
stop_paced_reader() {
    # ffmpeg sits in a restarted read of a FIFO that never ends: TERM would wait.
    kill -KILL "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    reader=
    AUDIODEV=$device
}

# Processes of group $1 that are alive; with $2 = all, zombies too.
group_members() {
    ps -e -o pgid=,pid=,stat= | awk -v group="$1" -v all="${2:-}" \
        '$1 == group && (all == "all" || $3 !~ /^Z/) { print $2 }'
}
# Waits up to a second for group $1 to be empty; fails naming $3 otherwise.
expect_group_gone() {
    for _ in $(seq 20); do
        [ -z "$(group_members "$1" "$2")" ] && return 0
        sleep 0.05
    done
    fail "$3: left behind: $(group_members "$1" "$2" | tr '\n' ' ')"
}
decoder_of() { ps -o pid= --ppid "$1" | head -1 | tr -d ' '; }
is_running() { [ -d "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
# Waits up to $2 seconds for process $1 to end; 1 if it did not.
wait_exit() {
    local deadline=$(($(now_ms) + $2 * 1000))
    while kill -0 "$1" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; do
        [ "$(now_ms)" -gt "$deadline" ] && return 1
        sleep 0.02
    done
}

run_dir=$work/run
# Starts the demo in a fresh directory holding `music` as made by $1.
start_demo() {
    local make=$1
    shift
    rm -rf "$run_dir"
    mkdir "$run_dir"
    (cd "$run_dir" && eval "$make")
    (cd "$run_dir" && exec "$binary" "$@" 7<&- 8<&-) &
    demo=$!
    started=$(now_ms)
}

# ---- a bad soundtrack never stops the pictures, and is told ----
# Each case: what is made in the run directory, extra options, the device,
# and the words of the one line expected on stderr (none: nothing). The
# device is a file that takes every write at once, so that a player that
# reaches the end of its data does so while the pictures go on.
sox -n -r 44100 -c 2 -b 16 "$work/short.wav" synth 1 sine 440 vol 0.5 || exit 1
sink=$work/sink.raw
alsa_none=$work/asound-none.conf
printf 'pcm.!default { type hw card 99 }\n' >"$alsa_none"
if [ "$(id -u)" = 0 ]; then unreadable_says=""; else unreadable_says="music: cannot be read (Permission denied); playing the built-in soundtrack"; fi
cases=(
    "missing|:||$sink|"
    "dangling link|ln -s nowhere music||$sink|music: is a link to a file that does not exist; playing the built-in"
    "empty|: > music||$sink|music: is empty; playing the built-in soundtrack"
    "directory|mkdir music||$sink|music: is a directory, not an MP3 file; playing the built-in soundtrack"
    "FIFO|mkfifo music||$sink|music: is a FIFO, not an MP3 file; playing the built-in soundtrack"
    "device|ln -s /dev/zero music||$sink|music: is a device, not an MP3 file; playing the built-in soundtrack"
    "unreadable|cp '$work/long.mp3' music && chmod 000 music||$sink|$unreadable_says"
    "random bytes|head -c 300000 /dev/urandom > music||$sink|music: is not an MP3 file (no MPEG audio frames in its first 64 KiB)"
    "WAV|cp '$work/short.wav' music||$sink|music: is a WAV file, not an MP3 file; playing the built-in soundtrack"
    "WAV named|cp '$work/short.wav' track.wav|--music=track.wav|$sink|track.wav: is a WAV file, not an MP3 file"
    "cut off mid-frame|head -c 20077 '$work/long.mp3' > music||$sink|music: the MP3 stream breaks off in the middle of a frame after 0:01"
    "1 GiB sparse|truncate -s 1G music||$sink|music: is not an MP3 file"
    "no such device|cp '$work/long.mp3' music||$work/no/dsp|sound: cannot open the audio device $work/no/dsp"
    "no device at all|:|||sound: no audio device (no /dev/dsp, and ALSA's default output:"
    "device refuses samples|:||/dev/full|sound: cannot write to the audio device /dev/full (No space left on device); the demo runs on without sound"
    "none asked for|: > music|--music=none|$sink|"
    "playing when the demo ends|cp '$work/long.mp3' music||$device|"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name make options dev says <<<"$entry"
    # No device at all: no OSS device and an ALSA default that cannot open.
    if [ -z "$dev" ] && [ -e /dev/dsp ]; then echo "skipped: $name (this machine has /dev/dsp)"; continue; fi
    : >"$sink"
    export AUDIODEV=$dev ALSA_CONFIG_PATH=$alsa_none
    # Every frame shown, so that a busy machine's report of skipped frames
    # does not join the one line looked for.
    # shellcheck disable=SC2086  # no options, or one word
    start_demo "$make" --window --every-frame --last-frame=120 --trace=trace.json $options 2>"$work/err"
    export AUDIODEV=$device
    unset ALSA_CONFIG_PATH
    # While the pictures go on, a player that has ended is not left a zombie.
    sleep 1
    if kill -0 "$demo" 2>/dev/null; then
        zombies=$(pgrep -c -r Z -P "$demo")
        [ "$zombies" = 0 ] || fail "$name: $zombies zombie(s) while the demo runs"
    fi
    if ! wait_exit "$demo" 60; then
        fail "$name: still running after 60 s"
        kill -KILL "$demo"
    fi
    wait "$demo"
    status=$?
    echo "$name: status $status after $(($(now_ms) - started)) ms: $(cat "$work/err")"
    [ "$status" = 0 ] || fail "$name: exit status $status"
    last=$(tail -n 1 "$run_dir/trace.json")
    [[ "$last" == '{"frame":120,"event":"exit","status":0}' ]] || fail "$name: the pictures did not run to their end: $last"
    if [ -z "$says" ]; then
        [ -s "$work/err" ] && fail "$name: said something: $(cat "$work/err")"
    else
        [ "$(wc -l <"$work/err")" = 1 ] || fail "$name: not one line: $(cat "$work/err")"
        grep -qF -- "zimbokvarri: $says" "$work/err" || fail "$name: does not say '$says'"
    fi
    expect_group_gone "$demo" all "$name"
done
# A named soundtrack that does not exist is a mistake in the command.
(cd "$work" && "$binary" --music=no-such.mp3 --window --last-frame=3 >/dev/null 2>"$work/err")
status=$?
[ "$status" = 2 ] || fail "--music of a missing file: status $status"
head -1 "$work/err" | grep -q "no-such.mp3" || fail "--music of a missing file: $(head -1 "$work/err")"

# ---- a soundtrack cut short or replaced under the player ----
# Truncation ends the music once the player has used up what it had read
# (a block of the file: a few seconds), the pictures go on. A file renamed
# over the soundtrack leaves the playing one alone. The demo runs until the window is closed, so that
# only the file can have ended the decoder.
for entry in "truncated|truncate -s 0 music|ends" "replaced|head -c 5000 music > new && mv new music|plays"; do
    IFS='|' read -r name action expected <<<"$entry"
    start_paced_reader
    start_demo "cp '$work/long.mp3' music" --window
    decoder=
    for _ in $(seq 200); do
        decoder=$(decoder_of "$demo")
        [ -n "$decoder" ] && break
        sleep 0.05
    done
    sleep 0.5
    (cd "$run_dir" && eval "$action")
    if [ "$expected" = ends ]; then
        for _ in $(seq 200); do
            is_running "$decoder" || break
            sleep 0.05
        done
    else
        sleep 1
    fi
    if [ -n "$decoder" ] && is_running "$decoder"; then now=plays; else now=ends; fi
    "$tools/xclose" zimbokvarri
    wait_exit "$demo" 10 || kill -KILL "$demo"
    wait "$demo"
    status=$?
    echo "$name while playing: status $status, decoder $now"
    [ "$now" = "$expected" ] || fail "$name while playing: decoder $now, expected $expected"
    [ "$status" = 0 ] || fail "$name while playing: exit status $status"
    expect_group_gone "$demo" all "$name while playing"
    stop_paced_reader
done

# ---- every way of ending takes the decoder along ----
find_window() {
    for _ in $(seq 100); do
        window=$(xdotool search --name '^zimbokvarri$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    return 1
}
endings=(
    "Escape|0|xdotool key --window \$window Escape"
    "window closed|0|'$tools/xclose' zimbokvarri"
    "SIGINT|130|kill -INT \$demo"
    "SIGTERM|143|kill -TERM \$demo"
)
for entry in "${endings[@]}"; do
    IFS='|' read -r name expected action <<<"$entry"
    start_demo "cp '$work/long.mp3' music" --window
    if ! find_window; then
        fail "$name: no window"
        kill -KILL "$demo"
        wait "$demo"
        continue
    fi
    sleep 0.5
    decoder=$(decoder_of "$demo")
    [ -n "$decoder" ] || fail "$name: no decoder was playing"
    asked=$(now_ms)
    eval "$action" 2>/dev/null
    gone=$asked
    while [ -n "$decoder" ] && is_running "$decoder"; do
        gone=$(now_ms)
        [ $((gone - asked)) -gt 5000 ] && break
    done
    wait_exit "$demo" 10 || kill -KILL "$demo"
    wait "$demo"
    status=$?
    echo "$name: status $status, decoder gone $((gone - asked)) ms after the request"
    [ "$status" = "$expected" ] || fail "$name: exit status $status, expected $expected"
    [ $((gone - asked)) -le 1000 ] || fail "$name: decoder still there $((gone - asked)) ms later"
    # Exits through exit() reap the decoder; a killed demo leaves that to init.
    if [ "$expected" = 0 ]; then expect_group_gone "$demo" all "$name"; else expect_group_gone "$demo" "" "$name"; fi
done

# ---- offscreen runs open no device ----
sink=$work/sink.raw
: >"$sink"
AUDIODEV=$sink
start_demo "cp '$work/long.mp3' music" --offscreen --last-frame=30
wait "$demo"
[ -s "$sink" ] && fail "offscreen: $(stat -c %s "$sink") bytes reached the device"
start_demo "cp '$work/long.mp3' music" --window --last-frame=30
wait "$demo"
[ -s "$sink" ] || fail "window: nothing reached the device (so the offscreen check proves nothing)"

exec 7<&- 8<&-
[ "$failures" = 0 ] && echo "all soundtrack checks passed"
exit $((failures > 0))
