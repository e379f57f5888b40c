#include "PictureFile.h"

#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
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

bool PictureFile::saveAsBitmap(const QImage& picture, const QString& path)
{
    if (picture.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "bmp");
    const QImage rgb = picture.hasAlphaChannel() ? picture.convertToFormat(QImage::Format_RGB888) : picture;
    if (!writer.write(rgb)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vistrel
