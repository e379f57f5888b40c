#pragma once

#include "common/WallpaperPosition.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

namespace vistrel {

// The colour around a centred picture, as on a fresh Windows desktop.
inline const QColor kDesktopColour(58, 110, 165);

// The whole desktop as one picture for a session where the program draws it: tiled across the
// whole area from its top-left corner, or centred or stretched on each monitor. With no monitors
// given the whole area counts as one.
QImage composeDesktopPicture(const QImage& picture, QSize desktopSize, const QList<QRect>& monitors,
                             WallpaperPlacement placement);

// What of a picture the desktop shows: the part `region` (in the picture's pixels), and the size
// below which a smaller copy of that part would show less than the screen can (for a stretched
// picture, the largest monitor; otherwise the part itself, shown pixel for pixel).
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

} // namespace vistrel
