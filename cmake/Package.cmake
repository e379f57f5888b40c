# The Debian package, built by `make package` (CPack's DEB generator) from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vistrel developers")
set(CPACK_PACKAGE_CONTACT "The Vistrel developers <vistrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library of desktop wallpapers that changes the wallpaper")
# The long description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vistrel keeps a library of pictures (JPEG, PNG, WebP, BMP, GIF,
HEIC/HEIF, AVIF, JPEG XL), shows a preview of the selected one, sets it as the
desktop wallpaper tiled, centred or stretched, and can change the wallpaper by
itself every few minutes. It sits in the notification area and can start
hidden at log-on.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.org/vistrel")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# vistrel_<version>_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link come from dpkg-shlibdeps. What they only start or load at run
# time is recommended: Qt's image-format plug-ins (WebP), gsettings (GNOME, Cinnamon, MATE),
# xfconf-query (XFCE) and xdg-open (links, the help pages). swaymsg ships only with sway itself,
# which is there in every sway session; recommending a compositor would be wrong.
# Qt's Wayland platform plug-in is recommended rather than required: without it the programs still
# run on a Wayland session, as X11 clients through XWayland, only not as native Wayland clients.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-image-formats-plugins, libglib2.0-bin, xfconf, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sway")
include(CPack)
