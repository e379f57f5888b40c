#include "HeifDecoder.h"

#include "HeifFrameDecoders.h"

#include "common/HeifCanvas.h"

#include <libheif/heif.h>

#include <algorithm>
#include <vector>

namespace vistrel {

namespace {

struct OptionsFree
{
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

} // namespace

void HeifDecoder::ContextFree::operator()(heif_context* context) const
{
    heif_context_free(context);
}

void HeifDecoder::HandleRelease::operator()(heif_image_handle* handle) const
{
    heif_image_handle_release(handle);
}

std::unique_ptr<HeifDecoder> HeifDecoder::open(QByteArray bytes)
{
    HeifFrameDecoders::install();
    std::unique_ptr<HeifDecoder> decoder(new HeifDecoder);
    decoder->m_bytes = std::move(bytes);
    decoder->m_context.reset(heif_context_alloc());
    if (!decoder->m_context) {
        return nullptr;
    }
    heif_context* context = decoder->m_context.get();
    if (heif_context_read_from_memory_without_copy(context, decoder->m_bytes.constData(),
                                                   static_cast<size_t>(decoder->m_bytes.size()), nullptr)
            .code != heif_error_Ok) {
        return nullptr;
    }
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context, &primary).code != heif_error_Ok || !primary) {
        return nullptr;
    }
    decoder->m_primary.reset(primary);
    decoder->m_size = QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    if (decoder->m_size.isEmpty()) {
        return nullptr;
    }
    // A grid or an overlay makes its picture on a canvas of the size it gives itself, which must
    // be the picture's: libheif allocates it whole before it decodes a tile.
    const auto canvas = largestHeifCanvas(
        std::string_view(decoder->m_bytes.constData(), static_cast<std::size_t>(decoder->m_bytes.size())));
    if (!canvas || *canvas > static_cast<std::uint64_t>(codedPixelsAllowed(codedSizeOf(primary)))) {
        return nullptr;
    }
    return decoder;
}

HeifDecoder::Handle HeifDecoder::thumbnailOfAtLeast(QSize wanted) const
{
    const int count = heif_image_handle_get_number_of_thumbnails(m_primary.get());
    if (count <= 0) {
        return nullptr;
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(m_primary.get(), ids.data(), count);
    Handle best;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(m_primary.get(), ids[static_cast<std::size_t>(i)], &thumbnail).code !=
                heif_error_Ok ||
            !thumbnail) {
            continue;
        }
        Handle candidate(thumbnail);
        const QSize size(heif_image_handle_get_width(thumbnail), heif_image_handle_get_height(thumbnail));
        // A thumbnail of another shape would show a different picture (some are cropped squares).
        const bool sameShape = qint64(size.width()) * m_size.height() == qint64(size.height()) * m_size.width();
        if (!sameShape || size.width() < wanted.width() || size.height() < wanted.height() ||
            size.width() >= m_size.width()) {
            continue;
        }
        if (!best || size.width() < heif_image_handle_get_width(best.get())) {
            best = std::move(candidate);
        }
    }
    return best;
}

std::optional<QImage> HeifDecoder::decode(QSize wanted)
{
    Handle thumbnail;
    if (wanted.isValid() && !wanted.isEmpty()) {
        thumbnail = thumbnailOfAtLeast(wanted);
    }
    heif_image_handle* source = thumbnail ? thumbnail.get() : m_primary.get();
    const bool alpha = heif_image_handle_has_alpha_channel(source) != 0;

    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) {
        return std::nullopt;
    }
    // 10- and 12-bit pictures: libheif takes them to 8 bits in its own conversion.
    options->convert_hdr_to_8bit = 1;
    // Each tile of a grid, and the transparency, is a frame of its own, none larger than the
    // picture.
    const HeifFrameDecoders::Bound bound(codedPixelsAllowed(codedSizeOf(source)));
    heif_image* decoded = nullptr;
    if (heif_decode_image(source, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code !=
            heif_error_Ok ||
        !decoded) {
        if (decoded) {
            heif_image_release(decoded);
        }
        return std::nullopt;
    }
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_primary_width(decoded);
    const int height = heif_image_get_primary_height(decoded);
    const QSize expected(heif_image_handle_get_width(source), heif_image_handle_get_height(source));
    // The coded picture may disagree with the size in the header, which the size limit was checked
    // against: such a file is refused, as a picture that is not what it claims.
    if (!pixels || QSize(width, height) != expected || stride < width * 4) {
        heif_image_release(decoded);
        return std::nullopt;
    }
    // The picture is libheif's own buffer, released with the last copy of the QImage: no second
    // copy of a large photograph is made.
    QImage picture(
        pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888,
        [](void* image) { heif_image_release(static_cast<heif_image*>(image)); }, decoded);
    if (picture.isNull()) {
        heif_image_release(decoded);
        return std::nullopt;
    }
    finish(picture, colourSpaceOf(source));
    return picture;
}

qint64 HeifDecoder::codedPixels() const
{
    const QSize coded = codedSizeOf(m_primary.get());
    return qint64(coded.width()) * coded.height();
}

QSize HeifDecoder::codedSizeOf(const heif_image_handle* handle)
{
    const QSize shown(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    const QSize coded(heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle));
    const auto area = [](QSize size) { return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0); };
    return area(coded) > area(shown) ? coded : shown;
}

QColorSpace HeifDecoder::colourSpaceOf(const heif_image_handle* handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray profile(static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
        if (profile.isEmpty() ||
            heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
            return {};
        }
        return QColorSpace::fromIccProfile(profile);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) {
            return {};
        }
        const Primaries primaries{nclx->color_primary_red_x,   nclx->color_primary_red_y,  nclx->color_primary_green_x,
                                  nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
                                  nclx->color_primary_white_x, nclx->color_primary_white_y};
        heif_nclx_color_profile_free(nclx);
        return spaceOfPrimaries(primaries);
    }
    default:
        return {};
    }
}

} // namespace vistrel
