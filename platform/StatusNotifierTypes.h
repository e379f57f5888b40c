#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QIcon;

namespace vistrel {

// The structures of the StatusNotifierItem and com.canonical.dbusmenu interfaces, as they travel
// on the bus.

// One picture of an icon: ARGB32, each pixel in network byte order (signature `(iiay)`).
struct SniIconPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using SniIconPixmapList = QList<SniIconPixmap>;

// The item's tool tip: icon name, icon pictures, title and text (signature `(sa(iiay)ss)`).
struct SniToolTip
{
    QString iconName;
    SniIconPixmapList icon;
    QString title;
    QString text;
};

// A menu entry and, as far as asked for, the entries below it (signature `(ia{sv}av)`).
struct DBusMenuLayout
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// The properties of one entry (signature `(ia{sv})`).
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// One event of a group sent at once (signature `(isvu)`).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// The icon's pictures at the sizes panels draw it.
SniIconPixmapList iconPixmaps(const QIcon& icon);

// Makes the types above known to Qt's D-Bus; safe to call more than once.
void registerStatusNotifierTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

} // namespace vistrel

Q_DECLARE_METATYPE(vistrel::SniIconPixmap)
Q_DECLARE_METATYPE(vistrel::SniToolTip)
Q_DECLARE_METATYPE(vistrel::DBusMenuLayout)
Q_DECLARE_METATYPE(vistrel::DBusMenuItemProperties)
Q_DECLARE_METATYPE(vistrel::DBusMenuEvent)
