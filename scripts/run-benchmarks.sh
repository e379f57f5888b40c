#!/usr/bin/env bash
# Runs the benchmarks of a build and prints their figures.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
for b in "$build"/bench/bench_*; do if [ -f "$b" ] && [ -x "$b" ]; then "$b"; fi; done
for s in bench/*.sh; do bash "$s" "$build"; done
