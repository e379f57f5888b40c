#!/usr/bin/env bash
# Resident memory of the main window listing 1,000 pictures with one of them previewed, beside
# nitrogen browsing the same 1,000 pictures (its thumbnails made), both on one private Xvfb.
# Usage: bench/memory_vs_nitrogen.sh [build folder]
# With VISTREL_BENCH_RESULTS set, appends the figures to that file for the summary table.
set -euo pipefail
build=${1:-build}
app=$(cd "$build/app" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

magick=/usr/bin/convert
[ -x "$magick" ] || magick=$(command -v convert)
mkdir -p "$work/pictures" "$work/home" "$work/run"
chmod 700 "$work/run"
"$magick" -seed 3 -size 640x480 plasma:tomato-steelblue -quality 85 "$work/pictures/picture-0000.jpg"
for i in $(seq 1 999); do cp "$work/pictures/picture-0000.jpg" "$work/pictures/picture-$(printf %04d "$i").jpg"; done

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 2>/dev/null &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache"
export XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run"
export XDG_CURRENT_DESKTOP="" XDG_SESSION_TYPE=x11 VISTREL_PROMPT_LOG="$work/prompts.log"

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# Waits until the resident size of process $1 stays the same for two seconds (at most $2 seconds).
settle() {
    local last=-1 same=0 now
    for _ in $(seq 1 $(($2 * 2))); do
        now=$(rss "$1")
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
        [ "$same" -ge 4 ] && break
        last=$now
        sleep 0.5
    done
}

# The main window: its own application folder, the library listing the pictures, the first one
# the current wallpaper so that it is selected and previewed.
cp -r "$app" "$work/app"
python3 - "$work/app/Library.ostr" "$work/pictures" <<'PY'
import os, struct, sys
path, folder = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(folder))
out = [b"Ostrand   " + struct.pack("<i", len(names))]
for name in names:
    full = os.path.join(folder, name).encode()
    out.append(struct.pack("<H", len(name)) + name.encode() + struct.pack("<H", len(full)) + full)
open(path, "wb").write(b"".join(out))
PY
printf '[%s]\r\nCurrentWallpaper=%s\r\n' "$(id -un)" "$work/pictures/picture-0000.jpg" > "$work/app/Settings.ini"
"$work/app/Kelvore" '~~..::zorp::..~~' 2>/dev/null &
kelvore=$!
pids+=("$kelvore")
for _ in $(seq 1 600); do
    grep -q 'Visibility=' "$work/app/Settings.ini" 2>/dev/null && break
    sleep 0.05
done
settle "$kelvore" 30
ours=$(rss "$kelvore")
kill "$kelvore" 2>/dev/null || true

theirs="not installed"
if command -v nitrogen >/dev/null; then
    nitrogen "$work/pictures" >/dev/null 2>&1 &
    nitrogen_pid=$!
    pids+=("$nitrogen_pid")
    # Browsing: every picture's thumbnail made and shown.
    for _ in $(seq 1 1200); do
        made=$( (find "$XDG_CACHE_HOME/thumbnails" -type f 2>/dev/null || true) | wc -l)
        [ "$made" -ge 1000 ] && break
        kill -0 "$nitrogen_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$nitrogen_pid" 2>/dev/null; then
        settle "$nitrogen_pid" 30
        theirs=$(rss "$nitrogen_pid")
        kill "$nitrogen_pid" 2>/dev/null || true
    else
        theirs="failed"
    fi
fi

echo "Memory with 1,000 pictures (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '  Kelvore, 1,000 entries, one previewed   %8s kB\n' "$ours"
printf '  nitrogen browsing the same pictures     %8s kB\n' "$theirs"
[ -n "${VISTREL_BENCH_RESULTS:-}" ] &&
    printf 'memory\t1000 pictures\t%s\t%s\n' "$ours" "$theirs" >> "$VISTREL_BENCH_RESULTS"
exit 0
