#include "platform/PictureFile.h"
#include "platform/PictureReader.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/HostilePictures.h"
#include "tests/platform/QStringPrinter.h"

#include <QFile>

#include <gtest/gtest.h>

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

TEST(PictureFile, loadsJpegBmpAndGif)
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

} // namespace
