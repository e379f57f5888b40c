#pragma once

#include "WallpaperApplier.h"
#include "common/MonitorPictures.h"
#include "platform/SessionMonitors.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vistrel {

// The monitors of the session and the pictures of those that have one of their own, as the user
// chose them (kept in the settings; see MonitorPictureMap). Without a session's monitors (no
// screen, or none given) no monitor is known, and every monitor shows the picture of all.
class MonitorWallpapers : public QObject
{
    Q_OBJECT

public:
    // `monitors` may be null; it is not owned.
    explicit MonitorWallpapers(SessionMonitors* monitors, QObject* parent = nullptr);

    void setMap(MonitorPictureMap map) { m_map = std::move(map); }
    const MonitorPictureMap& map() const { return m_map; }

    // The monitors connected now, in the desktop's order.
    QList<SessionMonitor> monitors() const;
    // The monitor a person or a command names: its connector, its identity or its number.
    std::optional<SessionMonitor> find(const QString& name) const;
    // The monitors there are, for a message: "1: LEFT 640×480, 2: MID 800×600"; "none" when none.
    QString monitorList() const;

    // The connected monitors that show a picture of their own, for the applier; `except` left out.
    std::vector<WallpaperApplier::OwnMonitor> ownMonitors(const std::optional<SessionMonitor>& except = {}) const;
    // What each connected monitor shows, in their order: its own picture, else `allPicture`.
    std::vector<MonitorChoice> choices(const std::string& allPicture, const std::string& allPosition) const;

    // `monitor` shows `picture` (its stored path) in `position` from now on.
    void assign(const SessionMonitor& monitor, const std::string& picture, const QString& position);
    // Every connected monitor shows the picture of all monitors from now on; the entries of
    // monitors that are not connected stay. The stable names of the monitors that had a picture
    // of their own; none when none had.
    QStringList releaseConnected();

    // The map as the settings store it, where `storedCount` entries are stored now; nothing, with
    // `error` set, when it cannot be stored.
    std::optional<std::vector<std::pair<std::string, std::string>>> settingsWrites(std::size_t storedCount,
                                                                                   std::string& error) const;

signals:
    // The monitors changed: one came, went, moved or changed its size (once per change of the
    // layout, once it has settled).
    void layoutChanged();

private:
    SessionMonitors* m_monitors = nullptr;
    MonitorPictureMap m_map;
};

} // namespace vistrel
