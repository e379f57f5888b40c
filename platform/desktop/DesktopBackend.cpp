/*
 * Picks a wallpaper backend from the session's environment variables and wraps each wallpaper call
 * so that it reports to standard error. It also keeps a copy of Qt's screen list under a mutex:
 * the GUI thread refreshes it, other threads read the copy, and sessionScreen turns it into a
 * device-pixel desktop, falling back to the X server named by DISPLAY. Backends without
 * per-monitor support get a default setMonitorWallpapers that accepts only the one-picture case.
 */
#include "DesktopBackend.h"

#include "GSettingsBackend.h"
#include "PlasmaBackend.h"
#include "RootPixmapBackend.h"
#include "SwayBackend.h"
#include "XfceBackend.h"
#include "common/Product.h"
#include "platform/StringConversion.h"

#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace vistrel {

namespace {

// Used for a session with no usable backend: every call fails with the reason that detection gave.
class NoDesktopBackend : public DesktopBackend
{
public:
    explicit NoDesktopBackend(QString reason) : m_reason(std::move(reason)) {}
    QString name() const override { return QStringLiteral("none"); }
    bool setWallpaper(const QString&, const QImage&, WallpaperPlacement, QString& failure) override
    {
        failure = m_reason;
        return false;
    }

private:
    QString m_reason;
};

// An exact, case-insensitive match of any listed name against any entry, so "GNOME" does not match
// "GNOME-Classic"; that is why both are listed.
bool desktopIs(const QStringList& desktops, std::initializer_list<const char*> names)
{
    for (const QString& desktop : desktops) {
        for (const char* name : names) {
            if (desktop.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

QRect ScreenPlace::pixels() const
{
    // Corner and size are both scaled: geometry 1920,0 1280x720 at ratio 1.5 gives 2880,0
    // 1920x1080.
    return {QPoint(qRound(geometry.x() * devicePixelRatio), qRound(geometry.y() * devicePixelRatio)),
            (QSizeF(geometry.size()) * devicePixelRatio).toSize()};
}

namespace {

// Written only on the GUI thread; every read and write holds the mutex.
QMutex g_keptScreensMutex;
QList<ScreenPlace> g_keptScreens;

bool onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // False before the application exists, so nothing is read and the kept list stays empty.
    return application && QThread::currentThread() == application->thread();
}

QList<ScreenPlace> readScreens()
{
    QList<ScreenPlace> screens;
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms make up a screen of their own, which no one sees.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal")) {
        return screens;
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append({screen->name(), screen->geometry(), screen->devicePixelRatio()});
    }
    return screens;
}

} // namespace

QList<ScreenPlace> sessionScreens()
{
    // On the GUI thread the copy is refreshed first, so a caller there always gets the current
    // screens.
    if (onGuiThread()) {
        keepSessionScreens();
    }
    const QMutexLocker locker(&g_keptScreensMutex);
    return g_keptScreens;
}

void keepSessionScreens()
{
    if (!onGuiThread()) {
        return;
    }
    // Qt is asked outside the lock, so readers on other threads wait only for the swap.
    QList<ScreenPlace> screens = readScreens();
    const QMutexLocker locker(&g_keptScreensMutex);
    g_keptScreens = std::move(screens);
}

std::optional<DesktopScreen> sessionScreen()
{
    DesktopScreen screen;
    QRect whole;
    for (const ScreenPlace& each : sessionScreens()) {
        const QRect pixels = each.pixels();
        screen.monitors.append(pixels);
        // The union of all monitors; for 0,0 1920x1080 and 1920,0 2560x1440 the whole is 0,0
        // 4480x1440, and the size runs from the origin to its far corner.
        whole |= pixels;
    }
    if (!whole.isEmpty()) {
        screen.size = QSize(whole.right() + 1, whole.bottom() + 1);
        return screen;
    }
    // Reached only when no screens were kept, as without a QGuiApplication or on the offscreen and
    // minimal platforms.
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        return x11Screen(display);
    }
    return std::nullopt;
}

DesktopSession detectDesktopSession(const QProcessEnvironment& environment)
{
    const QString current = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const QStringList desktops = current.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString sessionType = environment.value(QStringLiteral("XDG_SESSION_TYPE")).toLower();
    // An explicit session type wins; WAYLAND_DISPLAY counts only when the type is not set.
    const bool wayland = sessionType == QLatin1String("wayland") ||
                         (sessionType.isEmpty() && environment.contains(QStringLiteral("WAYLAND_DISPLAY")));

    // Derived desktops name their parent after themselves ("Budgie:GNOME"), so the specific
    // ones are looked for first.
    if (desktopIs(desktops, {"X-Cinnamon", "Cinnamon"})) {
        return {DesktopSessionKind::Cinnamon, {}};
    }
    if (desktopIs(desktops, {"MATE"})) {
        return {DesktopSessionKind::Mate, {}};
    }
    if (desktopIs(desktops, {"KDE"})) {
        return {DesktopSessionKind::Plasma, {}};
    }
    if (desktopIs(desktops, {"XFCE"})) {
        return {DesktopSessionKind::Xfce, {}};
    }
    if (desktopIs(desktops, {"GNOME", "Unity", "Budgie", "GNOME-Classic", "GNOME-Flashback"})) {
        return {DesktopSessionKind::Gnome, {}};
    }
    // Sway is found by name or, under Wayland, by its socket variable even when the desktop is not
    // named.
    if (desktopIs(desktops, {"sway"}) || (wayland && environment.contains(QStringLiteral("SWAYSOCK")))) {
        return {DesktopSessionKind::Sway, {}};
    }
    if (wayland) {
        return {DesktopSessionKind::None,
                QStringLiteral("the Wayland desktop \"%1\" offers no way to set the wallpaper that this program knows")
                    .arg(current)};
    }
    // Any X session whose desktop was not recognised above falls to the root-window case.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        return {DesktopSessionKind::X11Root, {}};
    }
    return {DesktopSessionKind::None, QStringLiteral("no graphical session (neither DISPLAY nor a known desktop)")};
}

std::unique_ptr<DesktopBackend> makeDesktopBackend(const QProcessEnvironment& environment)
{
    const DesktopSession session = detectDesktopSession(environment);
    // Each kind maps to one backend; None breaks out of the switch to the backend that refuses
    // with the detected reason.
    switch (session.kind) {
    case DesktopSessionKind::Gnome:
        return std::make_unique<GSettingsBackend>(GSettingsBackend::gnome());
    case DesktopSessionKind::Cinnamon:
        return std::make_unique<GSettingsBackend>(GSettingsBackend::cinnamon());
    case DesktopSessionKind::Mate:
        return std::make_unique<GSettingsBackend>(GSettingsBackend::mate());
    case DesktopSessionKind::Plasma:
        return std::make_unique<PlasmaBackend>();
    case DesktopSessionKind::Xfce:
        return std::make_unique<XfceBackend>(environment.value(QStringLiteral("DISPLAY")));
    case DesktopSessionKind::Sway:
        return std::make_unique<SwayBackend>();
    case DesktopSessionKind::X11Root:
        return std::make_unique<RootPixmapBackend>(environment.value(QStringLiteral("DISPLAY")));
    case DesktopSessionKind::None:
        break;
    }
    return std::make_unique<NoDesktopBackend>(session.reason);
}

namespace {

bool reported(const DesktopBackend& backend, bool done, const QString& failure)
{
    const QByteArray line = done ? QStringLiteral("%1: wallpaper set through the %2 backend\n")
                                       .arg(fromStd(product::kTitle), backend.name())
                                       .toLocal8Bit()
                                 : QStringLiteral("%1: wallpaper not set (%2 backend): %3\n")
                                       .arg(fromStd(product::kTitle), backend.name(), failure)
                                       .toLocal8Bit();
    // Written straight to stderr with fputs, one line per call, whether it succeeded or failed.
    std::fputs(line.constData(), stderr);
    return done;
}

} // namespace

bool setDesktopWallpaper(DesktopBackend& backend, const QString& bitmapPath, const QImage& picture,
                         WallpaperPlacement placement, QString* failure)
{
    QString reason;
    const bool done = backend.setWallpaper(bitmapPath, picture, placement, reason);
    // Cleared on success, so text from an earlier failure does not linger in the caller's string.
    if (failure) {
        *failure = done ? QString() : reason;
    }
    return reported(backend, done, reason);
}

bool DesktopBackend::setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                                          const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure)
{
    (void)missing;
    // A list of monitors with their own pictures cannot be honoured here, so the call fails before
    // anything changes.
    if (!own.isEmpty()) {
        failure = QStringLiteral("%1 shows one picture on all monitors").arg(name());
        return false;
    }
    // A null image is passed, so the backend reads the bitmap from the file.
    return setWallpaper(bitmapPath, QImage(), placement, failure);
}

bool setDesktopMonitorWallpapers(DesktopBackend& backend, const QString& bitmapPath, WallpaperPlacement placement,
                                 const QList<MonitorWallpaper>& own, QStringList& missing, QString* failure)
{
    QString reason;
    const bool done = backend.setMonitorWallpapers(bitmapPath, placement, own, missing, reason);
    if (failure) {
        *failure = done ? QString() : reason;
    }
    return reported(backend, done, reason);
}

bool setDesktopWallpaperFrom(DesktopBackend& backend, const std::filesystem::path& picturePath,
                             WallpaperPlacement placement, QString* failure)
{
    QString reason;
    const bool done = backend.setWallpaperFrom(picturePath, placement, reason);
    if (failure) {
        *failure = done ? QString() : reason;
    }
    return reported(backend, done, reason);
}

} // namespace vistrel
