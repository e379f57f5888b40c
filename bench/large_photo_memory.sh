#!/usr/bin/env bash
# Peak memory (maximum resident set) of applying and previewing camera-sized photographs: JPEGs of
# 6000x6000 (36 megapixels) and 10000x10000 (100 megapixels), upright and with an orientation tag
# that turns them (as phones write them), on a private 1920x1080 Xvfb.
# - apply: SetWallpaper, the command's offline apply (the main program's own apply), for each position, which draws
#   the root window from the picture and writes the desktop bitmap;
# - preview: the main program started on a library holding the picture, which previews it.
# Usage: bench/large_photo_memory.sh [build folder]
set -euo pipefail
. "$(dirname "$0")/private-display.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/app/SetWallpaper
app=$build/app
for f in "$tool" "$app/Kelvore"; do [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }; done

work=$(mktemp -d)
tool=$(offline_apply_in "$work" "$build")
xvfb_pid=""
kelvore_pid=""
cleanup() {
    [ -n "$kelvore_pid" ] && kill "$kelvore_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

magick=/usr/bin/convert
[ -x "$magick" ] || magick=$(command -v convert)
for size in 6000 10000; do
    "$magick" -size ${size}x${size} gradient:orange-navy -quality 85 "$work/up-$size.jpg"
    # The same picture with an Exif orientation tag of 6 (turn a quarter clockwise).
    python3 - "$work/up-$size.jpg" "$work/turned-$size.jpg" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
exif = b'Exif\0\0II*\0' + struct.pack('<IHHHII', 8, 1, 0x0112, 3, 1, 6) + struct.pack('<I', 0)
open(sys.argv[2], 'wb').write(data[:2] + b'\xff\xe1' + struct.pack('>H', len(exif) + 2) + exif + data[2:])
PY
done

start_xvfb "$work" 1920x1080x24
private_session "$work"


printf '%-22s %8s %8s %8s %8s\n' picture Center Tile Stretch preview
for kind in up turned; do
    for size in 6000 10000; do
        picture="$work/$kind-$size.jpg"
        line=$(printf '%-22s' "$kind ${size}x$size")
        for position in Center Tile Stretch; do
            line+=$(printf ' %6s MB' "$(peak_of "$tool" "$picture" "${position,,}")")
        done
        # The main program previews the selected entry at start; its peak once it has gone idle.
        rm -rf "$work/copy" && cp -r "$app" "$work/copy"
        python3 - "$work/copy/Library.ostr" "$picture" <<'PY'
import struct, sys, os
path = sys.argv[2].encode()
name = os.path.basename(path)
entry = struct.pack('<H', len(name)) + name + struct.pack('<H', len(path)) + path
open(sys.argv[1], 'wb').write(b'Ostrand   ' + struct.pack('<i', 1) + entry)
PY
        QT_QPA_PLATFORM=offscreen "$work/copy/Kelvore" "~~..::zorp::..~~" 2>/dev/null &
        kelvore_pid=$!
        last=0
        for _ in $(seq 100); do
            sleep 0.2
            now=$(awk '/VmHWM/ {print $2}' /proc/$kelvore_pid/status)
            [ "$now" = "$last" ] && [ -f "$work/copy/Settings.ini" ] && break
            last=$now
        done
        line+=$(printf ' %6s MB' $((last / 1024)))
        kill "$kelvore_pid"; wait "$kelvore_pid" 2>/dev/null || true; kelvore_pid=""
        echo "$line"
    done
done
