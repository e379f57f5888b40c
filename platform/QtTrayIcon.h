#pragma once

#include "TrayIcon.h"

#include <QSystemTrayIcon>

namespace vistrel {

// The notification area through QSystemTrayIcon: a StatusNotifierItem where the session's bus
// has a host for one, else an XEmbed icon docked in the X11 tray; messages go to the desktop's
// notification service or to Qt's own balloon.
class QtTrayIcon : public TrayIcon
{
public:
    QtTrayIcon();

    bool hostAvailable() const override;
    bool showsMessages() const override;
    void add(const QIcon& icon, const QString& tip) override;
    void remove() override;
    void showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs) override;
    void setActivationHandler(ActivationHandler handler) override;

private:
    QSystemTrayIcon m_icon;
    ActivationHandler m_handler;
};

} // namespace vistrel
