#include "platform/PictureFile.h"
#include "platform/PictureReader.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/LargeJpeg.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TempFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <memory>

using namespace vistrel;
using vistrel::testing::HangGuard;
using vistrel::testing::makeHostilePictures;
using vistrel::testing::pathsOf;
using vistrel::testing::TempFolder;

namespace {

const std::filesystem::path kTestData = VISTREL_TEST_DATA_DIR;

std::filesystem::path picture(const char* name)
{
    return kTestData / "pictures" / name;
}

TEST(PictureFile, loadsEachFormat)
{
    struct Case
    {
        const char* file;
        QSize size;
        QRgb centre;
    };
    const Case cases[] = {
        {"magenta-30x20.bmp", {30, 20}, qRgb(255, 0, 255)},
        {"yellow-64x48.gif", {64, 48}, qRgb(255, 255, 0)},
        // An animated GIF gives its first frame.
        {"animated-red-then-blue.gif", {40, 30}, qRgb(255, 0, 0)},
        {"green-40x30.png", {40, 30}, qRgb(0, 255, 0)},
        {"cyan-30x20.webp", {30, 20}, qRgb(0, 255, 255)},
        // So does an animated WebP.
        {"animated-red-then-blue.webp", {40, 30}, qRgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        const auto image = PictureFile::load(picture(c.file));
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->size(), c.size) << c.file;
        EXPECT_EQ(image->pixel(c.size.width() / 2, c.size.height() / 2) & 0xffffff, c.centre & 0xffffff) << c.file;
    }
    const auto jpeg = PictureFile::load(picture("plasma-64x48.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), QSize(64, 48));
}

TEST(PictureFile, refusesWhatIsNoWholePictureAtOnce)
{
    TempFolder folder;
    const auto hostile = makeHostilePictures(folder.path(), kTestData);
    for (const auto& file : hostile) {
        HangGuard guard(pathsOf(hostile), 20);
        EXPECT_EQ(PictureFile::load(file.path).has_value(), !file.refused) << file.what;
        // The ways that decode a JPEG themselves keep the same policy.
        EXPECT_EQ(PictureFile::loadPart(file.path, QRect(0, 0, 8, 8), QSize(8, 8)).has_value(), !file.refused)
            << file.what;
        const QString bitmap = QString::fromStdString((folder / "Kvdesk.BMP").string());
        EXPECT_EQ(PictureFile::saveFileAsBitmap(file.path, bitmap),
                  file.refused ? PictureFile::BitmapCopy::Unreadable : PictureFile::BitmapCopy::Written)
            << file.what;
        EXPECT_FALSE(guard.fired()) << file.what << " held the reader up";
    }
}

TEST(PictureFile, readsNamesThatAreNoUtf8)
{
    TempFolder folder;
    // "Caf\xe9" in Latin-1: a name that no QString holds, as a folder and as a file.
    const std::filesystem::path latin1 = folder / "Caf\xe9";
    std::filesystem::create_directory(latin1);
    std::filesystem::copy_file(picture("magenta-30x20.bmp"), latin1 / "caf\xe9\xff.bmp");
    const auto image = PictureFile::load(latin1 / "caf\xe9\xff.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(30, 20));
}

TEST(PictureReader, decodesSmallerAndClippedUnderTheSamePolicy)
{
    const auto whole = PictureReader::open(picture("plasma-64x48.jpg"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), QSize(64, 48));
    EXPECT_EQ(whole->format(), QByteArray("jpeg"));
    const auto scaled = whole->read(QSize(16, 12));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSize(16, 12));

    const auto clipped = PictureReader::open(picture("plasma-64x48.jpg"))->readClipped(QRect(0, 0, 20, 8));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->size(), QSize(20, 8));

    // The decoder stops below a clip at the top, before the point where the file ends early; the
    // clipped read is refused all the same, as the whole picture is.
    for (const QSize size : {QSize(), QSize(8, 6)}) {
        const auto truncated = PictureReader::open(picture("truncated-half.jpg"));
        ASSERT_TRUE(truncated);
        EXPECT_FALSE(truncated->read(size));
    }
    const auto truncated = PictureReader::open(picture("truncated-half.jpg"));
    ASSERT_TRUE(truncated);
    EXPECT_FALSE(truncated->readClipped(QRect(0, 0, 64, 8)));
}

TEST(PictureFile, savesAWindowsBitmapWhateverTheSource)
{
    TempFolder folder;
    const QString bitmap = QString::fromStdString((folder / "Kvdesk.BMP").string());
    for (const char* source : {"plasma-64x48.jpg", "animated-red-then-blue.gif", "magenta-30x20.bmp"}) {
        const auto image = PictureFile::load(picture(source));
        ASSERT_TRUE(image);
        ASSERT_TRUE(PictureFile::saveAsBitmap(*image, bitmap)) << source;
        QFile file(bitmap);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(54);
        ASSERT_EQ(header.size(), 54);
        EXPECT_TRUE(header.startsWith("BM")) << source;
        const auto word = [&](int at) {
            return quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8 |
                   quint32(quint8(header[at + 2])) << 16 | quint32(quint8(header[at + 3])) << 24;
        };
        EXPECT_EQ(word(2), quint32(file.size())) << source;      // file size
        EXPECT_EQ(word(14), 40u) << source;                      // BITMAPINFOHEADER
        EXPECT_EQ(word(18), quint32(image->width())) << source;  // width
        EXPECT_EQ(word(22), quint32(image->height())) << source; // height, bottom-up
        EXPECT_EQ(quint16(word(28)), 24) << source;              // bits per pixel
        EXPECT_EQ(word(30), 0u) << source;                       // BI_RGB
        const QImage back(bitmap, "BMP");
        EXPECT_EQ(back.pixel(image->width() / 2, image->height() / 2) & 0xffffff,
                  image->pixel(image->width() / 2, image->height() / 2) & 0xffffff);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Kvdesk.BMP"});
}

TEST(PictureFile, failedSaveKeepsTheOldBitmap)
{
    TempFolder folder;
    EXPECT_FALSE(PictureFile::saveAsBitmap(QImage(4, 4, QImage::Format_RGB32),
                                           QString::fromStdString((folder / "missing-folder/Kvdesk.BMP").string())));
    EXPECT_FALSE(PictureFile::saveAsBitmap(QImage(), QString::fromStdString((folder / "Kvdesk.BMP").string())));
    EXPECT_TRUE(folder.names().empty());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The desktop bitmap written straight from the file is byte for byte the one written from the
// picture Qt's reader gives, for every kind of JPEG and the other formats. The digests were taken
// from the bitmaps written before JPEGs were decoded into the bitmap directly.
TEST(PictureFile, writesTheSameDesktopBitmapStraightFromTheFile)
{
    struct Case
    {
        const char* file;
        const char* sha256;
    };
    const Case cases[] = {
        {"jpeg/baseline-420-61x47.jpg", "d57ac44e3a1bd9b30f28f9bfe2358bcf6a39816c7c9ad300be1d9e3ad7082ef8"},
        {"jpeg/baseline-420-203x151.jpg", "41c866f054448c12106f0e1d903d55650b6df996115e449c7d3cb55f4493449b"},
        {"jpeg/baseline-422-61x47.jpg", "db6e7850254f15d12274d1df01ac447aee3275372a34edc2bfa0c01ad4b743e1"},
        {"jpeg/baseline-444-61x47.jpg", "9c26c41ef4356ae07032c89577e0b4bc9dc610d0f25a4819493dbebc240501c9"},
        {"jpeg/progressive-61x47.jpg", "44c86aad7e886faf6b4cf50412c5cefed9e9c7a135825f606a9ce972715c3db1"},
        {"jpeg/progressive-420-203x151.jpg", "41c866f054448c12106f0e1d903d55650b6df996115e449c7d3cb55f4493449b"},
        {"jpeg/grey-61x47.jpg", "b3c16d4b8abf96941f8bf67fc7ff1d1ab6a810fd49d0544eeaded147b85f2bf0"},
        // Left to Qt's own conversion.
        {"jpeg/cmyk-61x47.jpg", "57da22281ddc9bbfc9b4933303fcd4e0bd189df603d5b15c3308b1362dee4995"},
        // Turned upright as its orientation tag says: left to Qt's reader.
        {"jpeg/exif-rotated-61x47.jpg", "92223f4dca7965b02b8953f8899fa2d30d7a031dbd281fe55a49f48a2fa78860"},
        // Only the final marker missing: the picture is whole.
        {"jpeg/no-end-marker-61x47.jpg", "d57ac44e3a1bd9b30f28f9bfe2358bcf6a39816c7c9ad300be1d9e3ad7082ef8"},
        {"plasma-64x48.jpg", "69a8059446e4307dfa0389128a3379e5741a66a6475989cdf778e4b6e6713537"},
        {"animated-red-then-blue.gif", "45518c033c1b22d924441f9768f0ac93feeeaa970faf654e2db7ca985109e24f"},
        {"yellow-64x48.gif", "fae38ee57747427d8fb71331e49e94f6b74aa0f39e6bcf223f249ecb76d3848f"},
        {"magenta-30x20.bmp", "7034f6f0358900b5c3d4ed86c1ed909c6dba928368214b4fee5689a298d5352e"},
    };
    TempFolder folder;
    const QString direct = QString::fromStdString((folder / "direct.BMP").string());
    const QString fromPicture = QString::fromStdString((folder / "from-picture.BMP").string());
    for (const Case& c : cases) {
        ASSERT_EQ(PictureFile::saveFileAsBitmap(picture(c.file), direct), PictureFile::BitmapCopy::Written) << c.file;
        const auto loaded = PictureFile::load(picture(c.file));
        ASSERT_TRUE(loaded) << c.file;
        ASSERT_TRUE(PictureFile::saveAsBitmap(*loaded, fromPicture)) << c.file;
        const QByteArray bytes = fileBytes(direct);
        EXPECT_EQ(bytes, fileBytes(fromPicture)) << c.file;
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(),
                  std::string(c.sha256))
            << c.file;
    }
}

TEST(PictureFile, writesNoBitmapFromWhatItRefuses)
{
    TempFolder folder;
    const QString bitmap = QString::fromStdString((folder / "Kvdesk.BMP").string());
    for (const char* file :
         {"no-such-file.jpg", "text-file-named.jpg", "truncated-half.jpg", "claims-60000x60000.jpg"}) {
        EXPECT_EQ(PictureFile::saveFileAsBitmap(picture(file), bitmap), PictureFile::BitmapCopy::Unreadable) << file;
    }
    EXPECT_TRUE(folder.names().empty());
    EXPECT_EQ(PictureFile::saveFileAsBitmap(picture("plasma-64x48.jpg"),
                                            QString::fromStdString((folder / "missing-folder/Kvdesk.BMP").string())),
              PictureFile::BitmapCopy::NotWritten);
    EXPECT_TRUE(PictureFile::probe(picture("truncated-half.jpg")).has_value()); // found out only by decoding
    EXPECT_EQ(PictureFile::probe(picture("claims-60000x60000.jpg")), std::nullopt);
    EXPECT_EQ(PictureFile::probe(picture("yellow-64x48.gif")), QSize(64, 48));
}

// A part of a picture is the same pixels as that part of the whole picture, wherever it lies
// against the coded blocks; a reduced part is the picture at half, a quarter or an eighth.
TEST(PictureFile, loadsPartsOfPictures)
{
    const QRect regions[] = {{0, 0, 203, 151}, {0, 0, 40, 30}, {17, 9, 101, 77}, {150, 100, 53, 51}, {1, 150, 202, 1}};
    for (const char* file :
         {"jpeg/baseline-420-203x151.jpg", "jpeg/progressive-420-203x151.jpg", "jpeg/baseline-422-61x47.jpg",
          "jpeg/grey-61x47.jpg", "jpeg/cmyk-61x47.jpg", "magenta-30x20.bmp"}) {
        const auto whole = PictureFile::load(picture(file));
        ASSERT_TRUE(whole) << file;
        const QImage expectedWhole = whole->convertToFormat(QImage::Format_RGB32);
        for (const QRect& wanted : regions) {
            const QRect region = wanted & whole->rect();
            if (region.isEmpty()) {
                continue; // beyond a small picture
            }
            const auto part = PictureFile::loadPart(picture(file), wanted, region.size());
            ASSERT_TRUE(part) << file;
            EXPECT_EQ(part->convertToFormat(QImage::Format_RGB32), expectedWhole.copy(region))
                << file << " " << wanted.x() << "," << wanted.y();
        }
    }
    struct Reduced
    {
        QSize atLeast;
        QSize size;
    };
    const Reduced reductions[] = {
        {{100, 70}, {102, 76}}, {{50, 30}, {51, 38}}, {{20, 10}, {26, 19}}, {{1, 1}, {26, 19}}};
    for (const Reduced& r : reductions) {
        const auto part =
            PictureFile::loadPart(picture("jpeg/baseline-420-203x151.jpg"), QRect(0, 0, 203, 151), r.atLeast);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->size(), r.size);
    }
    for (const char* file : {"truncated-half.jpg", "text-file-named.jpg", "claims-60000x60000.jpg"}) {
        EXPECT_EQ(PictureFile::loadPart(picture(file), QRect(0, 0, 8, 8), QSize(8, 8)), std::nullopt) << file;
    }
}

} // namespace

namespace {

// The width and height that a Windows bitmap's header gives.
QSize bitmapSize(const QString& bitmap)
{
    QFile file(bitmap);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray header = file.read(26);
    if (header.size() != 26 || !header.startsWith("BM")) {
        return {};
    }
    const auto word = [&](int at) {
        return int(quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8 |
                   quint32(quint8(header[at + 2])) << 16 | quint32(quint8(header[at + 3])) << 24);
    };
    return QSize(word(18), word(22));
}

} // namespace

// Camera and phone photographs of 24 to 100 megapixels are what people set as wallpaper: each is
// read, shown smaller and written as the desktop bitmap. Past the limit a picture is refused as too
// large, which is told apart from a file that is no picture.
TEST(PictureFile, largePhotographsAreReadUpToTheLimitAndRefusedAsTooLargeBeyond)
{
    TempFolder folder;
    const QString bitmap = QString::fromStdString((folder / "Kvdesk.BMP").string());
    for (const QSize size : {QSize(6000, 6000), QSize(10000, 10000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const auto file = folder / "photo.jpg";
        ASSERT_TRUE(vistrel::testing::writeLargeJpeg(file, size.width(), size.height()));
        EXPECT_EQ(PictureFile::probe(file), size);
        EXPECT_FALSE(PictureFile::tooLarge(file));
        // The preview's read: decoded at the size it is shown.
        const auto reader = PictureReader::open(file);
        ASSERT_TRUE(reader);
        const auto shown = reader->read(QSize(300, 300));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->size(), QSize(300, 300));
        // The part that a 1920 x 1080 screen shows of the picture in the middle; the last quarter is grey.
        const QRect middle(QPoint(size.width() / 2 - 960, size.height() * 7 / 8 - 540), QSize(1920, 1080));
        const auto part = PictureFile::loadPart(file, middle, QSize(1920, 1080));
        ASSERT_TRUE(part);
        const QRgb centre = part->pixel(part->width() / 2, part->height() / 2);
        EXPECT_NEAR(qRed(centre), qGreen(centre), 12);
        EXPECT_NEAR(qGreen(centre), qBlue(centre), 12);
        EXPECT_GT(qRed(centre), 100);
        ASSERT_EQ(PictureFile::saveFileAsBitmap(file, bitmap), PictureFile::BitmapCopy::Written);
        EXPECT_EQ(bitmapSize(bitmap), size);
        EXPECT_EQ(QFileInfo(bitmap).size(), 54 + qint64(size.width()) * 3 * size.height());
        std::filesystem::remove(file);
    }
    std::filesystem::remove(bitmap.toStdString());

    const auto over = folder / "over.jpg";
    ASSERT_TRUE(vistrel::testing::writeLargeJpeg(over, 12000, 12000));
    EXPECT_FALSE(PictureFile::probe(over));
    EXPECT_EQ(PictureFile::tooLarge(over), QSize(12000, 12000));
    EXPECT_EQ(PictureFile::saveFileAsBitmap(over, bitmap), PictureFile::BitmapCopy::Unreadable);
    // Files refused for anything else are not too large.
    for (const char* other : {"text-file-named.jpg", "truncated-half.jpg", "claims-60000x60000.jpg"}) {
        EXPECT_EQ(PictureFile::tooLarge(picture(other)).has_value(), std::string(other) == "claims-60000x60000.jpg")
            << other;
    }
    EXPECT_FALSE(PictureFile::tooLarge(picture("plasma-64x48.jpg")));
}

// A picture that must be turned upright is written to the bitmap a band at a time, without a
// turned copy of the whole picture: every orientation gives what Qt's reader turns it to.
TEST(PictureFile, turnedPhotographsGiveTheUprightBitmap)
{
    TempFolder folder;
    const QString direct = QString::fromStdString((folder / "direct.BMP").string());
    const QString fromPicture = QString::fromStdString((folder / "from-picture.BMP").string());
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const auto file = folder / "turned.jpg";
        // Taller than a band, so that bands meet inside the picture.
        ASSERT_TRUE(vistrel::testing::writeLargeJpeg(file, 203, 151, orientation));
        const auto upright = PictureFile::load(file);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->size(), orientation >= 5 ? QSize(151, 203) : QSize(203, 151));
        ASSERT_EQ(PictureFile::saveFileAsBitmap(file, direct), PictureFile::BitmapCopy::Written);
        ASSERT_TRUE(PictureFile::saveAsBitmap(*upright, fromPicture));
        EXPECT_EQ(fileBytes(direct), fileBytes(fromPicture));

        // A part of it, as a drawn desktop asks for one: decoded alone, or reduced, never whole.
        const QRect region(16, 24, 96, 72);
        const auto part = PictureFile::loadPart(file, region, QSize(96, 72));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->convertToFormat(QImage::Format_RGB32),
                  upright->copy(region).convertToFormat(QImage::Format_RGB32));
        const auto reduced = PictureFile::loadPart(file, region, QSize(24, 18));
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->size(), QSize(24, 18));
        const QRgb middle = reduced->pixel(12, 9);
        const QRgb expected = upright->pixel(region.center());
        EXPECT_NEAR(qRed(middle), qRed(expected), 24);
        EXPECT_NEAR(qGreen(middle), qGreen(expected), 24);
        EXPECT_NEAR(qBlue(middle), qBlue(expected), 24);
    }
}

namespace {

// A PNG of each kind that libpng writes, its pixels telling where they lie, interlaced or not:
// Qt's writer makes neither interlaced PNGs nor most of the kinds.
struct PngKind
{
    const char* name;
    int colourType;
    int depth;
    bool transparency; // a tRNS chunk
};

// `smooth`: colours that change slowly across the picture (for scaling it), else by large steps
// from one pixel to the next (for telling each pixel apart).
bool writePng(const std::filesystem::path& file, const PngKind& kind, int width, int height, bool interlaced,
              bool smooth = false)
{
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!out) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.depth, kind.colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 16; ++i) {
            palette.push_back({png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 7)});
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    png_byte alphas[4] = {0, 128, 255, 64};
    png_color_16 key{};
    key.red = key.green = key.blue = key.gray = 3;
    if (kind.transparency) {
        png_set_tRNS(png, info, alphas, kind.colourType == PNG_COLOR_TYPE_PALETTE ? 4 : 0, &key);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const int bytesPerSample = kind.depth == 16 ? 2 : 1;
    std::vector<png_byte> image(std::size_t(png_get_rowbytes(png, info)) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        png_bytep row = image.data() + std::size_t(y) * png_get_rowbytes(png, info);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned value = unsigned(x * 37 + y * 11 + c * 101) * 257u + unsigned(x ^ y);
                if (kind.colourType == PNG_COLOR_TYPE_PALETTE || kind.depth < 8) {
                    // Indices into the palette, or fewer bits a sample: packed from each byte's high bits.
                    const int perByte = 8 / kind.depth;
                    const unsigned sample = (unsigned(x + y) % (kind.colourType == PNG_COLOR_TYPE_PALETTE ? 16u : 4u)) &
                                            ((1u << kind.depth) - 1);
                    row[x / perByte] |= png_byte(sample << (8 - kind.depth * (x % perByte + 1)));
                } else if (kind.depth == 16) {
                    row[(x * channels + c) * bytesPerSample] = png_byte(value >> 8);
                    row[(x * channels + c) * bytesPerSample + 1] = png_byte(value);
                } else if (smooth) {
                    const int ramps[] = {x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height), 255};
                    row[x * channels + c] = png_byte(ramps[c]);
                } else {
                    row[x * channels + c] = png_byte(value >> 4);
                }
            }
        }
    }
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(image.data() + std::size_t(y) * png_get_rowbytes(png, info));
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QImage asArgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Pictures with a colour table or few grey levels, made by ImageMagick as common tools save them:
// a left half and a right half of two colours, and `extra` single pixels of other colours in the
// top row that make the table need more bits.
struct FewColours
{
    std::string what;
    const char* suffix;
    QStringList options; // ImageMagick's, before the output name
    int extra;
    QRgb left;
    QRgb right;
    int bits; // of a pixel, as the file stores it
};

std::filesystem::path makeFewColours(const FewColours& c, QSize size, const std::filesystem::path& folder)
{
    if (c.bits == 1 && QString::fromLatin1(c.suffix) == QLatin1String(".png") && c.options.isEmpty()) {
        // ImageMagick saves two colours in 2 bits; Qt saves a two-colour picture in 1.
        QImage picture(size, QImage::Format_Mono);
        picture.setColorTable({c.left, c.right});
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                picture.setPixel(x, y, x < size.width() / 2 ? 0 : 1);
            }
        }
        const auto file = folder / (std::to_string(size.width()) + "-mono.png");
        EXPECT_TRUE(picture.save(vistrel::testing::pathText(file), "PNG"));
        return file;
    }
    const auto colour = [](QRgb rgb) { return QColor(rgb).name(); };
    QStringList arguments{
        QStringLiteral("-size"),
        QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
        QStringLiteral("xc:") + colour(c.left),
        QStringLiteral("-fill"),
        colour(c.right),
        QStringLiteral("-draw"),
        QStringLiteral("rectangle %1,0 %2,%3").arg(size.width() / 2).arg(size.width()).arg(size.height())};
    for (int i = 0; i < c.extra; ++i) {
        arguments << QStringLiteral("-fill") << colour(qRgb(16 * i, 255 - 16 * i, 100)) << QStringLiteral("-draw")
                  << QStringLiteral("point %1,0").arg(i);
    }
    const auto file = folder / (std::to_string(size.width()) + "-" + std::to_string(c.bits) + c.suffix);
    const QString prefix = QString::fromLatin1(c.suffix) == QLatin1String(".bmp") ? QStringLiteral("BMP3:") : QString();
    std::string log;
    EXPECT_TRUE(vistrel::testing::runTool(
        QStringLiteral("convert"), arguments + c.options << prefix + vistrel::testing::pathText(file), file, &log))
        << log;
    return file;
}

// The bits a pixel takes in the file, read from its header.
int storedBits(const std::filesystem::path& file)
{
    QFile in(vistrel::testing::pathText(file));
    const QByteArray head = in.open(QIODevice::ReadOnly) ? in.read(32) : QByteArray();
    if (head.startsWith("\x89PNG") && head.size() >= 26) {
        return quint8(head[24]); // IHDR's bit depth
    }
    if (head.startsWith("BM") && head.size() >= 30) {
        return quint8(head[28]) | quint8(head[29]) << 8;
    }
    if (head.startsWith("GIF") && head.size() >= 11) {
        return (quint8(head[10]) & 7) + 1; // the global colour table's size
    }
    return 0;
}

} // namespace

// A part of a PNG, cut out a row at a time, is the same pixels as that part of the picture Qt's
// reader gives whole, for every kind of PNG, interlaced or not, wherever the part lies against
// the interlacing's grid.
TEST(PictureReader, cutsPartsOutOfEveryKindOfPng)
{
    const PngKind kinds[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, 8, false},         {"RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, true},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},  {"16-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
        {"16-bit RGB", PNG_COLOR_TYPE_RGB, 16, false}, {"grey", PNG_COLOR_TYPE_GRAY, 8, false},
        {"2-bit grey", PNG_COLOR_TYPE_GRAY, 2, false}, {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"palette", PNG_COLOR_TYPE_PALETTE, 4, false}, {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, true},
    };
    const QRect parts[] = {{0, 0, 20, 10}, {13, 7, 31, 23}, {60, 46, 1, 1}, {5, 0, 1, 47}, {0, 40, 61, 7}};
    TempFolder folder;
    const auto file = folder / "kind.png";
    for (const PngKind& kind : kinds) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (interlaced ? ", interlaced" : ""));
            ASSERT_TRUE(writePng(file, kind, 61, 47, interlaced));
            const auto whole = PictureFile::load(file);
            ASSERT_TRUE(whole);
            ASSERT_EQ(whole->size(), QSize(61, 47));
            for (const QRect& part : parts) {
                const auto reader = PictureReader::open(file);
                ASSERT_TRUE(reader);
                const auto cut = reader->readClipped(part);
                ASSERT_TRUE(cut) << part.x() << "," << part.y();
                const QImage expected = asArgb(whole->copy(part));
                const QImage got = asArgb(*cut);
                ASSERT_EQ(got.size(), part.size());
                for (int y = 0; y < part.height(); ++y) {
                    for (int x = 0; x < part.width(); ++x) {
                        // Qt keeps 16-bit samples and rounds them later; libpng rounds them at once.
                        const int slack = kind.depth == 16 ? 1 : 0;
                        const QRgb a = got.pixel(x, y);
                        const QRgb b = expected.pixel(x, y);
                        ASSERT_TRUE(std::abs(qRed(a) - qRed(b)) <= slack && std::abs(qGreen(a) - qGreen(b)) <= slack &&
                                    std::abs(qBlue(a) - qBlue(b)) <= slack && std::abs(qAlpha(a) - qAlpha(b)) <= slack)
                            << "part " << part.x() << "," << part.y() << " pixel " << x << "," << y << ": " << std::hex
                            << a << " instead of " << b;
                    }
                }
            }
        }
    }
}

// A PNG cut short or damaged after the part that is cut out is refused, as the whole picture is.
TEST(PictureReader, refusesAPngPartWhenTheRestIsBroken)
{
    TempFolder folder;
    const auto file = folder / "whole.png";
    ASSERT_TRUE(writePng(file, {"RGB", PNG_COLOR_TYPE_RGB, 8, false}, 300, 200, false));
    QFile whole(QString::fromStdString(file.string()));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const auto write = [&](const char* name, const QByteArray& content) {
        const auto path = folder / name;
        QFile out(QString::fromStdString(path.string()));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
        return path;
    };
    QByteArray damaged = bytes;
    damaged[damaged.size() - 40] = char(damaged[damaged.size() - 40] ^ 0x55); // in the compressed rows or their check
    const std::filesystem::path broken[] = {write("cut-short.png", bytes.left(bytes.size() * 2 / 3)),
                                            write("damaged.png", damaged)};
    for (const auto& path : broken) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_FALSE(PictureFile::load(path));
        const auto reader = PictureReader::open(path);
        ASSERT_TRUE(reader); // the header is whole
        EXPECT_FALSE(reader->readClipped(QRect(0, 0, 30, 20)));
    }
    const auto reader = PictureReader::open(file);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->readClipped(QRect(0, 0, 30, 20)));
}

// What the screen shows of a picture: a part at its own size, or the whole picture scaled to the
// size of the screen; written as the desktop bitmap, the same pixels. Each format goes its own way
// (a JPEG reduced in its decoder, a PNG scaled by Qt's reader or cut out a row at a time, a BMP
// through Qt's reader), and each gives what the whole picture gives cut out or scaled.
TEST(PictureFile, loadsAndWritesWhatTheScreenShows)
{
    TempFolder folder;
    const auto interlaced = folder / "interlaced.png";
    ASSERT_TRUE(writePng(interlaced, {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, 401, 303, true, true));
    const auto jpeg = folder / "photo.jpg";
    ASSERT_TRUE(vistrel::testing::writeLargeJpeg(jpeg, 401, 303));
    const auto bmp = folder / "picture.bmp";
    ASSERT_TRUE(asArgb(*PictureFile::load(interlaced))
                    .convertToFormat(QImage::Format_RGB32)
                    .save(QString::fromStdString(bmp.string()), "BMP"));
    const QString bitmap = QString::fromStdString((folder / "Kvdesk.BMP").string());

    struct Shown
    {
        QRect region;
        QSize size;
    };
    const Shown shown[] = {
        {{100, 80, 200, 120}, {200, 120}}, // centred on a screen smaller than the picture
        {{0, 0, 160, 303}, {160, 303}},    // a tile cut to a narrower desktop
        {{0, 0, 401, 303}, {160, 90}},     // stretched onto a smaller screen
        {{0, 0, 401, 303}, {100, 303}},    // only narrower
    };
    for (const auto& file : {interlaced, jpeg, bmp}) {
        const auto whole = PictureFile::load(file);
        ASSERT_TRUE(whole);
        const QImage expectedWhole = whole->convertToFormat(QImage::Format_RGB32);
        for (const Shown& s : shown) {
            SCOPED_TRACE(file.filename().string() + " " + std::to_string(s.region.width()) + "x" +
                         std::to_string(s.region.height()) + " at " + std::to_string(s.size.width()) + "x" +
                         std::to_string(s.size.height()));
            const auto part = PictureFile::loadShown(file, s.region, s.size);
            ASSERT_TRUE(part);
            ASSERT_EQ(part->size(), s.size);
            const QImage got = part->convertToFormat(QImage::Format_RGB32);
            const bool cut = s.region.size() == s.size;
            const QImage expected = cut ? expectedWhole.copy(s.region)
                                        : expectedWhole.scaled(s.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Cut out: the very pixels. Scaled: by another way of averaging (the decoders' own), so
            // near; the colours change by at most 3 from one pixel to the next.
            const int slack = cut ? 0 : 8;
            for (const QPoint at : {QPoint(0, 0), QPoint(s.size.width() / 2, s.size.height() / 3),
                                    QPoint(s.size.width() - 1, s.size.height() - 1)}) {
                const QRgb a = got.pixel(at);
                const QRgb b = expected.pixel(at);
                EXPECT_TRUE(std::abs(qRed(a) - qRed(b)) <= slack && std::abs(qGreen(a) - qGreen(b)) <= slack &&
                            std::abs(qBlue(a) - qBlue(b)) <= slack)
                    << at.x() << "," << at.y() << ": " << std::hex << a << " instead of " << b;
            }
            ASSERT_EQ(PictureFile::saveFileAsBitmap(file, bitmap, s.region, s.size), PictureFile::BitmapCopy::Written);
            EXPECT_EQ(QImage(bitmap, "BMP").convertToFormat(QImage::Format_RGB32), got);
        }
    }
    // The whole picture at its own size is the bitmap as before, byte for byte.
    const QString plain = QString::fromStdString((folder / "plain.BMP").string());
    ASSERT_EQ(PictureFile::saveFileAsBitmap(jpeg, plain), PictureFile::BitmapCopy::Written);
    ASSERT_EQ(PictureFile::saveFileAsBitmap(jpeg, bitmap, QRect(0, 0, 401, 303), QSize(401, 303)),
              PictureFile::BitmapCopy::Written);
    EXPECT_EQ(fileBytes(bitmap), fileBytes(plain));
    // What the whole picture refuses, a part refuses too.
    EXPECT_EQ(PictureFile::saveFileAsBitmap(picture("truncated-half.jpg"), bitmap, QRect(0, 0, 8, 8), QSize(8, 8)),
              PictureFile::BitmapCopy::Unreadable);
    EXPECT_FALSE(PictureFile::loadShown(picture("truncated-half.jpg"), QRect(0, 0, 8, 8), QSize(8, 8)));
}

// A picture with a colour table shows its own colours wherever it is shown, at every size: the
// preview reads it smaller or shows it larger, the desktop reads its part, the bitmap holds it.
TEST(PictureFile, picturesWithFewColoursShowTheirColoursAtEverySize)
{
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb orange = qRgb(255, 128, 0);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    const QRgb grey = qRgb(0x55, 0x55, 0x55);
    const auto grayPng = [](int bits) {
        return QStringList{QStringLiteral("-define"), QStringLiteral("png:color-type=0"), QStringLiteral("-define"),
                           QStringLiteral("png:bit-depth=%1").arg(bits)};
    };
    const QStringList palette{QStringLiteral("-type"), QStringLiteral("Palette")};
    const std::vector<FewColours> cases{
        {"PNG, 1-bit palette", ".png", {}, 0, blue, orange, 1},
        {"PNG, 2-bit palette", ".png", {}, 1, blue, orange, 2},
        {"PNG, 4-bit palette", ".png", {}, 3, blue, orange, 4},
        {"PNG, 8-bit palette", ".png", {}, 15, blue, orange, 8},
        {"PNG, 1-bit grey", ".png", grayPng(1), 0, black, white, 1},
        {"PNG, 2-bit grey", ".png", grayPng(2), 0, white, grey, 2},
        {"PNG, 4-bit grey", ".png", grayPng(4), 0, white, grey, 4},
        {"PNG, 8-bit grey", ".png", grayPng(8), 0, white, grey, 8},
        {"PNG, 16-bit grey", ".png", grayPng(16), 0, white, grey, 16},
        {"BMP, 1-bit palette", ".bmp", palette, 0, blue, orange, 1},
        {"BMP, 4-bit palette", ".bmp", palette, 3, blue, orange, 4},
        {"BMP, 8-bit palette", ".bmp", palette, 15, blue, orange, 8},
        {"GIF, 2 colours", ".gif", {}, 0, blue, orange, 1},
        {"GIF, 32 colours", ".gif", {}, 15, blue, orange, 5},
    };
    TempFolder folder;
    const QString bitmap = QString::fromStdString((folder / "Kvdesk.BMP").string());
    for (const FewColours& c : cases) {
        // Larger than the preview (the picture of the report: read smaller), and smaller (shown larger).
        for (const QSize size : {QSize(800, 600), QSize(40, 30)}) {
            SCOPED_TRACE(c.what + " at " + std::to_string(size.width()) + " x " + std::to_string(size.height()));
            const auto file = makeFewColours(c, size, folder.path());
            ASSERT_EQ(storedBits(file), c.bits);
            const auto expectHalves = [&](const QImage& picture, const char* where) {
                const QRgb left = picture.pixel(picture.width() / 4, picture.height() * 3 / 4) & 0xffffff;
                const QRgb right = picture.pixel(picture.width() * 3 / 4, picture.height() * 3 / 4) & 0xffffff;
                EXPECT_EQ(left, c.left & 0xffffff) << where;
                EXPECT_EQ(right, c.right & 0xffffff) << where;
            };
            for (const QSize shown : {QSize(267, 200), QSize(20, 15), size}) {
                const auto reader = PictureReader::open(file);
                ASSERT_TRUE(reader);
                const auto preview = reader->read(shown.boundedTo(size));
                ASSERT_TRUE(preview);
                EXPECT_EQ(preview->size(), shown.boundedTo(size));
                expectHalves(*preview, "preview");
            }
            const auto part = PictureFile::loadPart(file, QRect(QPoint(0, 0), size), size / 4);
            ASSERT_TRUE(part);
            expectHalves(*part, "desktop");
            ASSERT_EQ(PictureFile::saveFileAsBitmap(file, bitmap), PictureFile::BitmapCopy::Written);
            expectHalves(QImage(bitmap), "bitmap");
        }
    }
}
