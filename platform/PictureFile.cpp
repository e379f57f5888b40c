#include "PictureFile.h"

#include "PictureReader.h"

#include <QByteArray>
#include <QSaveFile>

namespace vistrel {

std::optional<QImage> PictureFile::load(const std::filesystem::path& path)
{
    const auto reader = PictureReader::open(path);
    if (!reader)
        return std::nullopt;
    return reader->read();
}

namespace {

void putLittleEndian(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

bool PictureFile::saveAsBitmap(const QImage& picture, const QString& path)
{
    if (picture.isNull())
        return false;
    // 24 bits per pixel, rows bottom-up, each padded to four bytes: the bitmap every reader takes.
    // Written here rather than through Qt's writer, which converts pixel by pixel and takes twice
    // as long on a large photograph.
    const QImage rows = picture.convertToFormat(QImage::Format_BGR888);
    const quint32 width = static_cast<quint32>(rows.width());
    const quint32 height = static_cast<quint32>(rows.height());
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

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool written = file.write(header) == header.size();
    const QByteArray padding(static_cast<qsizetype>(stride - width * 3), '\0');
    for (int y = rows.height() - 1; written && y >= 0; --y) {
        written =
            file.write(reinterpret_cast<const char*>(rows.constScanLine(y)), qint64(width) * 3) == qint64(width) * 3 &&
            (padding.isEmpty() || file.write(padding) == padding.size());
    }
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vistrel
