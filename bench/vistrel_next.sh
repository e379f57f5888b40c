#!/usr/bin/env bash
# Times `vistrel next` from the command's start to the new picture on the root window of a private
# 1920x1080 Xvfb, with Vistrel running (xcb) on a private session bus and a library of two copies
# of one 1920x1080 JPEG, beside `feh --bg-scale` and `xwallpaper --stretch` setting the same
# picture, in one run, the commands taking turns (build/bench/wallpaper_timer; the root window's
# _XROOTPMAP_ID changing is "visible"). Medians of RUNS runs. Also the command's own round trip
# (start to exit) with hyperfine.
# Target: visible no later than the fastest of the two.
# Usage: bench/vistrel_next.sh [build folder]   (NEXT_RUNS, default 15)
# With VISTREL_BENCH_RESULTS set, appends the figures to that file for the summary table.
set -euo pipefail
. "$(dirname "$0")/private-display.sh"
build=$(cd "${1:-build}" && pwd)
timer=$build/bench/wallpaper_timer
runs=${NEXT_RUNS:-15}
for f in "$timer" "$build/bin/vistrel" "$build/app/Kelvore"; do
    [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }
done

# A bus of its own, so the running Vistrel is the one started here.
if [ -z "${VISTREL_NEXT_BUS:-}" ]; then
    VISTREL_NEXT_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
xvfb_pid=""
kelvore_pid=""
cleanup() {
    [ -n "$kelvore_pid" ] && kill "$kelvore_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The programs as the build lays them out, in a portable copy whose settings are this run's.
mkdir -p "$work/bin" "$work/pictures"
cp -r "$build/app" "$work/app"
cp "$build/bin/vistrel" "$work/bin/"
rm -f "$work/app/Settings.ini" "$work/app/Library.ostr" "$work/app/History.txt"
vistrel=$work/bin/vistrel

magick=/usr/bin/convert
[ -x "$magick" ] || magick=$(command -v convert)
"$magick" -seed 4 -size 1920x1080 plasma:orange-navy -quality 90 "$work/pictures/a.jpg"
cp "$work/pictures/a.jpg" "$work/pictures/b.jpg"
in=$work/pictures/a.jpg

start_xvfb "$work" 1920x1080x24
private_session "$work"
export QT_QPA_PLATFORM=xcb

# The library: the two copies, in the library file's own format (common/LibraryFile.cpp: an
# identifier, the count, then each name and path after its 16-bit length).
python3 - "$work/app/Library.ostr" "$work/pictures/a.jpg" "$work/pictures/b.jpg" <<'PY'
import struct, sys
entries = [(p.rsplit("/", 1)[1].encode(), p.encode()) for p in sys.argv[2:]]
with open(sys.argv[1], "wb") as f:
    f.write(b"Ostrand   " + struct.pack("<i", len(entries)))
    for name, path in entries:
        f.write(struct.pack("<H", len(name)) + name + struct.pack("<H", len(path)) + path)
PY

"$work/app/Kelvore" '~~..::zorp::..~~' >/dev/null 2>&1 &
kelvore_pid=$!
# Ready once the running program answers with its library (status alone would read the files).
ready() { "$vistrel" status 2>/dev/null | tr '\n' ' ' | grep -q 'Running: yes .*Library: 2 pictures'; }
for _ in $(seq 300); do ready && break; sleep 0.1; done
ready || { echo "Vistrel did not start with the library" >&2; exit 1; }

commands=$work/commands
missing=()
add() { # add <name> <program> [arguments...]
    local name=$1
    shift
    local program=$1
    [ "$program" = @after-exit ] && program=$2
    if command -v "$program" >/dev/null; then
        printf '%s\t%s\n' "$name" "$*" >> "$commands"
    else
        missing+=("$name")
    fi
}
add "vistrel next" @after-exit "$vistrel" next
add "feh --bg-scale" feh --no-fehbg --bg-scale "$in"
add "xwallpaper --stretch" xwallpaper --stretch "$in"

echo "Next wallpaper (a 1920x1080 JPEG) on a 1920x1080 Xvfb, medians of $runs runs (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
"$timer" "$runs" 2 < "$commands" > "$work/times"
for name in "${missing[@]}"; do printf '%s\tnot installed\n' "$name" >> "$work/times"; done
[ ! -s "$work/prompts.log" ] || { echo "Vistrel showed boxes:" >&2; cat "$work/prompts.log" >&2; }

printf '%-24s %10s %10s %10s\n' "program" "visible ms" "end ms" "cpu ms"
while IFS=$'\t' read -r name visible ended cpu _; do
    printf '%-24s %10s %10s %10s\n' "$name" "$visible" "${ended:-}" "${cpu:-}"
done < "$work/times"
python3 - "$work/times" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    fields = line.rstrip("\n").split("\t")
    try:
        rows[fields[0]] = float(fields[1])
    except (IndexError, ValueError):
        pass
ours = rows.get("vistrel next")
peers = [rows[p] for p in ("feh --bg-scale", "xwallpaper --stretch") if p in rows]
if ours is not None and peers:
    print("vistrel next / fastest of feh and xwallpaper: %.2f (target: at most 1.00)" % (ours / min(peers)))
PY

# The command's own cost: start, one call on the bus, exit (the desktop is set afterwards).
if command -v hyperfine >/dev/null; then
    hyperfine --warmup 3 --runs 30 --style basic --export-json "$work/hyperfine.json" \
        "$vistrel next" "$vistrel status" 2>&1 | grep -E 'Benchmark|Time' || true
    python3 - "$work/hyperfine.json" >> "$work/times" <<'PY'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print("%s round trip\t-\t%.1f\t-\t%d" % (result["command"].rsplit("/", 1)[1], result["median"] * 1000,
                                              len(result["times"])))
PY
fi

[ -n "${VISTREL_BENCH_RESULTS:-}" ] && sed 's/^/next\t/' "$work/times" >> "$VISTREL_BENCH_RESULTS"
exit 0
