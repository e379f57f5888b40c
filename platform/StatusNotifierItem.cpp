/*
 * Publishes the program's own StatusNotifierItem on a D-Bus connection. The item holds the title,
 * the icon's pixmaps, the menu and whether it is shown. The adaptor, a child of the item, exports
 * these as org.kde.StatusNotifierItem properties at a fixed object path and passes the hosts'
 * clicks on to the item's handler. show() registers the object, takes a service name unique to
 * this process and item, and announces that name to the watcher; hide() gives both back. A watcher
 * that appears later gets the name again, but only while the item is shown.
 */
#include "StatusNotifierItem.h"

#include "DBusMenuExporter.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#include <atomic>

namespace vistrel {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// The interface as hosts call it; the item holds the state.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(QList<vistrel::SniIconPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QList<vistrel::SniIconPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(QList<vistrel::SniIconPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(vistrel::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // The item's change signals are relayed as the interface's New* signals so that hosts read the
    // properties again. A new title also emits NewToolTip, because the tooltip is built from the
    // title.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), m_item(item)
    {
        connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::titleChanged, this, [this] {
            emit NewTitle();
            emit NewToolTip();
        });
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    SniIconPixmapList iconPixmap() const { return m_item->pixmaps(); }
    SniIconPixmapList noPixmaps() const { return {}; }
    SniToolTip toolTip() const { return {QString(), {}, m_item->title(), QString()}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const
    {
        // A host is always given a path: the exporter's path when a menu is set, else
        // "/NO_DBUSMENU".
        return QDBusObjectPath(m_item->hasMenu() ? DBusMenuExporter::kPath : QStringLiteral("/NO_DBUSMENU"));
    }

public slots:
    // The click position is ignored; each kind of click becomes one Request value for the item's
    // handler.
    void Activate(int, int) { m_item->request(StatusNotifierItem::Request::Activate); }
    void SecondaryActivate(int, int) { m_item->request(StatusNotifierItem::Request::SecondaryActivate); }
    void ContextMenu(int, int) { m_item->request(StatusNotifierItem::Request::ContextMenu); }
    // Scrolling is accepted and ignored.
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* m_item;
};

// Names of the form hosts know: org.kde.StatusNotifierItem-<process>-<item>. Qt's own items count
// from 1; these count from 100, so that the two never meet in one process.
QString nextServiceName()
{
    // One counter is shared by every item in the process, and the pre-increment makes the first
    // name end in 101. Together with the process id, each item gets a different name.
    static std::atomic<int> count{100};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(const QDBusConnection& bus, RequestHandler handler)
    : m_bus(bus), m_handler(std::move(handler)), m_serviceName(nextServiceName())
{
    registerStatusNotifierTypes();
    new StatusNotifierItemAdaptor(this);
    // A watcher that comes (a panel started or restarted) knows nothing of the item yet.
    m_watcher =
        std::make_unique<QDBusServiceWatcher>(kWatcherService, m_bus, QDBusServiceWatcher::WatchForRegistration);
    // Only a shown item registers again; a hidden one stays unknown to the new watcher.
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_shown) {
            registerWithWatcher();
        }
    });
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Hiding here gives up the bus name and the object path before the item and its adaptor are
    // destroyed.
    hide();
}

void StatusNotifierItem::show(const QIcon& icon, const QString& title)
{
    // Comparing cache keys avoids rebuilding the pixmaps and signalling NewIcon when the same icon
    // is shown again. The title is handled the same way. Both updates happen even when the item is
    // already shown.
    if (icon.cacheKey() != m_iconKey) {
        m_iconKey = icon.cacheKey();
        m_pixmaps = iconPixmaps(icon);
        emit iconChanged();
    }
    if (title != m_title) {
        m_title = title;
        emit titleChanged();
    }
    // Once shown, show() only updates the icon and title.
    if (m_shown) {
        return;
    }
    // The object goes on the bus first and the name second. If the name cannot be had, the object
    // is taken off again so that a later show() starts clean. DontQueueService makes the request
    // fail at once when the name is taken, instead of waiting in line for it.
    if (!m_bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors)) {
        return;
    }
    const auto reply = m_bus.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(kItemPath);
        return;
    }
    // A menu set before show() gets its exporter only here, as the item is shown.
    if (m_menu && !m_menuExporter) {
        m_menuExporter = std::make_unique<DBusMenuExporter>(m_bus, m_menu);
    }
    m_shown = true;
    registerWithWatcher();
}

void StatusNotifierItem::hide()
{
    if (!m_shown) {
        return;
    }
    m_shown = false;
    // Undoes show() in reverse order: the exporter, then the name, then the object.
    m_menuExporter.reset();
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(kItemPath);
}

void StatusNotifierItem::setMenu(QMenu* menu)
{
    m_menu = menu;
    // A new menu always drops the old exporter; a new exporter is made only while the item is
    // shown and the menu is not null.
    m_menuExporter.reset();
    if (m_shown && m_menu) {
        m_menuExporter = std::make_unique<DBusMenuExporter>(m_bus, m_menu);
    }
}

void StatusNotifierItem::registerWithWatcher()
{
    // Asked without waiting: a watcher that is not there yet gets the item when it comes.
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // The reply is never awaited or checked.
    m_bus.asyncCall(call);
}

void StatusNotifierItem::request(Request request)
{
    // The handler may be empty, in which case a click does nothing.
    if (m_handler) {
        m_handler(request);
    }
}

void StatusNotifierItem::showMessage(const QString& title, const QString& text, const QString& iconName, int timeoutMs)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Arguments follow the order of the Notify call: application name, 0 to ask for a new
    // notification rather than replace one, icon, summary, body, no actions, no hints, and the
    // timeout in milliseconds.
    notify << QGuiApplication::applicationDisplayName() << uint(0) << iconName << title << text << QStringList()
           << QVariantMap() << timeoutMs;
    m_bus.asyncCall(notify);
}

} // namespace vistrel

#include "StatusNotifierItem.moc"
