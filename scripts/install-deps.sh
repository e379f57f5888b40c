#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vistrel need, and only those
# that are missing. Safe to run again; runs as root, or through sudo otherwise.
# With --bench, also the other wallpaper setters that `make bench` times ours against.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libx11-dev libxrandr-dev libjpeg62-turbo-dev
    # help file compiler (chmcmd)
    fp-utils
    # Qt's image-format plug-ins (WebP), the icon's renderer, the package builder's dpkg-shlibdeps
    qt6-image-formats-plugins librsvg2-bin dpkg-dev
    # the validators of the menu entry and the AppStream data; keys and clicks for the package test
    desktop-file-utils appstream xdotool
    # opening the help, links and files with the desktop's applications (xdg-open, xdg-mime)
    xdg-utils
    # tests, sanitizers, fuzzing, benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    # running on a virtual display, reading it back, the desktops' command-line tools
    xvfb xauth x11-utils twm imagemagick libglib2.0-bin dbus-x11 dbus-bin fonts-dejavu-core
    # CI's pretend desktop session: the root window's colour
    x11-xserver-utils
    # the schemas of the GNOME background settings, for the gsettings backends' tests
    gsettings-desktop-schemas
    # the real desktops the backends are tested against: dconf on a private session bus,
    # xfdesktop with xfconfd, headless sway with its background program and a screenshot tool
    dbus-daemon dconf-service dconf-gsettings-backend dconf-cli
    xfdesktop4 xfconf
    # Debian's desktop defaults, installed with every Debian desktop: the tests pass beside them
    desktop-base
    sway swaybg grim
    # reference tools that the tests and benchmarks compare against
    chromium feh hyperfine
    # the tray test's session: a window manager, a notification area, a compositor, real input
    openbox trayer xcompmgr xdotool
)
# Only for `make bench`: not needed to build, run or test.
if [ "${1:-}" = "--bench" ]; then
    packages+=(xwallpaper hsetroot nitrogen variety)
fi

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
