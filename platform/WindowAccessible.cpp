/*
 * Lets accessibility tools see chosen widgets as windows: marking a widget installs, once, a
 * factory that gives every marked widget the Window role.
 */
#include "WindowAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace vistrel {

namespace {

constexpr const char* kWindowProperty = "vistrelAccessibleWindow";

QAccessibleInterface* windowAccessibleFactory(const QString&, QObject* object)
{
    // Unmarked objects get nullptr, so Qt builds their interface as usual.
    if (object && object->isWidgetType() && object->property(kWindowProperty).toBool()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void announceAsWindow(QWidget* window)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(windowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    window->setProperty(kWindowProperty, true);
}

} // namespace vistrel
