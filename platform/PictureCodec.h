#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <array>
#include <memory>
#include <optional>

namespace vistrel {

// A decoder of a picture format that Qt's own readers do not know, on the library made for it:
// HEIF (libheif), AVIF (libavif) and JPEG XL (libjxl). PictureReader opens one when the first bytes
// of a file say so, and keeps its policy over it (a regular file only, the size limit checked from
// the header before any pixel memory is taken), so every picture path takes these formats alike.
//
// The libraries turn the picture upright themselves, or the decoder does: the size is the one shown,
// and a decoded picture needs no turning.
class PictureCodec
{
public:
    // How many bytes from the start of a file sniff() looks at.
    static constexpr qsizetype kSniffBytes = 256;
    // The format that a file starting with `head` is in: "heif", "avif" or "jxl", or empty when it
    // is none of them. Told by the libraries' own signature checks, never by the name.
    static QByteArray sniff(QByteArrayView head);
    // A decoder of `format` over the file's `bytes`, its header read; nothing when the header is
    // broken or unsupported.
    static std::unique_ptr<PictureCodec> open(const QByteArray& format, QByteArray bytes);

    PictureCodec() = default;
    PictureCodec(const PictureCodec&) = delete;
    PictureCodec& operator=(const PictureCodec&) = delete;
    virtual ~PictureCodec() = default;

    // The size as shown, upright, from the header.
    virtual QSize size() const = 0;
    // The pixels of the largest frame a decode allocates for, from the header: the size as shown,
    // or more where the file crops a larger coded picture.
    virtual qint64 codedPixels() const { return qint64(size().width()) * size().height(); }
    // The first image of the file, upright, in 8-bit sRGB, in the formats Qt's own readers give:
    // Format_ARGB32 when it has transparency, else Format_RGB32. Where the file holds a smaller copy that is at least
    // `wanted` (a valid size), that copy instead; the caller scales to the size it needs. Nothing when decoding fails.
    // Decodes once.
    virtual std::optional<QImage> decode(QSize wanted) = 0;

protected:
    // The most pixels a coded frame of a picture whose header says `declared` may hold: the
    // header's size with room for the padding codecs code beyond it. The programs checked the
    // header against their limits; a frame beyond this is refused before it is decoded.
    static qint64 codedPixelsAllowed(QSize declared);
    // Red, green, blue and white points as (x, y) chromaticities, the order both libheif and
    // libavif give them in.
    using Primaries = std::array<float, 8>;
    // The colour space of pixels with `primaries` and the sRGB curve; invalid when they are sRGB's,
    // which needs no conversion.
    static QColorSpace spaceOfPrimaries(const Primaries& primaries);
    // Turns the libraries' RGBA bytes (Format_RGBA8888 or Format_RGBX8888) into the picture
    // decode() promises: from `space` to sRGB, the colours every desktop shows (nothing to do for
    // an invalid space or sRGB itself), and to Qt's 32-bit formats in place, so that no copy of a
    // large photograph is made on the way to the screen.
    static void finish(QImage& picture, const QColorSpace& space);
};

} // namespace vistrel
