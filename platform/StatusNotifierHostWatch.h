#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>

class QDBusServiceWatcher;

namespace vistrel {

// Follows the session's StatusNotifierWatcher (org.kde.StatusNotifierWatcher), which the panels
// that host icons run: whether one is on the bus, and when a host registers with it. A panel
// started after the program, or started again, is seen by its events on the bus; nothing is
// asked on a timer.
class StatusNotifierHostWatch : public QObject
{
    Q_OBJECT

public:
    explicit StatusNotifierHostWatch(const QDBusConnection& bus);
    ~StatusNotifierHostWatch() override;

    bool watcherPresent() const { return m_watcherPresent; }

signals:
    // A watcher came (true) or went (false).
    void watcherChanged(bool present);
    // The watcher on the bus has a host: a notification area shows StatusNotifierItems now.
    void hostRegistered();

private slots:
    void onHostRegistered();

private:
    void askForHost();

    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    bool m_watcherPresent = false;
};

} // namespace vistrel
