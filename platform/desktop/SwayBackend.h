#pragma once

#include "DesktopBackend.h"

namespace vistrel {

// sway and the compositors that speak its IPC: swaymsg output * bg <file> <mode>.
class SwayBackend : public DesktopBackend
{
public:
    QString name() const override { return QStringLiteral("sway"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;

    // The file as one word of a sway command: sway splits its commands at blanks and reads
    // double quotes and backslashes itself.
    static QString commandWord(const QString& path);
};

} // namespace vistrel
