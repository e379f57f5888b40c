#include "QtTrayIcon.h"

#include <QGuiApplication>

namespace vistrel {

namespace {

// Whether showing the icon can put it anywhere. Outside X11 the only host is a
// StatusNotifierItem watcher on the session bus: where Qt found none, it falls back to its X11
// tray (XEmbed), which cannot work there and only warns that the platform lacks the X11 tray's
// signal (systemTrayWindowChanged). The icon is then shown once a watcher is there, where the Qt
// in use can still make an item for it.
bool canDock()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") || QSystemTrayIcon::isSystemTrayAvailable();
}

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

} // namespace

QtTrayIcon::QtTrayIcon()
{
    // No context menu is given to Qt: the program decides when its menu opens.
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!m_handler)
            return;
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            m_handler(Activation::Click);
            break;
        case QSystemTrayIcon::DoubleClick:
            m_handler(Activation::DoubleClick);
            break;
        case QSystemTrayIcon::Context:
            m_handler(Activation::Context);
            break;
        case QSystemTrayIcon::MiddleClick:
            m_handler(Activation::MiddleClick);
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
}

bool QtTrayIcon::hostAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayIcon::showsMessages() const
{
    return QSystemTrayIcon::supportsMessages();
}

void QtTrayIcon::add(const QIcon& icon, const QString& tip)
{
    if (m_icon.icon().cacheKey() != icon.cacheKey())
        m_icon.setIcon(icon);
    if (m_icon.toolTip() != tip)
        m_icon.setToolTip(tip);
    // Qt docks a visible icon again in a tray that was re-created (the MANAGER message of the
    // new owner), so the icon is only shown here: no query of the X server on the two-second tick
    // of the caller, which would wake the program's X thread every time.
    if (!m_icon.isVisible() && canDock())
        m_icon.show();
}

void QtTrayIcon::remove()
{
    m_icon.hide();
}

void QtTrayIcon::showMessage(const QString& title, const QString& text, MessageIcon icon, int timeoutMs)
{
    m_icon.showMessage(title, text, qtIcon(icon), timeoutMs);
}

void QtTrayIcon::setActivationHandler(ActivationHandler handler)
{
    m_handler = std::move(handler);
}

} // namespace vistrel
