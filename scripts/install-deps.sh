#!/usr/bin/env bash
# Installs the Debian packages that Vistrel needs, by need, and only those that are missing. Safe
# to run again; runs as root, or through sudo otherwise.
#
#   scripts/install-deps.sh            building and running (what `make run` needs)
#   scripts/install-deps.sh --build    building only (a package build: `cmake -DBUILD_TESTING=OFF`)
#   scripts/install-deps.sh --test     building, running and testing (`make test`)
#   scripts/install-deps.sh --bench    building, running and the benchmarks (`make bench`)
#
# To add a package, put it in the one group that needs it, with a word on what for: a tool that
# only a test starts goes to `test`, never to `run`.
set -euo pipefail

# Compiling the programs and their tools, and making the package.
build=(
    g++ cmake ninja-build make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libx11-dev libxrandr-dev libjpeg62-turbo-dev libpng-dev
    # HEIF, AVIF and JPEG XL pictures, which Qt does not read
    libheif-dev libavif-dev libjxl-dev
    # the HEVC and AV1 decoders under libheif, whose frames are decoded with a bound of their own
    libde265-dev libdav1d-dev
    # the help file compiler (chmcmd), the icon's renderer, the package builder's dpkg-shlibdeps
    fp-utils librsvg2-bin dpkg-dev
)

# Running the programs: Qt's platform and image-format plug-ins (WebP), opening the help, links
# and files with the desktop's applications, and the virtual display `make run` starts where
# there is none.
run=(
    qt6-qpa-plugins qt6-image-formats-plugins
    # native Wayland sessions (without it the programs run through XWayland)
    qt6-wayland
    xdg-utils
    xvfb xauth
)

# The tests and what they run against: only `make test` installs these.
test=(
    # GoogleTest, and the sanitizer and fuzzer builds
    googletest libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    # make lint: the formatter and the naming check, in the one version the tree is formatted with
    clang-format-16 clang-tidy-16
    # the validators of the menu entry, the AppStream data and the package
    desktop-file-utils appstream lintian
    # reading the virtual display back, keys and clicks, the desktops' command-line tools
    x11-utils twm imagemagick libglib2.0-bin dbus-x11 dbus-bin dbus-daemon fonts-dejavu-core xdotool
    # busctl, which reads the bus interface's properties as JSON for the command line's tests, and
    # bash-completion, which loads the command's completion in its test
    systemd bash-completion
    # CI's pretend desktop session: the root window's colour
    x11-xserver-utils
    # the schemas of the GNOME background settings, for the gsettings backends' tests
    gsettings-desktop-schemas
    # the real desktops the backends are tested against: dconf on a private session bus,
    # xfdesktop with xfconfd, headless sway with its background program and a screenshot tool
    dconf-service dconf-gsettings-backend dconf-cli
    xfdesktop4 xfconf
    sway swaybg grim
    # Debian's desktop defaults, installed with every Debian desktop: the tests pass beside them
    desktop-base
    # the browser the preview is compared with
    chromium
    # the tray test's session: a window manager, a notification area, a compositor
    openbox trayer xcompmgr
    # StatusNotifierItem hosts: xfce4-panel's systray with xfwm4 and a notification service on
    # X11, waybar on sway; and a watcher that runs without a host
    xfce4-panel xfwm4 xfce4-notifyd waybar haskell-status-notifier-item-utils
    # headless GNOME Shell: Tile's tiles on GNOME, the knob's opacity on mutter (large, but the
    # only way to see what GNOME draws)
    gnome-shell
    # the accessibility bus and a client of it: the programs' trees as a screen reader reads them
    at-spi2-core python3-pyatspi
    # a small tmpfs for the full-disk tests (mount) and a user id without a passwd entry (setpriv)
    mount util-linux
    # the bench summary's test (bench/summary.py)
    python3
    # the encoders of the HEIF, AVIF and JPEG XL pictures the picture tests make
    libheif-examples libavif-bin libjxl-tools
)

# Only for `make bench`: Google Benchmark, and the tools and other wallpaper setters the
# benchmarks time ours against.
bench=(
    libbenchmark-dev hyperfine
    feh xwallpaper hsetroot nitrogen variety
    # the benchmarks' sessions and pictures
    openbox trayer xdotool imagemagick dbus-bin dbus-daemon
    # the HEIF, AVIF and JPEG XL photos, and the libraries' own decoders the apply is timed against
    libheif-examples libavif-bin libjxl-tools
)

packages=()
case "${1:-}" in
    "") packages=("${build[@]}" "${run[@]}") ;;
    --build) packages=("${build[@]}") ;;
    --test) packages=("${build[@]}" "${run[@]}" "${test[@]}") ;;
    --bench) packages=("${build[@]}" "${run[@]}" "${bench[@]}") ;;
    *)
        echo "usage: $0 [--build|--test|--bench]" >&2
        exit 2
        ;;
esac

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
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
