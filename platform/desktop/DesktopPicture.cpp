#include "DesktopPicture.h"

#include <QPainter>

namespace vistrel {

QImage composeDesktopPicture(const QImage& picture, QSize desktopSize, const QList<QRect>& monitors,
                             WallpaperPlacement placement)
{
    QImage desktop(desktopSize, QImage::Format_RGB32);
    desktop.fill(kDesktopColour);
    if (picture.isNull() || desktopSize.isEmpty())
        return desktop;
    const QImage source =
        picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&desktop);
    if (placement == WallpaperPlacement::Tile) {
        for (int y = 0; y < desktopSize.height(); y += source.height())
            for (int x = 0; x < desktopSize.width(); x += source.width())
                painter.drawImage(QPoint(x, y), source);
        return desktop;
    }
    const QList<QRect> areas = monitors.isEmpty() ? QList<QRect>{QRect(QPoint(0, 0), desktopSize)} : monitors;
    for (const QRect& area : areas) {
        painter.setClipRect(area);
        if (placement == WallpaperPlacement::Stretch) {
            const QImage scaled = source.size() == area.size()
                                      ? source
                                      : source.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(area.topLeft(), scaled);
        } else {
            const QPoint origin(area.x() + (area.width() - source.width()) / 2,
                                area.y() + (area.height() - source.height()) / 2);
            painter.drawImage(origin, source);
        }
    }
    return desktop;
}

} // namespace vistrel
