# shellcheck shell=bash
# Sourced by the tests that need a window: `xvfb_start [WxH [OPTION...]]`
# starts an X server of their own (800x600 unless a size is given; the
# options are Xvfb's, such as `-extension RENDER` for a server without
# it) and exports DISPLAY; XVFB_PID is the server, for the caller's
# cleanup.
# -displayfd picks a free display number without races; -noreset keeps the
# server from resetting between two runs, when it has no client and could
# refuse the next run's connection.
xvfb_start() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" "${@:2}" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
    XVFB_PID=$!
    local number
    read -r -t 10 number <"$fifo"
    rm -f "$fifo"
    if [ -z "$number" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "Xvfb did not start"
        exit 1
    fi
    export DISPLAY=:$number
}
