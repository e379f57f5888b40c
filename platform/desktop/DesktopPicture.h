#pragma once

#include "common/WallpaperPosition.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace vistrel {

// The colour around a centred picture, as on a fresh Windows desktop.
inline const QColor kDesktopColour(58, 110, 165);

// The whole desktop as one picture for a session where the program draws it: tiled across the
// whole area from its top-left corner, centred or stretched on each monitor, or spanned: scaled,
// its shape kept, to cover the rectangle around the monitors, of which each shows its part. With
// no monitors given the whole area counts as one.
QImage composeDesktopPicture(const QImage& picture, QSize desktopSize, const QList<QRect>& monitors,
                             WallpaperPlacement placement);

// What of a picture the desktop shows: the part `region` (in the picture's pixels), and the size
// below which a smaller copy of that part would show less than the screen can (for a stretched
// picture, the largest monitor; for a spanned one, its middle part of the monitors' shape and the
// size of the rectangle around them; otherwise the part itself, shown pixel for pixel).
struct ShownPart
{
    QRect region;
    QSize atLeast;
};
ShownPart shownPart(QSize pictureSize, QSize desktopSize, const QList<QRect>& monitors, WallpaperPlacement placement);

// The same desktop drawn from only the part of a picture of `pictureSize` that shownPart() named:
// `part` holds `region` at its own size or, for a stretched picture, smaller.
QImage composeDesktopPicture(const QImage& part, QRect region, QSize pictureSize, QSize desktopSize,
                             const QList<QRect>& monitors, WallpaperPlacement placement);

// For a desktop that cannot span one picture itself: the part of `spanned` (a picture that covers
// the rectangle around `areas`, as the bitmap of a spanned wallpaper holds it) that falls on each of
// `areas`, in their order; each part is shown stretched over its area.
QList<QImage> spannedParts(const QImage& spanned, const QList<QRect>& areas);
// The same parts of the spanned bitmap written beside it, one file an area ("Kvdesk-Span-1.BMP",
// ...): their paths in the order of `areas`, or nothing with `failure` set.
std::optional<QStringList> writeSpannedParts(const QString& bitmapPath, const QList<QRect>& areas, QString& failure);

} // namespace vistrel
