#include "PictureFile.h"

#include "JpegDecoder.h"
#include "PictureReader.h"

#include "desktop/DesktopPicture.h"

#include <QByteArray>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <fcntl.h>

#include <algorithm>

namespace vistrel {

namespace {

// Larger JPEG files are left to Qt's reader, which reads them in pieces.
constexpr qint64 kMaxJpegFileBytes = 256 * 1024 * 1024;

// The whole file, when the picture in it is an upright JPEG that the policy lets through so far.
std::optional<QByteArray> uprightJpegBytes(PictureReader& reader)
{
    if (reader.format() != "jpeg" || reader.transformation() != QImageIOHandler::TransformationNone) {
        return std::nullopt;
    }
    return reader.fileBytes(kMaxJpegFileBytes);
}

void putLittleEndian(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// 24 bits per pixel, rows bottom-up, each padded to four bytes: the bitmap every reader takes.
QByteArray bitmapHeader(quint32 width, quint32 height)
{
    const quint32 stride = (width * 3 + 3) & ~3u;
    const quint32 pixelBytes = stride * height;
    constexpr quint32 kHeaderBytes = 14 + 40;

    QByteArray header;
    header.append("BM");
    putLittleEndian(header, kHeaderBytes + pixelBytes, 4);
    putLittleEndian(header, 0, 4);            // reserved
    putLittleEndian(header, kHeaderBytes, 4); // offset of the pixels
    putLittleEndian(header, 40, 4);           // BITMAPINFOHEADER
    putLittleEndian(header, width, 4);
    putLittleEndian(header, height, 4); // positive: bottom-up
    putLittleEndian(header, 1, 2);      // planes
    putLittleEndian(header, 24, 2);     // bits per pixel
    putLittleEndian(header, 0, 4);      // BI_RGB
    putLittleEndian(header, pixelBytes, 4);
    putLittleEndian(header, 3780, 4); // 96 dots per inch, in dots per metre
    putLittleEndian(header, 3780, 4);
    putLittleEndian(header, 0, 4); // colours used
    putLittleEndian(header, 0, 4); // important colours
    return header;
}

// Starts the disk writing of a large file while the rest of it is still being made: the file is
// synced before it replaces the old one, and that sync then waits only for the last part.
class EarlyWriteback
{
public:
    explicit EarlyWriteback(int fd) : m_fd(fd) {}

    void wrote(qint64 offset, qint64 size)
    {
        // The bands come bottom row first, from the end of the file towards its start.
        m_low = m_pending ? std::min(m_low, offset) : offset;
        m_high = m_pending ? std::max(m_high, offset + size) : offset + size;
        m_pending += size;
        if (m_fd >= 0 && m_pending >= kBatchBytes) {
            ::sync_file_range(m_fd, m_low, m_high - m_low, SYNC_FILE_RANGE_WRITE);
            m_pending = 0;
        }
    }

private:
    static constexpr qint64 kBatchBytes = 4 * 1024 * 1024;
    int m_fd;
    qint64 m_low = 0;
    qint64 m_high = 0;
    qint64 m_pending = 0;
};

// Where `shown` (a rectangle of the upright picture) lies in the picture as stored, for a reader
// that turns it as `transformation` says: mirrored and flipped first, then a quarter clockwise.
QRect storedRect(QRect shown, QSize stored, QImageIOHandler::Transformations transformation)
{
    QRect mirrored = shown;
    if ((transformation & QImageIOHandler::TransformationRotate90) != 0) {
        // Upright (x, y) is (y, height - 1 - x) of the mirrored picture.
        mirrored = QRect(shown.top(), stored.height() - shown.left() - shown.width(), shown.height(), shown.width());
    }
    QRect rect = mirrored;
    if ((transformation & QImageIOHandler::TransformationMirror) != 0) {
        rect.moveLeft(stored.width() - mirrored.left() - mirrored.width());
    }
    if ((transformation & QImageIOHandler::TransformationFlip) != 0) {
        rect.moveTop(stored.height() - mirrored.top() - mirrored.height());
    }
    return rect;
}

// A part of a JPEG that the direct decoder leaves to Qt (a turned picture, or CMYK): decoded
// reduced where the part allows it, else only the part, so that a large photograph never costs
// its whole size (and a turned copy of it) for what a screen shows.
std::optional<QImage> jpegPartByQt(PictureReader& reader, QRect region, QSize atLeast)
{
    const QRect part = region & QRect(QPoint(0, 0), reader.size());
    if (part.isEmpty()) {
        return std::nullopt;
    }
    const int reduction = JpegDecoder::reductionFor(part.size(), atLeast);
    if (reduction == 1) {
        return reader.readClipped(storedRect(part, reader.storedSize(), reader.transformation()));
    }
    const auto up = [reduction](int value) { return (value + reduction - 1) / reduction; };
    const QSize stored = reader.storedSize();
    const auto picture = reader.read(QSize(up(stored.width()), up(stored.height())));
    if (!picture) {
        return std::nullopt;
    }
    const int left = part.left() / reduction;
    const int top = part.top() / reduction;
    const QRect reduced =
        QRect(left, top, up(part.left() + part.width()) - left, up(part.top() + part.height()) - top) & picture->rect();
    return reduced == picture->rect() ? *picture : picture->copy(reduced);
}

// The part `part` of the picture (upright) at `size`, through Qt's reader: the whole picture is
// read at `size` in the decoder where it is scaled (Qt's PNG reader scales a row at a time), and a
// part is read as a clip (an upright PNG's a row at a time). Not scaled here when the reader could
// not do it.
std::optional<QImage> shownByQt(PictureReader& reader, QRect part, QSize size)
{
    const QRect whole(QPoint(0, 0), reader.size());
    if (part == whole && size == whole.size()) {
        return reader.read();
    }
    if (part == whole) {
        const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
        return reader.read(turned ? size.transposed() : size);
    }
    return reader.readClipped(storedRect(part, reader.storedSize(), reader.transformation()));
}

} // namespace

std::optional<QImage> PictureFile::load(const std::filesystem::path& path)
{
    const auto reader = PictureReader::open(path);
    if (!reader) {
        return std::nullopt;
    }
    return reader->read();
}

std::optional<QSize> PictureFile::probe(const std::filesystem::path& path)
{
    const auto reader = PictureReader::open(path);
    if (!reader) {
        return std::nullopt;
    }
    return reader->size();
}

std::optional<QSize> PictureFile::tooLarge(const std::filesystem::path& path)
{
    PictureReader::Refusal why = PictureReader::Refusal::None;
    QSize size;
    if (PictureReader::open(path, &why, &size) || why != PictureReader::Refusal::TooLarge) {
        return std::nullopt;
    }
    return size;
}

std::optional<QImage> PictureFile::loadPart(const std::filesystem::path& path, QRect region, QSize atLeast)
{
    const auto reader = PictureReader::open(path);
    if (!reader) {
        return std::nullopt;
    }
    if (const auto bytes = uprightJpegBytes(*reader)) {
        const JpegDecoder decoder(*bytes);
        if (decoder.supported()) {
            return decoder.decodePart(region, atLeast);
        }
    }
    if (reader->format() == "jpeg") {
        // Taking the bytes used the reader up.
        const auto again = PictureReader::open(path);
        if (!again) {
            return std::nullopt;
        }
        return jpegPartByQt(*again, region, atLeast);
    }
    const QRect whole(QPoint(0, 0), reader->size());
    const QRect part = region & whole;
    if (part.isEmpty()) {
        return std::nullopt;
    }
    return shownByQt(*reader, part, part == whole ? atLeast.boundedTo(whole.size()) : part.size());
}

std::optional<QImage> PictureFile::loadShown(const std::filesystem::path& path, QRect region, QSize size)
{
    const auto reader = PictureReader::open(path);
    if (!reader) {
        return std::nullopt;
    }
    const QRect part = region & QRect(QPoint(0, 0), reader->size());
    if (part.isEmpty() || size.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QImage> shown;
    if (reader->format() != "jpeg") {
        shown = shownByQt(*reader, part, size);
    } else if (const auto bytes = uprightJpegBytes(*reader); bytes && JpegDecoder(*bytes).supported()) {
        shown = JpegDecoder(*bytes).decodePart(part, size);
    } else {
        // Taking the bytes used the reader up.
        const auto again = PictureReader::open(path);
        if (!again) {
            return std::nullopt;
        }
        shown = jpegPartByQt(*again, part, size);
    }
    if (shown && shown->size() != size) {
        return shown->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return shown;
}

PictureFile::BitmapCopy PictureFile::saveFileAsBitmap(const std::filesystem::path& path, const QString& bitmapPath,
                                                      QRect region, QSize size)
{
    auto reader = PictureReader::open(path);
    if (!reader) {
        return BitmapCopy::Unreadable;
    }
    const QRect whole(QPoint(0, 0), reader->size());
    if (region.isValid() && size.isValid() && (region != whole || size != whole.size())) {
        reader.reset();
        const auto shown = loadShown(path, region, size);
        if (!shown) {
            return BitmapCopy::Unreadable;
        }
        return writeBitmap(*shown, QImageIOHandler::TransformationNone, bitmapPath) ? BitmapCopy::Written
                                                                                    : BitmapCopy::NotWritten;
    }
    if (const auto bytes = uprightJpegBytes(*reader)) {
        const JpegDecoder decoder(*bytes);
        if (decoder.supported()) {
            // Rows are written where they belong as they are decoded, so the whole bitmap is
            // never held in memory; the file replaces the old one only once it is whole.
            const QByteArray header = bitmapHeader(static_cast<quint32>(decoder.size().width()),
                                                   static_cast<quint32>(decoder.size().height()));
            QSaveFile out(bitmapPath);
            bool written = out.open(QIODevice::WriteOnly) && out.write(header) == header.size();
            // A picture that is cut short is told apart from a bitmap that cannot be written: the
            // decoding goes on to the end even when writing failed.
            EarlyWriteback writeback(out.handle());
            const bool decoded = decoder.writeBitmapRows([&](qsizetype offset, const char* bytes, qsizetype size) {
                written = written && out.seek(header.size() + offset) && out.write(bytes, size) == size;
                if (written) {
                    writeback.wrote(header.size() + offset, size);
                }
                return true;
            });
            if (!decoded || !written) {
                out.cancelWriting();
                return decoded ? BitmapCopy::NotWritten : BitmapCopy::Unreadable;
            }
            return out.commit() ? BitmapCopy::Written : BitmapCopy::NotWritten;
        }
        // Taking the bytes used the reader up.
        reader = PictureReader::open(path);
        if (!reader) {
            return BitmapCopy::Unreadable;
        }
    }
    // Decoded as stored and turned upright band by band as it is written: turning it whole would
    // take a second picture's memory.
    const QImageIOHandler::Transformations transformation = reader->transformation();
    const auto picture = reader->readAsStored();
    if (!picture) {
        return BitmapCopy::Unreadable;
    }
    return writeBitmap(*picture, transformation, bitmapPath) ? BitmapCopy::Written : BitmapCopy::NotWritten;
}

bool PictureFile::saveAsBitmap(const QImage& picture, const QString& path)
{
    return writeBitmap(picture, QImageIOHandler::TransformationNone, path);
}

namespace {

// Rows [first, first + count) of `stored` turned by `transformation` (as Qt's reader turns a
// picture: mirrored and flipped first, then turned a quarter clockwise), as 24-bit BGR.
QImage uprightBand(const QImage& stored, QImageIOHandler::Transformations transformation, int first, int count)
{
    const bool mirror = (transformation & QImageIOHandler::TransformationMirror) != 0;
    const bool flip = (transformation & QImageIOHandler::TransformationFlip) != 0;
    QImage band;
    if ((transformation & QImageIOHandler::TransformationRotate90) != 0) {
        // Upright row y is the stored column y, after the mirroring.
        const int column = mirror ? stored.width() - first - count : first;
        band =
            stored.copy(column, 0, count, stored.height()).mirrored(mirror, flip).transformed(QTransform().rotate(90));
    } else {
        const int row = flip ? stored.height() - first - count : first;
        band = stored.copy(0, row, stored.width(), count).mirrored(mirror, flip);
    }
    if (band.hasAlphaChannel()) {
        // Transparency over the desktop colour, as the desktop drawn by the program shows it.
        QImage flat(band.size(), QImage::Format_RGB32);
        flat.fill(kDesktopColour);
        QPainter(&flat).drawImage(0, 0, band);
        band = flat;
    }
    return band.convertToFormat(QImage::Format_BGR888);
}

} // namespace

bool PictureFile::writeBitmap(const QImage& stored, QImageIOHandler::Transformations transformation,
                              const QString& path)
{
    if (stored.isNull()) {
        return false;
    }
    const bool turned = (transformation & QImageIOHandler::TransformationRotate90) != 0;
    const QSize upright = turned ? stored.size().transposed() : stored.size();
    // Written here rather than through Qt's writer, which converts pixel by pixel and takes twice
    // as long on a large photograph; a band at a time, so no second copy of the picture is made.
    const quint32 width = static_cast<quint32>(upright.width());
    const quint32 stride = (width * 3 + 3) & ~3u;
    const QByteArray header = bitmapHeader(width, static_cast<quint32>(upright.height()));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    bool written = file.write(header) == header.size();
    const QByteArray padding(static_cast<qsizetype>(stride - width * 3), '\0');
    constexpr int kBandRows = 64;
    // Bottom-up: the last band first, and in each band its last row first.
    for (int end = upright.height(); written && end > 0; end -= kBandRows) {
        const int first = std::max(0, end - kBandRows);
        const QImage band = uprightBand(stored, transformation, first, end - first);
        for (int y = band.height() - 1; written && y >= 0; --y) {
            written = file.write(reinterpret_cast<const char*>(band.constScanLine(y)), qint64(width) * 3) ==
                          qint64(width) * 3 &&
                      (padding.isEmpty() || file.write(padding) == padding.size());
        }
    }
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vistrel
