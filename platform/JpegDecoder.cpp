#include "JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace vistrel {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the decoding function, whose objects are all declared before the jump point.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool cutShort = false;
};

void exitOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// As libjpeg itself, only the first warning is looked at; Qt's reader sees only that one, and
// takes a picture as cut short when it speaks of a premature end.
void noteWarning(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level >= 0) {
        return; // trace messages
    }
    if (errors->pub.num_warnings == 0) {
        char text[JMSG_LENGTH_MAX] = {};
        errors->pub.format_message(info, text);
        for (char* c = text; *c; ++c) {
            *c = static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        }
        if (std::strstr(text, "premature end")) {
            errors->cutShort = true;
        }
    }
    ++errors->pub.num_warnings;
}

// The file's bytes as libjpeg's input. At the end of the data an end-of-image marker is handed
// over without a warning, as Qt's reader does, so that the end of a picture cut short inside its
// coded data is noticed by the decoder's own warning, and a picture missing only its final
// marker is whole.
constexpr JOCTET kEndOfImage[2] = {0xff, JPEG_EOI};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    if (count <= 0) {
        return;
    }
    if (static_cast<std::size_t>(count) >= info->src->bytes_in_buffer) {
        fillInput(info);
        return;
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void termSource(j_decompress_ptr) {}

class Decompressor
{
public:
    explicit Decompressor(const QByteArray& bytes)
    {
        m_info.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = &exitOnError;
        m_errors.pub.emit_message = &noteWarning;
        jpeg_create_decompress(&m_info);
        m_source.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.constData());
        m_source.bytes_in_buffer = static_cast<std::size_t>(bytes.size());
        m_source.init_source = &initSource;
        m_source.fill_input_buffer = &fillInput;
        m_source.skip_input_data = &skipInput;
        m_source.resync_to_restart = &jpeg_resync_to_restart;
        m_source.term_source = &termSource;
        m_info.src = &m_source;
    }
    ~Decompressor() { jpeg_destroy_decompress(&m_info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct& info() { return m_info; }
    std::jmp_buf& jump() { return m_errors.jump; }
    bool cutShort() const { return m_errors.cutShort; }

    // The settings of Qt's reader at its default quality.
    void decodeLikeQt(J_COLOR_SPACE output, int reduction)
    {
        m_info.out_color_space = output;
        m_info.dct_method = JDCT_ISLOW;
        m_info.do_fancy_upsampling = TRUE;
        m_info.scale_num = 1;
        m_info.scale_denom = static_cast<unsigned>(reduction);
    }

private:
    jpeg_decompress_struct m_info{};
    ErrorManager m_errors{};
    jpeg_source_mgr m_source{};
};

bool decodableColours(J_COLOR_SPACE space)
{
    return space == JCS_YCbCr || space == JCS_GRAYSCALE || space == JCS_RGB;
}

} // namespace

JpegDecoder::JpegDecoder(const QByteArray& bytes) : m_bytes(bytes)
{
    Decompressor decompressor(m_bytes);
    jpeg_decompress_struct& info = decompressor.info();
    if (setjmp(decompressor.jump())) {
        return;
    }
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return;
    }
    m_size = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    m_supported = decodableColours(info.jpeg_color_space) && !m_size.isEmpty();
}

int JpegDecoder::reductionFor(QSize size, QSize atLeast)
{
    int reduction = 1;
    for (const int next : {2, 4, 8}) {
        const int width = (size.width() + next - 1) / next;
        const int height = (size.height() + next - 1) / next;
        if (width < atLeast.width() || height < atLeast.height()) {
            break;
        }
        reduction = next;
    }
    return reduction;
}

bool JpegDecoder::writeBitmapRows(
    const std::function<bool(qsizetype offset, const char* bytes, qsizetype size)>& write) const
{
    if (!m_supported) {
        return false;
    }
    const qsizetype width = m_size.width();
    const qsizetype height = m_size.height();
    const qsizetype stride = (width * 3 + 3) & ~qsizetype(3);
    // A band small enough to stay in the processor's cache between decoding and writing.
    const qsizetype bandRows = std::clamp<qsizetype>((256 * 1024) / stride, 1, 64);
    std::vector<char> band(static_cast<std::size_t>(bandRows * stride), 0);

    Decompressor decompressor(m_bytes);
    jpeg_decompress_struct& info = decompressor.info();
    if (setjmp(decompressor.jump())) {
        return false;
    }
    jpeg_read_header(&info, TRUE);
    decompressor.decodeLikeQt(JCS_EXT_BGR, 1);
    jpeg_start_decompress(&info);
    if (qsizetype(info.output_width) != width || qsizetype(info.output_height) != height) {
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // Rows top-down from `first`; in the bitmap the band's last row comes first.
        const qsizetype first = info.output_scanline;
        const qsizetype rows = std::min<qsizetype>(bandRows, height - first);
        while (qsizetype(info.output_scanline) < first + rows) {
            JSAMPROW target =
                reinterpret_cast<JSAMPROW>(band.data() + (first + rows - 1 - qsizetype(info.output_scanline)) * stride);
            jpeg_read_scanlines(&info, &target, 1);
        }
        if (!write((height - first - rows) * stride, band.data(), rows * stride)) {
            return false;
        }
    }
    return !decompressor.cutShort();
}

std::optional<QImage> JpegDecoder::decodePart(QRect region, QSize atLeast) const
{
    region &= QRect(QPoint(0, 0), m_size);
    if (!m_supported || region.isEmpty()) {
        return std::nullopt;
    }
    const int reduction = reductionFor(region.size(), atLeast);
    // The part in the reduced picture's pixels, grown to whole pixels.
    const auto down = [reduction](int value) { return value / reduction; };
    const auto up = [reduction](int value) { return (value + reduction - 1) / reduction; };
    const int left = down(region.left());
    const int top = down(region.top());
    const int width = up(region.left() + region.width()) - left;
    const int height = up(region.top() + region.height()) - top;

    QImage part;
    std::vector<JSAMPLE> row;
    Decompressor decompressor(m_bytes);
    jpeg_decompress_struct& info = decompressor.info();
    if (setjmp(decompressor.jump())) {
        return std::nullopt;
    }
    jpeg_read_header(&info, TRUE);
    decompressor.decodeLikeQt(JCS_EXT_BGRX, reduction);
    jpeg_start_decompress(&info);
    const int shownWidth = std::min<int>(width, static_cast<int>(info.output_width) - left);
    const int shownHeight = std::min<int>(height, static_cast<int>(info.output_height) - top);
    if (shownWidth <= 0 || shownHeight <= 0) {
        return std::nullopt;
    }
    // Only the columns of whole coded blocks around the part are decoded. Smooth upsampling takes
    // the colour of a pixel at the edge of the decoded columns from that edge alone, so the
    // columns reach a block beyond the part on both sides: its own edges then look as they do in
    // the whole picture.
    const int margin = info.max_h_samp_factor * static_cast<int>(info.min_DCT_scaled_size);
    const int outputWidth = static_cast<int>(info.output_width);
    JDIMENSION cropLeft = static_cast<JDIMENSION>(std::max(0, left - 1));
    JDIMENSION cropWidth = static_cast<JDIMENSION>(std::min(outputWidth, left + shownWidth + margin)) - cropLeft;
    if (cropLeft > 0 || cropWidth < info.output_width) {
        jpeg_crop_scanline(&info, &cropLeft, &cropWidth);
    }
    row.resize(static_cast<std::size_t>(cropWidth) * 4);
    part = QImage(shownWidth, shownHeight, QImage::Format_RGB32);
    if (part.isNull()) {
        return std::nullopt;
    }
    if (top > 0) {
        jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(top));
    }
    const std::size_t skipBytes = (static_cast<std::size_t>(left) - cropLeft) * 4;
    for (int y = 0; y < shownHeight; ++y) {
        JSAMPROW target = row.data();
        jpeg_read_scanlines(&info, &target, 1);
        std::memcpy(part.scanLine(y), row.data() + skipBytes, static_cast<std::size_t>(shownWidth) * 4);
    }
    // The rest is read through without being drawn, to see that the picture is whole. Skipping
    // to the very end would decode nothing at all, so the last row is read.
    if (info.output_scanline + 1 < info.output_height) {
        jpeg_skip_scanlines(&info, info.output_height - info.output_scanline - 1);
    }
    if (info.output_scanline < info.output_height) {
        JSAMPROW target = row.data();
        jpeg_read_scanlines(&info, &target, 1);
    }
    if (decompressor.cutShort()) {
        return std::nullopt;
    }
    return part;
}

} // namespace vistrel
