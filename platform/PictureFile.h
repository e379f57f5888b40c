#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>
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
    // The size of the picture in `path` as shown (upright), from its header, or nothing when the
    // policy refuses the file before decoding it. A picture that passes may still be cut short.
    static std::optional<QSize> probe(const std::filesystem::path& path);
    // The size stored in the header, when the file is a picture refused only for being larger than
    // the programs read (PictureReader::kMaxPixels); otherwise nothing.
    static std::optional<QSize> tooLarge(const std::filesystem::path& path);
    // The part `region` of the picture in `path` (as shown), or a smaller copy of it: an upright
    // JPEG is reduced by 2, 4 or 8 in the decoder where the part stays at least `atLeast`, and
    // only the part is drawn; other pictures are read as loadShown() reads them at `atLeast` for
    // the whole picture, else at the part's own size. Refuses what load() refuses.
    static std::optional<QImage> loadPart(const std::filesystem::path& path, QRect region, QSize atLeast);
    // The part `region` of the picture in `path` (as shown) at `size`: cut out when `size` is the
    // part's own, else scaled to it without keeping its shape. Only what that needs is held: a
    // JPEG is reduced in its decoder and only the part drawn, a PNG is scaled by Qt's reader as it
    // is read or has the part cut out a row at a time; BMP, GIF and WebP go through Qt's reader,
    // which holds the whole picture of a BMP or GIF for a moment. Refuses what load() refuses.
    static std::optional<QImage> loadShown(const std::filesystem::path& path, QRect region, QSize size);

    // Writes `picture` as a 24-bit Windows bitmap, replacing `path` only once the whole file is
    // written. False when it could not be written.
    static bool saveAsBitmap(const QImage& picture, const QString& path);

    enum class BitmapCopy
    {
        Written,
        Unreadable, // load() refuses the picture; the bitmap is left as it was
        NotWritten, // the picture is fine but the bitmap could not be written
    };
    // Writes the picture in `path` as saveAsBitmap() writes what load() gives, byte for byte; an
    // upright JPEG is decoded straight into the bitmap's rows, written as they come. With a
    // `region` and `size` that are not the whole picture's, writes what loadShown() gives for them
    // instead: the part of a large picture that the screen shows.
    static BitmapCopy saveFileAsBitmap(const std::filesystem::path& path, const QString& bitmapPath,
                                       QRect region = QRect(), QSize size = QSize());

private:
    // Writes `stored` turned upright by `transformation` as saveAsBitmap() writes a picture.
    static bool writeBitmap(const QImage& stored, QImageIOHandler::Transformations transformation, const QString& path);
};

} // namespace vistrel
