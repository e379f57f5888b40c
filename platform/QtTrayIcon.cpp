#include "QtTrayIcon.h"

#include "StatusNotifierHostWatch.h"
#include "StatusNotifierItem.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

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

// The notification service's names for the kinds of notice (icon naming specification).
QString themeIconName(TrayIcon::MessageIcon icon)
{
    switch (icon) {
    case TrayIcon::MessageIcon::Information:
        return QStringLiteral("dialog-information");
    case TrayIcon::MessageIcon::Warning:
        return QStringLiteral("dialog-warning");
    case TrayIcon::MessageIcon::Critical:
        return QStringLiteral("dialog-error");
    case TrayIcon::MessageIcon::NoIcon:
        break;
    }
    return {};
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
    if (!watcherOnBus(bus)) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, kWatcherTimeoutMs);
    return reply.isValid() && reply.value().variant().toBool();
}

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t atomNamed(xcb_connection_t* connection, const std::string& name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The program's X11 connection, on X11 only: the offscreen platform answers for Qt's X11
// interface too, without a connection of its own.
QNativeInterface::QX11Application* x11Application()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() ? x11 : nullptr;
}

} // namespace

// The X11 tray comes and goes as its manager window owns the selection _NET_SYSTEM_TRAY_S<n>: a
// new manager says so to every client with a MANAGER message on the root window, and the one that
// goes destroys its window (freedesktop.org system tray specification). Qt docks its icon again on
// the MANAGER message by itself; this watch only tells the program, so that nothing has to ask the
// X server on a timer.
class QtTrayIcon::XEmbedTrayWatch : public QAbstractNativeEventFilter
{
public:
    XEmbedTrayWatch(xcb_connection_t* connection, int screen, std::function<void()> changed)
        : m_connection(connection), m_changed(std::move(changed))
    {
        m_manager = atomNamed(connection, "MANAGER");
        m_selection = atomNamed(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
        const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr));
        follow(owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XEmbedTrayWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
    XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & ~0x80) {
        case XCB_CLIENT_MESSAGE: {
            const auto* client = static_cast<const xcb_client_message_event_t*>(message);
            if (client->type == m_manager && client->format == 32 && client->data.data32[1] == m_selection) {
                follow(client->data.data32[2]);
                m_changed();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
            if (m_tray != XCB_WINDOW_NONE && destroyed->window == m_tray) {
                m_tray = XCB_WINDOW_NONE;
                m_changed();
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Asks for the manager window's end (its DestroyNotify); Qt asks for the same on it.
    void follow(xcb_window_t tray)
    {
        m_tray = tray;
        if (m_tray == XCB_WINDOW_NONE) {
            return;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_tray, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    std::function<void()> m_changed;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_window_t m_tray = XCB_WINDOW_NONE;
};

QtTrayIcon::QtTrayIcon()
{
    // The bus is asked just before Qt asks it, as the icon is made right below, so both see the
    // same session. Without a session bus both choose the XEmbed icon, and nothing is said.
    // The host is watched from before the program asks: a host that registers between the
    // program's question and Qt's is heard of as a late one, and the program's own item takes
    // the place of whatever Qt chose.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_hostWatch = std::make_unique<StatusNotifierHostWatch>(bus);
    }
    m_statusNotifier = statusNotifierHostRegistered(bus);
    m_icon = std::make_unique<QSystemTrayIcon>();
    if (m_hostWatch) {
        m_watcherPresent = m_hostWatch->watcherPresent();
        // A host that goes away takes the icon with it; the icon registers again with the next
        // watcher that comes (Qt's by itself, the program's own as StatusNotifierItem does), and
        // until then there is no notification area.
        QObject::connect(m_hostWatch.get(), &StatusNotifierHostWatch::watcherChanged, m_icon.get(),
                         [this](bool present) {
                             m_watcherPresent = present;
                             if (m_statusNotifier) {
                                 notifyHostChanged();
                             }
                         });
        QObject::connect(m_hostWatch.get(), &StatusNotifierHostWatch::hostRegistered, m_icon.get(),
                         [this] { followLateHost(); });
    }
    if (!m_statusNotifier) {
        if (auto* x11 = x11Application()) {
            // The program hears of the change after Qt has seen the same event (docked its icon
            // again, or forgotten the tray that went), so that hostAvailable() tells the news.
            m_trayWatch = std::make_unique<XEmbedTrayWatch>(
                x11->connection(), x11->display() ? XDefaultScreen(x11->display()) : 0, [this] {
                    QTimer::singleShot(0, m_icon.get(), [this] {
                        if (!m_statusNotifier) {
                            notifyHostChanged();
                        }
                    });
                });
        }
    }
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { onActivated(reason); });
}

void QtTrayIcon::notifyHostChanged()
{
    if (m_hostChanged) {
        m_hostChanged();
    }
}

void QtTrayIcon::followLateHost()
{
    if (m_statusNotifier) {
        return;
    }
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus(),
                                                  [this](StatusNotifierItem::Request request) {
                                                      if (!m_handler) {
                                                          return;
                                                      }
                                                      // The host shows the menu itself, as for Qt's item.
                                                      switch (request) {
                                                      case StatusNotifierItem::Request::Activate:
                                                          m_handler(Activation::Activate);
                                                          break;
                                                      case StatusNotifierItem::Request::SecondaryActivate:
                                                          m_handler(Activation::MiddleClick);
                                                          break;
                                                      case StatusNotifierItem::Request::ContextMenu:
                                                          break;
                                                      }
                                                  });
    m_statusNotifier = true;
    m_watcherPresent = true;
    m_trayWatch.reset();
    m_item->setMenu(m_menu);
    // An XEmbed icon docked in the same panel would show the program twice.
    m_icon->hide();
    if (m_wanted) {
        m_item->show(m_icon->icon(), m_icon->toolTip());
    }
    notifyHostChanged();
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_handler) {
        return;
    }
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
        if (!fromHost) {
            m_handler(Activation::Context);
        }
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
    if (m_statusNotifier) {
        return m_watcherPresent;
    }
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
    m_wanted = true;
    if (m_item) {
        m_item->show(icon, tip);
        return;
    }
    if (m_icon->icon().cacheKey() != icon.cacheKey()) {
        m_icon->setIcon(icon);
    }
    if (m_icon->toolTip() != tip) {
        m_icon->setToolTip(tip);
    }
    // Qt docks a visible icon again in a tray that was re-created (the MANAGER message of the
    // new owner), so the icon is only shown here: no query of the X server, which would wake the
    // program's X thread.
    if (!m_icon->isVisible() && canDock()) {
        m_icon->show();
    }
}

void QtTrayIcon::remove()
{
    m_wanted = false;
    if (m_item) {
        m_item->hide();
    }
    m_icon->hide();
}

void QtTrayIcon::showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs)
{
    // Notification services and Qt's balloon break lines at a line feed and show a carriage
    // return as a character of its own.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_item) {
        m_item->showMessage(title, lines, themeIconName(icon), timeoutMs);
        return;
    }
    m_icon->showMessage(title, lines, qtIcon(icon), timeoutMs);
}

void QtTrayIcon::setActivationHandler(ActivationHandler handler)
{
    m_handler = std::move(handler);
}

void QtTrayIcon::setHostChangedHandler(HostChangedHandler handler)
{
    m_hostChanged = std::move(handler);
}

void QtTrayIcon::setMenu(QMenu* menu)
{
    // Qt publishes the menu to the host over D-Bus (com.canonical.dbusmenu). An XEmbed icon gets
    // none: there the program decides when its menu opens.
    m_menu = menu;
    if (m_item) {
        m_item->setMenu(menu);
    } else if (m_statusNotifier) {
        m_icon->setContextMenu(menu);
    }
}

} // namespace vistrel
