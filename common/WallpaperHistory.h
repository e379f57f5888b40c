#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// One wallpaper the desktop showed: its path as the file system's bytes, and the position it
// was shown in.
struct ShownWallpaper
{
    std::string path;
    std::string position;
    friend bool operator==(const ShownWallpaper&, const ShownWallpaper&) = default;
};

// The wallpapers shown, oldest first, and where a walk through them stands. Whatever shows a
// new wallpaper (the user, the change timer, another program) records it at the end; going back
// and forth moves through the recorded ones without recording again, so a walk back and a walk
// forward meet the same wallpapers. Only the newest kLimit are kept.
class WallpaperHistory
{
public:
    static constexpr std::size_t kLimit = 100;

    // A history read from its file's text. Lines that cannot be read are skipped; a text that is
    // not a history at all gives an empty one.
    static WallpaperHistory parse(std::string_view text);
    // The file's text: a header line, the walk's place, and one line per wallpaper.
    std::string serialize() const;

    const std::vector<ShownWallpaper>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    // The place of the walk: the index of the wallpaper shown now (the last one recorded, or one
    // reached by walking back or forth).
    std::size_t position() const { return m_position; }

    // A wallpaper was shown that was not reached by a walk: it becomes the newest, and the walk
    // stands at it. The same wallpaper shown again as the newest is not recorded twice.
    void record(ShownWallpaper shown);

    // The wallpaper before (or after) the one the walk stands at, without moving there; nothing
    // at the oldest (or the newest).
    std::optional<ShownWallpaper> previous() const;
    std::optional<ShownWallpaper> following() const;
    // The walk moved one back (or forward): the desktop now shows that wallpaper.
    void stepBack();
    void stepForward();
    // The walk reached the wallpaper at `index` (out of range: nothing moves).
    void standAt(std::size_t index);

private:
    std::vector<ShownWallpaper> m_entries;
    std::size_t m_position = 0;
};

// The path of the wallpaper the walk stands at, when the settings' key for the current wallpaper
// (its path in lower case) is that wallpaper's: the settings keep only the key, and the history
// the path's own bytes. Empty when it is not.
std::string currentPathOfKey(const WallpaperHistory& history, std::string_view key);

// The history's file in the user's data folder.
std::filesystem::path historyFile(const std::filesystem::path& dataFolder);

// The history stored in `file`; an empty one when there is none or it cannot be read.
WallpaperHistory loadHistory(const std::filesystem::path& file);
// Replaces `file` with `history` whole. Returns an empty string on success, otherwise the reason.
std::string saveHistory(const std::filesystem::path& file, const WallpaperHistory& history);

} // namespace vistrel
