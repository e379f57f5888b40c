#include "QtTrayIcon.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <string>

namespace vistrel {

namespace {

// The window that holds the X11 tray selection of the default screen, or 0 (none, or no X11).
unsigned long x11TrayWindow()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return 0;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False));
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
    const unsigned long tray = x11TrayWindow();
    // A tray that was re-created (its host restarted) knows nothing of the icon docked in the
    // old one: hiding and showing the icon asks the new one to dock it.
    if (m_icon.isVisible() && tray != 0 && tray != m_trayWindow)
        m_icon.hide();
    m_trayWindow = tray;
    if (!m_icon.isVisible())
        m_icon.show();
}

void QtTrayIcon::remove()
{
    m_icon.hide();
    m_trayWindow = 0;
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
