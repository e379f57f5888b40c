#pragma once

#include "common/WallpaperHistory.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vistrel {

// How a wallpaper the desktop shows is recorded, by the running program and by the one-shot
// apply alike.

// The settings that say which wallpaper the desktop shows, in the order they are written:
// CurrentWallpaper (the entry's key) and wPosition (the position list's text).
std::array<std::pair<std::string_view, std::string>, 2> shownWallpaperSettings(const std::string& key,
                                                                               const QString& position);

// `shown` goes into the history: a walk that reached the entry at `place` stands there; any other
// wallpaper is recorded as the newest.
void addToHistory(WallpaperHistory& history, const ShownWallpaper& shown, std::optional<std::size_t> place);

} // namespace vistrel
