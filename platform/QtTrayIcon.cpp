#include "QtTrayIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>

namespace vistrel {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A host that does not answer at once is as good as none for the choice made at start-up.
constexpr int kWatcherTimeoutMs = 3000;

QSystemTrayIcon::MessageIcon qtIcon(TrayIcon::MessageIcon icon)
{
    switch (icon) {
    case TrayIcon::MessageIcon::Information:
        return QSystemTrayIcon::Information;
    case TrayIcon::MessageIcon::Warning:
        return QSystemTrayIcon::Warning;
    case TrayIcon::MessageIcon::Critical:
        return QSystemTrayIcon::Critical;
    case TrayIcon::MessageIcon::NoIcon:
        break;
    }
    return QSystemTrayIcon::NoIcon;
}

bool watcherOnBus(const QDBusConnection& bus)
{
    const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    return daemon && daemon->isServiceRegistered(kWatcherService).value();
}

// Qt (6.4) makes a StatusNotifierItem when, as the first icon is made, the session bus has a
// StatusNotifierWatcher that reports a host registered with it; an XEmbed icon otherwise. It
// keeps that choice for the life of the process.
bool statusNotifierHostRegistered(const QDBusConnection& bus)
{
    if (!watcherOnBus(bus))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, kWatcherTimeoutMs);
    return reply.isValid() && reply.value().variant().toBool();
}

} // namespace

QtTrayIcon::QtTrayIcon()
{
    // The bus is asked just before Qt asks it, as the icon is made right below, so both see the
    // same session. Without a session bus both choose the XEmbed icon, and nothing is said.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    m_statusNotifier = statusNotifierHostRegistered(bus);
    m_icon = std::make_unique<QSystemTrayIcon>();
    if (m_statusNotifier) {
        // A host that goes away takes the icon with it; Qt registers the icon again with the next
        // watcher that comes, and until then there is no notification area.
        m_watcherPresent = true;
        m_watcher =
            std::make_unique<QDBusServiceWatcher>(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                         [this](const QString&, const QString&, const QString& newOwner) {
                             m_watcherPresent = !newOwner.isEmpty();
                         });
        m_watcherPresent = watcherOnBus(bus);
    }
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { onActivated(reason); });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_handler)
        return;
    // What the user did on an XEmbed icon comes from the icon's own window, whose place Qt knows;
    // a StatusNotifierItem has no place that Qt knows, and its calls come from the host. This
    // holds whichever way Qt chose the icon's kind.
    const bool fromHost = m_icon->geometry().isEmpty();
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A host's Activate arrives as a single click; on an XEmbed icon it is a real one.
        m_handler(fromHost ? Activation::Activate : Activation::Click);
        break;
    case QSystemTrayIcon::DoubleClick:
        m_handler(Activation::DoubleClick);
        break;
    case QSystemTrayIcon::Context:
        // A host that shows menus has the program's menu already; a menu of the program's own
        // at the pointer would open in the wrong place (and on Wayland as a window of its own).
        if (!fromHost)
            m_handler(Activation::Context);
        break;
    case QSystemTrayIcon::MiddleClick:
        m_handler(Activation::MiddleClick);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

bool QtTrayIcon::hostAvailable() const
{
    if (m_statusNotifier)
        return m_watcherPresent;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayIcon::showsMessages() const
{
    return QSystemTrayIcon::supportsMessages();
}

// Outside X11 the only host is a StatusNotifierItem watcher on the session bus: where Qt found
// none, it falls back to its X11 tray (XEmbed), which cannot work there and only warns that the
// platform lacks the X11 tray's signal (systemTrayWindowChanged).
bool QtTrayIcon::canDock() const
{
    return m_statusNotifier || QGuiApplication::platformName() == QLatin1String("xcb");
}

void QtTrayIcon::add(const QIcon& icon, const QString& tip)
{
    if (m_icon->icon().cacheKey() != icon.cacheKey())
        m_icon->setIcon(icon);
    if (m_icon->toolTip() != tip)
        m_icon->setToolTip(tip);
    // Qt docks a visible icon again in a tray that was re-created (the MANAGER message of the
    // new owner), so the icon is only shown here: no query of the X server on the two-second tick
    // of the caller, which would wake the program's X thread every time.
    if (!m_icon->isVisible() && canDock())
        m_icon->show();
}

void QtTrayIcon::remove()
{
    m_icon->hide();
}

void QtTrayIcon::showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs)
{
    // Notification services and Qt's balloon break lines at a line feed and show a carriage
    // return as a character of its own.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_icon->showMessage(title, lines, qtIcon(icon), timeoutMs);
}

void QtTrayIcon::setActivationHandler(ActivationHandler handler)
{
    m_handler = std::move(handler);
}

void QtTrayIcon::setMenu(QMenu* menu)
{
    // Qt publishes the menu to the host over D-Bus (com.canonical.dbusmenu). An XEmbed icon gets
    // none: there the program decides when its menu opens.
    if (m_statusNotifier)
        m_icon->setContextMenu(menu);
}

} // namespace vistrel
