#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vistrel need, and only those
# that are missing. Safe to run again; runs as root, or through sudo otherwise.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libx11-dev libxrandr-dev
    # help file compiler (chmcmd)
    fp-utils
    # tests, sanitizers, fuzzing, benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    # running on a virtual display, reading it back, the desktops' command-line tools
    xvfb xauth x11-utils twm imagemagick libglib2.0-bin dbus-x11 dbus-bin fonts-dejavu-core
    # the schemas of the GNOME background settings, for the gsettings backends' tests
    gsettings-desktop-schemas
    # the real desktops the backends are tested against: dconf on a private session bus,
    # xfdesktop with xfconfd, headless sway with its background program and a screenshot tool
    dbus-daemon dconf-service dconf-gsettings-backend dconf-cli
    xfdesktop4 xfconf
    sway swaybg grim
    # reference tools that the tests and benchmarks compare against
    chromium feh hyperfine
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
