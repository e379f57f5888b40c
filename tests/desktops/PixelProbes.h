#pragma once

#include "platform/desktop/DesktopPicture.h"

#include <QImage>
#include <QList>
#include <QPoint>

namespace vistrel::test {

inline const QRgb kRed = 0xffff0000;
inline const QRgb kGreen = 0xff00ff00;
inline const QRgb kBlue = 0xff0000ff;
inline const QRgb kYellow = 0xffffff00;

// A screen point and the colour a desktop must show there.
struct Probe
{
    QPoint point;
    QRgb colour;
};

// Where the quarters of a 40×30 picture land on a 320×240 screen.
inline QList<Probe> quarterProbes(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Stretch:
    case WallpaperPlacement::Span: // the 4:3 picture covers the one 4:3 monitor
        return {{{80, 60}, kRed}, {{240, 60}, kBlue}, {{80, 180}, kGreen}, {{240, 180}, kYellow}};
    case WallpaperPlacement::Center:
        // The picture at (140, 105).
        return {{{150, 112}, kRed}, {{170, 112}, kBlue}, {{150, 127}, kGreen}, {{170, 127}, kYellow}};
    case WallpaperPlacement::Tile:
        break;
    }
    return {{{10, 7}, kRed}, {{30, 22}, kYellow}, {{50, 37}, kRed}, {{310, 232}, kYellow}, {{300, 7}, kBlue}};
}

inline bool shows(const QImage& shot, const QList<Probe>& expected)
{
    if (shot.isNull()) {
        return false;
    }
    for (const Probe& p : expected) {
        if (shot.pixel(p.point) != p.colour) {
            return false;
        }
    }
    return true;
}

} // namespace vistrel::test
