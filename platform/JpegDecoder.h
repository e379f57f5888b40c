#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

namespace vistrel {

// A JPEG file decoded with libjpeg-turbo directly, for what Qt's reader cannot do: straight into
// the rows of a Windows bitmap, or only the part of the picture that a screen shows, reduced in
// the decoder itself (DCT scaling) to about the size it is shown at.
//
// It decodes as Qt's reader does (accurate integer DCT, smooth chroma upsampling, the end of the
// data taken as the end of the picture, a first warning of a premature end taken as a picture
// cut short, the orientation tag ignored), so a picture gives the same pixels either way.
// Pictures in CMYK or YCCK, which Qt converts in its own way, are left to Qt (supported() false).
class JpegDecoder
{
public:
    // `bytes` are the file's contents; they must outlive the decoder.
    explicit JpegDecoder(const QByteArray& bytes);

    // Whether the header was read and the picture's colours can be decoded here.
    bool supported() const { return m_supported; }
    QSize size() const { return m_size; }

    // Decodes the picture into the pixels of a Windows bitmap, 24-bit BGR rows bottom-up, each
    // padded with zeros to four bytes, and hands them to `write` in bands of whole rows as they
    // come: `offset` counts bytes from the bitmap's first (bottom) row. False when the data is
    // corrupt or cut short (found out at the end at the latest), or when `write` returned false.
    bool writeBitmapRows(const std::function<bool(qsizetype offset, const char* bytes, qsizetype size)>& write) const;

    // The part `region` of the picture (clipped to it), reduced by 2, 4 or 8 where the reduced
    // part is still at least `atLeast`, as RGB32. The rest of the file is still read through, so
    // a picture that is cut short or corrupt after the part gives nothing either.
    std::optional<QImage> decodePart(QRect region, QSize atLeast) const;

    // The largest reduction (1, 2, 4 or 8) that keeps `size` at least `atLeast`.
    static int reductionFor(QSize size, QSize atLeast);

private:
    const QByteArray& m_bytes;
    QSize m_size;
    bool m_supported = false;
};

} // namespace vistrel
