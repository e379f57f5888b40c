#!/usr/bin/env bash
# Runs a validator and passes only when it succeeds and reports nothing: no error, warning, info
# or pedantic line (appstreamcli's "E:", "W:", "I:", "P:"), and from desktop-file-validate no line
# at all. Usage: validate-clean.sh <validator> [arguments...]
set -uo pipefail
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }
case "$(basename "$1")" in
    appstreamcli) issues=$(printf '%s\n' "$output" | grep -E '^[EWIP]:' || true) ;;
    *) issues=$output ;;
esac
[ -z "$issues" ] || { echo "FAIL: the validator reported the lines above"; exit 1; }
echo "clean"
