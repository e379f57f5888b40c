#pragma once

// The host's side of a StatusNotifierItem, played by a test on a private session bus: the
// watcher's list, the item's properties and methods, and the menu it exports (com.canonical.dbusmenu),
// called as a host calls them when the user clicks. Also a watch on the notices sent to the
// desktop's notification service.

#include "tests/support/AppCopy.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace vistrel::test {

// One entry of the exported menu as the host reads it: its id, its label ("-" for a separator)
// and whether it can be chosen.
struct MenuEntry
{
    int id = 0;
    QString label;
    bool enabled = true;
};

class StatusNotifierHost
{
public:
    static inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    static constexpr int kDeadlineMs = 30000;

    StatusNotifierHost(const QDBusConnection& bus, const QString& address) : m_bus(bus), m_address(address) {}

    QVariant watcherProperty(const QString& name) const
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kWatcher << name;
        const QDBusReply<QDBusVariant> reply = m_bus.call(get, QDBus::Block, 5000);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    // The bus name of the program's item registered with the watcher; empty while there is none.
    // (The bus runs in a PID namespace of its own, where the program's process id means nothing.)
    QString programItem() const
    {
        for (const QString& item : watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList()) {
            const QString service = item.section(QLatin1Char('/'), 0, 0);
            if (itemProperty(service, QStringLiteral("Title")).toString() == QLatin1String("Vistrel")) {
                return service;
            }
        }
        return {};
    }

    QVariant itemProperty(const QString& item, const QString& name) const
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusReply<QDBusVariant> reply = m_bus.call(get, QDBus::Block, 5000);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    // Calls `method` on the item as the host does; true when the item answered.
    bool callItem(const QString& item, const QString& method) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"), method);
        call << 0 << 0;
        return m_bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

    // Runs gdbus on the session's bus; its answer, empty when the call failed.
    QString gdbus(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(QStringLiteral("gdbus"),
                   QStringList{QStringLiteral("call"), QStringLiteral("--address"), m_address} + arguments);
        if (!tool.waitForFinished(kDeadlineMs) || tool.exitCode() != 0) {
            return {};
        }
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    // A property of the running program's own bus interface, as gdbus prints it; empty while the
    // program does not answer.
    QString programProperty(const QString& name) const
    {
        return gdbus({QStringLiteral("-d"), QStringLiteral("org.example.vistrel"), QStringLiteral("-o"),
                      QStringLiteral("/org/example/vistrel"), QStringLiteral("-m"),
                      QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.example.vistrel1"),
                      name});
    }
    // Whether the running program tells that its window is shown; false while it does not answer.
    bool programWindowVisible() const
    {
        return programProperty(QStringLiteral("WindowVisible")).contains(QStringLiteral("true"));
    }
    // The entries of the running program's library, as its bus interface tells them once the
    // start has read the library; -1 while the program does not answer.
    int programLibraryCount() const
    {
        static const QRegularExpression count(QStringLiteral(R"(uint32 (\d+))"));
        const QRegularExpressionMatch match = count.match(programProperty(QStringLiteral("LibraryCount")));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // The menu the item exports, as GetLayout gives it to the host: entries in their order,
    // those of a submenu right after it.
    std::vector<MenuEntry> menu(const QString& item) const
    {
        const QString path = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        const QString layout = gdbus({QStringLiteral("-d"), item, QStringLiteral("-o"), path, QStringLiteral("-m"),
                                      QStringLiteral("com.canonical.dbusmenu.GetLayout"), QStringLiteral("0"),
                                      QStringLiteral("--"), QStringLiteral("-1"), QStringLiteral("[]")});
        std::vector<MenuEntry> entries;
        static const QRegularExpression entry(QStringLiteral(R"(\((\d+), \{([^}]*)\})"));
        static const QRegularExpression label(QStringLiteral(R"('label': <'([^']*)'>)"));
        for (const QRegularExpressionMatch& match : entry.globalMatch(layout)) {
            const QString properties = match.captured(2);
            MenuEntry e;
            e.id = match.captured(1).toInt();
            e.enabled = !properties.contains(QStringLiteral("'enabled': <false>"));
            if (properties.contains(QStringLiteral("'type': <'separator'>"))) {
                e.label = QStringLiteral("-");
            } else {
                e.label = label.match(properties).captured(1);
            }
            if (!e.label.isEmpty()) {
                entries.push_back(e);
            }
        }
        return entries;
    }

    // Chooses the menu entry `label` as the host does when the user clicks it.
    bool clickMenu(const QString& item, const QString& label) const
    {
        for (const MenuEntry& e : menu(item)) {
            if (e.label != label) {
                continue;
            }
            const QString path = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
            return !gdbus({QStringLiteral("-d"), item, QStringLiteral("-o"), path, QStringLiteral("-m"),
                           QStringLiteral("com.canonical.dbusmenu.Event"), QString::number(e.id),
                           QStringLiteral("clicked"), QStringLiteral("<0>"), QStringLiteral("0")})
                        .isNull();
        }
        return false;
    }

private:
    QDBusConnection m_bus;
    QString m_address;
};

inline QString labels(const std::vector<MenuEntry>& entries)
{
    QStringList list;
    for (const MenuEntry& e : entries) {
        list << e.label + (e.enabled ? QString() : QStringLiteral(" (disabled)"));
    }
    return list.join(QStringLiteral(" | "));
}

// Watches the bus for the notices sent to the notification service.
class NoticeMonitor
{
public:
    explicit NoticeMonitor(const QString& address)
    {
        m_process.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--address"), address,
             QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
        // dbus-monitor says that it has become a monitor before it reports anything else.
        waitUntil([&] { return !read().isEmpty() || m_process.state() != QProcess::Running; },
                  StatusNotifierHost::kDeadlineMs);
    }
    ~NoticeMonitor()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    NoticeMonitor(const NoticeMonitor&) = delete;
    NoticeMonitor& operator=(const NoticeMonitor&) = delete;

    const QString& read()
    {
        m_text += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_text;
    }

private:
    QProcess m_process;
    QString m_text;
};

} // namespace vistrel::test
