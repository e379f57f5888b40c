#include "PngDecoder.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

namespace vistrel {

namespace {

void readFromDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<QIODevice*>(png_get_io_ptr(png));
    qint64 done = 0;
    while (done < qint64(length)) {
        const qint64 got = file->read(reinterpret_cast<char*>(data) + done, qint64(length) - done);
        if (got <= 0) {
            png_error(png, "Read Error");
        }
        done += got;
    }
}

// Qt's reader prints libpng's warnings; a part read here says nothing of them.
void ignoreWarning(png_structp, png_const_charp) {}

class PngRead
{
public:
    PngRead()
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &ignoreWarning);
        if (m_png) {
            m_info = png_create_info_struct(m_png);
        }
    }
    ~PngRead() { png_destroy_read_struct(m_png ? &m_png : nullptr, m_info ? &m_info : nullptr, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    bool ok() const { return m_png && m_info; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// One Adam7 pass's rows and columns, or the whole picture for one that is not interlaced.
struct Pass
{
    int rows;
    int columns;
    int firstRow;
    int rowStep;
    int firstColumn;
    int columnStep;
};

std::vector<Pass> passesOf(png_uint_32 width, png_uint_32 height, bool interlaced)
{
    if (!interlaced) {
        return {Pass{int(height), int(width), 0, 1, 0, 1}};
    }
    std::vector<Pass> passes;
    for (int pass = 0; pass < 7; ++pass) {
        const int rows = int(PNG_PASS_ROWS(height, pass));
        const int columns = int(PNG_PASS_COLS(width, pass));
        // libpng skips the passes that hold no pixel.
        if (rows > 0 && columns > 0) {
            passes.push_back({rows, columns, int(PNG_PASS_START_ROW(pass)), 1 << PNG_PASS_ROW_SHIFT(pass),
                              int(PNG_PASS_START_COL(pass)), 1 << PNG_PASS_COL_SHIFT(pass)});
        }
    }
    return passes;
}

} // namespace

std::optional<QImage> PngDecoder::decodePart(QIODevice& file, QRect region, qint64 maxPixels)
{
    // Everything that libpng's error jump may skip over is made before it.
    PngRead read;
    if (!read.ok()) {
        return std::nullopt;
    }
    png_structp png = read.png();
    png_infop info = read.info();
    QImage part;
    std::vector<png_byte> row;
    std::vector<Pass> passes;
    if (setjmp(png_jmpbuf(png))) {
        return std::nullopt;
    }
    png_set_read_fn(png, &file, &readFromDevice);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || qint64(width) * qint64(height) > maxPixels) {
        return std::nullopt;
    }
    region &= QRect(0, 0, int(width), int(height));
    if (region.isEmpty()) {
        return std::nullopt;
    }

    // Every kind of PNG as 8-bit BGRA, the byte order of Qt's 32-bit formats here.
    const bool transparent = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    if (depth == 16) {
        png_set_scale_16(png);
    }
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    if (!transparent) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    // Without interlace handling libpng hands over each pass's rows as they are stored, which are
    // placed here straight into the part: no row of the whole picture is kept.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) {
        return std::nullopt;
    }

    part = QImage(region.size(), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (part.isNull()) {
        return std::nullopt;
    }
    row.resize(png_size_t(width) * 4);
    passes = passesOf(width, height, interlace == PNG_INTERLACE_ADAM7);
    for (const Pass& pass : passes) {
        for (int i = 0; i < pass.rows; ++i) {
            png_read_row(png, row.data(), nullptr);
            const int y = pass.firstRow + i * pass.rowStep;
            if (y < region.top() || y > region.bottom()) {
                continue;
            }
            auto* target = reinterpret_cast<quint32*>(part.scanLine(y - region.top()));
            const auto* source = reinterpret_cast<const quint32*>(row.data());
            if (pass.columnStep == 1) {
                std::memcpy(target, source + region.left(), std::size_t(region.width()) * 4);
                continue;
            }
            // The pass's columns that fall inside the part.
            const int first = std::max(0, (region.left() - pass.firstColumn + pass.columnStep - 1) / pass.columnStep);
            for (int j = first; j < pass.columns; ++j) {
                const int x = pass.firstColumn + j * pass.columnStep;
                if (x > region.right()) {
                    break;
                }
                target[x - region.left()] = source[j];
            }
        }
    }
    png_read_end(png, nullptr);
    return part;
}

} // namespace vistrel
