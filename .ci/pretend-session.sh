#!/usr/bin/env bash
# Runs a command (the arguments) as if from a terminal inside a user's logged-in desktop session,
# and fails unless the command left that session alone. The session:
# - HOME holds a sentinel file and a few settings files, with known contents and times;
# - the session bus, at $XDG_RUNTIME_DIR/bus as in a real session, watched by dbus-monitor from
#   before the command starts;
# - an X display whose root window has a known colour and no wallpaper;
# - XDG_CURRENT_DESKTOP=GNOME and the other variables a GNOME session sets.
# After the command: no method call reached the bus, nothing in HOME or the runtime folder
# changed, and the root window still shows its colour and holds no wallpaper.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 command [arguments...]" >&2
    exit 2
fi
for tool in Xvfb xsetroot xprop import dbus-daemon dbus-monitor dbus-send; do
    if ! command -v "$tool" >/dev/null; then
        echo "pretend session: $tool is missing (scripts/install-deps.sh --test installs it)" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-pretend-session.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

home="$work/home"
run="$work/run"
mkdir -p "$home/.config/autostart" "$home/.local/share" "$run"
chmod 700 "$run"
head -c 64 /dev/urandom | base64 >"$home/.sentinel"
printf '[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n' >"$home/.config/autostart/mine.desktop"
printf 'the user'"'"'s own settings\n' >"$home/.config/user-dirs.dirs"
find "$home" -exec touch -h -d '2001-02-03 04:05:06' {} +
home_state() {
    (cd "$home" && find . -printf '%p %y %m %s %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
home_before=$(home_state)

# The X display, with its root window in a colour of its own.
colour='#1e5a3c'
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "pretend session: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }
display=":$(cat "$work/display")"
xsetroot -display "$display" -solid "$colour"
root_colours() {
    local spot
    for spot in 5+5 320+240 634+474; do
        import -display "$display" -window root -crop "1x1+${spot}" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}'
    done
}
root_wallpaper() {
    xprop -display "$display" -root | grep -E '_XROOTPMAP_ID|ESETROOT_PMAP_ID|_XSETROOT_ID' || true
}
root_before=$(root_colours)
wallpaper_before=$(root_wallpaper)
if [ "$(echo "$root_before" | sort -u | tr 'a-f' 'A-F')" != "$(echo "$colour" | tr 'a-f' 'A-F')" ]; then
    echo "pretend session: the root window shows $root_before, not $colour" >&2
    exit 2
fi

# The user's session bus, with the standard session configuration: the services installed on
# this machine can be started on it, as in a real session.
address="unix:path=$run/bus"
dbus-daemon --session --nofork --address="$address" 2>"$work/bus.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -S "$run/bus" ] && break
    sleep 0.1
done
dbus-monitor --address "$address" >"$work/monitor.log" 2>&1 &
pids+=($!)
# A call of our own shows that the monitor sees what reaches the bus; counting starts after it.
seen=
for _ in $(seq 100); do
    dbus-send --address="$address" --dest=org.freedesktop.DBus --type=method_call --print-reply / \
        org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || true
    if grep -q 'member=Ping' "$work/monitor.log"; then
        seen=yes
        break
    fi
    sleep 0.1
done
[ -n "$seen" ] || { echo "pretend session: dbus-monitor sees no calls" >&2; cat "$work/monitor.log" >&2; exit 2; }
sleep 0.5
offset=$(wc -l <"$work/monitor.log")
runtime_before=$(ls -A "$run")

echo "pretend session: HOME=$home DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$address XDG_CURRENT_DESKTOP=GNOME"
started=$(date +%s)
status=0
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u XDG_CONFIG_DIRS -u XDG_DATA_DIRS \
    -u WAYLAND_DISPLAY -u XAUTHORITY \
    HOME="$home" DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" XDG_RUNTIME_DIR="$run" \
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome XDG_SESSION_TYPE=x11 DESKTOP_SESSION=gnome \
    GDMSESSION=gnome "$@" || status=$?
elapsed=$(($(date +%s) - started))
echo "pretend session: the command ended with status $status after ${elapsed} s"

failed=0
# Let the monitor write out what it has seen.
sleep 1
calls=$(tail -n +"$((offset + 1))" "$work/monitor.log" | grep -c '^method call' || true)
echo "pretend session: method calls on the user's session bus: $calls"
if [ "$calls" -ne 0 ]; then
    tail -n +"$((offset + 1))" "$work/monitor.log" | grep '^method call' |
        sed -E 's/.*(destination=[^ ]*).*(interface=[^;]*); (member=[^ ]*).*/\1 \2 \3/' | sort | uniq -c | sort -rn
    failed=1
fi
home_after=$(home_state)
if [ "$home_after" != "$home_before" ]; then
    echo "pretend session: HOME changed:"
    diff <(echo "$home_before") <(echo "$home_after") || true
    failed=1
else
    echo "pretend session: HOME and its sentinel are untouched"
fi
runtime_after=$(ls -A "$run")
if [ "$runtime_after" != "$runtime_before" ]; then
    echo "pretend session: the runtime folder changed: $(echo "$runtime_after" | tr '\n' ' ')"
    failed=1
fi
root_after=$(root_colours)
wallpaper_after=$(root_wallpaper)
if [ "$root_after" != "$root_before" ] || [ "$wallpaper_after" != "$wallpaper_before" ]; then
    echo "pretend session: the root window changed: $(echo "$root_after" | tr '\n' ' ') $wallpaper_after"
    failed=1
else
    echo "pretend session: the root window still shows $colour"
fi
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
exit "$failed"
