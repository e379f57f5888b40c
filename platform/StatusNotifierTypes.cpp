/*
 * Turns a QIcon into the ARGB32 pictures a StatusNotifierItem host reads, makes the tray and
 * dbusmenu structures known to Qt's D-Bus once per process, and streams each structure to and from
 * its bus signature. Each operator pair writes and reads the same fields in the same order inside
 * one structure, so both must keep to the signature given in the header. A menu layout is
 * recursive: each child travels inside a variant, and reading unwraps it by running the layout
 * operator again.
 */
#include "StatusNotifierTypes.h"

#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

namespace vistrel {

SniIconPixmapList iconPixmaps(const QIcon& icon)
{
    SniIconPixmapList pixmaps;
    if (icon.isNull()) {
        return pixmaps;
    }
    // Each size adds one picture; QIcon::pixmap may return a smaller picture than asked for, so
    // width and height are taken from the image, not from `size`.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        // After conversion each pixel is one 32-bit word 0xAARRGGBB in host order, whatever format
        // the icon's picture had.
        const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            continue;
        }
        SniIconPixmap pixmap{image.width(), image.height(), QByteArray()};
        // ARGB32 lines hold exactly width times four bytes, so this reserves the whole picture at
        // once.
        pixmap.bytes.reserve(int(image.sizeInBytes()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Swapping to big-endian puts alpha first in memory: 0xFF102030 is appended as the
                // bytes FF 10 20 30 on any host.
                const quint32 pixel = qToBigEndian(line[x]);
                pixmap.bytes.append(reinterpret_cast<const char*>(&pixel), sizeof pixel);
            }
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

void registerStatusNotifierTypes()
{
    // A function-local static is initialised once, even with concurrent callers, so later calls do
    // nothing.
    static const bool registered = [] {
        // These registrations must come before any of the types is sent or received, and before a
        // layout is wrapped in a variant.
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        return true;
    }();
    (void)registered;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip)
{
    argument.beginStructure();
    // The icon list is streamed through the SniIconPixmap operators, one `(iiay)` per picture.
    argument << tip.iconName << tip.icon << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.icon >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The children are variants, each holding a layout of its own.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children) {
        // Wrapping the child in a variant makes Qt marshal it through this same operator, so the
        // whole subtree is written depth first.
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // Cleared first so that reading into a reused layout does not keep children from before.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // A variant arriving from the bus holds an undecoded QDBusArgument; qdbus_cast decodes it
        // by calling this operator for the child.
        layout.children.append(qdbus_cast<DBusMenuLayout>(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace vistrel
