#!/bin/bash
# Every output against every kind of target: the video (--record), a still
# (--shots) and the trace (--trace), each aimed at a regular file, a
# read-only file, a link to a file, a FIFO, a character device, a
# directory, a missing directory, a full device and a long name. Each run's
# status and message, and what is on disk afterwards: a device stays a
# device, a link a link, a file keeps its mode, and no hidden file is left.
# Then what SIGKILL leaves, and signals during an ordinary run.
# usage: outputs_test.sh BINARY SOURCE-DIR
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"

find_mount

LONG=$(printf 'n%.0s' $(seq 240))  # with an extension, 244 bytes: a valid name

# Sets args to the command line that aims OUTPUT at PATH, the still being
# frame 2 in PATH's directory.
options() {
    case $1 in
        record) args=("--record=$2" --size=64x48 --last-frame=3) ;;
        shots) args=(--offscreen --size=64x48 --last-frame=3 "--shots=$(dirname "$2")" --at=2) ;;
        trace) args=(--offscreen --size=64x48 --last-frame=3 "--trace=$2") ;;
    esac
}

# The name each output's target has in a case's directory.
name() {
    case $1 in
        record) echo "video.mp4" ;;
        shots) echo "000002.png" ;;
        trace) echo "trace.json" ;;
    esac
}

# make KIND PATH: puts a target of that kind at PATH.
make_target() {
    case $1 in
        file) echo old >"$2"; chmod 0640 "$2" ;;
        readonly) echo old >"$2"; chmod 0444 "$2" ;;
        link) echo old >"$(dirname "$2")/real"; chmod 0600 "$(dirname "$2")/real"; ln -s real "$2" ;;
        fifo) mkfifo "$2" ;;
        device) mknod "$2" c 1 3 ;;  # a copy of /dev/null
        directory) mkdir "$2" ;;
        missing | long) ;;
    esac
}

# What each kind of target must look like after a run: "new" (replaced by a
# complete output, with that mode), "old" (untouched), "link" (the link
# kept, the file it names replaced), or the type of file it still is.
#  kind     | output | status | message                      | after
cases="
file       | record | 0 | -                             | new 640
file       | shots  | 0 | -                             | new 640
file       | trace  | 0 | -                             | new 640
readonly   | record | 1 | it is read-only               | old 444
readonly   | shots  | 1 | it is read-only               | old 444
readonly   | trace  | 1 | it is read-only               | old 444
link       | record | 0 | -                             | link 600
link       | shots  | 0 | -                             | link 600
link       | trace  | 0 | -                             | link 600
fifo       | record | 1 | it is a FIFO                  | fifo
fifo       | shots  | 1 | it is a FIFO                  | fifo
fifo       | trace  | 0 | -                             | fifo
device     | record | 1 | it is a character device      | device
device     | shots  | 1 | it is a character device      | device
device     | trace  | 0 | -                             | device
directory  | record | 1 | it is a directory             | directory
directory  | shots  | 1 | it is a directory             | directory
directory  | trace  | 1 | it is a directory             | directory
missing    | record | 1 | cannot write in its directory | none
missing    | shots  | 0 | -                             | new
missing    | trace  | 1 | cannot write in its directory | none
long       | record | 0 | -                             | new
long       | shots  | 0 | -                             | new
long       | trace  | 0 | -                             | new
"

if [ "$(id -u)" != 0 ]; then echo "skipped: character devices (mknod needs root)"; fi
n=0
while IFS='|' read -r kind output status message after; do
    # The columns without the spaces that align them.
    read -r kind <<<"$kind"; read -r output <<<"$output"; read -r status <<<"$status"; read -r message <<<"$message"
    [ "$message" = - ] && message=
    [ -n "$kind" ] || continue
    [ "$kind" = device ] && [ "$(id -u)" != 0 ] && continue
    n=$((n + 1))
    dir=$WORK/case$n
    mkdir -p "$dir"
    target=$dir/$(name "$output")
    case $kind in
        missing) target=$dir/missing/sub/$(name "$output") ;;
        long) target=$dir/$LONG.$(name "$output" | sed 's/.*\.//') ;;
    esac
    [ "$output" = shots ] && [ "$kind" = long ] && target=$dir/$LONG/000002.png
    make_target "$kind" "$target"
    reader=
    if [ "$kind" = fifo ] && [ "$output" = trace ]; then cat "$target" >"$WORK/got$n" & reader=$!; fi
    what="$output to a $kind"
    options "$output" "$target"
    (cd "$dir" && "$BIN" "${args[@]}") >out 2>err
    got=$?
    [ -n "$reader" ] && wait "$reader"
    echo "$what: status $got${message:+; }$(grep -v '^zimbokvarri: recorded' err)"
    [ "$got" = "$status" ] || fail "$what: status $got, want $status ($(cat err))"
    if [ -n "$message" ]; then
        [ "$(wc -l <err)" = 1 ] || fail "$what: stderr is not one line: $(cat err)"
        grep -q "^zimbokvarri: .*$message" err || fail "$what: stderr does not say '$message': $(cat err)"
    fi
    read -r want mode <<<"$after"
    case $want in
        new | old | link)
            file=$target
            [ "$want" = link ] && { [ -L "$target" ] || fail "$what: the link was replaced"; file=$dir/real; }
            [ -f "$file" ] || { fail "$what: no file at $file"; continue; }
            if [ "$want" = old ]; then
                [ "$(cat "$file")" = old ] || fail "$what: the file was changed"
            else
                [ -s "$file" ] && ! cmp -s <(echo old) "$file" || fail "$what: the file is not the new output"
            fi
            [ -z "$mode" ] || [ "$(stat -c %a "$file")" = "$mode" ] || fail "$what: mode $(stat -c %a "$file"), not $mode"
            ;;
        fifo) [ -p "$target" ] || fail "$what: the FIFO was replaced" ;;
        device) [ -c "$target" ] || fail "$what: the device was replaced" ;;
        directory) [ -d "$target" ] && [ -z "$(ls -A "$target")" ] || fail "$what: the directory was changed" ;;
        none) [ ! -e "$target" ] || fail "$what: something was made at $target" ;;
    esac
    hidden=$(find "$dir" -name '.zk-*')
    [ -z "$hidden" ] || fail "$what: left behind: $hidden"
    # The trace through a FIFO reached its reader whole.
    [ -n "$reader" ] && { tail -1 "$WORK/got$n" | grep -q '"event":"exit","status":0' || fail "$what: the reader got no whole trace"; }
done <<<"$cases"
echo "target cases run: $n"

# A full device and a full filesystem: the trace to /dev/full, then the
# trace and stills on a filesystem that has no room left, are each one line
# naming the file and the reason, status 1, and nothing left.
"$BIN" --offscreen --last-frame=3 --trace=/dev/full >out 2>err
got=$?
[ "$got" = 1 ] || fail "trace to /dev/full: status $got"
grep -q "^zimbokvarri: cannot write the trace to /dev/full: No space left on device$" err ||
    fail "trace to /dev/full: $(cat err)"
if [ -n "$MOUNT" ]; then
    for output in "--trace=full/trace.json" "--shots=full/stills --at=1-3"; do
        mkdir -p full
        # shellcheck disable=SC2016  # expanded by the inner shell, from its arguments
        $MOUNT sh -c 'mount -t tmpfs -o size=64k tmpfs full && mkdir -p full/stills &&
                      (cat /dev/zero >full/fill 2>/dev/null; true) &&
                      "$1" --offscreen --size=320x240 --last-frame=3 $2 2>err; status=$?;
                      find full -name ".zk-*" >left; ls full/stills >>left; exit $status' sh "$BIN" "$output" >out
        got=$?
        [ "$got" = 1 ] || fail "full filesystem, $output: status $got ($(cat err))"
        [ "$(wc -l <err)" = 1 ] && grep -q "^zimbokvarri: cannot write .*full/.*: No space left on device$" err ||
            fail "full filesystem, $output: $(cat err)"
        [ ! -s left ] || fail "full filesystem, $output: left behind: $(cat left)"
    done
else
    echo "skipped: full filesystem (no right to mount a small filesystem)"
fi

# --shots makes its directory, parents included, only once the context is
# there: not when the command line is wrong, nor when no display opens.
"$BIN" --offscreen --last-frame=2 --shots=a/b/c --at=2 2>err || fail "--shots=a/b/c: $(cat err)"
[ -f a/b/c/000002.png ] || fail "--shots=a/b/c made no still"
echo x >plain
"$BIN" --offscreen --last-frame=2 --shots=plain/c --at=2 2>err
got=$?
[ "$got" = 1 ] && grep -q "^zimbokvarri: cannot write stills to plain/c: .*Not a directory" err ||
    fail "--shots under a file: status $got, $(cat err)"
DISPLAY=:999 "$BIN" --window --last-frame=2 --shots=nodisplay --at=2 2>err
[ ! -e nodisplay ] || fail "--shots made its directory although no display opened"
grep -q "^zimbokvarri: cannot open the X display :999; .*--offscreen.*--record" err ||
    fail "the display error does not name the display and the ways out: $(cat err)"

# A recording killed outright (SIGKILL) cannot clear away its hidden files;
# the next run that writes in the same directory does.
mkdir killed
"$BIN" --record=killed/video.mp4 --size=64x48 >out 2>err &
demo=$!
for _ in $(seq 300); do [ -n "$(find killed -name '.zk-*.mp4')" ] && break; sleep 0.1; done
kill -KILL $demo
wait $demo 2>/dev/null
left=$(find killed -name '.zk-*' | sort)
echo "left by SIGKILL: $(echo "$left" | tr '\n' ' ')"
[ -n "$left" ] || fail "SIGKILL during a recording left no hidden file: nothing to check"
"$BIN" --offscreen --size=64x48 --last-frame=2 --trace=killed/trace.json 2>err || fail "the run after SIGKILL: $(cat err)"
[ -z "$(find killed -name '.zk-*')" ] || fail "the next run left the killed one's files: $(find killed -name '.zk-*')"
[ -s killed/trace.json ] || fail "the run after SIGKILL wrote no trace"

# A signal during an ordinary run ends it in order: the stills and the
# trace taken so far are complete and in place (the trace says how it
# ended), nothing hidden is left, and the process dies of that signal.
set -m
for sig in USR1 ALRM XFSZ; do
    rm -rf sig && mkdir sig
    "$BIN" --offscreen --trace=sig/trace.json --shots=sig --at=1-9010 >out 2>err &
    demo=$!
    for _ in $(seq 300); do [ -e sig/000030.png ] && break; sleep 0.1; done
    kill -$sig $demo
    wait $demo
    got=$?
    number=$(kill -l $sig)
    [ "$got" = $((128 + number)) ] || fail "SIG$sig: status $got, not death by SIG$sig ($(cat err))"
    tail -1 sig/trace.json 2>/dev/null | grep -q "\"event\":\"exit\",\"status\":$((128 + number))" ||
        fail "SIG$sig: the trace does not end with the exit"
    [ -z "$(find sig -name '.zk-*')" ] || fail "SIG$sig: left behind: $(find sig -name '.zk-*')"
    # The last three stills, or as many as there are.
    shopt -s nullglob
    pngs=(sig/*.png)
    shopt -u nullglob
    last=$((${#pngs[@]} > 3 ? ${#pngs[@]} - 3 : 0))
    for png in "${pngs[@]:last}"; do
        file "$png" | grep -q "PNG image data" || fail "SIG$sig: $png is no whole still"
    done
done
set +m

echo "output failures: $failures"
[ "$failures" = 0 ]
