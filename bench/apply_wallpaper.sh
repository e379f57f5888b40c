#!/usr/bin/env bash
# Times applying a 4000x3000 JPEG as the wallpaper of a private 1920x1080 Xvfb beside the other
# wallpaper setters on the same file, in one run, the commands taking turns: from the start of each
# program to the root window's new wallpaper (visible) and to its end (for SetWallpaper that
# includes the 36 MB desktop bitmap written), medians of RUNS runs. ImageMagick writes the same
# bitmap and sets no wallpaper. A setter that is not installed is listed as such.
# Targets: visible at most 1.0x `xwallpaper --stretch` for each position; whole apply at most 1.2x.
# Usage: bench/apply_wallpaper.sh [build folder]   (APPLY_RUNS, default 10)
# With VISTREL_BENCH_RESULTS set, appends the figures to that file for the summary table.
set -euo pipefail
. "$(dirname "$0")/private-display.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/app/SetWallpaper
timer=$build/bench/wallpaper_timer
runs=${APPLY_RUNS:-10}
for f in "$tool" "$timer"; do [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }; done

work=$(mktemp -d)
tool=$(offline_apply_in "$work" "$build")
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# ImageMagick's own program, not a wrapper that may stand before it on PATH.
magick=/usr/bin/convert
[ -x "$magick" ] || magick=$(command -v convert)
"$magick" -seed 4 -size 4000x3000 plasma:orange-navy -quality 90 "$work/in.jpg"

start_xvfb "$work" 1920x1080x24
private_session "$work"

in=$work/in.jpg
commands=$work/commands
missing=()
add() { # add <name> <program> [arguments...]
    local name=$1
    shift
    if command -v "$1" >/dev/null; then
        printf '%s\t%s\n' "$name" "$*" >> "$commands"
    else
        missing+=("$name")
    fi
}
add "vistrel Stretch" "$tool" "$in" stretch
add "vistrel Center" "$tool" "$in" center
add "vistrel Tile" "$tool" "$in" tile
add "xwallpaper --stretch" xwallpaper --stretch "$in"
add "xwallpaper --center" xwallpaper --center "$in"
add "xwallpaper --tile" xwallpaper --tile "$in"
add "feh --bg-scale" feh --no-fehbg --bg-scale "$in"
add "hsetroot -fill" hsetroot -fill "$in"
add "nitrogen --set-scaled" nitrogen --set-scaled "$in"
add "ImageMagick convert to BMP" "$magick" "$in" "$work/out.bmp"

echo "Applying a 4000x3000 JPEG on a 1920x1080 Xvfb, medians of $runs runs (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
"$timer" "$runs" 2 < "$commands" > "$work/times"
for name in "${missing[@]}"; do printf '%s\tnot installed\n' "$name" >> "$work/times"; done

printf '%-28s %10s %10s %10s\n' "program" "visible ms" "end ms" "cpu ms"
while IFS=$'\t' read -r name visible ended cpu _; do
    printf '%-28s %10s %10s %10s\n' "$name" "$visible" "${ended:-}" "${cpu:-}"
done < "$work/times"

[ -n "${VISTREL_BENCH_RESULTS:-}" ] && sed 's/^/apply\t/' "$work/times" >> "$VISTREL_BENCH_RESULTS"
exit 0
