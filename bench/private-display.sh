# Sourced by the benchmarks: start_xvfb WORK GEOMETRY starts a private Xvfb of GEOMETRY
# (e.g. 1920x1080x24) that keeps its root window when the last client leaves, waits until it
# names its display, exports DISPLAY and leaves its process id in xvfb_pid.
start_xvfb() {
    local work=$1 geometry=$2
    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 "$geometry" -noreset -nolisten tcp 2>/dev/null &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -1 "$work/display")"
}
