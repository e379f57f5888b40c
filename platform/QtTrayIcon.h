#pragma once

#include "TrayIcon.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

namespace vistrel {

class StatusNotifierHostWatch;
class StatusNotifierItem;

// The notification area through QSystemTrayIcon: a StatusNotifierItem where the session's bus
// has a host for one, else an XEmbed icon docked in the X11 tray; messages go to the desktop's
// notification service or to Qt's own balloon. Qt chooses the kind once, as the first icon is
// made, and keeps it for the life of the process (it remembers whether a host was there); a host
// that comes later (a panel started after the program at log-on) gets the program's own
// StatusNotifierItem, which then takes the place of Qt's icon.
class QtTrayIcon : public TrayIcon
{
public:
    QtTrayIcon();
    ~QtTrayIcon() override;
    QtTrayIcon(const QtTrayIcon&) = delete;
    QtTrayIcon& operator=(const QtTrayIcon&) = delete;

    bool hostAvailable() const override;
    bool showsMessages() const override;
    bool hostShowsMenu() const override { return m_statusNotifier; }
    void add(const QIcon& icon, const QString& tip) override;
    void remove() override;
    void showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs) override;
    void setActivationHandler(ActivationHandler handler) override;
    void setHostChangedHandler(HostChangedHandler handler) override;
    void setMenu(QMenu* menu) override;

private:
    class XEmbedTrayWatch;

    void onActivated(QSystemTrayIcon::ActivationReason reason);
    bool canDock() const;
    // A host came after Qt chose the XEmbed icon: the program's own item takes its place.
    void followLateHost();
    void notifyHostChanged();

    // Whether the icon is a StatusNotifierItem: Qt's, decided as the icon is made, or the
    // program's own, once a host came later.
    bool m_statusNotifier = false;
    // Whether the StatusNotifierWatcher, which the hosts run, is on the bus now.
    bool m_watcherPresent = false;
    // Whether the icon is wanted (between add() and remove()).
    bool m_wanted = false;
    std::unique_ptr<StatusNotifierHostWatch> m_hostWatch;
    std::unique_ptr<StatusNotifierItem> m_item;
    QPointer<QMenu> m_menu;
    // The X11 tray's manager window, followed for an XEmbed icon on X11.
    std::unique_ptr<XEmbedTrayWatch> m_trayWatch;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    ActivationHandler m_handler;
    HostChangedHandler m_hostChanged;
};

} // namespace vistrel
