#pragma once

#include "PictureCodec.h"

#include <QByteArray>

#include <memory>

struct avifDecoder;

namespace vistrel {

// AVIF pictures through libavif. libavif leaves the rotation and mirror properties to the reader:
// they are applied here, after the conversion to RGB, the rotation first as HEIF orders them. A
// sequence gives its first image. libavif has no smaller decode: the caller scales once.
class AvifDecoder final : public PictureCodec
{
public:
    // Nothing when libavif cannot parse the file.
    static std::unique_ptr<AvifDecoder> open(QByteArray bytes);

    QSize size() const override;
    std::optional<QImage> decode(QSize wanted) override;

private:
    struct DecoderDestroy
    {
        void operator()(avifDecoder* decoder) const;
    };

    AvifDecoder() = default;
    QColorSpace colourSpace() const;

    // Read in place by libavif: kept as long as the decoder.
    QByteArray m_bytes;
    std::unique_ptr<avifDecoder, DecoderDestroy> m_decoder;
    QSize m_storedSize;
};

} // namespace vistrel
