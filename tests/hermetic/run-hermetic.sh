#!/usr/bin/env bash
# Runs one test process (the arguments) in a private world, so that a test run leaves the desktop
# of whoever runs it alone. CTest starts every test through this script (tests/CMakeLists.txt),
# and so does the build when it lists a GoogleTest program's tests.
#
# The world, made afresh for each process and removed when it ends:
# - HOME and XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR: empty
#   folders of its own;
# - XDG_CONFIG_DIRS and XDG_DATA_DIRS: empty folders of its own. A test that needs the system's
#   defaults or a desktop component's own files (schemas, service files) adds them itself;
# - a session bus of its own, at $XDG_RUNTIME_DIR/bus, with no services to start except those a
#   test puts in $XDG_DATA_HOME/dbus-1/services: no keyring, no gvfs, no portal can be reached;
#   the system bus is out of reach as well;
# - no display, no Wayland compositor, no session manager, no keyring or agent sockets, and none of
#   the variables that name the user's desktop: a test that needs a display or a desktop starts its
#   own and says which it is;
# - TMPDIR: a folder of its own, removed with the world;
# - GIO_USE_VFS=local, so GIO loads no gvfs module that would look for the user's mounts.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 program [arguments...]" >&2
    exit 2
fi

# In memory where there is a place for it: a world lives for one process, and creating and
# removing folders on a disk costs more than many a test takes to run.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
world=$(mktemp -d "$base/vistrel-test.XXXXXX")
# A temporary folder of its own, on the disk (a test runs programs it copies there, and /dev/shm
# may forbid that). Programs of a session that runs as another user (sway and GNOME Shell refuse
# root) reach into it where a test shares a folder with them.
outer_tmp=${TMPDIR:-/tmp}
tmp=$(mktemp -d "$outer_tmp/vistrel-test-tmp.XXXXXX")
chmod 0711 "$tmp"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cleanup() {
    # A test may leave folders it took its own rights from.
    # A failed test's last screenshots are kept where the caller's temporary files go.
    if [ "${status:-0}" -ne 0 ]; then
        for shot in "$tmp"/*failed*.png; do
            [ -e "$shot" ] && mv "$shot" "$outer_tmp/" && echo "kept $outer_tmp/${shot##*/}" >&2
        done
    fi
    for folder in "$world" "$tmp"; do
        rm -rf "$folder" 2>/dev/null || { chmod -R u+rwx "$folder" && rm -rf "$folder"; }
    done
}
trap cleanup EXIT

# Everything in it is the user's own, as a runtime folder must be.
umask 077
mkdir -p "$world"/{home,config,data/dbus-1/services,cache,state,runtime,config-dirs,data-dirs}
umask 022

# What a logged-in session sets, and what would lead a process back to the user's desktop.
for variable in DISPLAY XAUTHORITY WAYLAND_DISPLAY WAYLAND_SOCKET SWAYSOCK I3SOCK HYPRLAND_INSTANCE_SIGNATURE \
    DBUS_SESSION_BUS_ADDRESS DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE SESSION_MANAGER \
    XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE XDG_SESSION_CLASS XDG_SESSION_ID XDG_SEAT \
    XDG_SEAT_PATH XDG_SESSION_PATH XDG_VTNR XDG_MENU_PREFIX DESKTOP_SESSION GDMSESSION GNOME_DESKTOP_SESSION_ID \
    GNOME_SETUP_DISPLAY KDE_FULL_SESSION KDE_SESSION_VERSION KDE_SESSION_UID MATE_DESKTOP_SESSION_ID \
    GNOME_KEYRING_CONTROL GNOME_KEYRING_PID SSH_AUTH_SOCK SSH_AGENT_PID GPG_AGENT_INFO \
    GIO_LAUNCHED_DESKTOP_FILE GIO_LAUNCHED_DESKTOP_FILE_PID DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN \
    GTK_MODULES GTK_USE_PORTAL QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_IM_MODULE GTK_IM_MODULE XMODIFIERS \
    XDG_CONFIG_DIRS XDG_DATA_DIRS GSETTINGS_SCHEMA_DIR DCONF_PROFILE; do
    unset "$variable"
done

export HOME="$world/home"
export XDG_CONFIG_HOME="$world/config"
export XDG_DATA_HOME="$world/data"
export XDG_CACHE_HOME="$world/cache"
export XDG_STATE_HOME="$world/state"
export XDG_RUNTIME_DIR="$world/runtime"
export XDG_CONFIG_DIRS="$world/config-dirs"
export XDG_DATA_DIRS="$world/data-dirs"
# Whatever the test and its programs leave in the temporary folder goes with the world, and
# nothing of one test meets another's there (a lock folder, a socket).
export TMPDIR="$tmp"
export GIO_USE_VFS=local
export NO_AT_BRIDGE=1
# A socket that does not exist: D-Bus clients that would go to the machine's system bus fail at once.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$world/runtime/no-system-bus"

# A session bus that only this process and what it starts can reach.
printf '%s\n' '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"' \
    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">' \
    '<busconfig>' \
    '  <type>session</type>' \
    '  <keep_umask/>' \
    "  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>" \
    '  <auth>EXTERNAL</auth>' \
    "  <servicedir>$XDG_DATA_HOME/dbus-1/services</servicedir>" \
    '  <policy context="default">' \
    '    <allow send_destination="*" eavesdrop="true"/>' \
    '    <allow eavesdrop="true"/>' \
    '    <allow own="*"/>' \
    '  </policy>' \
    '</busconfig>' >"$world/session.conf"

# The bus's own messages go to a log that is shown when the test fails (bus-daemon.sh): as root,
# dbus-daemon says on every start that it may not raise its limit of open files.
export VISTREL_TEST_BUS_LOG="$world/bus.log"

# Each process ends with the one that started it: when CTest ends this script at a time-out, the
# bus and the test go with it.
status=0
setpriv --pdeathsig KILL -- dbus-run-session --dbus-daemon="$here/bus-daemon.sh" --config-file="$world/session.conf" -- \
    setpriv --pdeathsig KILL -- "$@" || status=$?
if [ "$status" -ne 0 ] && [ -s "$world/bus.log" ] && grep -v -q 'Failed to set fd limit' "$world/bus.log"; then
    echo "The test's session bus said:" >&2
    grep -v 'Failed to set fd limit' "$world/bus.log" >&2
fi
exit "$status"
