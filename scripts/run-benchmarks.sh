#!/usr/bin/env bash
# Runs the benchmarks of a build and prints their figures, then one table of every ratio, each
# figure beside what it is compared with, all from this run.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
export VISTREL_BENCH_RESULTS=$results/figures.tsv
: > "$VISTREL_BENCH_RESULTS"
echo "Benchmarks started; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for b in "$build"/bench/bench_*; do
    if [ -f "$b" ] && [ -x "$b" ]; then
        "$b" --benchmark_out="$results/$(basename "$b").json" --benchmark_out_format=json ||
            echo "$(basename "$b") failed" >&2
    fi
done
for s in bench/*.sh; do bash "$s" "$build" || echo "$s failed" >&2; done
python3 bench/summary.py "$results" --readme bench/README.md
