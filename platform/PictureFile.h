#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>

namespace vistrel {

// Pictures as the programs read and write them: the formats of PictureReader in, Windows bitmaps out.
class PictureFile
{
public:
    // The picture in `path` (its first frame for an animated GIF), or nothing when the file is
    // missing or PictureReader's policy refuses it: not a regular file, none of the accepted
    // formats, cut short, or a size beyond Qt's allocation limit.
    static std::optional<QImage> load(const std::filesystem::path& path);
    // Writes `picture` as a 24-bit Windows bitmap, replacing `path` only once the whole file is
    // written. False when it could not be written.
    static bool saveAsBitmap(const QImage& picture, const QString& path);
};

} // namespace vistrel
