#!/usr/bin/env bash
# The bash completion of `vistrel` as bash-completion loads it: what a Tab offers after each
# part of a command line. Usage: completion-test.sh <completion file> <folder of test pictures>
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"
cd "$2" || exit 1
failed=0
# expect "<words offered>" <command line words...>; the last word is the one being completed.
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _vistrel
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    want=$(printf '%s\n' $want | sort | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "FAIL: [$*] offers [$got], not [$want]"
        failed=1
    fi
}
expect "next previous apply show hide auto status monitors follow unfollow quit --help --version" vistrel ""
expect "apply auto" vistrel a
expect "monitors" vistrel m
expect "tile center stretch span auto" vistrel apply x.png --position ""
expect "--position" vistrel apply --p
expect "--position --monitor --notify" vistrel apply x.png --
expect "on off" vistrel auto ""
expect "--every --random --in-order" vistrel auto on --
expect "" vistrel auto on --every ""
expect "--json" vistrel status -
# Pictures and folders, not other files.
expect "green-40x30.png" vistrel apply green
expect "" vistrel apply make-png
expect "jpeg" vistrel follow jp
expect "" vistrel unfollow green
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
