#include "platform/PictureFile.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/QStringPrinter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vistrel;
using vistrel::testing::TempFolder;

namespace {

QString picture(const char* name)
{
    return QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/") + QString::fromUtf8(name);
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

TEST(PictureFile, refusesWhatIsNoWholePicture)
{
    TempFolder folder;
    const QString png = QString::fromStdString((folder / "really-a-png.jpg").string());
    QImage(8, 8, QImage::Format_RGB32).save(png, "PNG");
    const QString cases[] = {
        picture("no-such-file.jpg"),
        picture("text-file-named.jpg"),
        picture("truncated-half.jpg"),
        picture("claims-60000x60000.jpg"),
        png, // not one of the three formats
    };
    for (const QString& path : cases)
        EXPECT_FALSE(PictureFile::load(path)) << path.toStdString();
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
