#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb) under a real window manager (openbox),
# so that the window manager's pointer handling sits between the test's clicks and the program.
# Exits 77 (CTest's skip code for it) only when the tools are not installed.
set -euo pipefail

for tool in Xvfb openbox xdotool xprop xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/bootstrap installs it)"
        exit 77
    fi
done

work="$(mktemp -d)"
xvfb=""
wm=""
stop_x() {
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
    wm=""
    xvfb=""
}
trap 'stop_x; rm -rf "$work"' EXIT

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts the server and the window manager; fails when either is not up within ten seconds.
start_x() {
    : >"$work/display"
    # The server picks a free display itself and writes its number once it accepts connections.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$work/display")"

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    # Ready once it announces itself on the root window: the program reads that at start-up.
    for _ in $(seq 100); do
        wm_ready && return 0
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.1
    done
    wm_ready && return 0
    echo "openbox did not start on $DISPLAY:" >&2
    cat "$work/openbox.log" >&2
    return 1
}

# Other programs on a shared machine may run X servers of their own; a display lost to one of them
# is worth another try.
started=false
for _ in 1 2 3; do
    if start_x; then
        started=true
        break
    fi
    stop_x
done
$started || exit 1

status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
