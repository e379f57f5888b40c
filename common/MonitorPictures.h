#pragma once

#include "IniFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel {

class SettingsStore;

// A monitor of the session as it is connected now.
struct ConnectedMonitor
{
    std::string identity;  // make, model and serial; empty when the system gives none
    std::string connector; // "DP-1", "HEADLESS-2", or the RandR monitor's name
};

// One monitor's own picture, as the user chose it.
struct MonitorPicture
{
    std::string identity;  // empty: the monitor is known by its connector only
    std::string connector; // the connector it used when it was last chosen
    std::string picture;   // the picture's path, bytes as the file system has them
    std::string position;  // a position name (positions::kCenter, ...)
    bool operator==(const MonitorPicture&) const = default;
};

// What one connected monitor shows.
struct MonitorChoice
{
    std::string picture;
    std::string position;
    bool own = false; // false: the "All monitors" picture
    bool operator==(const MonitorChoice&) const = default;
};

// The monitors that have a picture of their own. A monitor without an entry shows the "All
// monitors" picture, which is the single stored wallpaper; an empty map is therefore exactly the
// behaviour of a program that knows nothing of monitors. Entries of monitors that are not
// connected stay, so a monitor plugged in again gets its picture back.
//
// Which entry belongs to a connected monitor:
// - a monitor with an identity no other connected monitor shares: the entry of that identity,
//   whatever connector either names (a docked laptop's monitor moves between connectors); among
//   several entries of that identity the one of its connector, else the first;
// - twin monitors that report one identity (no serial number): the entry of that identity and
//   their connector;
// - a monitor without an identity: the entry without an identity of its connector (an entry with
//   an identity belongs to one display, not to whatever is plugged into that connector later).
class MonitorPictureMap
{
public:
    MonitorPictureMap() = default;
    explicit MonitorPictureMap(std::vector<MonitorPicture> entries);

    const std::vector<MonitorPicture>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

    // The entry of `monitor`, one of `connected`; nothing when it shows the "All monitors" picture.
    std::optional<std::size_t> find(const ConnectedMonitor& monitor,
                                    const std::vector<ConnectedMonitor>& connected) const;

    // Gives `monitor` its own picture: its entry changes (and takes its connector now), or a new
    // one is added. Other entries stay as they are.
    void assign(const ConnectedMonitor& monitor, const std::vector<ConnectedMonitor>& connected, std::string picture,
                std::string position);

    // Returns `monitor` to the "All monitors" picture; false when it had no entry.
    bool remove(const ConnectedMonitor& monitor, const std::vector<ConnectedMonitor>& connected);

private:
    std::vector<MonitorPicture> m_entries;
};

// What each of `connected` shows, in their order: its own picture, else `allPicture` in
// `allPosition`.
std::vector<MonitorChoice> picturesForMonitors(const MonitorPictureMap& map,
                                               const std::vector<ConnectedMonitor>& connected,
                                               std::string_view allPicture, std::string_view allPosition);

// The map in the user's settings section, as keys that older versions never read:
// "MonitorCount" and, for each entry n from 1, "Monitor<n>Identity", "Monitor<n>Connector",
// "Monitor<n>Picture", "Monitor<n>Position". Values are stored with '%', quotes, blanks and
// control bytes escaped as %XX, so any path comes back byte for byte (the file trims blanks and
// quotes, and a line break would plant keys of its own). Entries without a picture or without
// both identity and connector are skipped on reading. At most kMaxMonitorEntries are read.
namespace monitorkeys {
inline constexpr std::string_view kCount = "MonitorCount";
inline constexpr std::size_t kMaxMonitorEntries = 256;
} // namespace monitorkeys

std::string escapeMonitorValue(std::string_view value);
std::string unescapeMonitorValue(std::string_view value);

MonitorPictureMap readMonitorPictures(const SettingsStore& settings);

// The keys and values that store the whole map where `storedCount` entries are stored now (keys of
// entries beyond the new count are emptied), the count last. Nothing, with `error` set, when a
// value would not be read back as it is (too long for the settings file), or when there are more
// than kMaxMonitorEntries entries.
std::optional<std::vector<std::pair<std::string, std::string>>>
monitorPictureWrites(const MonitorPictureMap& map, std::size_t storedCount, std::string& error);
// The stored "MonitorCount" as a count of entries to read (0 for any text that is no count).
std::size_t storedMonitorCount(std::string_view count);

// Writes the whole map; keys of entries beyond the new count are emptied. Refused, with nothing
// written, when a value would not be read back as it is (too long for the settings file), or
// when there are more than kMaxMonitorEntries entries.
WriteResult writeMonitorPictures(SettingsStore& settings, const MonitorPictureMap& map);

} // namespace vistrel
