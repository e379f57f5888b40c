#!/usr/bin/env bash
# Peak memory (maximum resident set) of applying a small PNG that holds a very large picture: a
# 0.5 MB file of 11580x11580 pixels (just under the pixel limit), on a private 1920x1080 Xvfb, in
# each position, and the size of the desktop bitmap each apply writes:
# - apply: SetWallpaper, the command's offline apply (the main program's own apply);
# - Kelvore: the main program, started on a library holding the picture, asked by `vistrel apply`
#   over a private session bus; its peak once the apply has answered.
# The target: at most 100 MB resident in every position (a program's own start takes 20 to 30 MB;
# the screen's picture is 8 MB), where decoding the whole picture takes 512 MB for each copy of it.
# Usage: bench/large_png_memory.sh [build folder]
set -euo pipefail
. "$(dirname "$0")/private-display.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/app/SetWallpaper
app=$build/app
command=$build/bin/vistrel
for f in "$tool" "$app/Kelvore" "$command"; do [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }; done
limit_mb=100

work=$(mktemp -d)
tool=$(offline_apply_in "$work" "$build")
xvfb_pid=""
bus_pid=""
kelvore_pid=""
cleanup() {
    [ -n "$kelvore_pid" ] && kill "$kelvore_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$(dirname "$0")/make-large-png.py" "$work/large.png" 11580
start_xvfb "$work" 1920x1080x24
private_session "$work"


# A session bus of its own for the main program and the command.
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
    read -r address
    read -r pid
    echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$pid"
})"
# The program and the command run from copies, the command's beside the program's as in the build
# tree, so that nothing of the run lands in the build's application folder.
rm -rf "$work/app" "$work/bin" && cp -r "$app" "$work/app" && mkdir "$work/bin" && cp "$command" "$work/bin/"
command=$work/bin/vistrel
python3 - "$work/app/Library.ostr" "$work/large.png" <<'PY'
import struct, sys, os
path = sys.argv[2].encode()
name = os.path.basename(path)
entry = struct.pack('<H', len(name)) + name + struct.pack('<H', len(path)) + path
open(sys.argv[1], 'wb').write(b'Ostrand   ' + struct.pack('<i', 1) + entry)
PY

owned() { # whether the main program holds its name on the bus
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.example.vistrel 2>/dev/null | grep -q 'boolean true'
}

kelvore_peak() { # position: the main program's peak resident memory in MB after one apply
    QT_QPA_PLATFORM=offscreen "$work/app/Kelvore" "~~..::zorp::..~~" 2>/dev/null &
    kelvore_pid=$!
    for _ in $(seq 150); do owned && break; sleep 0.2; done
    # Only an apply that the running program answered counts (the command would otherwise set the
    # wallpaper itself).
    if owned && "$command" apply --position "$1" "$work/large.png" >/dev/null 2>&1 &&
        kill -0 "$kelvore_pid" 2>/dev/null; then
        echo $(($(awk '/VmHWM/ {print $2}' /proc/$kelvore_pid/status) / 1024))
    else
        echo failed
    fi
    kill "$kelvore_pid"; wait "$kelvore_pid" 2>/dev/null || true; kelvore_pid=""
}

echo "11580x11580 PNG of $(($(stat -c %s "$work/large.png") / 1024)) KB on a 1920x1080 screen"
printf '%-8s %10s %10s %10s %s\n' position apply Kelvore bitmap verdict
status=0
for position in ${POSITIONS:-Center Tile Stretch}; do
    peak=$(peak_of "$tool" "$work/large.png" "${position,,}")
    bitmap=$(stat -c %s "$work/data/Vistrel/Kvdesk.BMP" 2>/dev/null || echo 0)
    main=$(kelvore_peak "$(echo "$position" | tr 'A-Z' 'a-z')")
    verdict=ok
    for figure in "$peak" "$main"; do
        if [ "$figure" = failed ] || [ "$figure" -gt "$limit_mb" ]; then
            verdict="over the target of $limit_mb MB"
            status=1
        fi
    done
    printf '%-8s %7s MB %7s MB %7s MB %s\n' "$position" "$peak" "$main" "$((bitmap / 1000000))" "$verdict"
done
exit $status
