#!/usr/bin/env bash
# Times applying a 4000x3000 JPEG as the wallpaper on a private Xvfb (picture loaded, desktop
# bitmap written, root pixmap set) next to ImageMagick writing the same bitmap and feh setting
# the same wallpaper. Targets: at most 1.0x ImageMagick's time and 1.5x feh's.
# Usage: bench/apply_wallpaper.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
tool=$build/tools/apply_wallpaper
[ -x "$tool" ] || { echo "build the apply_wallpaper target first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

convert -seed 4 -size 4000x3000 plasma:orange-navy -quality 90 "$work/in.jpg"

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export XDG_CURRENT_DESKTOP="" XDG_SESSION_TYPE=x11
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" VISTREL_APPLY_SETTINGS="$work"
export VISTREL_PROMPT_LOG="$work/prompts.log"
mkdir -p "$work/data" "$work/config"

hyperfine --warmup 2 --runs 10 --export-markdown "$work/result.md" \
    -n vistrel "$tool $work/in.jpg Stretch 2>/dev/null" \
    -n imagemagick "convert $work/in.jpg $work/out.bmp" \
    -n feh "feh --no-fehbg --bg-scale $work/in.jpg"
cat "$work/result.md"
