/*
 * Connects the session's monitors, which may be absent, to the user's per-monitor picture map, and
 * answers every question with an empty result or "none" when there are no session monitors. Each
 * map lookup and change matches a monitor against the list of connected monitors, fetched once per
 * call and shared by all monitors in that call. The monitors' layoutChanged is passed on as this
 * object's own signal. The settings rows come straight from the map.
 */
#include "MonitorWallpapers.h"

#include <QFile>
#include <QStringList>

#include <filesystem>

namespace vistrel {

MonitorWallpapers::MonitorWallpapers(SessionMonitors* monitors, QObject* parent) : QObject(parent), m_monitors(monitors)
{
    // With no session monitors nothing is connected, so layoutChanged is never emitted.
    if (m_monitors) {
        connect(m_monitors, &SessionMonitors::layoutChanged, this, &MonitorWallpapers::layoutChanged);
    }
}

QList<SessionMonitor> MonitorWallpapers::monitors() const
{
    return m_monitors ? m_monitors->monitors() : QList<SessionMonitor>();
}

std::optional<SessionMonitor> MonitorWallpapers::find(const QString& name) const
{
    return m_monitors ? m_monitors->find(name) : std::nullopt;
}

QString MonitorWallpapers::monitorList() const
{
    QStringList names;
    for (const SessionMonitor& monitor : monitors()) {
        names << monitor.displayName();
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

std::vector<WallpaperApplier::OwnMonitor>
MonitorWallpapers::ownMonitors(const std::optional<SessionMonitor>& except) const
{
    std::vector<WallpaperApplier::OwnMonitor> own;
    // An empty map gives no monitor a picture of its own, so the connected list is not fetched at
    // all.
    if (!m_monitors || m_map.empty()) {
        return own;
    }
    // Fetched once so every monitor in the loop is matched against the same snapshot, not one
    // taken mid-change.
    const std::vector<ConnectedMonitor> connected = m_monitors->connectedMonitors();
    for (const SessionMonitor& monitor : m_monitors->monitors()) {
        // The left-out monitor is recognised by its connector alone.
        if (except && except->connector == monitor.connector) {
            continue;
        }
        // The map returns an index into its own entries, which is used at once while the map is
        // unchanged.
        if (const auto index = m_map.find(monitor.connected(), connected)) {
            const MonitorPicture& entry = m_map.entries()[*index];
            own.push_back({monitor.connector, monitor.stableName(), std::filesystem::path(entry.picture),
                           QString::fromStdString(entry.position), monitor.pixelSize(), monitor.geometry});
        }
    }
    return own;
}

std::vector<MonitorChoice> MonitorWallpapers::choices(const std::string& allPicture,
                                                      const std::string& allPosition) const
{
    if (!m_monitors) {
        return {};
    }
    return picturesForMonitors(m_map, m_monitors->connectedMonitors(), allPicture, allPosition);
}

void MonitorWallpapers::assign(const SessionMonitor& monitor, const std::string& picture, const QString& position)
{
    // Without session monitors the monitor is matched against a list holding only itself.
    const std::vector<ConnectedMonitor> connected =
        m_monitors ? m_monitors->connectedMonitors() : std::vector<ConnectedMonitor>{monitor.connected()};
    m_map.assign(monitor.connected(), connected, picture, position.toStdString());
}

QStringList MonitorWallpapers::releaseConnected()
{
    QStringList released;
    if (!m_monitors || m_map.empty()) {
        return released;
    }
    const std::vector<ConnectedMonitor> connected = m_monitors->connectedMonitors();
    for (const SessionMonitor& monitor : m_monitors->monitors()) {
        // A stable name is listed only when the map actually held an entry for that monitor.
        if (m_map.remove(monitor.connected(), connected)) {
            released << monitor.stableName();
        }
    }
    return released;
}

std::optional<std::vector<std::pair<std::string, std::string>>>
MonitorWallpapers::settingsWrites(std::size_t storedCount, std::string& error) const
{
    return monitorPictureWrites(m_map, storedCount, error);
}

} // namespace vistrel
