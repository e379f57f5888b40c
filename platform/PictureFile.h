#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace vistrel {

// Pictures as the programs read and write them: JPEG, BMP and GIF in, Windows bitmaps out.
class PictureFile
{
public:
    // The picture in `path` (its first frame for an animated GIF), or nothing when the file is
    // missing, holds no JPEG, BMP or GIF, is cut short, or claims a size beyond Qt's allocation
    // limit (refused before any pixel memory is taken).
    static std::optional<QImage> load(const QString& path);
    // Writes `picture` as a 24-bit Windows bitmap, replacing `path` only once the whole file is
    // written. False when it could not be written.
    static bool saveAsBitmap(const QImage& picture, const QString& path);
};

} // namespace vistrel
