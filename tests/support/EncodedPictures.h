#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vistrel::testing {

// HEIF, AVIF and JPEG XL pictures made by the libraries' own encoders (heif-enc, avifenc, cjxl from
// Debian's libheif-examples, libavif-bin and libjxl-tools), from pictures the test draws.
enum class Encoder
{
    Heif,
    Avif,
    JpegXl
};

inline QString pathText(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

// Runs `program` and says whether it ended well and left `output` behind; its output is kept in
// `log` for the failure message. The deadline only bounds a tool that hangs.
inline bool runTool(const QString& program, const QStringList& arguments, const std::filesystem::path& output,
                    std::string* log = nullptr)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    const bool finished = tool.waitForFinished(180000);
    if (!finished) {
        tool.kill();
        tool.waitForFinished();
    }
    if (log) {
        *log = (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1Char('\n')).toStdString() +
               tool.readAll().toStdString();
    }
    std::error_code missing;
    return finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 &&
           std::filesystem::file_size(output, missing) > 0;
}

// Encodes the picture file `source` (a truecolour PNG, a JPEG, a GIF, as the encoder takes) into
// `output`; `extra` are the encoder's options.
inline bool encodePicture(Encoder encoder, const std::filesystem::path& source, const std::filesystem::path& output,
                          const QStringList& extra = {}, std::string* log = nullptr)
{
    switch (encoder) {
    case Encoder::Heif:
        return runTool(QStringLiteral("heif-enc"),
                       QStringList{QStringLiteral("-q"), QStringLiteral("92")} + extra +
                           QStringList{QStringLiteral("-o"), pathText(output), pathText(source)},
                       output, log);
    case Encoder::Avif:
        return runTool(QStringLiteral("avifenc"), extra + QStringList{pathText(source), pathText(output)}, output, log);
    case Encoder::JpegXl:
        return runTool(QStringLiteral("cjxl"), QStringList{pathText(source), pathText(output)} + extra, output, log);
    }
    return false;
}

// `picture` written as a PNG the encoders read: 8 bits a channel, with alpha only when it has it.
// (heif-enc of Debian 12 reads the colours of a palette PNG wrongly.)
inline bool writeTruecolourPng(const QImage& picture, const std::filesystem::path& path)
{
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
        .save(pathText(path), "PNG");
}

// The JPEG in `jpeg` with an Exif block that gives `orientation` (1 to 8) put in after its start:
// the encoders take a photo's orientation from there, as they do a camera's JPEG.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("II*\0", 4);
    const auto put16 = [&tiff](unsigned value) {
        tiff.append(static_cast<char>(value & 0xff));
        tiff.append(static_cast<char>((value >> 8) & 0xff));
    };
    const auto put32 = [&](unsigned value) {
        put16(value & 0xffff);
        put16(value >> 16);
    };
    put32(8);      // the first directory
    put16(1);      // one entry:
    put16(0x0112); // Orientation
    put16(3);      // SHORT
    put32(1);
    put16(static_cast<unsigned>(orientation));
    put16(0);
    put32(0); // no next directory
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment.append(static_cast<char>(((app1.size() + 2) >> 8) & 0xff));
    segment.append(static_cast<char>((app1.size() + 2) & 0xff));
    segment += app1;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A JPEG XL codestream whose header claims `width` x `height` (each up to 2^30), followed by
// nothing a decoder could use: the size header written bit by bit, then default metadata.
inline QByteArray jpegXlClaiming(std::uint32_t width, std::uint32_t height)
{
    std::vector<bool> bits;
    const auto put = [&bits](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bits.push_back(((value >> i) & 1U) != 0);
        }
    };
    // A dimension: a selector of 2 bits for 9, 13, 18 or 30 bits, then the value less one.
    const auto dimension = [&put](std::uint32_t value) {
        const std::uint32_t less = value - 1;
        const int widths[] = {9, 13, 18, 30};
        for (std::uint32_t selector = 0; selector < 4; ++selector) {
            if (selector == 3 || less < (1U << widths[selector])) {
                put(selector, 2);
                put(less, widths[selector]);
                return;
            }
        }
    };
    put(0, 1); // not a small picture
    dimension(height);
    put(0, 3); // no aspect ratio: the width follows
    dimension(width);
    put(1, 1); // all metadata default
    QByteArray bytes("\xff\x0a", 2);
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        unsigned byte = 0;
        for (std::size_t b = 0; b < 8 && i + b < bits.size(); ++b) {
            byte |= (bits[i + b] ? 1U : 0U) << b;
        }
        bytes.append(static_cast<char>(byte));
    }
    return bytes + QByteArray(64, '\x5a');
}

// `file` with each of its boxes `type` (an image's spatial extent, "ispe") made to claim
// `width` x `height`; nothing when it has none.
inline QByteArray withExtentClaiming(QByteArray file, std::uint32_t width, std::uint32_t height)
{
    bool found = false;
    for (qsizetype at = file.indexOf("ispe"); at >= 4 && at + 16 <= file.size(); at = file.indexOf("ispe", at + 4)) {
        // type, version and flags, then the width and height, each 32 bits big-endian
        for (int i = 0; i < 4; ++i) {
            file[at + 8 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
            file[at + 12 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
        }
        found = true;
    }
    return found ? file : QByteArray();
}

} // namespace vistrel::testing
