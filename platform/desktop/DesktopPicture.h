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

} // namespace vistrel
