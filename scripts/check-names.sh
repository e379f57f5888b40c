#!/usr/bin/env bash
# The naming check: clang-tidy's readability-identifier-naming (.clang-tidy) over every source
# file of the repository that one of the given builds compiles, and over the project's headers
# those files include. Needs the builds' compile databases (compile_commands.json), and a built
# tree for the test files that include their generated .moc.
#
#   scripts/check-names.sh [--fix] <build-dir>...
#
# A file compiled by several builds is checked once, with the first build's flags. With --fix,
# the names are changed in place (and every use of them), as clang-tidy's fix-its say.
# CLANG_TIDY_CONFIG=<file> checks against that file's rules instead of .clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

CLANG_TIDY=${CLANG_TIDY:-clang-tidy-16}
CLANG_APPLY_REPLACEMENTS=${CLANG_APPLY_REPLACEMENTS:-clang-apply-replacements-16}
JOBS=${JOBS:-$(nproc)}

fix=0
if [ "${1:-}" = --fix ]; then
    fix=1
    shift
fi
[ $# -gt 0 ] || {
    echo "usage: $0 [--fix] <build-dir>..." >&2
    exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "<build-dir> <file>" for every tracked .cpp file in a compile database, each file once.
git ls-files '*.cpp' >"$work/tracked"
python3 - "$root" "$work/tracked" "$@" >"$work/units" <<'EOF'
import json, os, sys
root, tracked_list, builds = sys.argv[1], sys.argv[2], sys.argv[3:]
tracked = {os.path.join(root, line.strip()) for line in open(tracked_list) if line.strip()}
seen = set()
for build in builds:
    database = os.path.join(build, "compile_commands.json")
    if not os.path.exists(database):
        sys.exit(f"check-names: no {database}: configure that build first")
    for entry in json.load(open(database)):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path in tracked and path not in seen:
            seen.add(path)
            print(os.path.abspath(build), path)
EOF
[ -s "$work/units" ] || {
    echo "check-names: the builds compile none of the repository's files" >&2
    exit 1
}

# The project's own headers: those under the folders that hold tracked headers, never the
# generated files of a build folder.
folders=$(git ls-files '*.h' | sed -n 's|/.*||p' | sort -u | paste -sd'|')
header_filter="^$root/($folders)/"

echo "check-names: $(wc -l <"$work/units") files, $JOBS at a time"
mkdir -p "$work/fixes" "$work/logs"
config=()
[ -n "${CLANG_TIDY_CONFIG:-}" ] && config=(--config-file="$(realpath "$CLANG_TIDY_CONFIG")")
export CLANG_TIDY header_filter work fix config_option="${config[*]:-}"
# Each file's report goes to a log of its own, so that parallel runs do not interleave.
# shellcheck disable=SC2016
xargs -P "$JOBS" -L 1 bash -c '
    build=$0 file=$1
    name=$(printf "%s" "$file" | md5sum | cut -c1-16)
    args=(-p "$build" --quiet --header-filter="$header_filter")
    [ -n "$config_option" ] && args+=("$config_option")
    [ "$fix" = 1 ] && args+=(--export-fixes="$work/fixes/$name.yaml")
    if ! "$CLANG_TIDY" "${args[@]}" "$file" >"$work/logs/$name.log" 2>&1; then
        echo "$file" >>"$work/logs/$name.failed"
    fi
' <"$work/units"

# A header's warning comes once from every file that includes it: each is told once.
cat "$work"/logs/*.log | grep -E '^/.*: (warning|error):' |
    sed -E "s|^$root/||; :a; s|[^/]+/\.\./||; ta" | sort -u >"$work/findings" || true
failed=$(find "$work/logs" -name "*.failed" | wc -l)

if [ "$fix" = 1 ]; then
    if ls "$work"/fixes/*.yaml >/dev/null 2>&1; then
        "$CLANG_APPLY_REPLACEMENTS" "$work/fixes"
    fi
    echo "check-names: applied the fixes for $(wc -l <"$work/findings") findings"
    exit 0
fi

if [ -s "$work/findings" ] || [ "$failed" -gt 0 ]; then
    # A file that failed without a finding (clang-tidy itself stopped): its whole report.
    for log in "$work"/logs/*.log; do
        if [ -f "${log%.log}.failed" ] && ! grep -qE ': (warning|error):' "$log"; then
            cat "$log" >&2
        fi
    done
    echo "check-names: $(wc -l <"$work/findings") names break the rules of .clang-tidy, in $failed files:" >&2
    cat "$work/findings" >&2
    exit 1
fi
echo "check-names: every name follows .clang-tidy"
