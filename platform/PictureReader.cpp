/*
 * Opens one picture file by its path and decodes it under one policy, reporting a refused file as
 * unreadable or as too large. open() checks that the path is a regular file and first asks
 * PictureCodec to recognise the content; only when it does not is the format taken from Qt's
 * reader, and the header's size is checked against kMaxPixels before any pixels are decoded. A
 * reader is meant to be read once, through read(), readAsStored() or readClipped(). Each Qt decode
 * runs through decode(), which watches libjpeg's warnings through thread-local flags and a message
 * handler installed once for the process. readClipped() sends an upright PNG part to PngDecoder
 * and rechecks a clipped JPEG at an eighth of its size.
 */
#include "PictureReader.h"

#include "PictureCodec.h"
#include "PngDecoder.h"

#include "common/UniqueFd.h"

#include <QLoggingCategory>

#include <algorithm>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

namespace vistrel {

namespace {

// libjpeg fills a picture that ends early with grey and only warns about it; the warning is the
// one sign that the file was cut short. One handler, installed once, catches it for the thread
// that is reading a picture, so pictures read on other threads at the same time do not mix in.
thread_local bool t_watching = false;
// Reset by each JpegWarningWatch, and set by the handler only while this thread is watching.
thread_local bool t_prematureEnd = false;
// Messages the watch does not swallow are passed on to this handler when it is not null.
QtMessageHandler s_previousHandler = nullptr;

// Swallows a premature-end message only on a thread inside a JpegWarningWatch; every other
// message, and the same message on any other thread, goes on unchanged.
void watchJpegWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // "Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment".
    if (t_watching && message.contains(QLatin1String("premature end"), Qt::CaseInsensitive)) {
        t_prematureEnd = true;
        return;
    }
    if (s_previousHandler) {
        s_previousHandler(type, context, message);
    }
}

// Scope of one decode: the constructor arms the flag for this thread and the destructor disarms
// it, so only warnings raised between the two count.
class JpegWarningWatch
{
public:
    JpegWarningWatch()
    {
        static std::once_flag installed;
        // Installing twice would save watchJpegWarnings itself as the previous handler, and it
        // would then call itself for every message it passes on.
        std::call_once(installed, [] { s_previousHandler = qInstallMessageHandler(&watchJpegWarnings); });
        t_watching = true;
        // Cleared so that a warning left from an earlier decode on this thread cannot refuse this
        // one.
        t_prematureEnd = false;
    }
    ~JpegWarningWatch() { t_watching = false; }
    JpegWarningWatch(const JpegWarningWatch&) = delete;
    JpegWarningWatch& operator=(const JpegWarningWatch&) = delete;

    bool sawPrematureEnd() const { return t_prematureEnd; }
};

bool isPictureFormat(const QByteArray& format)
{
    return std::any_of(kPictureFormats.begin(), kPictureFormats.end(), [&](std::string_view accepted) {
        // An exact byte match, so "jpg" would not match "jpeg"; open() renames it before asking.
        return format == QByteArrayView(accepted.data(), qsizetype(accepted.size()));
    });
}

bool fitsAllocationLimit(QSize size)
{
    // The multiplication is 64-bit because int would overflow; for example 65535 x 65535 is about
    // 4.29 billion. kMaxPixels is 134,217,728, so 16384 x 8192 fits exactly and 16385 x 8192 does
    // not.
    return qint64(size.width()) * qint64(size.height()) <= PictureReader::kMaxPixels;
}

bool isIndexed(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

// `picture` at `size`, scaled once and smoothly. Qt's smooth scaling of a picture with a colour
// table keeps the table's format: a 1-bit picture comes out dithered to black and white, whatever
// its two colours are. Such a picture is scaled in true colours.
QImage scaledOnce(const QImage& picture, QSize size)
{
    // The picture keeps its alpha channel when it has one: the conversion goes to ARGB32 in that
    // case and to RGB32 otherwise.
    if (isIndexed(picture.format())) {
        return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Qt's limit is for the whole process; the programs read pictures through this class only.
void raiseAllocationLimit()
{
    static std::once_flag raised;
    // Done once, as the limit is shared by the whole process.
    std::call_once(raised, [] { QImageReader::setAllocationLimit(PictureReader::kAllocationLimitMiB); });
}

} // namespace

std::unique_ptr<PictureReader> PictureReader::open(const std::filesystem::path& path, Refusal* why, QSize* size)
{
    raiseAllocationLimit();
    Refusal ignored = Refusal::None;
    Refusal& refusal = why ? *why : ignored;
    // Each early return below reports Unreadable; only a picture that is too large or accepted
    // overwrites it.
    refusal = Refusal::Unreadable;
    if (path.empty()) {
        return nullptr;
    }
    // Without O_NONBLOCK, opening a pipe that nobody writes waits for a writer forever.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // fstat on the descriptor that was opened, not on the path, so the file that is checked is the
    // file that is read.
    struct stat status = {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return nullptr;
    }

    // Ownership of the descriptor moves to the reader; if QFile cannot take it, the constructor
    // closes it and m_file stays closed.
    std::unique_ptr<PictureReader> picture(new PictureReader(fd.take()));
    if (!picture->m_file.isOpen()) {
        return nullptr;
    }
    // peek leaves the bytes in place for the codec or for Qt's reader that comes next. Formats
    // PictureCodec recognises never reach Qt's reader.
    if (const QByteArray codec = PictureCodec::sniff(picture->m_file.peek(PictureCodec::kSniffBytes));
        !codec.isEmpty()) {
        return openCodec(std::move(picture), codec, refusal, size);
    }
    QImageReader& reader = picture->m_reader;
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return nullptr;
    }
    picture->m_format = reader.format() == "jpg" ? QByteArray("jpeg") : reader.format();
    if (!isPictureFormat(picture->m_format)) {
        return nullptr;
    }

    // Taken from the header, without decoding any pixels.
    picture->m_storedSize = reader.size();
    if (!picture->m_storedSize.isValid() || picture->m_storedSize.isEmpty()) {
        return nullptr;
    }
    // Reported even when the picture is refused as too large, so the caller can say how large it
    // is.
    if (size) {
        *size = picture->m_storedSize;
    }
    if (!fitsAllocationLimit(picture->m_storedSize)) {
        refusal = Refusal::TooLarge;
        return nullptr;
    }
    reader.setAutoTransform(true);
    // Kept for size(), and so the caller of readAsStored() knows how to turn the picture.
    picture->m_transformation = reader.transformation();
    refusal = Refusal::None;
    return picture;
}

std::unique_ptr<PictureReader> PictureReader::openCodec(std::unique_ptr<PictureReader> picture,
                                                        const QByteArray& format, Refusal& refusal, QSize* size)
{
    // Asking for one byte more than the limit shows that a file is too large without reading all
    // of it. Such a file stays Unreadable, not TooLarge.
    QByteArray bytes = picture->m_file.read(kMaxCodecFileBytes + 1);
    if (bytes.size() > kMaxCodecFileBytes) {
        return nullptr;
    }
    picture->m_codec = PictureCodec::open(format, std::move(bytes));
    if (!picture->m_codec) {
        return nullptr;
    }
    picture->m_storedSize = picture->m_codec->size();
    if (size) {
        *size = picture->m_storedSize;
    }
    // Both the displayed size and the codec's coded pixel count must fit.
    if (!fitsAllocationLimit(picture->m_storedSize) || picture->m_codec->codedPixels() > kMaxPixels) {
        refusal = Refusal::TooLarge;
        return nullptr;
    }
    picture->m_format = format;
    picture->m_byCodec = true;
    refusal = Refusal::None;
    return picture;
}

PictureReader::PictureReader(int fd)
{
    // On failure QFile has not taken the descriptor, so it is closed here; open() then finds
    // m_file not open.
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    m_reader.setDevice(&m_file);
}

PictureReader::~PictureReader()
{
    m_reader.setDevice(nullptr);
}

QSize PictureReader::size() const
{
    // Qt's Rotate270 includes the Rotate90 bit, so both are transposed; for example, a 4000 x 3000
    // picture stored on its side is shown as 3000 x 4000.
    return (m_transformation & QImageIOHandler::TransformationRotate90) != 0 ? m_storedSize.transposed() : m_storedSize;
}

std::optional<QImage> PictureReader::read(QSize scaledSize)
{
    if (m_byCodec) {
        return readByCodec(scaledSize);
    }
    const bool scaled = scaledSize.isValid() && !scaledSize.isEmpty();
    // An indexed picture is decoded at full size and scaled afterwards by scaledOnce, in true
    // colours.
    if (scaled && !isIndexed(m_reader.imageFormat())) {
        m_reader.setScaledSize(scaledSize);
    }
    std::optional<QImage> picture = decode(m_reader);
    // A handler can ignore the requested scale, and an indexed picture is not scaled at decode
    // time; either way the result is scaled once here.
    if (picture && scaled && picture->size() != scaledSize) {
        *picture = scaledOnce(*picture, scaledSize);
    }
    return picture;
}

std::optional<QImage> PictureReader::readByCodec(QSize scaledSize)
{
    // Moving the codec out makes the read one-shot: a second call finds it null and gives nothing.
    const std::unique_ptr<PictureCodec> codec = std::move(m_codec);
    if (!codec) {
        return std::nullopt;
    }
    // A requested size equal to the stored size decodes at full size.
    const bool scaled = scaledSize.isValid() && !scaledSize.isEmpty() && scaledSize != m_storedSize;
    std::optional<QImage> picture = codec->decode(scaled ? scaledSize : QSize());
    if (picture && scaled && picture->size() != scaledSize) {
        *picture = scaledOnce(*picture, scaledSize);
    }
    return picture;
}

std::optional<QImage> PictureReader::readAsStored()
{
    if (m_byCodec) {
        return readByCodec(QSize());
    }
    // Turned off so the pixels come out in stored orientation, matching transformation().
    m_reader.setAutoTransform(false);
    return decode(m_reader);
}

std::optional<QImage> PictureReader::readClipped(const QRect& clip)
{
    if (m_byCodec) {
        std::optional<QImage> picture = readByCodec(QSize());
        // An invalid clip keeps the whole picture; otherwise the clip is cut down to the stored
        // rectangle before copying.
        const QRect part = clip.isValid() ? clip & QRect(QPoint(0, 0), m_storedSize) : QRect();
        if (picture && part.isValid() && part != picture->rect()) {
            *picture = picture->copy(part);
        }
        return picture;
    }
    const bool part = clip.isValid() && clip != QRect(QPoint(0, 0), m_storedSize);
    // Only an upright picture goes this way, because PngDecoder gives stored pixels unturned while
    // Qt's reader turns them.
    if (part && m_format == "png" && m_transformation == QImageIOHandler::TransformationNone) {
        // Qt's reader decodes the whole picture and cuts the part out of it.
        m_reader.setDevice(nullptr);
        if (!m_file.seek(0)) {
            return std::nullopt;
        }
        return PngDecoder::decodePart(m_file, clip, kMaxPixels);
    }
    if (part) {
        m_reader.setClipRect(clip);
    }
    std::optional<QImage> picture = decode(m_reader);
    // A JPEG part may decode cleanly even when the file ends after it, so the whole file is
    // checked as well.
    if (picture && !readsWholeJpeg()) {
        return std::nullopt;
    }
    return picture;
}

std::optional<QByteArray> PictureReader::fileBytes(qint64 limit)
{
    // Qt's reader is detached for good, which is why later reads come no more. The size is checked
    // before anything is read.
    m_reader.setDevice(nullptr);
    if (m_file.size() > limit || !m_file.seek(0)) {
        return std::nullopt;
    }
    QByteArray bytes = m_file.readAll();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return bytes;
}

bool PictureReader::readsWholeJpeg()
{
    if (m_format != "jpeg") {
        return true;
    }
    if (!m_file.seek(0)) {
        return false;
    }
    // A second reader over the same file from its start, since m_reader's position has moved. For
    // example, 6000 x 4000 is checked at 750 x 500; max(1, ...) keeps a side under 8 pixels at 1
    // rather than 0.
    QImageReader check(&m_file, m_format);
    check.setScaledSize(QSize(std::max(1, m_storedSize.width() / 8), std::max(1, m_storedSize.height() / 8)));
    return decode(check).has_value();
}

std::optional<QImage> PictureReader::decode(QImageReader& reader)
{
    QImage picture;
    // Armed before read() so that warnings raised during the decode are seen.
    JpegWarningWatch watch;
    if (!reader.read(&picture) || picture.isNull()) {
        return std::nullopt;
    }
    if (m_format == "jpeg" && watch.sawPrematureEnd()) {
        return std::nullopt;
    }
    return picture;
}

} // namespace vistrel
