/*
 * Builds the setting pairs that record the shown wallpaper, and puts a shown wallpaper into the
 * history by moving to an existing entry or recording a new one.
 */
#include "WallpaperRecord.h"

#include "common/SettingKeys.h"

namespace vistrel {

std::array<std::pair<std::string_view, std::string>, 2> shownWallpaperSettings(const std::string& key,
                                                                               const QString& position)
{
    return {{{settingkeys::kCurrentWallpaper.key, key}, {settingkeys::kPosition.key, position.toStdString()}}};
}

void addToHistory(WallpaperHistory& history, const ShownWallpaper& shown, std::optional<std::size_t> place)
{
    const std::vector<ShownWallpaper>& entries = history.entries();
    // A place past the end, or one whose entry has another path, counts as no walk, so the
    // wallpaper is recorded as the newest entry.
    if (place && *place < entries.size() && entries[*place].path == shown.path) {
        history.standAt(*place);
    } else {
        history.record(shown);
    }
}

} // namespace vistrel
