#include "PictureFile.h"

#include <QByteArray>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSaveFile>

#include <mutex>

namespace vistrel {

namespace {

bool isAcceptedFormat(const QByteArray& format)
{
    return format == "jpeg" || format == "jpg" || format == "bmp" || format == "gif";
}

// libjpeg fills a picture that ends early with grey and only warns about it; the warning is the
// one sign that the file was cut short. One handler, installed once, catches it for the thread
// that is reading a picture, so pictures read on other threads at the same time do not mix in.
thread_local bool t_watching = false;
thread_local bool t_prematureEnd = false;
QtMessageHandler s_previousHandler = nullptr;

void watchJpegWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // "Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment".
    if (t_watching && message.contains(QLatin1String("premature end"), Qt::CaseInsensitive)) {
        t_prematureEnd = true;
        return;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

class JpegWarningWatch
{
public:
    JpegWarningWatch()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { s_previousHandler = qInstallMessageHandler(&watchJpegWarnings); });
        t_watching = true;
        t_prematureEnd = false;
    }
    ~JpegWarningWatch() { t_watching = false; }
    JpegWarningWatch(const JpegWarningWatch&) = delete;
    JpegWarningWatch& operator=(const JpegWarningWatch&) = delete;

    bool sawPrematureEnd() const { return t_prematureEnd; }
};

} // namespace

std::optional<QImage> PictureFile::load(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !isAcceptedFormat(reader.format()))
        return std::nullopt;

    // The header's size is checked before decoding, so a file that claims a huge picture costs
    // nothing whichever reader would handle it.
    const QSize size = reader.size();
    const int limitMegabytes = QImageReader::allocationLimit();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * 4;
    if (limitMegabytes > 0 && bytes > qint64(limitMegabytes) * 1024 * 1024)
        return std::nullopt;

    const bool isJpeg = reader.format() == "jpeg" || reader.format() == "jpg";
    QImage picture;
    JpegWarningWatch watch;
    if (!reader.read(&picture) || picture.isNull())
        return std::nullopt;
    if (isJpeg && watch.sawPrematureEnd())
        return std::nullopt;
    return picture;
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
