#pragma once

#include "DesktopBackend.h"
#include "PreparedDesktop.h"

#include <atomic>

namespace vistrel {

// The screen of the X server `displayName` names (its root window and RandR monitors), or nothing
// when it cannot be opened.
std::optional<DesktopScreen> x11Screen(const QString& displayName);

// Any other X11 session: the picture is drawn into a pixmap of the root window's size and depth
// and becomes the root window's background, announced through _XROOTPMAP_ID and
// ESETROOT_PMAP_ID so that terminals and panels that show the wallpaper find it. The pixmap is
// kept by the X server after the program ends (RetainPermanent), and freed by the next program
// that sets the wallpaper this way.
class RootPixmapBackend : public DesktopBackend
{
public:
    explicit RootPixmapBackend(QString displayName);

    QString name() const override { return QStringLiteral("X11 root window"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;
    bool drawsDesktop() const override { return true; }
    // Each RandR monitor, found by its name, shows its own bitmap drawn into its rectangle of the
    // one pixmap that covers the screen.
    bool showsWallpaperPerMonitor() const override { return true; }
    bool setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                              const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure) override;
    bool setWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement,
                          QString& failure) override;
    bool prepareWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement) override;
    // How many times a picture file was decoded for the desktop (setWallpaperFrom() or
    // prepareWallpaperFrom()).
    int decodeCount() const { return m_decodes; }
    // The bytes of the desktop drawn ahead of time and kept (0 when none is).
    std::size_t preparedBytes() const { return m_prepared.keptBytes(); }
    // The X server forgets the pixmap when the session ends.
    bool keepsWallpaper() const override { return false; }
    std::optional<DesktopScreen> screen() const override { return x11Screen(m_displayName); }

private:
    // The desktop drawn from the picture file, only what the screen shows decoded.
    std::optional<QImage> drawFrom(const std::filesystem::path& picturePath, QSize desktopSize,
                                   const QList<QRect>& monitors, WallpaperPlacement placement);

    QString m_displayName;
    PreparedDesktop m_prepared;
    std::atomic<int> m_decodes{0};
};

} // namespace vistrel
