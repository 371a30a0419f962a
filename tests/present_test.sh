#!/bin/bash
# The picture on real screens: full screen at 1920x1080 and 1280x1024, a
# resized window and a 16:9 video all show the 4:3 picture undistorted in
# the middle, black around it; a window of the picture's size shows it
# byte for byte, on servers with and without the extensions it is shown
# through; a window is black before its first frame; and a run too slow
# for its frame rate keeps time by skipping frames, unless --every-frame
# asks for all of them.
# usage: present_test.sh BINARY SOURCE-DIR
set -u
BIN=$(readlink -f "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TOOLS=$(dirname "$BIN")/tests
PROBE=$TOOLS/screenprobe
WORK=$(mktemp -d)
cd "$WORK" || exit 1
XPID=
cleanup() { [ -n "$XPID" ] && kill "$XPID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
. "$HERE/xvfb.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The closing scene from frame 8740 on: the ring's open disc lies wholly on
# the screen and shrinks by a pixel a frame. The screen is grabbed once
# frame 8760 has been shown, which a still of it tells. Stills of the frames
# that a grab can show, at the picture's own size.
FIRST=8740
SEEN=8760
"$BIN" --offscreen --start=$SEEN --last-frame=$((SEEN + 240)) --shots=stills --at=$SEEN-$((SEEN + 240)) \
    || fail "stills of the closing scene"

# Checks a capture: the picture fills exactly the area X Y W H, everything
# around it is black, the disc is round, and the picture is one of the
# stills scaled. usage: check_capture WHAT FILE X Y W H
check_capture() {
    local what=$1 file=$2 line area disc_w disc_h best
    line=$("$PROBE" ring "$file")
    area=$(echo "$line" | awk '{print $2, $3, $4, $5}')
    # The ring is dark grey, not black: the non-black area is the picture.
    [ "$area" = "$3 $4 $5 $6" ] || fail "$what: picture at '$area', not at '$3 $4 $5 $6' with black around it ($line)"
    disc_w=$(echo "$line" | awk '{print $7}')
    disc_h=$(echo "$line" | awk '{print $8}')
    if [ -z "$disc_w" ] || [ "$(echo "r = $disc_w / $disc_h; r < 0.98 || r > 1.02" | bc -l)" = 1 ]; then
        fail "$what: the ring's disc is ${disc_w}x$disc_h, not round"
    fi
    best=$("$PROBE" match "$file" "$3" "$4" "$5" "$6" stills/*.png)
    if [ "$(echo "$best" | awk '{print ($4 < 4)}')" != 1 ]; then
        fail "$what: the picture matches no still of the frames shown ($best)"
    fi
    echo "$what: $line; $best"
}

# Starts the demo in the background and waits until it shows frame $SEEN
# (its still is saved just before it is shown), however long a busy machine
# takes to get there. Every frame is shown, late where need be, so that a
# busy machine cannot run past the frames the stills cover before the
# screen is grabbed.
start_demo() {
    rm -rf seen
    "$BIN" "$@" --music=none --every-frame --start=$FIRST --shots=seen --at=$SEEN >out 2>err &
    DEMO=$!
    for _ in $(seq 600); do [ -e "seen/00$SEEN.png" ] && break; sleep 0.1; done
    [ -e "seen/00$SEEN.png" ] || fail "frame $SEEN was never shown ($*)"
}

# Grabs the screen, a part of it, or a window (asked of the server itself:
# ffmpeg's grabber hangs on a server without shared memory):
# usage: grab FILE [WxH+X,Y | window:ID]
grab() {
    local where=${2:-$SCREEN_SIZE+0,0}
    if [ "${where#window:}" != "$where" ]; then
        "$TOOLS/xlend" grab "${where#window:}" >"$1.ppm" && ffmpeg -loglevel error -nostdin -y -i "$1.ppm" "$1"
        return
    fi
    local size=${where%%+*} offset=${where#*+}
    ffmpeg -loglevel error -nostdin -y -f x11grab -draw_mouse 0 -video_size "$size" -i "$DISPLAY+$offset" -frames:v 1 "$1"
}

# Grabs until the picture lies whole at X Y W H, three times at most: a
# grab can catch a frame half copied to the screen, the more so on a busy
# machine. usage: grab_whole FILE WHERE X Y W H
grab_whole() {
    local file=$1 where=$2 line
    shift 2
    for _ in 1 2 3; do
        grab "$file" "$where"
        line=$("$PROBE" ring "$file")
        [ "$(echo "$line" | awk '{print $2, $3, $4, $5}')" = "$*" ] &&
            [ "$(echo "$line" | awk '{r = $7 / ($8 ? $8 : 1); print (r > 0.98 && r < 1.02)}')" = 1 ] && return
        sleep 0.1
    done
}

stop_demo() {
    kill -TERM "$DEMO" 2>/dev/null
    wait "$DEMO"
    local status=$?
    [ "$status" = 143 ] || fail "$1: SIGTERM gave status $status ($(cat err))"
}

# Full screen on a wide and on a tall screen: the picture is the largest
# centred 4:3 area.
for case in "1920x1080 240 0 1440 1080" "1280x1024 0 32 1280 960"; do
    read -r SCREEN_SIZE area_x area_y area_w area_h <<<"$case"
    xvfb_start "$SCREEN_SIZE"
    XPID=$XVFB_PID
    start_demo
    grab_whole full.png "$SCREEN_SIZE+0,0" "$area_x" "$area_y" "$area_w" "$area_h"
    stop_demo "full screen $SCREEN_SIZE"
    check_capture "full screen $SCREEN_SIZE" full.png "$area_x" "$area_y" "$area_w" "$area_h"

    # Drawing too slow for the frame rate on purpose (a 1920x1440 picture of
    # the glowing trails on a software rasteriser): 120 frames still take two
    # seconds from the first one shown to the end, and some are skipped;
    # with --every-frame all are shown, late. The first frame's still tells
    # when it was shown, whatever start-up cost on a busy machine.
    if [ "$SCREEN_SIZE" = 1920x1080 ]; then
        for every in "" --every-frame; do
            rm -rf first
            # --every-frame shows each at its own slow pace: fewer will do.
            frames=$([ -z "$every" ] && echo 120 || echo 15)
            "$BIN" --music=none --start=5000 --last-frame=$((4999 + frames)) --size=1920x1440 --trace=slow.json \
                --shots=first --at=5000 $every >out 2>err
            status=$?
            elapsed=$(echo "$(date +%s.%N) - $(date -r first/005000.png +%s.%N)" | bc)
            skipped=$(grep -c '"event":"skip"' slow.json)
            [ "$status" = 0 ] || fail "slow run $every: status $status ($(cat err))"
            echo "slow run ${every:-(skipping)}: $elapsed s from the first frame, $skipped of $frames frames skipped; $(cat err)"
            if [ -z "$every" ]; then
                # 119 frames after the first at 60 a second, and the way
                # out; showing all 120 would take over 20 s. A busy machine
                # draws each frame slower (the frames shown tell what one
                # cost), and the run may end as late as the frame under way
                # when time is up, the last one and the way out: three
                # frames' drawing and a second past the 2 s, or 3.5 s,
                # whichever is more. A window catches up by 30 unseen frames
                # at most before it shows one, to answer its keys: where a
                # frame outlasts those 30 (half a second), the run shows no
                # fewer than the first, one after every 30 skipped and the
                # last, and takes what they cost; one more frame is allowed
                # for. A run that lags by twenty frames fails either way.
                shown=$((frames - skipped))
                fewest=$(((frames - 2) / 31 + 2))
                bound=$(echo "c = $elapsed / $((shown > 0 ? shown : 1)); b = 3.5
                              if (3 + 3 * c > b) b = 3 + 3 * c; if (1 + ($fewest + 1) * c > b) b = 1 + ($fewest + 1) * c; b" | bc -l)
                [ "$(echo "$elapsed < $bound" | bc)" = 1 ] ||
                    fail "slow run took $elapsed s for 2 s of frames, $shown shown (bound $bound s)"
                [ "$skipped" -gt 0 ] || fail "slow run skipped no frame"
                grep -q "showed $((120 - skipped)) of 120 frames" err || fail "slow run: no report of skipped frames"
            else
                [ "$skipped" = 0 ] || fail "--every-frame skipped $skipped frames"
                ! grep -q showed err || fail "--every-frame reported skipped frames"
            fi
        done
    fi
    kill "$XPID" 2>/dev/null
    wait "$XPID" 2>/dev/null
    XPID=
done

# A picture's pixels as RGB bytes. usage: rgb PNG
rgb() { ffmpeg -loglevel error -nostdin -i "$1" -f rawvideo -pix_fmt rgb24 -; }

# A window of the picture's own size shows it exactly: a grab of it is,
# byte for byte, one of the offscreen stills (a grab that catches a frame
# half copied is taken again). A window resized to a wide shape keeps the
# picture's shape, with bars. Both on a server with all it offers, and on
# servers without shared memory (the picture is sent) and without RENDER
# (the rasteriser scales it).
for extension in "" MIT-SHM RENDER; do
    what="window${extension:+ without $extension}"
    xvfb_start 1280x1024 ${extension:+-extension "$extension"}
    XPID=$XVFB_PID
    start_demo --window
    WIN=$(xdotool search --onlyvisible --name '^zimbokvarri$' | head -1)
    xdotool windowmove --sync "$WIN" 100 100
    sleep 0.3
    exact=
    for _ in 1 2 3 4 5; do
        grab exact.png "window:$WIN"
        best=$("$PROBE" match exact.png 0 0 640 480 stills/*.png | awk '{print $2}')
        if [ -n "$best" ] && cmp -s <(rgb exact.png) <(rgb "$best"); then exact=$best; break; fi
        sleep 0.1
    done
    if [ -n "$exact" ]; then
        echo "$what 640x480: byte for byte $exact"
    else
        fail "$what 640x480: no grab is byte for byte a still (nearest: $best)"
    fi

    xdotool windowsize --sync "$WIN" 1000 500
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    grab_whole window.png "window:$WIN" 168 1 664 498
    stop_demo "$what resized"
    [ "$WIDTH x $HEIGHT" = "1000 x 500" ] || fail "$what was not resized (${WIDTH}x$HEIGHT)"
    check_capture "$what 1000x500" window.png 168 1 664 498

    # Before its first frame (the frames before --start run unseen for a
    # while), and grown before the next, the window is black, whatever lay
    # under it: here a white window.
    if [ -z "$extension" ]; then
        "$TOOLS/xlend" make 1200x900 0 0 white >lender &
        LENDER=$!
        for _ in $(seq 50); do [ -s lender ] && break; sleep 0.1; done
        rm -rf first
        "$BIN" --window --music=none --start=9000 --shots=first --at=9000 >out 2>err &
        DEMO=$!
        WIN=$(xdotool search --sync --onlyvisible --name '^zimbokvarri$' | head -1)
        xdotool windowmove --sync "$WIN" 100 100
        before=$("$TOOLS/xlend" look "$WIN")
        xdotool windowsize --sync "$WIN" 900 500
        grown=$("$TOOLS/xlend" look "$WIN")
        if [ -e first/009000.png ]; then
            echo "window before its first frame: not checked, the frame came first"
        else
            # "W H X0 Y0 X1 Y1", X1 < X0 when every pixel is black.
            echo "$before" | awk '{exit !($5 < $3)}' || fail "window before its first frame is not black ($before)"
            echo "$grown" | awk '{exit !($1 == 900 && $5 < $3)}' || fail "window grown before its first frame is not black ($grown)"
            echo "window before its first frame: black ($before), grown ($grown)"
        fi
        wait "$DEMO" || fail "window before its first frame: status $? ($(cat err))"
        kill "$LENDER" 2>/dev/null
        wait "$LENDER" 2>/dev/null
    fi
    kill "$XPID" 2>/dev/null
    wait "$XPID" 2>/dev/null
    XPID=
done

# A 16:9 video has the picture in its middle, with bars at the sides.
"$BIN" --music=none --record=wide.mp4 --size=640x360 --start=$SEEN --last-frame=$((SEEN + 60)) 2>/dev/null \
    || fail "16:9 recording failed"
ffmpeg -loglevel error -nostdin -y -i wide.mp4 -vf "select=eq(n\,60)" -frames:v 1 wide.png
check_capture "video 640x360" wide.png 80 0 480 360

echo "present failures: $failures"
[ "$failures" = 0 ]
