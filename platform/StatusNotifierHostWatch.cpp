#include "StatusNotifierHostWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace vistrel {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(const QDBusConnection& bus) : m_bus(bus)
{
    if (!m_bus.isConnected()) {
        return;
    }
    m_watcher = std::make_unique<QDBusServiceWatcher>(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                m_watcherPresent = !newOwner.isEmpty();
                emit watcherChanged(m_watcherPresent);
                // A panel's watcher and host usually come together: the host may have registered
                // before this program heard of the watcher, and then says nothing more.
                if (m_watcherPresent) {
                    askForHost();
                }
            });
    // From whichever process owns the name: a match on the name alone would miss a signal sent
    // right after the name was taken.
    m_bus.connect(QString(), kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(onHostRegistered()));
    const QDBusConnectionInterface* daemon = m_bus.interface();
    m_watcherPresent = daemon && daemon->isServiceRegistered(kWatcherService).value();
    // A host that registered a moment ago, while the program was looking elsewhere.
    if (m_watcherPresent) {
        askForHost();
    }
}

StatusNotifierHostWatch::~StatusNotifierHostWatch()
{
    if (m_bus.isConnected()) {
        m_bus.disconnect(QString(), kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                         SLOT(onHostRegistered()));
    }
}

void StatusNotifierHostWatch::onHostRegistered()
{
    emit hostRegistered();
}

void StatusNotifierHostWatch::askForHost()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        call->deleteLater();
        if (reply.isValid() && reply.value().variant().toBool()) {
            emit hostRegistered();
        }
    });
}

} // namespace vistrel
