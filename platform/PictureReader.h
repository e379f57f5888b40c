#pragma once

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QSize>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vistrel {

class PictureCodec;

// The picture formats the programs read, as QImageReader names them. The format is always taken
// from the file's content, never from its name.
// PNG and WebP are what most wallpapers come as today; WebP needs Qt's image-format plug-ins.
// HEIF, AVIF and JPEG XL, which Qt does not read, are read by PictureCodec's decoders under the
// same policy.
inline constexpr std::array<std::string_view, 5> kPictureFormats{"jpeg", "bmp", "gif", "png", "webp"};

// One picture file opened for decoding, under the one policy that the preview and the wallpaper
// share, so the preview never shows a picture that applying it would refuse:
// - the file is opened by its path as bytes (a name need not be valid UTF-8), without blocking,
//   and only a regular file is read: a pipe, a device or a folder is refused at once;
// - its content is one of kPictureFormats, whatever its name says;
// - its header gives a size, and that size fits the allocation limit (kAllocationLimitMiB) at four
//   bytes a pixel, however small the picture is decoded later (refused before any pixel memory is
//   taken, and told apart from the rest as too large);
// - decoding succeeds (an animated GIF or WebP gives its first frame), and a JPEG does not end early (libjpeg fills the
// missing part with grey
//   and only warns about it).
// The picture is turned upright as its orientation tag says, as browsers show it.
class PictureReader
{
public:
    // Qt's limit on the memory of one decoded picture, raised from its default of 128 MiB, which
    // refuses the photographs of today's cameras and phones (6000 x 6000 needs 137 MiB). 512 MiB
    // takes pictures of up to 134 megapixels (16384 x 8192) at four bytes a pixel; JPEGs are decoded
    // smaller wherever less is shown, so most pictures never come near it.
    static constexpr int kAllocationLimitMiB = 512;
    // The largest picture that is read, in pixels.
    static constexpr qint64 kMaxPixels = qint64(kAllocationLimitMiB) * 1024 * 1024 / 4;

    enum class Refusal
    {
        None,
        Unreadable, // not a regular file, not one of the formats, no size
        TooLarge    // a picture, but more pixels than kMaxPixels
    };

    // Nothing when the file is refused by the first three rules; `why` says which kind of refusal.
    static std::unique_ptr<PictureReader> open(const std::filesystem::path& path, Refusal* why = nullptr,
                                               QSize* size = nullptr);

    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;
    ~PictureReader();

    // The size as stored in the file, before it is turned upright.
    QSize storedSize() const { return m_storedSize; }
    // The size as shown: transposed when the orientation turns the picture by 90 degrees.
    QSize size() const;
    // Whether the orientation changes anything; a clip rectangle is in stored coordinates.
    QImageIOHandler::Transformations transformation() const { return m_transformation; }
    QByteArray format() const { return m_format; }

    // Decodes the picture, or nothing when it is refused. A valid `scaledSize` (in stored
    // coordinates) decodes it smaller, which for a JPEG costs a fraction of the whole picture.
    // A picture is read once.
    std::optional<QImage> read(QSize scaledSize = QSize());
    // The whole picture as stored, not turned upright: transformation() says how to turn it. Saves
    // the copy that turning it takes, which for a large photograph is as large as the picture.
    std::optional<QImage> readAsStored();
    // Decodes only `clip` of the stored picture. The decoder may stop below the clip, so the rest
    // of a JPEG is still checked, at an eighth of its size: a picture is refused here exactly when
    // read() would refuse it. An upright PNG is read a row at a time, keeping only the clip.
    std::optional<QImage> readClipped(const QRect& clip);
    // The file's bytes, for a decoder of its own; nothing when the file holds more than
    // `limit` bytes. Reading them uses up the reader: read() and readClipped() come no more.
    std::optional<QByteArray> fileBytes(qint64 limit);

private:
    // The largest HEIF, AVIF or JPEG XL file read: their libraries decode from memory.
    static constexpr qint64 kMaxCodecFileBytes = 256 * 1024 * 1024;

    explicit PictureReader(int fd);
    static std::unique_ptr<PictureReader> openCodec(std::unique_ptr<PictureReader> picture, const QByteArray& format,
                                                    Refusal& refusal, QSize* size);
    std::optional<QImage> readByCodec(QSize scaledSize);
    bool readsWholeJpeg();
    std::optional<QImage> decode(QImageReader& reader);

    QFile m_file;
    QImageReader m_reader;
    QSize m_storedSize;
    QImageIOHandler::Transformations m_transformation = QImageIOHandler::TransformationNone;
    QByteArray m_format;
    // The decoder of a format that Qt does not read, until the picture is read.
    std::unique_ptr<PictureCodec> m_codec;
    bool m_byCodec = false;
};

} // namespace vistrel
