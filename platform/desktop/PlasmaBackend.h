#pragma once

#include "DesktopBackend.h"

#include <optional>

namespace vistrel {

// KDE Plasma: a script run by the shell over D-Bus sets the picture of every desktop that shows
// an image wallpaper.
class PlasmaBackend : public DesktopBackend
{
public:
    QString name() const override { return QStringLiteral("KDE Plasma"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;

    // Each screen's desktops of a monitor of its own get its picture; the monitor is found by its
    // place, which the shell's scripts know its screens by.
    bool showsWallpaperPerMonitor() const override { return true; }
    bool setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                              const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure) override;

    // The script for a picture and a placement.
    static QString script(const QString& bitmapPath, WallpaperPlacement placement);
    // The same with monitors of their own: a desktop on a screen at a monitor's place gets its
    // picture. It prints the desktops changed and the indexes in `own` of the monitors placed.
    static QString monitorScript(const QString& bitmapPath, WallpaperPlacement placement,
                                 const QList<MonitorWallpaper>& own);

private:
    // Runs a script in the shell: what it printed, or nothing with `failure` set (no shell, a
    // refused script, no desktop with an image wallpaper).
    static std::optional<QString> run(const QString& script, QString& failure);
};

} // namespace vistrel
