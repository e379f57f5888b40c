#!/usr/bin/env bash
# Applying a 12-megapixel photo (4032x3024, the size phones take) as HEIC, AVIF and JPEG XL on a
# private 1920x1080 Xvfb, in one run, beside the libraries' own command-line decoders converting
# the same file (heif-convert and avifdec to raw Y4M, djxl to PPM: no picture encoding of their
# own in the time) and beside applying the same photo as a JPEG; the commands take turns, medians
# of RUNS runs. Then the peak memory (maximum resident set) of each apply.
# Goals: the wallpaper visible in at most 1.2x the library tool's decode of the whole file; peak
# memory of the apply at most 1.5x the decoded picture at 8 bits (4032 x 3024 x 3 bytes = 36.6 MB).
# Usage: bench/photo_formats.sh [build folder]   (PHOTO_RUNS, default 5)
# With VISTREL_BENCH_RESULTS set, appends the figures to that file for the summary table.
set -euo pipefail
. "$(dirname "$0")/private-display.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/app/SetWallpaper
timer=$build/bench/wallpaper_timer
runs=${PHOTO_RUNS:-5}
for f in "$tool" "$timer"; do [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }; done
for t in heif-enc heif-convert avifenc avifdec cjxl djxl; do
    command -v "$t" >/dev/null || { echo "$t is missing (scripts/install-deps.sh --test)" >&2; exit 1; }
done

work=$(mktemp -d)
tool=$(offline_apply_in "$work" "$build")
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

magick=/usr/bin/convert
[ -x "$magick" ] || magick=$(command -v convert)
# A photo-like picture: soft shapes with fine detail, at the quality phones save.
"$magick" -seed 7 -size 4032x3024 plasma:orange-navy -attenuate 0.3 +noise Gaussian PNG24:"$work/photo.png"
"$magick" "$work/photo.png" -quality 90 "$work/photo.jpg"
heif-enc -q 85 -o "$work/photo.heic" "$work/photo.png" >/dev/null
avifenc -s 8 --min 20 --max 30 -j all "$work/photo.png" "$work/photo.avif" >/dev/null
cjxl -e 4 -d 1 "$work/photo.png" "$work/photo.jxl" 2>/dev/null

start_xvfb "$work" 1920x1080x24
private_session "$work"

commands=$work/commands
{
    for f in heic avif jxl jpg; do printf 'vistrel Stretch %s\t%s %s stretch\n' "$f" "$tool" "$work/photo.$f"; done
    printf 'heif-convert\theif-convert %s %s\n' "$work/photo.heic" "$work/out-heic.y4m"
    printf 'avifdec\tavifdec -j all %s %s\n' "$work/photo.avif" "$work/out-avif.y4m"
    printf 'djxl\tdjxl %s %s\n' "$work/photo.jxl" "$work/out-jxl.ppm"
} > "$commands"

echo "A 4032x3024 photo applied stretched on a 1920x1080 Xvfb, medians of $runs runs" \
    "(load average: $(cut -d' ' -f1-3 /proc/loadavg))"
ls -l "$work"/photo.* | awk '{printf "  %-12s %9d bytes\n", substr($NF, length($NF) - 9), $5}'
"$timer" "$runs" 1 < "$commands" > "$work/times"


printf '%-28s %10s %10s %10s %10s\n' "program" "visible ms" "end ms" "cpu ms" "peak MB"
while IFS=$'\t' read -r name visible ended cpu _; do
    peak=""
    case "$name" in
        "vistrel Stretch "*) peak=$(peak_of "$tool" "$work/photo.${name##* }" stretch) ;;
    esac
    printf '%-28s %10s %10s %10s %10s\n' "$name" "$visible" "${ended:-}" "${cpu:-}" "$peak"
    printf 'photos\t%s\t%s\t%s\t%s\t%s\n' "$name" "$visible" "${ended:-}" "${cpu:-}" "$peak" >> "$work/figures"
done < "$work/times"

[ -n "${VISTREL_BENCH_RESULTS:-}" ] && cat "$work/figures" >> "$VISTREL_BENCH_RESULTS"
exit 0
