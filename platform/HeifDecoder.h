#pragma once

#include "PictureCodec.h"

#include <QByteArray>

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace vistrel {

// HEIF pictures (HEIC from phones' cameras, and other HEIF files) through libheif. libheif turns
// the picture upright itself (its rotation, mirror and crop properties) and gives the sizes as
// shown. A smaller copy is decoded instead of the picture where the file holds a thumbnail that
// large; the libraries' HEVC decoders have no cheaper way to a smaller picture.
class HeifDecoder final : public PictureCodec
{
public:
    // Nothing when the file holds no primary image that libheif can read.
    static std::unique_ptr<HeifDecoder> open(QByteArray bytes);

    QSize size() const override { return m_size; }
    qint64 codedPixels() const override;
    std::optional<QImage> decode(QSize wanted) override;

private:
    struct ContextFree
    {
        void operator()(heif_context* context) const;
    };
    struct HandleRelease
    {
        void operator()(heif_image_handle* handle) const;
    };
    using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

    HeifDecoder() = default;
    // The smallest thumbnail that is at least `wanted`, or nothing.
    Handle thumbnailOfAtLeast(QSize wanted) const;
    // The size `handle` is coded at, before its crop and turns: never less than it is shown.
    static QSize codedSizeOf(const heif_image_handle* handle);
    // The colours the picture's pixels are in: its ICC profile, or its primaries; invalid for sRGB.
    static QColorSpace colourSpaceOf(const heif_image_handle* handle);

    // Read in place by libheif: kept as long as the context.
    QByteArray m_bytes;
    std::unique_ptr<heif_context, ContextFree> m_context;
    Handle m_primary;
    QSize m_size;
};

} // namespace vistrel
