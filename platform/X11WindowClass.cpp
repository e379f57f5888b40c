#include "X11WindowClass.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vistrel {

namespace {

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

// The instance part of the window's WM_CLASS as Qt set it (from -name, RESOURCE_NAME or the
// program's file name); the program's file name when there is none.
QByteArray instanceName(xcb_connection_t* connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (reply && reply->format == 8) {
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const QByteArray both(value, xcb_get_property_value_length(reply.get()));
        const QByteArray instance = both.left(both.indexOf('\0'));
        if (!instance.isEmpty()) {
            return instance;
        }
    }
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
}

} // namespace

X11WindowClass::X11WindowClass(QByteArray className, QObject* parent)
    : QObject(parent), m_className(std::move(className))
{}

bool X11WindowClass::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sets WM_CLASS as it creates the X window, and sends this event right after, before the
    // window is mapped: the window manager reads the class once, when it maps the window.
    if (event->type() != QEvent::PlatformSurface ||
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() != QPlatformSurfaceEvent::SurfaceCreated) {
        return QObject::eventFilter(watched, event);
    }
    auto* window = qobject_cast<QWindow*>(watched);
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!window || !window->isTopLevel() || !connection) {
        return QObject::eventFilter(watched, event);
    }
    const auto id = xcb_window_t(window->winId());
    // Two strings, each with its terminating null (ICCCM 4.1.2.5).
    const QByteArray value = instanceName(connection, id) + '\0' + m_className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(value.size()), value.constData());
    xcb_flush(connection);
    return QObject::eventFilter(watched, event);
}

} // namespace vistrel
