# Sourced by the benchmarks.
#
# start_xvfb WORK GEOMETRY starts a private Xvfb of GEOMETRY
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

# private_session WORK: HOME, the XDG folders and the runtime folder below WORK, no desktop named
# (the root window is the desktop) and the boxes written to WORK/prompts.log instead of shown.
private_session() {
    local work=$1
    export XDG_CURRENT_DESKTOP="" XDG_SESSION_TYPE=x11 HOME="$work/home"
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
    export XDG_RUNTIME_DIR="$work/run" VISTREL_PROMPT_LOG="$work/prompts.log"
    mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/run"
    chmod 0700 "$work/run"
}

# offline_apply_in WORK BUILD: the command's offline apply (SetWallpaper) copied alone into WORK,
# its portable application folder, where the settings and the history it records go; prints its
# path.
offline_apply_in() {
    cp "$2/app/SetWallpaper" "$1/SetWallpaper" && echo "$1/SetWallpaper"
}

# peak_of COMMAND...: its peak resident memory in MB, as the kernel counts it for the ended child;
# "failed" (its standard error shown) when it fails.
peak_of() {
    python3 -c '
import resource, subprocess, sys
done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
if done.returncode != 0:
    sys.stderr.write(done.stderr.decode(errors="replace"))
    print("failed")
else:
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)
' "$@"
}
