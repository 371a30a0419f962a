#!/bin/bash
# The soundtrack in the running demo, in a window on Xvfb: no `music`,
# however broken, stops the pictures or their orderly end; every way the
# demo ends takes the decoder along within a second; offscreen runs are silent.
#   bash soundtrack_test.sh <zimbokvarri binary> <source dir>
set -uo pipefail
binary=$1
tools=$(dirname "$binary")/tests  # xclose: a window manager's close request
work=$(mktemp -d)
xvfb=
reader=
cleanup() {
    [ -n "$reader" ] && kill -KILL "$reader" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
xvfb_start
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

# ---- a bad soundtrack never stops the pictures ----
cases=(
    "missing|:"
    "empty|: > music"
    "directory|mkdir music"
    "FIFO|mkfifo music"
    "device|ln -s /dev/zero music"
    "unreadable|cp '$work/long.mp3' music && chmod 000 music"
    "random bytes|head -c 300000 /dev/urandom > music"
    "cut off mid-frame|head -c 20077 '$work/long.mp3' > music"
    "1 GiB sparse|truncate -s 1G music"
    "playing when the demo ends|cp '$work/long.mp3' music"
)
for entry in "${cases[@]}"; do
    name=${entry%%|*}
    start_demo "${entry#*|}" --window --last-frame=120
    if ! wait_exit "$demo" 60; then
        fail "$name: still running after 60 s"
        kill -KILL "$demo"
    fi
    wait "$demo"
    status=$?
    echo "$name: status $status after $(($(now_ms) - started)) ms"
    [ "$status" = 0 ] || fail "$name: exit status $status"
    expect_group_gone "$demo" all "$name"
done

# ---- a soundtrack cut short or replaced under the decoder ----
# Truncation takes the mapped pages away: the decoder dies of SIGBUS at its
# next frame, the pictures go on. A file renamed over the soundtrack leaves
# the playing one alone. The demo runs until the window is closed, so that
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
        for _ in $(seq 40); do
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
