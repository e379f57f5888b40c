#!/usr/bin/env bash
# The main program idle, hidden in the tray after its window has been shown once, with a library
# of 1,000 entries, beside two wallpaper programs from Debian in the same run: variety idle after
# its start, and nitrogen with its window open on a folder of 1,000 pictures. For each: resident
# memory, and wake-ups (voluntary context switches of all its threads) over 60 seconds.
# TRAY_IDLE_AUTOCHANGE=1 runs the main program with the automatic change on, every 15 minutes, so
# that no change falls due while it is measured.
# Runs on a private Xvfb with openbox and trayer; needs `scripts/install-deps.sh bench`.
set -euo pipefail
build=${1:-build}
seconds=${TRAY_IDLE_SECONDS:-60}
app=$(cd "$build/app" && pwd)
for tool in Xvfb openbox trayer xdotool variety nitrogen convert dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "tray-idle: $tool missing (scripts/install-deps.sh bench)"; exit 0; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 60 s for a command to succeed.
wait_for() {
    for _ in $(seq 1 600); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "tray-idle: gave up waiting for: $*" >&2
    return 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 2>/dev/null &
pids+=($!)
wait_for test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for xprop -root _NET_SUPPORTING_WM_CHECK
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >/dev/null 2>&1 &
pids+=($!)
wait_for sh -c 'xprop -root | grep -q _NET_WORKAREA'

# 1,000 pictures: one 640x480 JPEG under 1,000 names.
mkdir -p "$work/pictures"
convert -size 640x480 plasma:fractal "$work/pictures/p0000.jpg"
for i in $(seq 1 999); do ln "$work/pictures/p0000.jpg" "$work/pictures/p$(printf %04d "$i").jpg"; done

# The main program with a library of those pictures, shown once and then hidden by minimizing.
cp -r "$app" "$work/app"
python3 - "$work/app/Library.ostr" "$work/pictures" <<'PY'
import os, struct, sys
path, folder = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(folder))
out = [b"Ostrand   " + struct.pack("<i", len(names))]
for n in names:
    name, full = n.encode(), os.path.join(folder, n).encode()
    out.append(struct.pack("<H", len(name)) + name + struct.pack("<H", len(full)) + full)
open(path, "wb").write(b"".join(out))
PY
if [ "${TRAY_IDLE_AUTOCHANGE:-0}" = 1 ]; then
    printf '[%s]\r\nautoChange=TRUE\r\nChangeInterval=15\r\n' "$(id -un)" >"$work/app/Settings.ini"
fi
VISTREL_PROMPT_LOG="$work/prompts.log" QT_QPA_PLATFORM=xcb "$work/app/Kelvore" '~~..::zorp::..~~' 2>/dev/null &
kelvore=$!
pids+=($kelvore)
wait_for xdotool search --onlyvisible --pid "$kelvore" --name '^Vistrel$'
window=$(xdotool search --onlyvisible --pid "$kelvore" --name '^Vistrel$' | head -1)
xdotool windowminimize "$window"
wait_for sh -c "! xwininfo -id $window | grep -q IsViewable"

# variety refuses to run as root and wants a session bus: as root it runs as nobody.
mkdir -p "$work/variety-home"
if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$work"
    chown nobody "$work/variety-home"
    runuser -u nobody -- env HOME="$work/variety-home" DISPLAY="$DISPLAY" dbus-run-session -- variety >/dev/null 2>&1 &
else
    HOME="$work/variety-home" dbus-run-session -- variety >/dev/null 2>&1 &
fi
launcher=$!
pids+=($launcher)
# The Python process of variety among the launcher's descendants (not another user's variety).
variety_below() {
    local c
    for c in $(pgrep -P "$1"); do
        if tr '\0' ' ' <"/proc/$c/cmdline" 2>/dev/null | grep -q 'bin/variety'; then echo "$c"; return 0; fi
        variety_below "$c" && return 0
    done
    return 1
}
wait_for variety_below "$launcher"
variety_pid=$(variety_below "$launcher")
pids+=($variety_pid)
nitrogen "$work/pictures" >/dev/null 2>&1 &
nitrogen_pid=$!
pids+=($nitrogen_pid)
wait_for xdotool search --onlyvisible --pid "$nitrogen_pid" --class nitrogen
# Let each settle: the pictures thumbnailed, variety's start-up done, Kelvore's notice balloon
# (30 s, Qt's own window where no notification service runs) gone, Qt's idle pooled threads ended.
sleep 35

# Each thread's voluntary context switches, one "tid count" line each: a voluntary switch is a
# wake-up from a sleep (involuntary ones are the scheduler's preemptions, which follow the machine's
# load, not the program).
switches() {
    local t
    for t in /proc/"$1"/task/*; do
        awk -v tid="${t##*/}" '/^voluntary_ctxt_switches/ {print tid, $2}' "$t/status" 2>/dev/null || true
    done
}
# The wake-ups between two snapshots: per thread, so that a thread ending in between (Qt's pooled
# threads end after 30 s idle) does not take its earlier switches off the sum; a thread that
# started in between counts from zero.
wakeups() {
    awk 'NR == FNR {before[$1] = $2; next} {n += $2 - ($1 in before ? before[$1] : 0)} END {print n + 0}' \
        <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
threads() { ls "/proc/$1/task" | wc -l; }

declare -A before
for p in "$kelvore" "$variety_pid" "$nitrogen_pid"; do before[$p]=$(switches "$p"); done
sleep "$seconds"
printf 'Idle over %d s (load %s, automatic change %s)  RSS (MB)  threads  wake-ups  per minute\n' "$seconds" \
    "$(cut -d' ' -f1 /proc/loadavg)" "$([ "${TRAY_IDLE_AUTOCHANGE:-0}" = 1 ] && echo on || echo off)"
for entry in "Kelvore hidden in the tray:$kelvore" "variety idle:$variety_pid" "nitrogen on 1,000 pictures:$nitrogen_pid"; do
    name=${entry%%:*}
    p=${entry##*:}
    if [ ! -d "/proc/$p" ]; then
        printf '  %-28s  (ended)\n' "$name"
        continue
    fi
    n=$(wakeups "${before[$p]}" "$(switches "$p")")
    awk -v name="$name" -v rss="$(rss "$p")" -v threads="$(threads "$p")" -v n="$n" -v s="$seconds" \
        'BEGIN {printf "  %-28s %9.1f %8d %9d %11.1f\n", name, rss / 1024, threads, n, n * 60 / s}'
done
# Kelvore's by thread: its timers run on the main thread; the others wake for what the X server or
# the bus sends.
after=$(switches "$kelvore")
for t in /proc/"$kelvore"/task/*; do
    tid=${t##*/}
    n=$(wakeups "$(grep "^$tid " <<<"${before[$kelvore]}" || true)" "$(grep "^$tid " <<<"$after" || true)")
    printf '    Kelvore thread %-20s %9d\n' "$(cat "$t/comm")" "$n"
done
