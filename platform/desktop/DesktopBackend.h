#pragma once

#include "common/WallpaperPosition.h"

#include <QImage>
#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

namespace vistrel {

// The screen a wallpaper is shown on, in device pixels: the whole desktop's size and each
// monitor's rectangle in it (none known: the whole desktop is one monitor).
struct DesktopScreen
{
    QSize size;
    QList<QRect> monitors;
};

// A monitor that shows a wallpaper of its own: the monitor by its connector ("DP-1", "HEADLESS-2",
// the RandR monitor's name), the bitmap it shows and how.
struct MonitorWallpaper
{
    QString connector;
    QString bitmapPath;
    WallpaperPlacement placement = WallpaperPlacement::Center;
    // Its place in the desktop's coordinates, as the session reports it; empty when not known.
    QRect geometry = {};
    // What the bitmap holds, when the caller has it at hand: a backend that draws the desktop
    // itself then need not read the file, which may not be written yet. May be null.
    QImage pixels = {};
};

// One of Qt's screens: its name ("DP-1", "HEADLESS-2", the RandR monitor's name) and its place.
struct ScreenPlace
{
    QString connector;
    QRect geometry; // in the desktop's coordinates, as QScreen::geometry()
    qreal devicePixelRatio = 1.0;

    // The place in device pixels.
    QRect pixels() const;
};

// The screens of the session as Qt gives them; none without a QGuiApplication or on Qt's platforms
// without a display (offscreen, minimal). QScreen objects belong to the GUI thread, which deletes
// them as monitors go: read there, at once, and kept; any other thread (an apply at work) gets what
// the GUI thread read last.
QList<ScreenPlace> sessionScreens();
// Reads the screens again for the other threads; called on the GUI thread when they change and
// before work that reads them starts elsewhere.
void keepSessionScreens();

// The screen as Qt's screens give it, where the program runs with a real display; else, where
// DISPLAY names an X server, as that server gives it; else nothing. Any thread.
std::optional<DesktopScreen> sessionScreen();

// Sets the desktop wallpaper in one kind of session. A backend that fails leaves the desktop as
// it was and says why.
class DesktopBackend
{
public:
    virtual ~DesktopBackend() = default;

    // The backend's name, for messages ("GNOME", "X11 root window", ...).
    virtual QString name() const = 0;
    // Makes the bitmap file the wallpaper. `picture` holds the file's pixels when the caller has
    // them at hand (a backend that draws the desktop itself then need not read the file); it may
    // be null. On failure returns false and sets `failure`.
    virtual bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                              QString& failure) = 0;
    // Whether the backend draws the desktop itself from the picture, so that it can set the
    // wallpaper from the picture file at once, without waiting for the bitmap (setWallpaperFrom()).
    virtual bool drawsDesktop() const { return false; }
    // Sets the wallpaper straight from the picture file, decoding only what the screen shows; for
    // a backend that draws the desktop. On failure returns false and sets `failure`.
    virtual bool setWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement,
                                  QString& failure)
    {
        (void)picturePath;
        (void)placement;
        failure = QStringLiteral("the desktop is not drawn by this program");
        return false;
    }
    // Draws ahead of time the desktop that setWallpaperFrom() would show for the picture, and keeps
    // it until the next picture is applied: applying the same file, unchanged, on the same screen
    // then skips the decoding. For a backend that draws the desktop; safe on a thread of its own.
    // False when nothing was kept.
    virtual bool prepareWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement)
    {
        (void)picturePath;
        (void)placement;
        return false;
    }
    // Whether the session keeps the wallpaper across log-ons by itself; when it does not, the
    // program puts the bitmap back when it starts.
    virtual bool keepsWallpaper() const { return true; }
    // Whether each monitor can show a wallpaper of its own (setMonitorWallpapers()).
    virtual bool showsWallpaperPerMonitor() const { return false; }
    // Makes the bitmap file in `placement` the wallpaper of every monitor but those of `own`, which
    // show their own bitmaps. A monitor of `own` that is not connected is left out and named in
    // `missing`; the others are set all the same. With no `own` this is setWallpaper(). On failure
    // returns false and sets `failure`: the desktop is then left as it was.
    virtual bool setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                                      const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure);
    // The screen the wallpaper is shown on, so that the desktop bitmap holds no more of a picture
    // than it can show; nothing when it cannot be found out (the bitmap then holds all of it).
    virtual std::optional<DesktopScreen> screen() const { return sessionScreen(); }
};

// The kinds of session the program knows how to dress.
enum class DesktopSessionKind
{
    None,
    Gnome,
    Cinnamon,
    Mate,
    Plasma,
    Xfce,
    Sway,
    X11Root
};

struct DesktopSession
{
    DesktopSessionKind kind = DesktopSessionKind::None;
    QString reason; // why no backend fits, for kind None
};

// The session from XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE, WAYLAND_DISPLAY, SWAYSOCK and DISPLAY.
DesktopSession detectDesktopSession(const QProcessEnvironment& environment);

// The backend for this session, chosen once at start-up; never null (a session with no usable
// backend gets one that refuses and says why).
std::unique_ptr<DesktopBackend> makeDesktopBackend(const QProcessEnvironment& environment);

// Runs the backend and tells on standard error which backend set the wallpaper or why none did;
// the reason also goes to `failure` when given.
bool setDesktopWallpaper(DesktopBackend& backend, const QString& bitmapPath, const QImage& picture,
                         WallpaperPlacement placement, QString* failure = nullptr);
// The same with monitors that show wallpapers of their own.
bool setDesktopMonitorWallpapers(DesktopBackend& backend, const QString& bitmapPath, WallpaperPlacement placement,
                                 const QList<MonitorWallpaper>& own, QStringList& missing, QString* failure = nullptr);
// The same from the picture file, for a backend that draws the desktop.
bool setDesktopWallpaperFrom(DesktopBackend& backend, const std::filesystem::path& picturePath,
                             WallpaperPlacement placement, QString* failure = nullptr);

} // namespace vistrel
