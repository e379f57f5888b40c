#pragma once

#include <QImage>
#include <QRect>

#include <optional>

class QIODevice;

namespace vistrel {

// A PNG file decoded with libpng directly, a row at a time, for what Qt's reader cannot do
// without holding the whole picture: only a part of it. Qt's reader cuts a part out of the whole
// decoded picture, which for a small file of a very large picture costs hundreds of megabytes;
// here only the part is kept, whatever the picture's size, interlaced or not.
//
// It decodes as Qt's reader does (no gamma correction, 16-bit samples scaled to 8 bits, grey,
// palette and transparency expanded), so a part gives the same pixels either way.
class PngDecoder
{
public:
    // The part `region` (clipped to the picture) of the PNG read from `file`, which is at its
    // start: ARGB32 where the file has transparency, else RGB32. The rest of the file is still
    // read through, so a picture that is cut short or corrupt after the part gives nothing either.
    // Nothing as well when the picture has more than `maxPixels` pixels.
    static std::optional<QImage> decodePart(QIODevice& file, QRect region, qint64 maxPixels);
};

} // namespace vistrel
