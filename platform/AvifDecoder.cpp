#include "AvifDecoder.h"

#include <QThread>
#include <QTransform>

#include <avif/avif.h>

#include <algorithm>
#include <limits>

namespace vistrel {

namespace {

bool turnsQuarter(const avifImage* image)
{
    return (image->transformFlags & AVIF_TRANSFORM_IROT) != 0 && (image->irot.angle % 2) == 1;
}

} // namespace

void AvifDecoder::DecoderDestroy::operator()(avifDecoder* decoder) const
{
    avifDecoderDestroy(decoder);
}

std::unique_ptr<AvifDecoder> AvifDecoder::open(QByteArray bytes)
{
    std::unique_ptr<AvifDecoder> decoder(new AvifDecoder);
    decoder->m_bytes = std::move(bytes);
    decoder->m_decoder.reset(avifDecoderCreate());
    avifDecoder* avif = decoder->m_decoder.get();
    if (!avif) {
        return nullptr;
    }
    avif->maxThreads = std::max(1, QThread::idealThreadCount());
    // Files from cameras and tools often miss a property the standard asks for (the pixel depth);
    // they decode fine, and browsers show them.
    avif->strictFlags = AVIF_STRICT_DISABLED;
    avif->ignoreExif = AVIF_TRUE;
    avif->ignoreXMP = AVIF_TRUE;
    if (avifDecoderSetIOMemory(avif, reinterpret_cast<const uint8_t*>(decoder->m_bytes.constData()),
                               static_cast<size_t>(decoder->m_bytes.size())) != AVIF_RESULT_OK ||
        avifDecoderParse(avif) != AVIF_RESULT_OK) {
        return nullptr;
    }
    const avifImage* image = avif->image;
    constexpr uint32_t kLargest = std::numeric_limits<int>::max();
    if (image->width == 0 || image->height == 0 || image->width > kLargest || image->height > kLargest) {
        return nullptr;
    }
    decoder->m_storedSize = QSize(static_cast<int>(image->width), static_cast<int>(image->height));
    // The frames may claim more than the header: libavif hands its limit to dav1d, which refuses a
    // larger frame before it allocates it.
    avif->imageSizeLimit = static_cast<uint32_t>(
        std::min<qint64>(codedPixelsAllowed(decoder->m_storedSize), std::numeric_limits<uint32_t>::max()));
    return decoder;
}

QSize AvifDecoder::size() const
{
    return turnsQuarter(m_decoder->image) ? m_storedSize.transposed() : m_storedSize;
}

std::optional<QImage> AvifDecoder::decode(QSize /*wanted*/)
{
    avifDecoder* avif = m_decoder.get();
    if (avifDecoderNextImage(avif) != AVIF_RESULT_OK) {
        return std::nullopt;
    }
    const avifImage* image = avif->image;
    // The AV1 stream may disagree with the container; the size checked is the one decoded.
    if (QSize(static_cast<int>(image->width), static_cast<int>(image->height)) != m_storedSize) {
        return std::nullopt;
    }
    const bool alpha = image->alphaPlane != nullptr;
    QImage picture(m_storedSize, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (picture.isNull()) {
        return std::nullopt;
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    // 10- and 12-bit pictures: libavif rounds them to 8 bits in its conversion.
    rgb.depth = 8;
    rgb.pixels = picture.bits();
    rgb.rowBytes = static_cast<uint32_t>(picture.bytesPerLine());
    if (avifImageYUVToRGB(image, &rgb) != AVIF_RESULT_OK) {
        return std::nullopt;
    }
    if ((image->transformFlags & AVIF_TRANSFORM_IROT) != 0 && image->irot.angle % 4 != 0) {
        // Angles are counter-clockwise; QTransform turns clockwise on the screen.
        picture = picture.transformed(QTransform().rotate(-90.0 * (image->irot.angle % 4)));
    }
    if ((image->transformFlags & AVIF_TRANSFORM_IMIR) != 0) {
        // Mode 0 exchanges the top and bottom, mode 1 the left and right.
        picture.mirror(image->imir.mode == 1, image->imir.mode == 0);
    }
    finish(picture, colourSpace());
    return picture;
}

QColorSpace AvifDecoder::colourSpace() const
{
    const avifImage* image = m_decoder->image;
    if (image->icc.size > 0) {
        return QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(image->icc.data), static_cast<qsizetype>(image->icc.size)));
    }
    if (image->colorPrimaries == AVIF_COLOR_PRIMARIES_UNSPECIFIED) {
        return {};
    }
    Primaries primaries{};
    avifColorPrimariesGetValues(image->colorPrimaries, primaries.data());
    return spaceOfPrimaries(primaries);
}

} // namespace vistrel
