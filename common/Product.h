#pragma once

#include <string_view>

namespace vistrel::product {

// The title of the application, its message boxes and its tray icon.
inline constexpr std::string_view kTitle = "Vistrel";
// The reverse-DNS id of the installed application: the names of its menu entry, icon and AppStream
// data, and the desktop file that the windows name to the session. The build reads it from here.
inline constexpr std::string_view kAppId = "org.example.vistrel";
// Addresses shown to the user; the home pages are written without a scheme, as the user types them.
inline constexpr std::string_view kAuthorEmail = "vistrel@example.org";
inline constexpr std::string_view kAuthorName = "The Vistrel developers";
inline constexpr std::string_view kHomePage = "www.example.org/vistrel";
inline constexpr std::string_view kOnlineHelpPage = "www.example.org/vistrel/help";

} // namespace vistrel::product
