#include "platform/desktop/RootPixmapBackend.h"
#include "platform/desktop/DesktopPicture.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XvfbServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

using namespace vistrel;

namespace {

int s_xError = 0;
int recordError(Display*, XErrorEvent* event)
{
    s_xError = event->error_code;
    return 0;
}

class RootPixmapBackendTest : public ::testing::Test
{
protected:
    XvfbServer m_server{QStringLiteral("160x120x24")};
    Display* m_display = nullptr;

    void SetUp() override
    {
        ASSERT_FALSE(m_server.display().isEmpty()) << "Xvfb did not start";
        m_display = XOpenDisplay(m_server.display().toLatin1().constData());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }

    Window root() const { return XDefaultRootWindow(m_display); }

    // What the root window shows, read back from the server.
    QImage rootPicture() const
    {
        const int width = XDisplayWidth(m_display, 0);
        const int height = XDisplayHeight(m_display, 0);
        XImage* image = XGetImage(m_display, root(), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture.setPixel(x, y, 0xff000000 | static_cast<QRgb>(XGetPixel(image, x, y)));
            }
        }
        XDestroyImage(image);
        return picture;
    }

    Pixmap property(const char* name) const
    {
        const Atom atom = XInternAtom(m_display, name, True);
        if (!atom) {
            return 0;
        }
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        Pixmap pixmap = 0;
        if (XGetWindowProperty(m_display, root(), atom, 0, 1, False, XA_PIXMAP, &type, &format, &items, &remaining,
                               &data) == Success &&
            data) {
            if (items == 1) {
                pixmap = *reinterpret_cast<Pixmap*>(data);
            }
            XFree(data);
        }
        return pixmap;
    }

    bool pixmapExists(Pixmap pixmap) const
    {
        s_xError = 0;
        auto* previous = XSetErrorHandler(&recordError);
        Window ignoredRoot = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        XGetGeometry(m_display, pixmap, &ignoredRoot, &x, &y, &width, &height, &border, &depth);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return s_xError == 0;
    }

    // Two monitors side by side, 80 pixels wide each, LEFT and RIGHT; the left one takes over the
    // screen's only output, so the server's own monitor for it goes.
    void setTwoMonitors()
    {
        XRRScreenResources* resources = XRRGetScreenResources(m_display, root());
        ASSERT_TRUE(resources && resources->noutput > 0);
        RROutput output = resources->outputs[0];
        XRRFreeScreenResources(resources);
        const Atom left = XInternAtom(m_display, "LEFT", False);
        const Atom right = XInternAtom(m_display, "RIGHT", False);
        for (const auto& [name, x] : {std::pair{left, 0}, std::pair{right, 80}}) {
            XRRMonitorInfo monitor{};
            monitor.name = name;
            monitor.x = x;
            monitor.y = 0;
            monitor.width = 80;
            monitor.height = 120;
            monitor.mwidth = 20;
            monitor.mheight = 30;
            monitor.noutput = name == left ? 1 : 0;
            monitor.outputs = name == left ? &output : nullptr;
            XRRSetMonitor(m_display, root(), &monitor);
        }
        XSync(m_display, False);
    }

    void apply(const QImage& picture, WallpaperPlacement placement)
    {
        RootPixmapBackend backend(m_server.display());
        QString failure;
        ASSERT_TRUE(backend.setWallpaper(QStringLiteral("/unused.bmp"), picture, placement, failure))
            << failure.toStdString();
        EXPECT_FALSE(backend.keepsWallpaper());
    }
};

TEST_F(RootPixmapBackendTest, tilesCentresAndStretchesOnTheRootWindow)
{
    const QImage picture = quarters(40, 30);
    const QRgb background = kDesktopColour.rgb();

    apply(picture, WallpaperPlacement::Tile);
    QImage shown = rootPicture();
    for (const QPoint p : {QPoint(0, 0), QPoint(45, 5), QPoint(79, 59), QPoint(130, 100), QPoint(159, 119)}) {
        EXPECT_EQ(shown.pixel(p), picture.pixel(p.x() % 40, p.y() % 30)) << "tile " << p.x() << "," << p.y();
    }

    apply(picture, WallpaperPlacement::Center);
    shown = rootPicture();
    EXPECT_EQ(shown.pixel(60, 45), picture.pixel(0, 0));
    EXPECT_EQ(shown.pixel(99, 74), picture.pixel(39, 29));
    EXPECT_EQ(shown.pixel(59, 45), background);
    EXPECT_EQ(shown.pixel(100, 74), background);
    EXPECT_EQ(shown.pixel(0, 0), background);

    apply(picture, WallpaperPlacement::Stretch);
    shown = rootPicture();
    EXPECT_EQ(shown.pixel(40, 30), picture.pixel(10, 7));
    EXPECT_EQ(shown.pixel(120, 30), picture.pixel(30, 7));
    EXPECT_EQ(shown.pixel(40, 90), picture.pixel(10, 22));
    EXPECT_EQ(shown.pixel(120, 90), picture.pixel(30, 22));
}

// Set straight from a JPEG file (only the shown part decoded), the root shows what it shows when
// set from the whole decoded picture.
TEST_F(RootPixmapBackendTest, drawsTheSameDesktopStraightFromThePictureFile)
{
    const std::filesystem::path file = VISTREL_TEST_DATA_DIR "/pictures/jpeg/baseline-420-203x151.jpg";
    const QImage whole(QString::fromStdString(file.string()));
    ASSERT_FALSE(whole.isNull());
    for (const auto placement : {WallpaperPlacement::Tile, WallpaperPlacement::Center, WallpaperPlacement::Stretch}) {
        apply(whole, placement);
        const QImage expected = rootPicture();
        RootPixmapBackend backend(m_server.display());
        ASSERT_TRUE(backend.drawsDesktop());
        QString failure;
        ASSERT_TRUE(backend.setWallpaperFrom(file, placement, failure)) << failure.toStdString();
        EXPECT_EQ(rootPicture(), expected) << "placement " << int(placement);
    }
    RootPixmapBackend backend(m_server.display());
    QString failure;
    EXPECT_FALSE(backend.setWallpaperFrom(VISTREL_TEST_DATA_DIR "/pictures/truncated-half.jpg",
                                          WallpaperPlacement::Center, failure));
    EXPECT_FALSE(failure.isEmpty());
}

TEST_F(RootPixmapBackendTest, announcesItsPixmapAndFreesThePreviousOne)
{
    apply(quarters(40, 30), WallpaperPlacement::Tile);
    const Pixmap first = property("_XROOTPMAP_ID");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(property("ESETROOT_PMAP_ID"), first);
    // Kept after the setting connection closed.
    EXPECT_TRUE(pixmapExists(first));

    apply(quarters(20, 20), WallpaperPlacement::Center);
    const Pixmap second = property("_XROOTPMAP_ID");
    EXPECT_NE(second, first);
    EXPECT_EQ(property("ESETROOT_PMAP_ID"), second);
    EXPECT_TRUE(pixmapExists(second));
    EXPECT_FALSE(pixmapExists(first));
}

// The desktop drawn ahead of time is shown without decoding the picture again, and only for the
// same file, unchanged, in the same placement; one desktop at most is kept.
TEST_F(RootPixmapBackendTest, showsThePreparedDesktopOnlyForTheUnchangedFile)
{
    const std::filesystem::path pictures = VISTREL_TEST_DATA_DIR "/pictures/jpeg";
    const vistrel::testing::TempFolder folder;
    const std::filesystem::path file = folder.path() / "next.jpg";
    const std::filesystem::path other = folder.path() / "other.jpg";
    std::filesystem::copy_file(pictures / "baseline-420-203x151.jpg", file);
    std::filesystem::copy_file(pictures / "grey-61x47.jpg", other);

    // What each picture shows when set without preparing.
    const auto shownFor = [&](const std::filesystem::path& picture) {
        RootPixmapBackend backend(m_server.display());
        QString failure;
        EXPECT_TRUE(backend.setWallpaperFrom(picture, WallpaperPlacement::Stretch, failure)) << failure.toStdString();
        return rootPicture();
    };
    const QImage colour = shownFor(file);
    const QImage grey = shownFor(other);
    ASSERT_NE(colour, grey);
    const std::size_t desktopBytes = 160 * 120 * 4;

    RootPixmapBackend backend(m_server.display());
    QString failure;
    ASSERT_TRUE(backend.prepareWallpaperFrom(file, WallpaperPlacement::Stretch));
    EXPECT_EQ(backend.decodeCount(), 1);
    EXPECT_EQ(backend.preparedBytes(), desktopBytes);
    ASSERT_TRUE(backend.setWallpaperFrom(file, WallpaperPlacement::Stretch, failure)) << failure.toStdString();
    EXPECT_EQ(backend.decodeCount(), 1) << "the prepared desktop was not used";
    EXPECT_EQ(rootPicture(), colour);
    EXPECT_EQ(backend.preparedBytes(), 0u) << "an applied picture lets go of the prepared one";

    // Another placement: decoded anew, and the prepared desktop let go all the same.
    ASSERT_TRUE(backend.prepareWallpaperFrom(file, WallpaperPlacement::Center));
    ASSERT_TRUE(backend.setWallpaperFrom(file, WallpaperPlacement::Stretch, failure));
    EXPECT_EQ(backend.decodeCount(), 3);
    EXPECT_EQ(rootPicture(), colour);
    EXPECT_EQ(backend.preparedBytes(), 0u);

    // The file replaced after it was prepared (another picture under the same name): the stamp
    // differs, and the new picture is decoded and shown.
    ASSERT_TRUE(backend.prepareWallpaperFrom(file, WallpaperPlacement::Stretch));
    EXPECT_EQ(backend.decodeCount(), 4);
    std::filesystem::copy_file(other, file, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(backend.setWallpaperFrom(file, WallpaperPlacement::Stretch, failure));
    EXPECT_EQ(backend.decodeCount(), 5);
    EXPECT_EQ(rootPicture(), grey);

    // Preparing a second picture replaces the first: one desktop is kept, and the first is
    // decoded again when it is applied.
    ASSERT_TRUE(backend.prepareWallpaperFrom(other, WallpaperPlacement::Stretch));
    ASSERT_TRUE(backend.prepareWallpaperFrom(file, WallpaperPlacement::Stretch));
    EXPECT_EQ(backend.preparedBytes(), desktopBytes);
    ASSERT_TRUE(backend.setWallpaperFrom(other, WallpaperPlacement::Stretch, failure));
    EXPECT_EQ(backend.decodeCount(), 8);
    EXPECT_EQ(rootPicture(), grey);

    // A file that is gone is not prepared, and keeps nothing.
    EXPECT_FALSE(backend.prepareWallpaperFrom(folder.path() / "gone.jpg", WallpaperPlacement::Stretch));
    EXPECT_EQ(backend.preparedBytes(), 0u);
}

TEST_F(RootPixmapBackendTest, readsTheBitmapFileWhenGivenNoPixels)
{
    const QString file = QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/magenta-30x20.bmp");
    RootPixmapBackend backend(m_server.display());
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(file, QImage(), WallpaperPlacement::Center, failure)) << failure.toStdString();
    const QImage shown = rootPicture();
    EXPECT_EQ(shown.pixel(80, 60), qRgb(255, 0, 255));
    EXPECT_EQ(shown.pixel(10, 10), kDesktopColour.rgb());

    EXPECT_FALSE(
        backend.setWallpaper(QStringLiteral("/no/such/file.bmp"), QImage(), WallpaperPlacement::Center, failure));
    EXPECT_EQ(rootPicture(), shown);
}

// The bitmap of a picture as large as the pictures that can be applied (8000 x 6000, beyond Qt's
// own limit of 128 MB for one picture) is put back as well: the restore at start reads it under
// the same limits as the apply read the picture.
TEST_F(RootPixmapBackendTest, putsBackABitmapAsLargeAsAPictureThatApplies)
{
    vistrel::testing::TempFolder folder;
    const QString file = QString::fromStdString((folder / "Kvdesk.BMP").string());
    {
        // Written a row at a time, bottom-up: green and yellow below, red and blue above.
        constexpr int kWidth = 8000;
        constexpr int kHeight = 6000;
        QFile bitmap(file);
        ASSERT_TRUE(bitmap.open(QIODevice::WriteOnly));
        QByteArray header;
        const auto put = [&](quint32 value, int size) {
            for (int i = 0; i < size; ++i) {
                header.append(char((value >> (8 * i)) & 0xff));
            }
        };
        const quint32 pixelBytes = quint32(kWidth) * 3 * kHeight;
        header.append("BM");
        put(54 + pixelBytes, 4);
        put(0, 4);
        put(54, 4);
        put(40, 4);
        put(kWidth, 4);
        put(kHeight, 4);
        put(1, 2);
        put(24, 2);
        put(0, 4);
        put(pixelBytes, 4);
        put(3780, 4);
        put(3780, 4);
        put(0, 4);
        put(0, 4);
        ASSERT_EQ(bitmap.write(header), 54);
        const auto rowOf = [](QRgb left, QRgb right) {
            QByteArray row;
            for (int x = 0; x < kWidth; ++x) {
                const QRgb colour = x < kWidth / 2 ? left : right;
                row.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
            }
            return row;
        };
        const QByteArray lower = rowOf(qRgb(0, 255, 0), qRgb(255, 255, 0));
        const QByteArray upper = rowOf(qRgb(255, 0, 0), qRgb(0, 0, 255));
        for (int y = 0; y < kHeight; ++y) {
            ASSERT_EQ(bitmap.write(y < kHeight / 2 ? lower : upper), lower.size());
        }
    }
    RootPixmapBackend backend(m_server.display());
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(file, QImage(), WallpaperPlacement::Stretch, failure)) << failure.toStdString();
    const QImage shown = rootPicture();
    EXPECT_EQ(shown.pixel(40, 30), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(120, 30), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(40, 90), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(120, 90), qRgb(255, 255, 0));

    // The screen it shows a wallpaper on, for a bitmap of no more than that.
    const auto screen = backend.screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->size, QSize(160, 120));
}

TEST_F(RootPixmapBackendTest, centresOnEachMonitor)
{
    setTwoMonitors();
    const QImage picture = quarters(20, 20);
    apply(picture, WallpaperPlacement::Center);
    const QImage shown = rootPicture();
    EXPECT_EQ(shown.pixel(30, 50), picture.pixel(0, 0));  // (80-20)/2, (120-20)/2
    EXPECT_EQ(shown.pixel(110, 50), picture.pixel(0, 0)); // 80 + 30
    EXPECT_EQ(shown.pixel(129, 69), picture.pixel(19, 19));
    EXPECT_EQ(shown.pixel(80, 60), kDesktopColour.rgb());
}

// One picture across two monitors: each shows its half, and a gradient runs on over the seam
// without a jump, drawn from the whole picture and from the part a bitmap holds alike.
TEST_F(RootPixmapBackendTest, spansOnePictureAcrossTheMonitors)
{
    setTwoMonitors();
    QImage gradient(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y) {
        for (int x = 0; x < gradient.width(); ++x) {
            gradient.setPixel(x, y, qRgb(x * 255 / 319, y, 128));
        }
    }
    apply(gradient, WallpaperPlacement::Span);
    const QImage shown = rootPicture();
    // The picture is scaled by half onto the 160x120 rectangle around the monitors.
    for (const QPoint p : {QPoint(10, 10), QPoint(79, 60), QPoint(80, 60), QPoint(150, 110)}) {
        EXPECT_NEAR(qRed(shown.pixel(p)), qRed(gradient.pixel(p * 2)), 4) << p.x() << "," << p.y();
        EXPECT_NEAR(qGreen(shown.pixel(p)), qGreen(gradient.pixel(p * 2)), 4) << p.x() << "," << p.y();
    }
    // Across the seam the gradient moves on by about one step, as between any two columns.
    EXPECT_LE(std::abs(qRed(shown.pixel(80, 60)) - qRed(shown.pixel(79, 60))), 3);

    // A wider picture keeps its shape: its middle covers the monitors.
    const QImage wide = gradient.scaled(640, 240);
    apply(wide, WallpaperPlacement::Span);
    EXPECT_NEAR(qRed(rootPicture().pixel(0, 60)), qRed(wide.pixel(160, 120)), 4);
}

TEST_F(RootPixmapBackendTest, showsEachMonitorsOwnBitmapInItsRectangleAndNamesTheOnesNotThere)
{
    setTwoMonitors();
    const vistrel::testing::TempFolder folder;
    const QString all = QString::fromStdString((folder.path() / "all.bmp").string());
    const QString right = QString::fromStdString((folder.path() / "right.bmp").string());
    const QImage allPicture = quarters(20, 20);
    const QImage rightPicture = quarters(40, 60).mirrored(true, false);
    ASSERT_TRUE(allPicture.save(all, "BMP") && rightPicture.save(right, "BMP"));

    RootPixmapBackend backend(m_server.display());
    ASSERT_TRUE(backend.showsWallpaperPerMonitor());
    QStringList missing;
    QString failure;
    ASSERT_TRUE(backend.setMonitorWallpapers(all, WallpaperPlacement::Tile,
                                             {{QStringLiteral("RIGHT"), right, WallpaperPlacement::Stretch},
                                              {QStringLiteral("GONE"), right, WallpaperPlacement::Center}},
                                             missing, failure))
        << failure.toStdString();
    EXPECT_EQ(missing, QStringList{QStringLiteral("GONE")});
    QImage shown = rootPicture();
    // The left monitor tiles the picture of all monitors; the right one stretches its own 2x.
    for (const QPoint p : {QPoint(5, 5), QPoint(25, 15), QPoint(79, 119)}) {
        EXPECT_EQ(shown.pixel(p), allPicture.pixel(p.x() % 20, p.y() % 20)) << p.x() << "," << p.y();
    }
    // The middle of each quarter, where smoothing changes nothing.
    for (const QPoint p : {QPoint(20, 30), QPoint(60, 30), QPoint(20, 90), QPoint(60, 90)}) {
        EXPECT_EQ(shown.pixel(QPoint(80, 0) + p), rightPicture.pixel(p / 2)) << p.x() << "," << p.y();
    }

    // Without monitors of their own, both show the picture of all monitors again.
    ASSERT_TRUE(backend.setMonitorWallpapers(all, WallpaperPlacement::Tile, {}, missing, failure));
    shown = rootPicture();
    EXPECT_EQ(shown.pixel(80, 0), allPicture.pixel(0, 0));
    EXPECT_EQ(shown.pixel(100, 30), allPicture.pixel(0, 10));

    // A bitmap that cannot be read leaves the desktop as it was.
    EXPECT_FALSE(backend.setMonitorWallpapers(
        all, WallpaperPlacement::Tile,
        {{QStringLiteral("LEFT"), all + QStringLiteral(".gone"), WallpaperPlacement::Tile}}, missing, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("all.bmp.gone"))) << failure.toStdString();
    EXPECT_EQ(rootPicture(), shown);
}

TEST(RootPixmapBackend, noServerMeansNoChangeAndAReason)
{
    RootPixmapBackend backend(QStringLiteral(":9999"));
    QString failure;
    EXPECT_FALSE(backend.setWallpaper(QStringLiteral("/x.bmp"), quarters(4, 4), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral(":9999"))) << failure.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
