#include "DesktopPicture.h"

#include "platform/PictureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace vistrel {

namespace {

QList<QRect> monitorAreas(QSize desktopSize, const QList<QRect>& monitors)
{
    return monitors.isEmpty() ? QList<QRect>{QRect(QPoint(0, 0), desktopSize)} : monitors;
}

// Where a centred picture's top-left corner lies on a monitor.
QPoint centredOrigin(const QRect& area, QSize pictureSize)
{
    return {area.x() + (area.width() - pictureSize.width()) / 2, area.y() + (area.height() - pictureSize.height()) / 2};
}

// Bilinear filtering reads at most two source pixels across for each one drawn: enough when the
// picture is enlarged or made at most half as large, which is what a picture decoded at about the
// screen's size needs. A picture shrunk further is averaged over all its pixels, slower but
// without the flicker of skipped pixels.
bool bilinearIsEnough(QSize from, QSize to)
{
    return 2 * to.width() >= from.width() && 2 * to.height() >= from.height();
}

QRect boundsOf(const QList<QRect>& areas)
{
    QRect bounds;
    for (const QRect& area : areas) {
        bounds |= area;
    }
    return bounds;
}

// The middle part of a picture of `pictureSize` with the shape of `bounds`: what a picture scaled
// to cover `bounds`, its shape kept, shows of itself there.
QRect spannedRegion(QSize pictureSize, const QRect& bounds)
{
    if (bounds.isEmpty() || pictureSize.isEmpty()) {
        return QRect(QPoint(0, 0), pictureSize);
    }
    QSize size = pictureSize;
    if (qint64(pictureSize.width()) * bounds.height() > qint64(pictureSize.height()) * bounds.width()) {
        size.setWidth(std::max(1, int(qint64(pictureSize.height()) * bounds.width() / bounds.height())));
    } else {
        size.setHeight(std::max(1, int(qint64(pictureSize.width()) * bounds.height() / bounds.width())));
    }
    return QRect(QPoint((pictureSize.width() - size.width()) / 2, (pictureSize.height() - size.height()) / 2), size);
}

} // namespace

QList<QImage> spannedParts(const QImage& spanned, const QList<QRect>& areas)
{
    QList<QImage> parts;
    const QRect bounds = boundsOf(areas);
    if (bounds.isEmpty() || spanned.isNull()) {
        return parts;
    }
    const double xScale = double(spanned.width()) / bounds.width();
    const double yScale = double(spanned.height()) / bounds.height();
    for (const QRect& area : areas) {
        const QRect part = QRectF((area.x() - bounds.x()) * xScale, (area.y() - bounds.y()) * yScale,
                                  area.width() * xScale, area.height() * yScale)
                               .toAlignedRect() &
                           spanned.rect();
        parts.append(spanned.copy(part));
    }
    return parts;
}

std::optional<QStringList> writeSpannedParts(const QString& bitmapPath, const QList<QRect>& areas, QString& failure)
{
    const auto spanned = PictureFile::load(QFile::encodeName(bitmapPath).toStdString());
    if (!spanned) {
        failure = QStringLiteral("the bitmap %1 cannot be read").arg(bitmapPath);
        return std::nullopt;
    }
    const QList<QImage> parts = spannedParts(*spanned, areas);
    if (parts.isEmpty()) {
        failure = QStringLiteral("the monitors' places are not known");
        return std::nullopt;
    }
    QStringList paths;
    const QString folder = QFileInfo(bitmapPath).absolutePath();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString path = folder + QStringLiteral("/Kvdesk-Span-%1.BMP").arg(i + 1);
        if (!PictureFile::saveAsBitmap(parts[i], path)) {
            failure = QStringLiteral("cannot write the part of a monitor into %1").arg(path);
            return std::nullopt;
        }
        paths << path;
    }
    return paths;
}

QImage composeDesktopPicture(const QImage& picture, QSize desktopSize, const QList<QRect>& monitors,
                             WallpaperPlacement placement)
{
    // A spanned picture shows only its middle part of the monitors' shape.
    if (placement == WallpaperPlacement::Span) {
        const QRect region = spannedRegion(picture.size(), boundsOf(monitorAreas(desktopSize, monitors)));
        return composeDesktopPicture(region == picture.rect() ? picture : picture.copy(region), region, picture.size(),
                                     desktopSize, monitors, placement);
    }
    return composeDesktopPicture(picture, picture.rect(), picture.size(), desktopSize, monitors, placement);
}

ShownPart shownPart(QSize pictureSize, QSize desktopSize, const QList<QRect>& monitors, WallpaperPlacement placement)
{
    const QRect whole(QPoint(0, 0), pictureSize);
    if (placement == WallpaperPlacement::Tile) {
        const QRect region = whole & QRect(QPoint(0, 0), desktopSize);
        return {region, region.size()};
    }
    const QList<QRect> areas = monitorAreas(desktopSize, monitors);
    if (placement == WallpaperPlacement::Span) {
        const QRect bounds = boundsOf(areas);
        const QRect region = spannedRegion(pictureSize, bounds);
        return {region, bounds.size().boundedTo(region.size())};
    }
    if (placement == WallpaperPlacement::Stretch) {
        QSize largest;
        for (const QRect& area : areas) {
            largest = largest.expandedTo(area.size());
        }
        return {whole, largest.boundedTo(pictureSize)};
    }
    QRect region;
    for (const QRect& area : areas) {
        const QPoint origin = centredOrigin(area, pictureSize);
        region |= (QRect(origin, pictureSize) & area).translated(-origin);
    }
    return {region, region.size()};
}

QImage composeDesktopPicture(const QImage& part, QRect region, QSize pictureSize, QSize desktopSize,
                             const QList<QRect>& monitors, WallpaperPlacement placement)
{
    if (part.isNull() || desktopSize.isEmpty() || pictureSize.isEmpty()) {
        QImage desktop(desktopSize, QImage::Format_RGB32);
        desktop.fill(kDesktopColour);
        return desktop;
    }
    // A picture with transparency is drawn over the desktop colour, as a browser shows it over the
    // page: dropping its alpha would show whatever colour its transparent pixels happen to hold.
    const bool transparent = part.hasAlphaChannel();
    const QImage::Format drawn = transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage source = part.format() == drawn ? part : part.convertToFormat(drawn);
    // A part that covers the whole of a desktop of one monitor is that desktop: no second picture
    // of the screen's size is drawn (a large picture centred, tiled or stretched, decoded at the
    // screen's size). A transparent one is still drawn over the desktop colour.
    const QList<QRect> areas = monitorAreas(desktopSize, monitors);
    const QRect whole(QPoint(0, 0), desktopSize);
    if (!transparent && source.size() == desktopSize && areas.size() == 1 && areas.front() == whole) {
        const bool scaled = placement == WallpaperPlacement::Stretch || placement == WallpaperPlacement::Span;
        const QPoint origin = scaled ? QPoint(0, 0)
                              : placement == WallpaperPlacement::Center
                                  ? centredOrigin(whole, pictureSize) + region.topLeft()
                                  : region.topLeft();
        const bool oneTile = placement != WallpaperPlacement::Tile || (pictureSize.width() >= desktopSize.width() &&
                                                                       pictureSize.height() >= desktopSize.height());
        if (origin == QPoint(0, 0) && oneTile) {
            return source;
        }
    }
    QImage desktop(desktopSize, QImage::Format_RGB32);
    desktop.fill(kDesktopColour);
    QPainter painter(&desktop);
    if (placement == WallpaperPlacement::Tile) {
        for (int y = 0; y < desktopSize.height(); y += pictureSize.height()) {
            for (int x = 0; x < desktopSize.width(); x += pictureSize.width()) {
                painter.drawImage(QPoint(x, y) + region.topLeft(), source);
            }
        }
        return desktop;
    }
    if (placement == WallpaperPlacement::Span) {
        // The part covers the rectangle around the monitors; each monitor shows what falls on it,
        // so that the picture runs on across the seams.
        const QRect bounds = boundsOf(areas);
        const QImage spanned = bilinearIsEnough(source.size(), bounds.size())
                                   ? source
                                   : source.scaled(bounds.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const QRect& area : areas) {
            painter.setClipRect(area);
            painter.drawImage(bounds, spanned);
        }
        return desktop;
    }
    for (const QRect& area : areas) {
        painter.setClipRect(area);
        if (placement == WallpaperPlacement::Stretch) {
            if (source.size() == area.size()) {
                painter.drawImage(area.topLeft(), source);
            } else if (bilinearIsEnough(source.size(), area.size())) {
                // Straight into the desktop, without a scaled copy in between.
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(area, source);
            } else {
                painter.drawImage(area.topLeft(),
                                  source.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
        } else {
            painter.drawImage(centredOrigin(area, pictureSize) + region.topLeft(), source);
        }
    }
    return desktop;
}

} // namespace vistrel
