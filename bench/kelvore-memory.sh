#!/usr/bin/env bash
# Memory of the running main program with an empty library and with a library of 100,000
# entries: the resident set (VmRSS) and its peak (VmHWM) once the window has loaded.
set -euo pipefail
build=${1:-build}
app=$(cd "$build/app" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

library() { # library <file> <entries>
    python3 - "$1" "$2" <<'PY'
import struct, sys
path, count = sys.argv[1], int(sys.argv[2])
out = [b"Ostrand   " + struct.pack("<i", count)]
for i in range(count):
    name = ("IMG_%d.JPG" % (100000 + i)).encode()
    full = ("/home/someone/Pictures/Holidays %d/" % (i // 500)).encode() + name
    out.append(struct.pack("<H", len(name)) + name + struct.pack("<H", len(full)) + full)
open(path, "wb").write(b"".join(out))
PY
}

measure() { # measure <entries>
    local copy="$work/app-$1"
    cp -r "$app" "$copy"
    mkdir -m 700 "$work/run-$1"
    library "$copy/Library.ostr" "$1"
    VISTREL_PROMPT_LOG="$work/prompts-$1.log" XDG_RUNTIME_DIR="$work/run-$1" QT_QPA_PLATFORM=offscreen \
        "$copy/Kelvore" '~~..::zorp::..~~' 2>/dev/null &
    local pid=$!
    # The window has loaded once its visibility is stored.
    for _ in $(seq 1 200); do
        grep -q 'Visibility=' "$copy/Settings.ini" 2>/dev/null && break
        sleep 0.05
    done
    sleep 0.5
    local rss hwm
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$1 $rss $hwm"
}

read -r _ empty_rss empty_hwm <<<"$(measure 0)"
read -r _ large_rss large_hwm <<<"$(measure 100000)"
printf 'Kelvore memory (kB)        VmRSS     VmHWM\n'
printf '  empty library       %9d %9d\n' "$empty_rss" "$empty_hwm"
printf '  100,000 entries     %9d %9d\n' "$large_rss" "$large_hwm"
printf '  added by the library %8d %9d   (limit 61440)\n' $((large_rss - empty_rss)) $((large_hwm - empty_hwm))
[ -n "${VISTREL_BENCH_RESULTS:-}" ] &&
    printf 'kelvore-memory\t100000\t%d\t%d\n' "$large_rss" "$empty_rss" >> "$VISTREL_BENCH_RESULTS"
exit 0
