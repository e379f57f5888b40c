#include "JpegXlDecoder.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <limits>

namespace vistrel {

void JpegXlDecoder::DecoderDestroy::operator()(JxlDecoderStruct* decoder) const
{
    JxlDecoderDestroy(decoder);
}

void JpegXlDecoder::RunnerDestroy::operator()(void* runner) const
{
    JxlThreadParallelRunnerDestroy(runner);
}

JpegXlDecoder::~JpegXlDecoder() = default;

namespace {

// The colours of the pixels libjxl gives, from the ICC profile it describes them with.
QColorSpace profileOfPixels(const JxlDecoder* jxl)
{
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(jxl, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
        size == 0) {
        return {};
    }
    QByteArray profile(static_cast<qsizetype>(size), '\0');
    if (JxlDecoderGetColorAsICCProfile(jxl, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t*>(profile.data()), size) != JXL_DEC_SUCCESS) {
        return {};
    }
    return QColorSpace::fromIccProfile(profile);
}

} // namespace

std::unique_ptr<JpegXlDecoder> JpegXlDecoder::open(QByteArray bytes)
{
    std::unique_ptr<JpegXlDecoder> decoder(new JpegXlDecoder);
    decoder->m_bytes = std::move(bytes);
    decoder->m_decoder.reset(JxlDecoderCreate(nullptr));
    decoder->m_runner.reset(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    JxlDecoder* jxl = decoder->m_decoder.get();
    if (!jxl || !decoder->m_runner ||
        JxlDecoderSetParallelRunner(jxl, JxlThreadParallelRunner, decoder->m_runner.get()) != JXL_DEC_SUCCESS ||
        JxlDecoderSubscribeEvents(jxl, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(jxl, reinterpret_cast<const uint8_t*>(decoder->m_bytes.constData()),
                           static_cast<size_t>(decoder->m_bytes.size())) != JXL_DEC_SUCCESS) {
        return nullptr;
    }
    JxlDecoderCloseInput(jxl);
    JxlBasicInfo info{};
    if (JxlDecoderProcessInput(jxl) != JXL_DEC_BASIC_INFO || JxlDecoderGetBasicInfo(jxl, &info) != JXL_DEC_SUCCESS) {
        return nullptr;
    }
    constexpr uint32_t kLargest = std::numeric_limits<int>::max();
    if (info.xsize == 0 || info.ysize == 0 || info.xsize > kLargest || info.ysize > kLargest) {
        return nullptr;
    }
    const QSize stored(static_cast<int>(info.xsize), static_cast<int>(info.ysize));
    // Orientations 5 to 8 turn the picture by a quarter; the sizes are given before turning.
    decoder->m_size = info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
    decoder->m_alpha = info.alpha_bits != 0;
    decoder->m_grey = info.num_color_channels == 1;
    decoder->m_originalColours = info.uses_original_profile != 0;
    return decoder;
}

std::optional<QImage> JpegXlDecoder::decode(QSize /*wanted*/)
{
    JxlDecoder* jxl = m_decoder.get();
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage picture;
    QColorSpace space;
    for (;;) {
        switch (JxlDecoderProcessInput(jxl)) {
        case JXL_DEC_COLOR_ENCODING: {
            // libjxl gives the XYB colours of lossy JPEG XL in sRGB itself; pixels kept in their
            // original colours (or any libjxl cannot give in sRGB) are converted from their profile.
            JxlColorEncoding srgb{};
            JxlColorEncodingSetToSRGB(&srgb, m_grey ? JXL_TRUE : JXL_FALSE);
            if (m_originalColours || JxlDecoderSetPreferredColorProfile(jxl, &srgb) != JXL_DEC_SUCCESS) {
                space = profileOfPixels(jxl);
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            picture = QImage(m_size, m_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
            size_t needed = 0;
            if (picture.isNull() || JxlDecoderImageOutBufferSize(jxl, &format, &needed) != JXL_DEC_SUCCESS ||
                needed != static_cast<size_t>(picture.sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(jxl, &format, picture.bits(), needed) != JXL_DEC_SUCCESS) {
                return std::nullopt;
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is all that is shown.
            if (picture.isNull()) {
                return std::nullopt;
            }
            if (m_grey) {
                // A grey profile does not apply to the RGB pixels libjxl spreads grey into.
                space = QColorSpace();
            }
            finish(picture, space);
            return picture;
        default:
            // An error, or a file that ends before its first frame does.
            return std::nullopt;
        }
    }
}

} // namespace vistrel
