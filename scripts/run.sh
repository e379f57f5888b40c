#!/usr/bin/env bash
# Starts Vistrel the ordinary way, through its launcher, from an application folder.
# Without a display, starts a virtual one and keeps running until interrupted.
set -euo pipefail
app=$(cd "${1:-build/app}" && pwd)

if [ ! -e "$app/Library.ostr" ] && [ -x "$app/../tools/make_samples" ]; then
    echo "The library is empty: adding a few generated sample pictures from $app/Samples"
    "$app/../tools/make_samples" "$app"
fi

xvfb_pid=
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1280x800x24 -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
    sleep 1
    echo "No display found: started a virtual display (Xvfb) at $DISPLAY."
    echo "Take a look with: DISPLAY=$DISPLAY import -window root screen.png"
    trap 'kill $xvfb_pid 2>/dev/null' EXIT
fi

"$app/Help/Warning" -w

if [ -n "$xvfb_pid" ]; then
    echo "Vistrel is running on $DISPLAY. Press Ctrl+C to stop."
    wait "$xvfb_pid"
fi
