/*
 * Keeps the wallpaper chosen for each monitor and moves these choices to and from the settings
 * file. MonitorPictureMap::find picks the entry of a connected monitor, and assign, remove and
 * picturesForMonitors all go through it, so one rule decides which entry a monitor owns.
 * readMonitorPictures reads numbered keys up to the stored count. writeMonitorPictures first
 * builds every write with monitorPictureWrites, which checks that each escaped value reads back
 * unchanged, and then writes them with the count last.
 */
#include "MonitorPictures.h"

#include "SettingsStore.h"
#include "TextCase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace vistrel {

namespace {

// `monitor` is itself one of `connected`, so the count exceeds one only when another connected
// monitor reports the same identity.
bool sharedIdentity(const ConnectedMonitor& monitor, const std::vector<ConnectedMonitor>& connected)
{
    return std::count_if(connected.begin(), connected.end(),
                         [&](const ConnectedMonitor& other) { return other.identity == monitor.identity; }) > 1;
}

// entryKey(3, "Picture") gives "Monitor3Picture"; numbers start at 1.
std::string entryKey(std::size_t number, std::string_view field)
{
    return "Monitor" + std::to_string(number) + std::string(field);
}

constexpr std::array<std::string_view, 4> kFields = {"Identity", "Connector", "Picture", "Position"};

// A value that never comes back from the settings file: it stands for a missing key.
constexpr std::string_view kMissing = "\n";

} // namespace

MonitorPictureMap::MonitorPictureMap(std::vector<MonitorPicture> entries) : m_entries(std::move(entries)) {}

std::optional<std::size_t> MonitorPictureMap::find(const ConnectedMonitor& monitor,
                                                   const std::vector<ConnectedMonitor>& connected) const
{
    const auto indexOf = [this](auto predicate) -> std::optional<std::size_t> {
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), predicate);
        if (found == m_entries.end()) {
            return std::nullopt;
        }
        return std::size_t(found - m_entries.begin());
    };
    const auto sameConnector = [&](const MonitorPicture& entry) {
        return entry.identity == monitor.identity && entry.connector == monitor.connector;
    };
    // For a monitor without an identity, or with an identity a twin shares, only an entry of the
    // same identity and connector belongs to it. An identityless monitor therefore matches only
    // identityless entries of its own connector.
    if (monitor.identity.empty() || sharedIdentity(monitor, connected)) {
        return indexOf(sameConnector);
    }
    // A unique identity prefers the entry on its current connector, then the first entry of that
    // identity on any connector.
    if (const auto exact = indexOf(sameConnector)) {
        return exact;
    }
    return indexOf([&](const MonitorPicture& entry) { return entry.identity == monitor.identity; });
}

void MonitorPictureMap::assign(const ConnectedMonitor& monitor, const std::vector<ConnectedMonitor>& connected,
                               std::string picture, std::string position)
{
    // The entry takes the monitor's current connector, so an entry found by identity on another
    // connector is moved to the connector in use now.
    MonitorPicture entry{monitor.identity, monitor.connector, std::move(picture), std::move(position)};
    if (const auto index = find(monitor, connected)) {
        // Replaced in place, so the entry keeps its position in the list and with it its number in
        // the settings file.
        m_entries[*index] = std::move(entry);
    } else {
        m_entries.push_back(std::move(entry));
    }
}

bool MonitorPictureMap::remove(const ConnectedMonitor& monitor, const std::vector<ConnectedMonitor>& connected)
{
    const auto index = find(monitor, connected);
    if (!index) {
        return false;
    }
    // Erasing shifts the later entries down, so their numbers in the settings file change on the
    // next write.
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(*index));
    return true;
}

std::vector<MonitorChoice> picturesForMonitors(const MonitorPictureMap& map,
                                               const std::vector<ConnectedMonitor>& connected,
                                               std::string_view allPicture, std::string_view allPosition)
{
    std::vector<MonitorChoice> choices;
    choices.reserve(connected.size());
    for (const ConnectedMonitor& monitor : connected) {
        if (const auto index = map.find(monitor, connected)) {
            const MonitorPicture& entry = map.entries()[*index];
            choices.push_back({entry.picture, entry.position, true});
        } else {
            choices.push_back({std::string(allPicture), std::string(allPosition), false});
        }
    }
    return choices;
}

std::string escapeMonitorValue(std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes up to and including space, DEL, '%' and both quotes become %XX with upper-case
        // hex: "a b%" gives "a%20b%25". Bytes from 0x80 on stay as they are.
        if (byte <= 0x20 || byte == 0x7F || c == '%' || c == '"' || c == '\'') {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string unescapeMonitorValue(std::string_view value)
{
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Two hex digits must follow inside the value. "%2541" gives "%41", because a decoded '%'
        // is not read again.
        if (value[i] == '%' && i + 2 < value.size() && hexDigitValue(value[i + 1]) >= 0 &&
            hexDigitValue(value[i + 2]) >= 0) {
            text += char(hexDigitValue(value[i + 1]) * 16 + hexDigitValue(value[i + 2]));
            i += 2;
        } else {
            // A '%' without two hex digits (an edited file) stands for itself.
            text += value[i];
        }
    }
    return text;
}

namespace {

std::size_t storedCount(const SettingsStore& settings)
{
    // A missing or malformed count reads as no entries.
    return storedMonitorCount(settings.readSetting(monitorkeys::kCount, "0"));
}

} // namespace

MonitorPictureMap readMonitorPictures(const SettingsStore& settings)
{
    std::vector<MonitorPicture> entries;
    const std::size_t count = storedCount(settings);
    // A skipped number does not shift the others, but the map holds entries densely, so the next
    // write renumbers them from 1.
    for (std::size_t number = 1; number <= count; ++number) {
        std::array<std::string, kFields.size()> values;
        for (std::size_t field = 0; field < kFields.size(); ++field) {
            const std::string stored = settings.readSetting(entryKey(number, kFields[field]), kMissing);
            // A missing key reads as empty, the same as a key that an earlier write emptied.
            values[field] = stored == kMissing ? std::string() : unescapeMonitorValue(stored);
        }
        MonitorPicture entry{values[0], values[1], values[2], values[3]};
        // Entries emptied by a shrinking write have no picture and are dropped here, along with
        // entries that no monitor could match.
        if (entry.picture.empty() || (entry.identity.empty() && entry.connector.empty())) {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return MonitorPictureMap(std::move(entries));
}

std::optional<std::vector<std::pair<std::string, std::string>>>
monitorPictureWrites(const MonitorPictureMap& map, std::size_t storedCount, std::string& error)
{
    const std::vector<MonitorPicture>& entries = map.entries();
    if (entries.size() > monitorkeys::kMaxMonitorEntries) {
        error = "Too many monitors have a picture of their own.";
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> writes;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const MonitorPicture& entry = entries[index];
        const std::array<const std::string*, kFields.size()> values = {&entry.identity, &entry.connector,
                                                                       &entry.picture, &entry.position};
        for (std::size_t field = 0; field < kFields.size(); ++field) {
            std::string key = entryKey(index + 1, kFields[field]);
            std::string value = escapeMonitorValue(*values[field]);
            // Reads the escaped value back through iniLookup from a one-line section built for
            // this check. Any difference means the settings file would not return the value as
            // written, so the whole write is refused.
            if (iniLookup("[s]\r\n" + key + "=" + value + "\r\n", "s", key, kMissing) != value) {
                error = "The monitor's value is too long for the settings: " + *values[field];
                return std::nullopt;
            }
            writes.emplace_back(std::move(key), std::move(value));
        }
    }
    // Entries from the new count + 1 up to the stored count get all four keys emptied: with 5
    // stored and 3 now, entries 4 and 5 give 8 empty writes.
    for (std::size_t number = entries.size() + 1; number <= storedCount; ++number) {
        for (const std::string_view field : kFields) {
            writes.emplace_back(entryKey(number, field), std::string());
        }
    }
    writes.emplace_back(std::string(monitorkeys::kCount), std::to_string(entries.size()));
    return writes;
}

std::size_t storedMonitorCount(std::string_view count)
{
    std::size_t value = 0;
    // from_chars must consume the whole text, so "", "12x", " 3", "-1" and values too large for
    // size_t all give 0. A valid count is capped at kMaxMonitorEntries, so "1000" gives 256.
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
    if (error != std::errc() || end != count.data() + count.size()) {
        return 0;
    }
    return std::min(value, monitorkeys::kMaxMonitorEntries);
}

WriteResult writeMonitorPictures(SettingsStore& settings, const MonitorPictureMap& map)
{
    // Every value is checked before the first write, so a refusal changes nothing.
    std::string error;
    const auto writes = monitorPictureWrites(map, storedCount(settings), error);
    if (!writes) {
        return {error};
    }
    // The entries may reach the disk together with the count, which is written last.
    for (std::size_t i = 0; i < writes->size(); ++i) {
        const auto& [key, value] = (*writes)[i];
        // Only the last write, the count, is synced. A failing write returns at once, so the count
        // is not written after it.
        const Durability durability = i + 1 == writes->size() ? Durability::Synced : Durability::Unsynced;
        if (WriteResult result = settings.writeSetting(key, value, durability); !result) {
            return result;
        }
    }
    return {};
}

} // namespace vistrel
