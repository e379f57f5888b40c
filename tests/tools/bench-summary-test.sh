#!/usr/bin/env bash
# bench/summary.py --readme: the table of a run replaces the summary section of the README
# between its markers, leaves every other line alone, and a second run replaces it again
# instead of adding another. A README without the markers gets them once.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/results"
# One Google Benchmark output: reading the library in 3 ms against 1.5 ms for the plain read.
cat >"$work/results/bench_library.json" <<'JSON'
{"context": {}, "benchmarks": [
 {"name": "readLibraryView", "run_type": "iteration", "real_time": 3.0, "time_unit": "ms"},
 {"name": "readPlain", "run_type": "iteration", "real_time": 1.5, "time_unit": "ms"}]}
JSON
printf 'apply\txwallpaper --stretch\t100\t110\t105\n' >"$work/results/figures.tsv"

printf '# Benchmarks\n\nIntro.\n\nA diary line | with a bar.\n' >"$work/README.md"
python3 "$source_dir/bench/summary.py" "$work/results" --readme "$work/README.md" >/dev/null
grep -q '^<!-- bench-summary:begin' "$work/README.md" || fail "no begin marker"
grep -q '^<!-- bench-summary:end -->$' "$work/README.md" || fail "no end marker"
grep -q '^| loadLibraryFile, 100,000 entries | 3.0 ms | plain read of the file | 1.5 ms | 2.00 | within 3x | yes |$' \
    "$work/README.md" || fail "the library ratio is not in the table: $(cat "$work/README.md")"
grep -q '^| apply Stretch: wallpaper visible | not run | xwallpaper --stretch | 110.0 ms |' "$work/README.md" ||
    fail "a figure that was not run is not shown as such"
head -4 "$work/README.md" | cmp -s - <(printf '# Benchmarks\n\nIntro.\n\n') || fail "the lines before moved"
tail -1 "$work/README.md" | grep -qx 'A diary line | with a bar.' || fail "the diary after the table changed"

# A later run: one section, with the new figures, the rest as it was.
sed -i 's/"real_time": 3.0/"real_time": 6.0/' "$work/results/bench_library.json"
cp "$work/README.md" "$work/before.md"
python3 "$source_dir/bench/summary.py" "$work/results" --readme "$work/README.md" >/dev/null
[ "$(grep -c '^<!-- bench-summary:begin' "$work/README.md")" = 1 ] || fail "a second section was added"
grep -q '^| loadLibraryFile, 100,000 entries | 6.0 ms | plain read of the file | 1.5 ms | 4.00 | within 3x | NO |$' \
    "$work/README.md" || fail "the second run's figures did not replace the first's"
diff <(sed '/^<!-- bench-summary:begin/,/^<!-- bench-summary:end/d' "$work/before.md") \
    <(sed '/^<!-- bench-summary:begin/,/^<!-- bench-summary:end/d' "$work/README.md") ||
    fail "lines outside the summary changed"

# The project's own README has its markers, so a run never inserts a second section.
grep -q '^<!-- bench-summary:begin' "$source_dir/bench/README.md" || fail "bench/README.md has no summary markers"
echo "bench summary: ok"
