#pragma once

#include "PictureCodec.h"

#include <QByteArray>

#include <memory>

// libjxl's own decoder type, also called JxlDecoder.
struct JxlDecoderStruct;

namespace vistrel {

// JPEG XL pictures through libjxl, as a bare codestream or in its container. libjxl turns the
// picture upright as its orientation says and gives the first frame of an animation; a picture in
// the XYB colours of lossy JPEG XL comes out in sRGB from libjxl itself, one kept in its original
// colours is converted from its profile. libjxl 0.7 has no smaller decode: the caller scales once.
class JpegXlDecoder final : public PictureCodec
{
public:
    // Nothing when the header up to the picture's size and orientation does not parse.
    static std::unique_ptr<JpegXlDecoder> open(QByteArray bytes);
    ~JpegXlDecoder() override;

    QSize size() const override { return m_size; }
    std::optional<QImage> decode(QSize wanted) override;

private:
    struct DecoderDestroy
    {
        void operator()(JxlDecoderStruct* decoder) const;
    };
    struct RunnerDestroy
    {
        void operator()(void* runner) const;
    };

    JpegXlDecoder() = default;

    // Read in place by libjxl: kept as long as the decoder.
    QByteArray m_bytes;
    std::unique_ptr<void, RunnerDestroy> m_runner;
    std::unique_ptr<JxlDecoderStruct, DecoderDestroy> m_decoder;
    QSize m_size;
    bool m_alpha = false;
    bool m_grey = false;
    bool m_originalColours = false;
};

} // namespace vistrel
