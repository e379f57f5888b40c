#include "PictureCodec.h"

#include "AvifDecoder.h"
#include "HeifDecoder.h"
#include "JpegXlDecoder.h"

#include <QPointF>
#include <QSysInfo>

#include <avif/avif.h>
#include <jxl/decode.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>

namespace vistrel {

QByteArray PictureCodec::sniff(QByteArrayView head)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    const auto size = static_cast<size_t>(head.size());
    const JxlSignature jxl = JxlSignatureCheck(bytes, size);
    if (jxl == JXL_SIG_CODESTREAM || jxl == JXL_SIG_CONTAINER) {
        return QByteArrayLiteral("jxl");
    }
    // An AVIF file is a HEIF file too, and libheif says yes to it: asked first, libavif tells it
    // from the brands.
    const avifROData data{bytes, size};
    if (avifPeekCompatibleFileType(&data)) {
        return QByteArrayLiteral("avif");
    }
    if (head.size() >= 12) {
        const heif_filetype_result heif = heif_check_filetype(bytes, static_cast<int>(size));
        if (heif == heif_filetype_yes_supported || heif == heif_filetype_yes_unsupported) {
            return QByteArrayLiteral("heif");
        }
    }
    return {};
}

std::unique_ptr<PictureCodec> PictureCodec::open(const QByteArray& format, QByteArray bytes)
{
    if (format == "heif") {
        return HeifDecoder::open(std::move(bytes));
    }
    if (format == "avif") {
        return AvifDecoder::open(std::move(bytes));
    }
    if (format == "jxl") {
        return JpegXlDecoder::open(std::move(bytes));
    }
    return nullptr;
}

qint64 PictureCodec::codedPixelsAllowed(QSize declared)
{
    // HEVC codes whole blocks of up to 64 x 64 and crops the rest; AV1 codes the size itself.
    constexpr qint64 kPadding = 64;
    return (qint64(std::max(declared.width(), 1)) + kPadding) * (qint64(std::max(declared.height(), 1)) + kPadding);
}

QColorSpace PictureCodec::spaceOfPrimaries(const Primaries& primaries)
{
    constexpr Primaries kSrgb{0.64F, 0.33F, 0.30F, 0.60F, 0.15F, 0.06F, 0.3127F, 0.3290F};
    bool srgb = true;
    for (std::size_t i = 0; i < primaries.size(); ++i) {
        srgb = srgb && std::abs(primaries[i] - kSrgb[i]) < 0.002F;
    }
    if (srgb) {
        return {};
    }
    return QColorSpace(QPointF(primaries[6], primaries[7]), QPointF(primaries[0], primaries[1]),
                       QPointF(primaries[2], primaries[3]), QPointF(primaries[4], primaries[5]),
                       QColorSpace::TransferFunction::SRgb);
}

void PictureCodec::finish(QImage& picture, const QColorSpace& space)
{
    const QImage::Format promised = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        picture.setColorSpace(space);
        picture.convertToColorSpace(QColorSpace::SRgb);
    }
    if (picture.format() == promised) {
        return;
    }
    const bool rgba = picture.format() == QImage::Format_RGBA8888 || picture.format() == QImage::Format_RGBX8888;
    if (rgba && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // Bytes R, G, B, A swapped to B, G, R, A are Qt's 32-bit pixels on this byte order. Swapped
        // where they lie: Qt converts a buffer it did not allocate (libheif's) only by copying it.
        picture.rgbSwap();
        picture.reinterpretAsFormat(promised);
    } else {
        picture.convertTo(promised);
    }
}

} // namespace vistrel
