#!/bin/bash
# The demo as an xscreensaver hack: its description is one xscreensaver's
# settings can read (the words Debian's own hacks use, options the program
# takes), and Debian's xscreensaver, set to run this hack alone, starts it
# in its window when activated, where it draws, and ends it with nothing
# left when deactivated. Skipped where xscreensaver is not installed.
# usage: xscreensaver_test.sh BINARY SOURCE-DIR
set -u
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$HERE/scriptlib.sh"
. "$HERE/xvfb.sh"
TOOLS=$(dirname "$BIN")/tests
XML=$SRC/data/xscreensaver/zimbokvarri.xml
SHIPPED=/usr/share/xscreensaver/config
SKIP=77
DAEMON=
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() { for pid in $DAEMON ${XVFB_PID:-}; do kill "$pid" 2>/dev/null; done; cd /; rm -rf "$WORK"; }
trap cleanup EXIT

if ! command -v xscreensaver >/dev/null || ! command -v xscreensaver-command >/dev/null ||
    [ -z "$(ls "$SHIPPED"/*.xml 2>/dev/null)" ]; then
    echo "xscreensaver and xscreensaver-data are not installed (tools/install-deps installs them)"
    exit $SKIP
fi
# xscreensaver launches no hack for root: the daemon runs as nobody then.
AS=()
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "running as root without setpriv"; exit $SKIP; }
    AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# ---- the description ----

xmllint --noout "$XML" || fail "the description is not well-formed XML"
# Every element, and every attribute of it, is one that Debian's own hacks
# use: xscreensaver's settings know those.
pairs() { tr '\n' ' ' <"$1" | grep -o '<[a-z_-][a-z_-]*[^>]*>' |
    sed 's/="[^"]*"//g; s/[<>/]//g' | awk '{ print $1; for (i = 2; i <= NF; ++i) print $1, $i }' | sort -u; }
for file in "$SHIPPED"/*.xml; do pairs "$file"; done | sort -u >known
pairs "$XML" >ours
unknown=$(comm -23 ours known | tr '\n' ';')
[ -z "$unknown" ] || fail "words no shipped hack uses: $unknown"
grep -q '<screensaver name="zimbokvarri" ' "$XML" || fail "the description names another hack than its file"
grep -q '<command arg="--root"/>' "$XML" || fail "the description does not ask for the root window as hacks do"
# Every option it can add is one the program takes.
while read -r arg; do
    "$BIN" --offscreen --last-frame=1 "$arg" >/dev/null 2>err || fail "the description's $arg is refused: $(cat err)"
done < <(grep -o 'arg-set="[^"]*"' "$XML" | cut -d'"' -f2)

# ---- the real thing ----

xvfb_start 1280x800
chmod 755 "$WORK"
mkdir -m 777 home run
cp "$BIN" run/zimbokvarri
# The hack as xscreensaver runs it, through a wrapper that tells the test
# which process and which window it is, and keeps a trace.
cat >run/hack <<EOF
#!/bin/sh
echo \$\$ >"$WORK/run/pid"
echo "\$XSCREENSAVER_WINDOW" >"$WORK/run/window"
exec "$WORK/run/zimbokvarri" "\$@" --trace="$WORK/run/trace.json"
EOF
chmod 755 run/hack run/zimbokvarri
cat >home/.xscreensaver <<EOF
mode:		one
selected:	0
timeout:	0:30:00
lock:		False
splash:		False
fade:		False
unfade:		False
dpmsEnabled:	False
programs:	GL: $WORK/run/hack --root \n\\

EOF
chmod 644 home/.xscreensaver
xs() { HOME=$WORK/home "${AS[@]}" "$@"; }
xs xscreensaver -no-splash -verbose >run/daemon.log 2>&1 &
DAEMON=$!
for _ in $(seq 100); do xs xscreensaver-command -time >/dev/null 2>&1 && break; sleep 0.2; done
xs xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver-command -activate failed"
for _ in $(seq 150); do [ -s run/pid ] && [ -s run/window ] && break; sleep 0.2; done
hack=$(cat run/pid 2>/dev/null)
window=$(cat run/window 2>/dev/null)
if [ -z "$hack" ] || [ -z "$window" ]; then
    fail "xscreensaver did not start the hack: $(tail -5 run/daemon.log)"
else
    # The picture, 4:3 with bars, over the whole screen's window.
    seen=
    for _ in $(seq 100); do
        seen=$("$TOOLS/xlend" look "$window")
        [ "$seen" = "1280 800 108 1 1171 798" ] && break
        sleep 0.2
    done
    [ "$seen" = "1280 800 108 1 1171 798" ] || fail "xscreensaver's window shows '$seen', not the picture"
    [ -z "$(pgrep -P "$hack")" ] || fail "the hack has a child (a player?) without --music"
    xs xscreensaver-command -deactivate >/dev/null 2>&1 || fail "xscreensaver-command -deactivate failed"
    for _ in $(seq 200); do kill -0 "$hack" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$hack" 2>/dev/null || fail "the hack still runs after -deactivate"
    tail -1 run/trace.json 2>/dev/null | grep -q '"event":"exit","status":0}$' ||
        fail "the hack did not end in order: its trace ends $(tail -1 run/trace.json 2>&1)"
    [ -z "$(find run -name '.zk-*')" ] || fail "left behind: $(find run -name '.zk-*')"
fi
[ $failures = 0 ] || tail -20 run/daemon.log

[ $failures = 0 ] && echo "all xscreensaver checks passed"
exit $failures
