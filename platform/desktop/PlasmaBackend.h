#pragma once

#include "DesktopBackend.h"

namespace vistrel {

// KDE Plasma: a script run by the shell over D-Bus sets the picture of every desktop that shows
// an image wallpaper.
class PlasmaBackend : public DesktopBackend
{
public:
    QString name() const override { return QStringLiteral("KDE Plasma"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;

    // The script for a picture and a placement.
    static QString script(const QString& bitmapPath, WallpaperPlacement placement);
};

} // namespace vistrel
