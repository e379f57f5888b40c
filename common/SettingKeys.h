#pragma once

#include "WallpaperPosition.h"

#include <string_view>

namespace vistrel {

// A setting of Settings.ini: its key as written (keys match without regard to letter case) and
// the value read when none is stored.
struct SettingKey
{
    std::string_view key;
    std::string_view defaultValue;
};

// Kelvore's settings, each typed here once.
namespace settingkeys {

// The automatic change: on or off, minutes between changes, and "Ordered" or "Random".
inline constexpr SettingKey kAutoChange{"autoChange", "FALSE"};
inline constexpr SettingKey kChangeInterval{"ChangeInterval", ""};
inline constexpr SettingKey kSequence{"Sequence", "Ordered"};
// The wallpaper the desktop shows: its library key and its position (a text of the position list).
inline constexpr SettingKey kCurrentWallpaper{"CurrentWallpaper", ""};
inline constexpr SettingKey kPosition{"wPosition", positions::kStretch};
// The position chosen from the picture's shape while the window is minimized, and the one used
// when the shape decides nothing.
inline constexpr SettingKey kUseAutoPosition{"UseAutoPosition", "FALSE"};
inline constexpr SettingKey kUsePosition{"UsePosition", positions::kTile};
// The window's visibility in percent.
inline constexpr SettingKey kVisibility{"Visibility", "75"};
// "NO" once the notice that the program goes on in the tray has been shown (see TrayHiding.h).
inline constexpr SettingKey kShowInfo{"showInfo", ""};
// "Each" when, with several monitors, each gets a picture of its own at each automatic change
// (and `Next`); anything else changes them all to one picture.
inline constexpr SettingKey kMonitorChange{"MonitorChange", "All"};

} // namespace settingkeys

} // namespace vistrel
