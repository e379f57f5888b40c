/*
 * Takes a snapshot of the session's screens as SessionMonitor values and keeps it current through
 * Qt's screen signals. Each added, removed or moved screen, and each change of the primary screen,
 * goes to changing(), which calls keepSessionScreens() and restarts one single-shot timer. Only
 * when that timer fires does refresh() take a new snapshot, compare it with the stored one and
 * emit layoutChanged if they differ. find() looks a name up in the stored snapshot, not in a new
 * one.
 */
#include "SessionMonitors.h"

#include "platform/desktop/DesktopBackend.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <cmath>

namespace vistrel {

namespace {

// Trims each part, leaves out those that are empty once trimmed and joins the rest with one space,
// so make " DELL ", an empty model and serial "X1" give "DELL X1".
QString joined(std::initializer_list<const QString*> parts)
{
    QStringList names;
    for (const QString* part : parts) {
        if (!part->trimmed().isEmpty()) {
            names.append(part->trimmed());
        }
    }
    return names.join(QLatin1Char(' '));
}

} // namespace

QString SessionMonitor::identity() const
{
    return joined({&make, &model, &serial});
}

QSize SessionMonitor::pixelSize() const
{
    // Rounds to the nearest pixel rather than cutting off the fraction: a width of 1280 at a ratio
    // of 1.5 gives 1920, and a product just under a whole number is not pushed down by one.
    return {int(std::lround(geometry.width() * devicePixelRatio)),
            int(std::lround(geometry.height() * devicePixelRatio))};
}

QString SessionMonitor::displayName() const
{
    const QSize size = pixelSize();
    const QString dimensions = QString::number(size.width()) + QChar(0x00D7) + QString::number(size.height());
    const QString product = joined({&make, &model});
    const QString place = product.isEmpty() ? connector : product + QStringLiteral(" (") + connector + QLatin1Char(')');
    return QString::number(number) + QStringLiteral(": ") + place + QLatin1Char(' ') + dimensions;
}

ConnectedMonitor SessionMonitor::connected() const
{
    // Copies exactly size() bytes of the UTF-8 text into each std::string.
    const QByteArray name = identity().toUtf8();
    const QByteArray port = connector.toUtf8();
    return {std::string(name.constData(), std::size_t(name.size())),
            std::string(port.constData(), std::size_t(port.size()))};
}

// The list starts from the screens present now, so layoutChanged reports only changes made after
// construction.
SessionMonitors::SessionMonitors(QObject* parent, std::chrono::milliseconds settle)
    : QObject(parent), m_monitors(current())
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settle);
    connect(&m_settle, &QTimer::timeout, this, &SessionMonitors::refresh);
    // A new screen is watched before the change is counted, so that later moves or resizes of it
    // also restart the timer.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        changing();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &SessionMonitors::changing);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &SessionMonitors::changing);
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    keepSessionScreens();
}

void SessionMonitors::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &SessionMonitors::changing);
}

void SessionMonitors::changing()
{
    // Work on other threads sees each step at once; the layout is reported once it has settled.
    keepSessionScreens();
    // Starting a single-shot timer that is already running starts it again, so steps that come
    // less than `settle` apart keep putting the refresh off until `settle` after the last one.
    m_settle.start();
}

QList<SessionMonitor> SessionMonitors::current()
{
    QList<SessionMonitor> monitors;
    // Qt's platforms without a display make up a screen of their own, which no one sees.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return monitors;
    }
    int number = 0;
    // Numbers follow the order of screens() from 1, so a new order gives different numbers and the
    // lists compare unequal.
    for (const QScreen* screen : QGuiApplication::screens()) {
        monitors.append({++number, screen->name(), screen->manufacturer(), screen->model(), screen->serialNumber(),
                         screen->geometry(), screen->devicePixelRatio()});
    }
    return monitors;
}

void SessionMonitors::refresh()
{
    keepSessionScreens();
    QList<SessionMonitor> now = current();
    // Compares every field through the defaulted operator==, so a geometry that changes and then
    // comes back to where it was emits nothing.
    if (now == m_monitors) {
        return;
    }
    m_monitors = std::move(now);
    emit layoutChanged();
}

std::vector<ConnectedMonitor> SessionMonitors::connectedMonitors() const
{
    std::vector<ConnectedMonitor> connected;
    connected.reserve(std::size_t(m_monitors.size()));
    for (const SessionMonitor& monitor : m_monitors) {
        connected.push_back(monitor.connected());
    }
    return connected;
}

std::optional<SessionMonitor> SessionMonitors::find(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (const SessionMonitor& monitor : m_monitors) {
        // Lookup order is connector first, then identity, then number, so a connector named "2"
        // wins over monitor number 2. " dp-1 " matches "DP-1" because the name is trimmed and
        // letter case is ignored.
        if (wanted.compare(monitor.connector, Qt::CaseInsensitive) == 0) {
            return monitor;
        }
    }
    for (const SessionMonitor& monitor : m_monitors) {
        // An empty identity is skipped, so it can never match.
        if (!monitor.identity().isEmpty() && wanted.compare(monitor.identity(), Qt::CaseInsensitive) == 0) {
            return monitor;
        }
    }
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    // Numbers 1 to size() map to index number - 1. This relies on current() having numbered the
    // list from 1 in its own order.
    if (isNumber && number >= 1 && number <= m_monitors.size()) {
        return m_monitors[number - 1];
    }
    return std::nullopt;
}

} // namespace vistrel
