#!/usr/bin/env bash
# The Debian package as a user meets it, once lintian has found nothing to complain of: unpacked
# into a scratch root (dpkg-deb -x), its programs run from there as the unprivileged user "nobody"
# on a private X server. The library manager
# saves a library into $XDG_DATA_HOME/Vistrel, `vistrel` shows the disclaimer and starts the main
# window, which lists that library; settings left read-only in the installed folder by an older
# portable use are carried over once; a data home that is a file gets a clear message; and nothing
# is ever written under the installed tree.
#
# Usage: installed-package-test.sh <vistrel_<version>_amd64.deb> <folder of test pictures>
set -euo pipefail

deb=$1
pictures=$2
user=nobody
group=nogroup
app_id=org.example.vistrel
library_token='..::oqkr::..SfcipwBelpEjxm'
main_token='~~..::zorp::..~~'

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

# Runs "$@" until it succeeds or `seconds` have passed; the condition is polled, never slept on.
wait_for() {
    local seconds=$1; shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

scratch=$(mktemp -d /tmp/vistrel-package.XXXXXX)
started=()
cleanup() {
    # Only what this script started, by id: the X server and the programs run from the tree.
    for pid in $(tree_processes) "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
# The machine runs tests as root; the scratch root must be readable by the unprivileged user.
chmod 0755 "$scratch"
tree=$scratch/root
home=$scratch/home
run=$scratch/run
pics=$scratch/pictures

# The processes whose program lies in the unpacked tree.
tree_processes() {
    local exe pid
    for pid in /proc/[0-9]*; do
        exe=$(readlink "$pid/exe" 2>/dev/null) || continue
        [[ $exe == "$tree"/* ]] && echo "${pid#/proc/}"
    done
    return 0
}

# The process id of a program of the installed application folder ("Kelvore", "Help/Warning").
program_pid() {
    local pid
    for pid in $(tree_processes); do
        [ "$(readlink "/proc/$pid/exe")" = "$tree/usr/lib/vistrel/$1" ] && echo "$pid" && return 0
    done
    return 0
}

step "the package: its name, its fields, its files"
[[ $(basename "$deb") =~ ^vistrel_[0-9][0-9.]*_amd64\.deb$ ]] || fail "package file named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = vistrel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"
# The package names of a relation field, without versions.
relations() { dpkg-deb -f "$deb" "$1" | tr ',' '\n' | sed 's/(.*//; s/[[:space:]]//g'; }
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libx11-6; do
    relations Depends | grep -qx -- "$library" ||
        fail "Depends lacks $library (from dpkg-shlibdeps): $(dpkg-deb -f "$deb" Depends)"
done
for tool in qt6-image-formats-plugins libglib2.0-bin xfconf xdg-utils; do
    relations Recommends | grep -qx -- "$tool" || fail "Recommends lacks $tool: $(dpkg-deb -f "$deb" Recommends)"
done

step "lintian: no error, and no warning that the package's own overrides do not explain"
# The overrides travel in the package (usr/share/lintian/overrides/vistrel), each with its reason.
if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
    fail "lintian:
$report"
fi

dpkg-deb -x "$deb" "$tree"
for file in usr/bin/vistrel usr/lib/vistrel/Kelvore usr/lib/vistrel/Ostrand usr/lib/vistrel/Help/Warning \
    usr/lib/vistrel/Help/Readme usr/lib/vistrel/SetWallpaper; do
    [ -x "$tree/$file" ] || fail "$file is missing or cannot run"
done
for file in usr/lib/vistrel/Installed.txt usr/lib/vistrel/Help/Tarnwick.dat usr/lib/vistrel/Help/kelvo.chm \
    usr/lib/vistrel/Help/html/index.html \
    usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/$app_id.svg usr/share/doc/vistrel/copyright \
    usr/share/doc/vistrel/changelog.gz usr/share/man/man1/vistrel.1.gz \
    usr/share/applications/$app_id.apply.desktop usr/share/bash-completion/completions/vistrel \
    usr/share/dbus-1/interfaces/org.example.vistrel1.xml; do
    [ -s "$tree/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=$tree/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "icon $icon"
done
# Nothing that a portable run writes has come along into the package.
for file in Settings.ini Library.ostr Preview.html Samples; do
    [ ! -e "$tree/usr/lib/vistrel/$file" ] || fail "the package holds $file"
done
grep -qx 'Exec="/usr/bin/vistrel"' "$tree/usr/share/applications/$app_id.desktop" ||
    fail "the menu entry does not start /usr/bin/vistrel"
grep -qx "Icon=$app_id" "$tree/usr/share/applications/$app_id.desktop" || fail "the menu entry's icon"
grep -qx 'Exec="/usr/bin/vistrel" next' "$tree/usr/share/applications/$app_id.desktop" ||
    fail "the menu entry's Next Wallpaper action"
grep -qx 'Exec="/usr/lib/vistrel/Ostrand" '"$library_token"'@0' "$tree/usr/share/applications/$app_id.desktop" ||
    fail "the menu entry's Open Library Manager action"
grep -qx 'Exec="/usr/bin/vistrel" apply --notify %f' "$tree/usr/share/applications/$app_id.apply.desktop" ||
    fail "the Open With entry does not run vistrel apply"
validate=$(dirname "$0")/validate-clean.sh
for entry in $app_id $app_id.apply; do
    "$validate" desktop-file-validate --no-hints "$tree/usr/share/applications/$entry.desktop" >/dev/null ||
        fail "the installed menu entry $entry: $(desktop-file-validate "$tree/usr/share/applications/$entry.desktop")"
done
"$validate" appstreamcli validate --no-net --pedantic "$tree/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "the installed metainfo: $(appstreamcli validate --no-net --pedantic "$tree/usr/share/metainfo/$app_id.metainfo.xml")"

step "a user's home and a private X server"
mkdir -p "$home" "$run" "$pics"
cp "$pictures/plasma-64x48.jpg" "$pictures/magenta-30x20.bmp" "$pictures/green-40x30.png" \
    "$pictures/cyan-30x20.webp" "$pics/"
chown -R "$user:$group" "$home" "$run"
chmod 0700 "$run"
chmod -R a+rX "$pics"

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac -noreset >"$scratch/xvfb.log" 2>&1 &
started+=($!)
exec 3>&-
wait_for 30 test -s "$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=:$(head -n1 "$scratch/display")

# Runs a command as the unprivileged user with a clean environment.
data_home=$home/data
as_user() {
    setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" LOGNAME="$user" \
        XDG_DATA_HOME="$data_home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$run" \
        DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb VISTREL_PROMPT_LOG="$home/prompts.log" "$@"
}

window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
window_shown() { [ -n "$(window_named "$1")" ]; }
window_gone() { [ -z "$(window_named "$1")" ]; }

# True when the program's main thread sleeps in its event loop: every event sent so far has
# been handled, so keys typed now reach the widget that has the focus now.
idle_once() { [ "$(awk '{print $3}' "/proc/$1/task/$1/stat" 2>/dev/null)" = S ]; }
idle() { idle_once "$1" && sleep 0.1 && idle_once "$1" && sleep 0.1 && idle_once "$1"; }

# Everything in the installed tree, to show at the end that nothing was added or changed.
manifest() { (cd "$tree" && find . -printf '%p %y %s %m %T@\n' | sort); }

step "an older portable use left read-only settings in the installed folder"
printf '[%s]\r\nVisibility=40\r\n' "$user" >"$tree/usr/lib/vistrel/Settings.ini"
chmod 0444 "$tree/usr/lib/vistrel/Settings.ini"
before=$(manifest)

step "a data home that is a file: a clear message, nothing written"
touch "$home/not-a-folder"
chown "$user:$group" "$home/not-a-folder"
data_home=$home/not-a-folder as_user "$tree/usr/lib/vistrel/Kelvore" "$main_token" ||
    fail "the main program failed"
grep -q $'^Kelvore\tVistrel\tcritical\tok\tVistrel cannot keep its settings and library in "'"$home"'/not-a-folder/Vistrel": Not a directory.$' \
    "$home/prompts.log" || fail "no clear message: $(cat "$home/prompts.log" 2>/dev/null)"
rm "$home/prompts.log"

step "the library manager saves a library into \$XDG_DATA_HOME/Vistrel"
as_user "$tree/usr/lib/vistrel/Ostrand" "$library_token" &
started+=($!)
wait_for 60 window_shown '^Library Manager$' || fail "the library manager's window did not show"
ostrand=$(program_pid Ostrand)
[ -n "$ostrand" ] || fail "no library manager runs from the installed tree"
manager=$(window_named '^Library Manager$')
wait_for 30 idle "$ostrand" || fail "the library manager never came to rest"
# A click into the list's empty part gives it the focus; Tab twice reaches "Add Dir".
xdotool mousemove --window "$manager" 40 300 click 1
xdotool key Tab Tab space
wait_for 60 window_shown '^Select directory' || fail "Add Dir showed no folder dialog"
chooser=$(window_named '^Select directory')
xdotool windowfocus --sync "$chooser"
xdotool type --delay 20 "$pics"
xdotool key Return
wait_for 60 window_gone '^Select directory' || fail "the folder dialog stayed open"
wait_for 60 idle "$ostrand" || fail "the scan never ended"
# From the list, "Update" is five Tabs on: Add File, Add Dir, Remove, Clear, Update.
xdotool mousemove --window "$manager" 40 300 click 1
xdotool key Tab Tab Tab Tab Tab space
library=$data_home/Vistrel/Library.ostr
wait_for 60 test -s "$library" || fail "no library in $data_home/Vistrel: $(ls -la "$data_home/Vistrel" 2>&1)"
grep -q "$pics/plasma-64x48.jpg" "$library" || fail "the library lacks the JPEG"
grep -q "$pics/magenta-30x20.bmp" "$library" || fail "the library lacks the BMP"
grep -q "$pics/green-40x30.png" "$library" || fail "the library lacks the PNG"
grep -q "$pics/cyan-30x20.webp" "$library" || fail "the library lacks the WebP"
[ "$(stat -c %U "$library")" = "$user" ] || fail "the library belongs to $(stat -c %U "$library")"
kill "$ostrand"
wait_for 30 test ! -e "/proc/$ostrand" || fail "the library manager did not end"

step "vistrel shows the disclaimer and starts the main window, which lists the library"
as_user "$tree/usr/bin/vistrel" &
started+=($!)
wait_for 60 window_shown '^Warning\.\.\.$' || fail "vistrel showed no disclaimer"
# The disclaimer ends by itself after eight seconds, or at a click.
xdotool mousemove --window "$(window_named '^Warning\.\.\.$')" 20 20 click 1
wait_for 60 window_shown '^Vistrel$' || fail "the main window did not show"
main=$(program_pid Kelvore)
[ -n "$main" ] || fail "no main program runs from the installed tree"
[ "$(stat -c %U "/proc/$main")" = "$user" ] || fail "the main program runs as $(stat -c %U "/proc/$main")"
# At start the main window selects its first entry, the WebP in name order, and builds its preview.
wait_for 60 grep -q "$pics/cyan-30x20.webp" "$data_home/Vistrel/Preview.html" ||
    fail "the main window shows no entry of the library: $(cat "$data_home/Vistrel/Preview.html" 2>&1)"
# The read-only settings of the older portable use came along once, into the user's own copy.
wait_for 60 grep -q 'Visibility=40' "$data_home/Vistrel/Settings.ini" ||
    fail "the old settings were not carried over: $(cat "$data_home/Vistrel/Settings.ini" 2>&1)"
[ ! -s "$home/prompts.log" ] || fail "boxes were shown: $(cat "$home/prompts.log")"

step "vistrel apply and status without a session bus, from the installed tree"
as_user "$tree/usr/bin/vistrel" --version | grep -q '^vistrel ' || fail "vistrel --version"
as_user "$tree/usr/bin/vistrel" apply "$pics/green-40x30.png" --position tile ||
    fail "vistrel apply failed without a bus"
grep -qiF "CurrentWallpaper=$pics/green-40x30.png" "$data_home/Vistrel/Settings.ini" ||
    fail "vistrel apply recorded nothing: $(cat "$data_home/Vistrel/Settings.ini")"
grep -q "green-40x30.png" "$data_home/Vistrel/History.txt" || fail "vistrel apply left no history"
status=$(as_user "$tree/usr/bin/vistrel" status --json) || fail "vistrel status --json failed"
python3 -c 'import json, sys; s = json.loads(sys.argv[1]); assert s["running"] is False and s["position"] == "tile" \
    and s["libraryCount"] == 4 and s["currentWallpaper"].endswith("/green-40x30.png"), s' "$status" ||
    fail "vistrel status --json: $status"
as_user "$tree/usr/bin/vistrel" next 2>"$scratch/next.err" && fail "vistrel next succeeded without a bus"
grep -qx 'vistrel: Vistrel is not running.' "$scratch/next.err" || fail "vistrel next: $(cat "$scratch/next.err")"

step "nothing was written under the installed tree"
after=$(manifest)
[ "$before" = "$after" ] || fail "the installed tree changed: $(diff <(echo "$before") <(echo "$after"))"
echo "PASS"
