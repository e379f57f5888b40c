#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace vistrel {

class DBusMenuExporter;

// The program's own StatusNotifierItem, with its menu exported over com.canonical.dbusmenu and its
// notices sent to the desktop's notification service. Qt makes such an item only when a host is
// there as its first tray icon is made; this one serves a host that comes later. It registers with
// the session's StatusNotifierWatcher while it is shown, and again with every watcher that comes
// after the last one went (a panel restarted).
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    // What the host asked of the item.
    enum class Request
    {
        Activate,
        SecondaryActivate,
        ContextMenu
    };
    using RequestHandler = std::function<void(Request)>;

    StatusNotifierItem(const QDBusConnection& bus, RequestHandler handler);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Publishes the item (the first time) with this icon and title, and registers it.
    void show(const QIcon& icon, const QString& title);
    // Takes the item off the bus; the watcher forgets it as its name goes.
    void hide();
    void setMenu(QMenu* menu);
    // A notice through org.freedesktop.Notifications; `iconName` from the icon theme.
    void showMessage(const QString& title, const QString& text, const QString& iconName, int timeoutMs);

    bool shown() const { return m_shown; }
    const QString& serviceName() const { return m_serviceName; }

    // What the host reads.
    QString title() const { return m_title; }
    const SniIconPixmapList& pixmaps() const { return m_pixmaps; }
    bool hasMenu() const { return m_menu != nullptr; }
    void request(Request request);

signals:
    void iconChanged();
    void titleChanged();

private:
    void registerWithWatcher();

    QDBusConnection m_bus;
    RequestHandler m_handler;
    QString m_serviceName;
    QString m_title;
    qint64 m_iconKey = 0;
    SniIconPixmapList m_pixmaps;
    QPointer<QMenu> m_menu;
    std::unique_ptr<DBusMenuExporter> m_menuExporter;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    bool m_shown = false;
};

} // namespace vistrel
