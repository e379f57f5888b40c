// HEIF, AVIF and JPEG XL pictures, made by the libraries' own encoders, read through the same
// policy as every other picture: colours, orientation, depth, transparency, sequences, smaller
// reads, and broken or hostile files.
#include "platform/PictureFile.h"
#include "platform/PictureReader.h"
#include "platform/desktop/DesktopPicture.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/TempFolder.h"

#include <QColorSpace>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace vistrel;
using vistrel::testing::encodePicture;
using vistrel::testing::Encoder;
using vistrel::testing::HangGuard;
using vistrel::testing::pathText;
using vistrel::testing::TempFolder;
using vistrel::testing::writeTruecolourPng;

namespace {

const std::filesystem::path kTestData = VISTREL_TEST_DATA_DIR;

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kYellow = 0xffffff00;

const char* nameOf(Encoder encoder)
{
    switch (encoder) {
    case Encoder::Heif:
        return "HEIF";
    case Encoder::Avif:
        return "AVIF";
    case Encoder::JpegXl:
        return "JPEG XL";
    }
    return "";
}

const char* suffixOf(Encoder encoder)
{
    switch (encoder) {
    case Encoder::Heif:
        return ".heic";
    case Encoder::Avif:
        return ".avif";
    case Encoder::JpegXl:
        return ".jxl";
    }
    return "";
}

constexpr Encoder kEncoders[] = {Encoder::Heif, Encoder::Avif, Encoder::JpegXl};

bool near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

std::string rgbText(QRgb rgb)
{
    return "(" + std::to_string(qRed(rgb)) + ", " + std::to_string(qGreen(rgb)) + ", " + std::to_string(qBlue(rgb)) +
           ")";
}

// The colours in the middle of the four quarters, top left, top right, bottom left, bottom right.
std::array<QRgb, 4> quarterColours(const QImage& picture)
{
    const int w = picture.width();
    const int h = picture.height();
    return {picture.pixel(w / 4, h / 4), picture.pixel(3 * w / 4, h / 4), picture.pixel(w / 4, 3 * h / 4),
            picture.pixel(3 * w / 4, 3 * h / 4)};
}

void expectQuarters(const QImage& picture, const std::array<QRgb, 4>& expected, int tolerance)
{
    const auto actual = quarterColours(picture);
    const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(actual[i], expected[i], tolerance))
            << names[i] << " is " << rgbText(actual[i]) << ", not " << rgbText(expected[i]);
    }
}

// The peak of this process's resident memory while `work` runs, above what was resident before.
std::int64_t peakGrowthKiB(const std::function<void()>& work)
{
    const auto field = [](const char* name) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return std::int64_t(-1);
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name)) {
                return std::int64_t(line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLongLong());
            }
        }
        return std::int64_t(-1);
    };
    // Writing 5 to clear_refs starts the peak again from what is resident now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
        return -1;
    }
    clear.close();
    const std::int64_t before = field("VmRSS:");
    work();
    const std::int64_t peak = field("VmHWM:");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

// An AVIF file with its brands made HEIC ones, so that it is read as HEIF, by libheif; empty
// when it does not start with its brands.
QByteArray asHeic(QByteArray avif)
{
    if (avif.size() < 8 || avif.mid(4, 4) != "ftyp") {
        return {};
    }
    const qsizetype typeEnd = qsizetype(qFromBigEndian<quint32>(avif.constData()));
    if (typeEnd < 8 || typeEnd > avif.size()) {
        return {};
    }
    avif.replace(8, typeEnd - 8, avif.mid(8, typeEnd - 8).replace("avif", "heic").replace("avis", "heic"));
    return avif;
}

// The source of most cases: quarters() is red, blue / green, yellow.
constexpr std::array<QRgb, 4> kUpright{kRed, kBlue, kGreen, kYellow};

class EncodedPictures : public ::testing::Test
{
protected:
    std::filesystem::path source(const QImage& picture, const char* name)
    {
        const auto path = m_folder / name;
        EXPECT_TRUE(writeTruecolourPng(picture, path));
        return path;
    }
    // quarters(64, 48) as a JPEG whose Exif block gives `orientation`.
    std::filesystem::path orientedJpeg(int orientation)
    {
        const auto plain = m_folder / "plain.jpg";
        EXPECT_TRUE(quarters(64, 48).save(pathText(plain), "JPEG", 95));
        QFile file(pathText(plain));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray oriented = vistrel::testing::withExifOrientation(file.readAll(), orientation);
        const auto path = m_folder / ("oriented-" + std::to_string(orientation) + ".jpg");
        QFile out(pathText(path));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(oriented) == oriented.size());
        return path;
    }
    std::filesystem::path encode(Encoder encoder, const std::filesystem::path& from, const std::string& name,
                                 const QStringList& extra = {})
    {
        const auto path = m_folder / (name + suffixOf(encoder));
        std::string log;
        EXPECT_TRUE(encodePicture(encoder, from, path, extra, &log)) << log;
        return path;
    }

    TempFolder m_folder;
};

TEST_F(EncodedPictures, readsEachFormatInItsColours)
{
    const auto png = source(quarters(64, 48), "quarters.png");
    struct Case
    {
        Encoder encoder;
        QStringList options;
        int tolerance;
    };
    const Case cases[] = {
        {Encoder::Heif, {}, 24},
        {Encoder::Avif, {}, 24},
        {Encoder::JpegXl, {}, 24},
        {Encoder::JpegXl, {QStringLiteral("-d"), QStringLiteral("0")}, 0}, // lossless
        {Encoder::Avif, {QStringLiteral("--lossless")}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.encoder)) + " " + c.options.join(QLatin1Char(' ')).toStdString());
        const auto file = encode(c.encoder, png, "quarters-" + std::to_string(++n), c.options);
        EXPECT_EQ(PictureFile::probe(file), QSize(64, 48));
        const auto picture = PictureFile::load(file);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(64, 48));
        EXPECT_FALSE(picture->hasAlphaChannel());
        expectQuarters(*picture, kUpright, c.tolerance);

        // The desktop bitmap holds the same picture.
        const QString bitmap = pathText(m_folder / "Kvdesk.BMP");
        ASSERT_EQ(PictureFile::saveFileAsBitmap(file, bitmap), PictureFile::BitmapCopy::Written);
        QImage written(bitmap);
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), picture->convertToFormat(QImage::Format_RGB32));
        // So does a part of it, as the root window's desktop reads it.
        const auto part = PictureFile::loadPart(file, QRect(32, 0, 32, 24), QSize(32, 24));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->size(), QSize(32, 24));
        EXPECT_TRUE(near(part->pixel(16, 12), kBlue, c.tolerance));
    }
}

// A photo is shown upright as its orientation says: AVIF's rotation and mirror properties (set
// by avifenc's options, or taken by avifenc from a JPEG's Exif block), the same properties read by
// libheif in a HEIF file, and JPEG XL's orientation (cjxl takes it from the Exif block).
TEST_F(EncodedPictures, turnsEachOrientationUpright)
{
    // quarters() turned as each Exif orientation shows it: top left, top right, bottom left, bottom right.
    const std::map<int, std::array<QRgb, 4>> shown{
        {2, {kBlue, kRed, kYellow, kGreen}}, // mirrored left to right
        {3, {kYellow, kGreen, kBlue, kRed}}, // turned half round
        {4, {kGreen, kYellow, kRed, kBlue}}, // mirrored top to bottom
        {5, {kRed, kGreen, kBlue, kYellow}}, // transposed
        {6, {kGreen, kRed, kYellow, kBlue}}, // turned a quarter clockwise to be shown
        {7, {kYellow, kBlue, kGreen, kRed}}, // transversed
        {8, {kBlue, kYellow, kRed, kGreen}}, // turned a quarter counter-clockwise
    };
    const auto png = source(quarters(64, 48), "quarters.png");
    struct Case
    {
        std::string what;
        Encoder encoder;
        int exif;            // the JPEG's Exif orientation, 0 for the PNG
        QStringList options; // the encoder's own
        int shownAs;         // which Exif orientation the result looks like
        bool asHeif = false; // the AVIF file's brands made HEIC ones: libheif turns it
    };
    const auto list = [](std::initializer_list<const char*> words) {
        QStringList result;
        for (const char* word : words) {
            result << QString::fromLatin1(word);
        }
        return result;
    };
    const std::vector<Case> cases{
        {"AVIF turned a quarter counter-clockwise", Encoder::Avif, 0, list({"--irot", "1"}), 8},
        {"AVIF turned half round", Encoder::Avif, 0, list({"--irot", "2"}), 3},
        {"AVIF turned three quarters counter-clockwise", Encoder::Avif, 0, list({"--irot", "3"}), 6},
        {"AVIF mirrored top to bottom", Encoder::Avif, 0, list({"--imir", "0"}), 4},
        {"AVIF mirrored left to right", Encoder::Avif, 0, list({"--imir", "1"}), 2},
        // HEIF turns first, then mirrors.
        {"AVIF turned, then mirrored", Encoder::Avif, 0, list({"--irot", "1", "--imir", "0"}), 5},
        {"AVIF from a JPEG with Exif orientation 6", Encoder::Avif, 6, {}, 6},
        {"AVIF from a JPEG with Exif orientation 7", Encoder::Avif, 7, {}, 7},
    };
    std::vector<Case> all = cases;
    // HEIF's rotation and mirror properties as libheif reads them: Debian 12's heif-enc sets
    // neither, so the AVIF files are read as HEIF, whose properties are the same.
    for (Case c : cases) {
        c.what += ", read as HEIF";
        c.asHeif = true;
        all.push_back(c);
    }
    for (int exif = 2; exif <= 8; ++exif) {
        all.push_back(
            {"JPEG XL from a JPEG with Exif orientation " + std::to_string(exif), Encoder::JpegXl, exif, {}, exif});
    }
    int n = 0;
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        const auto from = c.exif == 0 ? png : orientedJpeg(c.exif);
        auto file = encode(c.encoder, from, "oriented-" + std::to_string(++n), c.options);
        if (c.asHeif) {
            QFile avif(pathText(file));
            ASSERT_TRUE(avif.open(QIODevice::ReadOnly));
            const QByteArray bytes = asHeic(avif.readAll());
            ASSERT_FALSE(bytes.isEmpty());
            file.replace_extension(".heif");
            QFile heif(pathText(file));
            ASSERT_TRUE(heif.open(QIODevice::WriteOnly) && heif.write(bytes) == bytes.size());
        }
        const bool turned = c.shownAs >= 5;
        const QSize upright = turned ? QSize(48, 64) : QSize(64, 48);
        EXPECT_EQ(PictureFile::probe(file), upright);
        const auto picture = PictureFile::load(file);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->size(), upright);
        expectQuarters(*picture, shown.at(c.shownAs), 40);
        // The smaller read of the preview is upright too.
        const auto reader = PictureReader::open(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->transformation(), QImageIOHandler::TransformationNone);
        const auto small = reader->read(upright / 4);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->size(), upright / 4);
        expectQuarters(*small, shown.at(c.shownAs), 48);
    }
}

// 10- and 12-bit pictures come out as 8 bits a channel, every step of a smooth ramp kept: no level
// lost to banding, none far from the ramp.
TEST_F(EncodedPictures, readsDeepPicturesAsEightBitsWithoutBanding)
{
    // A ramp from black to white across 1024 pixels, 16 bits a channel.
    QImage ramp(1024, 16, QImage::Format_RGBX64);
    for (int y = 0; y < ramp.height(); ++y) {
        for (int x = 0; x < ramp.width(); ++x) {
            const auto level = static_cast<quint16>(x * 65535 / 1023);
            ramp.setPixelColor(x, y, QColor::fromRgba64(level, level, level));
        }
    }
    const auto png = m_folder / "ramp.png";
    ASSERT_TRUE(ramp.save(pathText(png), "PNG"));
    struct Case
    {
        Encoder encoder;
        QStringList options;
    };
    const Case cases[] = {
        {Encoder::Heif, {QStringLiteral("-b"), QStringLiteral("10")}},
        {Encoder::Avif, {QStringLiteral("-d"), QStringLiteral("10")}},
        {Encoder::Avif, {QStringLiteral("-d"), QStringLiteral("12")}},
        {Encoder::JpegXl, {}}, // keeps the 16 bits of the PNG
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.encoder)) + " " + c.options.join(QLatin1Char(' ')).toStdString());
        const auto file = encode(c.encoder, png, "ramp-" + std::to_string(++n), c.options);
        const auto picture = PictureFile::load(file);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->size(), ramp.size());
        std::set<int> levels;
        int farthest = 0;
        for (int x = 0; x < picture->width(); ++x) {
            const QRgb pixel = picture->pixel(x, 8);
            levels.insert(qGreen(pixel));
            farthest = std::max(farthest, std::abs(qGreen(pixel) - (x * 255 + 511) / 1023));
        }
        EXPECT_GE(levels.size(), 230U);
        EXPECT_LE(farthest, 8);
    }
}

// A wide-gamut picture (Display P3, as phones take them) comes out in sRGB: its colours as they look,
// not its numbers read as sRGB's.
TEST_F(EncodedPictures, convertsWideGamutColoursToSrgb)
{
    const QRgb stored = qRgb(200, 60, 60);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(stored);
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto png = m_folder / "p3.png";
    ASSERT_TRUE(picture.save(pathText(png), "PNG")); // with the profile
    const QRgb expected = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(stored);
    ASSERT_FALSE(near(expected, stored, 10)); // the test would show nothing otherwise
    struct Case
    {
        Encoder encoder;
        QStringList options;
    };
    const Case cases[] = {
        {Encoder::Heif, {}},
        {Encoder::Avif, {QStringLiteral("--lossless")}},
        {Encoder::JpegXl, {}},                                          // lossy: libjxl gives sRGB
        {Encoder::JpegXl, {QStringLiteral("-d"), QStringLiteral("0")}}, // lossless: kept in P3
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.encoder)) + " " + c.options.join(QLatin1Char(' ')).toStdString());
        const auto read = PictureFile::load(encode(c.encoder, png, "p3-" + std::to_string(++n), c.options));
        ASSERT_TRUE(read);
        EXPECT_TRUE(near(read->pixel(20, 15), expected, 8))
            << rgbText(read->pixel(20, 15)) << " instead of " << rgbText(expected);
    }
}

// Transparency is kept, and put over the desktop colour on the desktop drawn by the program and in
// the desktop bitmap, as a PNG's is.
TEST_F(EncodedPictures, keepsTransparencyOverTheDesktopColour)
{
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 48; ++y) {
        for (int x = 32; x < 64; ++x) {
            picture.setPixel(x, y, qRgba(255, 0, 0, 128));
        }
    }
    const auto png = source(picture, "half.png");
    for (const Encoder encoder : kEncoders) {
        SCOPED_TRACE(nameOf(encoder));
        const auto file = encode(encoder, png, "half");
        const auto read = PictureFile::load(file);
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->hasAlphaChannel());
        EXPECT_LE(qAlpha(read->pixel(8, 24)), 4);
        const QRgb half = read->pixel(48, 24);
        EXPECT_NEAR(qAlpha(half), 128, 6);
        EXPECT_TRUE(near(half, kRed, 24)) << rgbText(half);

        const QRgb desktop = kDesktopColour.rgb();
        const QRgb over = qRgb((255 + qRed(desktop)) / 2, qGreen(desktop) / 2, qBlue(desktop) / 2);
        const QImage drawn = composeDesktopPicture(*read, QSize(128, 96), {}, WallpaperPlacement::Center);
        EXPECT_EQ(drawn.pixel(2, 2), desktop);
        EXPECT_TRUE(near(drawn.pixel(32 + 8, 24 + 24), desktop, 4)) << rgbText(drawn.pixel(40, 48));
        EXPECT_TRUE(near(drawn.pixel(32 + 48, 24 + 24), over, 10)) << rgbText(drawn.pixel(80, 48));
        const QString bitmap = pathText(m_folder / "Kvdesk.BMP");
        ASSERT_EQ(PictureFile::saveFileAsBitmap(file, bitmap), PictureFile::BitmapCopy::Written);
        const QImage written(bitmap);
        EXPECT_TRUE(near(written.pixel(8, 24), desktop, 4)) << rgbText(written.pixel(8, 24));
        EXPECT_TRUE(near(written.pixel(48, 24), over, 10)) << rgbText(written.pixel(48, 24));
    }
}

// A sequence or an animation gives its first image, as an animated GIF does.
TEST_F(EncodedPictures, takesTheFirstImageOfASequence)
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(kRed);
    QImage blue(40, 30, QImage::Format_RGB32);
    blue.fill(kBlue);
    const auto first = source(red, "first.png");
    const auto second = source(blue, "second.png");
    struct Case
    {
        const char* what;
        Encoder encoder;
        std::vector<std::filesystem::path> inputs;
    };
    std::string log;
    ASSERT_TRUE(vistrel::testing::runTool(QStringLiteral("convert"),
                                          {QStringLiteral("-delay"), QStringLiteral("50"), pathText(first),
                                           pathText(second), pathText(m_folder / "animated.gif")},
                                          m_folder / "animated.gif", &log))
        << log;
    const Case cases[] = {
        // avifenc makes an image sequence of several inputs; heif-enc makes several images, the
        // first of them the primary one; cjxl makes an animation of an animated GIF.
        {"AVIF sequence", Encoder::Avif, {first, second}},
        {"HEIF of two images", Encoder::Heif, {first, second}},
        {"JPEG XL animation", Encoder::JpegXl, {m_folder / "animated.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = m_folder / (std::string("sequence") + suffixOf(c.encoder));
        QStringList arguments;
        for (const auto& input : c.inputs) {
            arguments << pathText(input);
        }
        bool made = false;
        if (c.encoder == Encoder::Avif) {
            made = vistrel::testing::runTool(QStringLiteral("avifenc"), arguments << pathText(file), file, &log);
        } else if (c.encoder == Encoder::Heif) {
            made = vistrel::testing::runTool(QStringLiteral("heif-enc"),
                                             QStringList{QStringLiteral("-o"), pathText(file)} + arguments, file, &log);
        } else {
            made = encodePicture(c.encoder, c.inputs.front(), file, {}, &log);
        }
        ASSERT_TRUE(made) << log;
        const auto picture = PictureFile::load(file);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(40, 30));
        EXPECT_TRUE(near(picture->pixel(20, 15), kRed, 24)) << rgbText(picture->pixel(20, 15));
    }
}

TEST_F(EncodedPictures, readsGreyPictures)
{
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(QColor(96, 96, 96));
    const auto png = m_folder / "grey.png";
    ASSERT_TRUE(grey.save(pathText(png), "PNG"));
    for (const Encoder encoder : kEncoders) {
        SCOPED_TRACE(nameOf(encoder));
        const auto picture = PictureFile::load(encode(encoder, png, "grey"));
        ASSERT_TRUE(picture);
        EXPECT_TRUE(near(picture->pixel(20, 15), qRgb(96, 96, 96), 4)) << rgbText(picture->pixel(20, 15));
    }
}

// The preview asks for the picture at the size it shows it: a HEIF file's thumbnail serves when
// it is large enough, else the picture is scaled once.
TEST_F(EncodedPictures, decodesAtTheSizeAskedFor)
{
    const auto png = source(quarters(320, 240), "quarters.png");
    const std::vector<std::filesystem::path> files{
        encode(Encoder::Heif, png, "thumbnailed", {QStringLiteral("-t"), QStringLiteral("160")}),
        encode(Encoder::Heif, png, "plain"), encode(Encoder::Avif, png, "plain"),
        encode(Encoder::JpegXl, png, "plain")};
    for (const auto& file : files) {
        for (const QSize size : {QSize(160, 120), QSize(100, 75), QSize(200, 100), QSize(320, 240)}) {
            SCOPED_TRACE(file.filename().string() + " at " + std::to_string(size.width()));
            const auto reader = PictureReader::open(file);
            ASSERT_TRUE(reader);
            const auto picture = reader->read(size);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->size(), size);
            expectQuarters(*picture, kUpright, 40);
            // A picture is read once.
            EXPECT_FALSE(reader->read(size));
        }
    }
}

// HEIF files hold HEVC frames (what phones take) or AV1 ones, each decoded for libheif by the
// decoders the programs register; sizes that are no multiple of the codecs' blocks are cropped
// to what the header says, and every chroma layout and depth comes out in its colours.
TEST_F(EncodedPictures, readsHeifFramesOfEitherCodecAtAnySize)
{
    struct Case
    {
        std::string what;
        Encoder encoder;
        QSize size;
        QStringList options;
    };
    const Case cases[] = {
        {"HEVC 65 x 47", Encoder::Heif, QSize(65, 47), {}},
        {"HEVC 33 x 97", Encoder::Heif, QSize(33, 97), {}},
        {"AV1 65 x 47, 4:2:0", Encoder::Avif, QSize(65, 47), {QStringLiteral("-y"), QStringLiteral("420")}},
        {"AV1 33 x 97, 4:2:2", Encoder::Avif, QSize(33, 97), {QStringLiteral("-y"), QStringLiteral("422")}},
        {"AV1 65 x 47, 4:4:4", Encoder::Avif, QSize(65, 47), {QStringLiteral("-y"), QStringLiteral("444")}},
        {"AV1 65 x 47, 10 bits", Encoder::Avif, QSize(65, 47), {QStringLiteral("-d"), QStringLiteral("10")}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "odd-" + std::to_string(++n);
        const auto png = source(quarters(c.size.width(), c.size.height()), (name + ".png").c_str());
        auto file = encode(c.encoder, png, name, c.options);
        if (c.encoder == Encoder::Avif) {
            QFile avif(pathText(file));
            ASSERT_TRUE(avif.open(QIODevice::ReadOnly));
            const QByteArray bytes = asHeic(avif.readAll());
            ASSERT_FALSE(bytes.isEmpty());
            file = m_folder / (name + ".heif");
            QFile heif(pathText(file));
            ASSERT_TRUE(heif.open(QIODevice::WriteOnly) && heif.write(bytes) == bytes.size());
        }
        const auto picture = PictureFile::load(file);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), c.size);
        expectQuarters(*picture, kUpright, 24);
    }
}

// Files that are no whole picture are refused at once, with the refusal of any broken picture;
// only a picture whose header claims more than the programs read is told apart as too large.
TEST_F(EncodedPictures, refusesBrokenAndHostileFilesAtOnce)
{
    const auto png = source(quarters(256, 192), "quarters.png");
    const auto read = [](const std::filesystem::path& path) {
        QFile file(pathText(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto write = [this](const std::string& name, const QByteArray& bytes) {
        const auto path = m_folder / name;
        QFile file(pathText(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
        return path;
    };
    struct Case
    {
        std::string what;
        std::filesystem::path file;
        std::optional<QSize> tooLarge; // the size reported when refused as too large
    };
    std::vector<Case> cases;
    for (const Encoder encoder : kEncoders) {
        const std::string name = nameOf(encoder);
        const std::string suffix = suffixOf(encoder);
        const QByteArray whole = read(encode(encoder, png, "whole"));
        ASSERT_GT(whole.size(), 64);
        cases.push_back({name + " cut in half", write("half" + suffix, whole.left(whole.size() / 2)), {}});
        cases.push_back({name + " cut after its header", write("header" + suffix, whole.left(60)), {}});
        QByteArray zeroed = whole;
        zeroed.replace(whole.size() / 3, whole.size() / 3, QByteArray(whole.size() / 3, '\0'));
        cases.push_back({name + " with a third of it zeroed", write("zeroed" + suffix, zeroed), {}});
        if (encoder == Encoder::JpegXl) {
            cases.push_back({"JPEG XL claiming 100000 x 100000",
                             write("enormous" + suffix, vistrel::testing::jpegXlClaiming(100000, 100000)),
                             QSize(100000, 100000)});
            cases.push_back({"JPEG XL claiming 12000 x 12000",
                             write("large" + suffix, vistrel::testing::jpegXlClaiming(12000, 12000)),
                             QSize(12000, 12000)});
        } else {
            const QByteArray enormous = vistrel::testing::withExtentClaiming(whole, 100000, 100000);
            ASSERT_FALSE(enormous.isEmpty());
            cases.push_back({name + " claiming 100000 x 100000", write("enormous" + suffix, enormous), {}});
            // A header that claims less than the coded picture, which the limit was checked
            // against: libheif would decode the larger picture, and it is refused; libavif keeps
            // to the header's size.
            const auto smaller = write("smaller" + suffix, vistrel::testing::withExtentClaiming(whole, 64, 48));
            if (encoder == Encoder::Heif) {
                cases.push_back({name + " whose header claims less than its picture", smaller, {}});
            } else {
                const auto picture = PictureFile::load(smaller);
                EXPECT_TRUE(!picture || picture->size() == QSize(64, 48)) << name;
            }
            cases.push_back({name + " claiming 12000 x 12000",
                             write("large" + suffix, vistrel::testing::withExtentClaiming(whole, 12000, 12000)),
                             QSize(12000, 12000)});
        }
    }
    // A grid of 2 x 2 tiles whose header claims 256 x 256 of them.
    QByteArray grid = read(encode(Encoder::Avif, png, "grid", {QStringLiteral("--grid"), QStringLiteral("2x2")}));
    // The grid's description: version, flags, rows and columns less one, width and height.
    const qsizetype description = grid.indexOf(QByteArray("\0\0\x01\x01\x01\x00\x00\xc0", 8));
    ASSERT_GT(description, 0);
    grid[description + 2] = '\xff';
    grid[description + 3] = '\xff';
    cases.push_back({"AVIF grid claiming 65536 tiles", write("tiles.avif", grid), {}});
    const auto fifo = m_folder / "pipe.heic";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a pipe named .heic", fifo, {}});

    std::vector<std::filesystem::path> pipes{fifo};
    const QString bitmap = pathText(m_folder / "Kvdesk.BMP");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HangGuard guard(pipes, 20);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(PictureFile::load(c.file));
        EXPECT_FALSE(PictureFile::loadPart(c.file, QRect(0, 0, 8, 8), QSize(8, 8)));
        EXPECT_EQ(PictureFile::saveFileAsBitmap(c.file, bitmap), PictureFile::BitmapCopy::Unreadable);
        const auto reader = PictureReader::open(c.file);
        EXPECT_FALSE(reader && reader->read(QSize(16, 12)));
        if (c.tooLarge) {
            EXPECT_EQ(PictureFile::tooLarge(c.file), c.tooLarge);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(guard.fired()) << "held the reader up";
    }
}

// A hostile file whose header claims a small picture over a large coded frame, or over a grid
// whose canvas is large: the programs checked the header against their limits and size what they
// keep by it, so the larger frame or canvas is refused before it is allocated, in HEIF files of
// either codec and in AVIF files.
TEST_F(EncodedPictures, refusesPixelsBeyondTheHeaderBeforeAllocatingThem)
{
    // A plain 8192 x 8192 picture: decoded whole it would cost hundreds of megabytes.
    QImage plain(8192, 8192, QImage::Format_Mono);
    plain.setColorTable({qRgb(48, 96, 160), qRgb(48, 96, 160)});
    plain.fill(0);
    const auto png = m_folder / "plain.png";
    ASSERT_TRUE(plain.save(pathText(png), "PNG"));
    plain = QImage();
    const auto read = [](const std::filesystem::path& path) {
        QFile file(pathText(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray hevc =
        read(encode(Encoder::Heif, png, "large", {QStringLiteral("-p"), QStringLiteral("preset=ultrafast")}));
    const QByteArray av1 = read(encode(Encoder::Avif, png, "large", {QStringLiteral("--speed"), QStringLiteral("10")}));
    ASSERT_FALSE(hevc.isEmpty());
    ASSERT_FALSE(av1.isEmpty());
    const QByteArray av1InHeif = asHeic(av1);
    ASSERT_FALSE(av1InHeif.isEmpty());
    // A grid of 2 x 2 tiles, read as HEIF, whose description gives an 8192 x 8192 canvas.
    const auto quartersPng = source(quarters(256, 192), "quarters.png");
    const QByteArray honestGrid =
        asHeic(read(encode(Encoder::Avif, quartersPng, "grid", {QStringLiteral("--grid"), QStringLiteral("2x2")})));
    QByteArray grid = honestGrid;
    // Version, flags, rows and columns less one, then the width and height in 16 bits.
    const qsizetype description = grid.indexOf(QByteArray("\0\0\x01\x01\x01\x00\x00\xc0", 8));
    ASSERT_GT(description, 0);
    grid.replace(description + 4, 4, QByteArray("\x20\x00\x20\x00", 4));
    // Honest pictures of each kind, whose decode is the measure: what the decoders and the
    // sanitizers cost whatever the picture.
    const QByteArray smallHevc = read(encode(Encoder::Heif, quartersPng, "small"));
    const QByteArray smallAv1 = read(encode(Encoder::Avif, quartersPng, "small"));
    struct Case
    {
        std::string what;
        QByteArray honest;
        QByteArray lying;
        const char* suffix;
    };
    const Case cases[] = {
        {"HEIF of HEVC", smallHevc, vistrel::testing::withExtentClaiming(hevc, 64, 64), ".heic"},
        {"HEIF of AV1", asHeic(smallAv1), vistrel::testing::withExtentClaiming(av1InHeif, 64, 64), ".heif"},
        {"AVIF", smallAv1, vistrel::testing::withExtentClaiming(av1, 64, 64), ".avif"},
        {"HEIF grid", honestGrid, grid, ".heif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.honest.isEmpty());
        ASSERT_FALSE(c.lying.isEmpty());
        const auto honestPath = m_folder / (std::string("honest") + c.suffix);
        const auto lyingPath = m_folder / (std::string("lying") + c.suffix);
        for (const auto& [path, bytes] : {std::pair(honestPath, c.honest), std::pair(lyingPath, c.lying)}) {
            QFile file(pathText(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        std::optional<QImage> honest;
        const std::int64_t measure = peakGrowthKiB([&] { honest = PictureFile::load(honestPath); });
        ASSERT_TRUE(honest);
        std::optional<QImage> picture;
        const std::int64_t growth = peakGrowthKiB([&] { picture = PictureFile::load(lyingPath); });
        ASSERT_GE(measure, 0) << "the peak memory could not be read";
        ASSERT_GE(growth, 0) << "the peak memory could not be read";
        EXPECT_FALSE(picture);
        // The whole frame or canvas would be 8192 x 8192 x 1.5 bytes as it is coded, four times
        // that in RGBA.
        EXPECT_LT(growth, measure + 48 * 1024)
            << "KiB at the peak of the decode, against " << measure << " KiB for an honest picture";
    }
}

} // namespace
