#pragma once

#include "TrayIcon.h"

#include <QSystemTrayIcon>

#include <memory>

class QDBusServiceWatcher;

namespace vistrel {

// The notification area through QSystemTrayIcon: a StatusNotifierItem where the session's bus
// has a host for one, else an XEmbed icon docked in the X11 tray; messages go to the desktop's
// notification service or to Qt's own balloon.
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

    // Which kind of icon Qt made; decided once, as Qt decides it, when the icon is made.
    bool m_statusNotifier = false;
    // Whether the StatusNotifierWatcher, which the hosts run, is on the bus now.
    bool m_watcherPresent = false;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    // The X11 tray's manager window, followed for an XEmbed icon on X11.
    std::unique_ptr<XEmbedTrayWatch> m_trayWatch;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    ActivationHandler m_handler;
    HostChangedHandler m_hostChanged;
};

} // namespace vistrel
