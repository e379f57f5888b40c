#include "platform/desktop/DesktopBackend.h"
#include "platform/desktop/DesktopPicture.h"
#include "platform/desktop/GSettingsBackend.h"
#include "platform/desktop/SwayBackend.h"
#include "platform/desktop/XfceBackend.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vistrel;
using vistrel::testing::readBytes;
using vistrel::testing::TempFolder;
using vistrel::testing::writeBytes;

namespace {

// VISTREL_TEST_DATA_DIR comes from the build as a string literal, joined to the suffix by literal
// concatenation.
const QString kStandins = QStringLiteral(VISTREL_TEST_DATA_DIR "/standins");
const QString kSchemas = QStringLiteral(VISTREL_TEST_DATA_DIR "/schemas");
// The schemas that the desktops' packages install. The test's world has no XDG_DATA_DIRS to find
// them through: it takes the ones it needs from here on purpose.
const char* const kSystemSchemas = "/usr/share/glib-2.0/schemas";

// fromStdString reads the path's native string as UTF-8.
QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

TEST(DesktopSession, isChosenFromTheDesktopNameAndTheSessionType)
{
    struct Case
    {
        const char* desktop;
        const char* sessionType;
        bool display;
        bool swaySocket;
        DesktopSessionKind kind;
    };
    using K = DesktopSessionKind;
    // A desktop name is a colon list in which a known member decides. With no desktop name, the
    // session type and the sockets decide. A Sway socket on Wayland means Sway. X11, or a display
    // with no session type, means drawing on the root window. Anything else on Wayland, or a text
    // console, gets no backend.
    const Case cases[] = {
        {"GNOME", "wayland", false, false, K::Gnome},
        {"ubuntu:GNOME", "x11", true, false, K::Gnome},
        {"Unity", "x11", true, false, K::Gnome},
        {"Budgie:GNOME", "x11", true, false, K::Gnome},
        {"X-Cinnamon", "x11", true, false, K::Cinnamon},
        {"MATE", "x11", true, false, K::Mate},
        {"KDE", "wayland", false, false, K::Plasma},
        {"XFCE", "x11", true, false, K::Xfce},
        {"sway", "wayland", false, true, K::Sway},
        {"", "wayland", false, true, K::Sway},
        {"Hyprland", "wayland", false, false, K::None},
        {"", "wayland", true, false, K::None}, // XWayland is no reason to draw on a root window
        {"i3", "x11", true, false, K::X11Root},
        {"", "", true, false, K::X11Root},
        {"", "tty", false, false, K::None},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromUtf8(c.desktop));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromUtf8(c.sessionType));
        if (c.display) {
            environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":5"));
        }
        if (c.swaySocket) {
            environment.insert(QStringLiteral("SWAYSOCK"), QStringLiteral("/run/user/1/sway.sock"));
        }
        const DesktopSession session = detectDesktopSession(environment);
        EXPECT_EQ(session.kind, c.kind) << c.desktop << " / " << c.sessionType;
        // A session with a backend carries no reason; one without a backend must say why.
        EXPECT_EQ(session.reason.isEmpty(), c.kind != K::None) << c.desktop;
    }
}

TEST(DesktopSession, sessionWithoutBackendRefusesAndSaysWhy)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Hyprland"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // makeDesktopBackend() still returns a backend here, one that refuses and names the desktop in
    // its failure.
    const auto backend = makeDesktopBackend(environment);
    QString failure;
    EXPECT_FALSE(backend->setWallpaper(QStringLiteral("/x.bmp"), QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("Hyprland"))) << failure.toStdString();
}

TEST(DesktopPicture, drawsTileCentreAndStretch)
{
    const QImage picture = quarters(40, 30);
    const QSize desktop(160, 120);
    const QRgb background = kDesktopColour.rgb();

    // Tiling starts at the origin, so each point repeats the picture modulo its size: (130, 100)
    // shows the picture's (10, 10).
    const QImage tiled = composeDesktopPicture(picture, desktop, {}, WallpaperPlacement::Tile);
    for (const QPoint p : {QPoint(0, 0), QPoint(45, 5), QPoint(79, 59), QPoint(130, 100), QPoint(159, 119)}) {
        EXPECT_EQ(tiled.pixel(p), picture.pixel(p.x() % 40, p.y() % 30)) << p.x() << "," << p.y();
    }

    // The 40 by 30 picture centred on 160 by 120 starts at ((160 - 40) / 2, (120 - 30) / 2) = (60,
    // 45) and ends at (99, 74); the pixels just outside it are the desktop colour.
    const QImage centred = composeDesktopPicture(picture, desktop, {}, WallpaperPlacement::Center);
    EXPECT_EQ(centred.pixel(60, 45), picture.pixel(0, 0));
    EXPECT_EQ(centred.pixel(99, 74), picture.pixel(39, 29));
    EXPECT_EQ(centred.pixel(59, 45), background);
    EXPECT_EQ(centred.pixel(100, 74), background);
    EXPECT_EQ(centred.pixel(0, 0), background);

    // Scaled by four both ways: desktop (40, 30) maps to picture (10, 7.5), read as (10, 7), and
    // (120, 90) maps to (30, 22).
    const QImage stretched = composeDesktopPicture(picture, desktop, {}, WallpaperPlacement::Stretch);
    EXPECT_EQ(stretched.pixel(40, 30), picture.pixel(10, 7));
    EXPECT_EQ(stretched.pixel(120, 30), picture.pixel(30, 7));
    EXPECT_EQ(stretched.pixel(40, 90), picture.pixel(10, 22));
    EXPECT_EQ(stretched.pixel(120, 90), picture.pixel(30, 22));
}

TEST(DesktopPicture, centresAndStretchesOnEachMonitorButTilesAcrossThemAll)
{
    const QImage picture = quarters(20, 20);
    // Two monitors side by side, 100 and 60 pixels wide, on a 160 by 60 desktop.
    const QList<QRect> monitors{QRect(0, 0, 100, 60), QRect(100, 0, 60, 60)};
    const QImage centred = composeDesktopPicture(picture, QSize(160, 60), monitors, WallpaperPlacement::Center);
    EXPECT_EQ(centred.pixel(40, 20), picture.pixel(0, 0));  // (100-20)/2, (60-20)/2
    EXPECT_EQ(centred.pixel(120, 20), picture.pixel(0, 0)); // 100 + (60-20)/2
    EXPECT_EQ(centred.pixel(139, 39), picture.pixel(19, 19));
    // Each monitor gets its own stretch. The first scales 20 up to 100 by 60, so (25, 15) is
    // picture (5, 5), and the second starts again at picture (0, 0) on its own left edge.
    const QImage stretched = composeDesktopPicture(picture, QSize(160, 60), monitors, WallpaperPlacement::Stretch);
    EXPECT_EQ(stretched.pixel(25, 15), picture.pixel(5, 5));
    EXPECT_EQ(stretched.pixel(99, 59), picture.pixel(19, 19));
    EXPECT_EQ(stretched.pixel(100, 0), picture.pixel(0, 0));
    // Tiles run on across the monitor boundary: (110, 50) shows (110 mod 20, 50 mod 20) = (10,
    // 10).
    const QImage tiled = composeDesktopPicture(picture, QSize(160, 60), monitors, WallpaperPlacement::Tile);
    EXPECT_EQ(tiled.pixel(100, 0), picture.pixel(0, 0));
    EXPECT_EQ(tiled.pixel(110, 50), picture.pixel(10, 10));
}

// Shrunk for the screen, a stretched picture covers the whole monitor to its last row and column
// with its own colours, and fine detail shrunk to under half its size is averaged, not skipped.
TEST(DesktopPicture, stretchShrinksToTheEdgesAndAveragesFineDetail)
{
    const QRgb background = kDesktopColour.rgb();
    // About the screen's size, as a photograph decoded at a reduced scale is.
    for (const QSize size : {QSize(200, 150), QSize(170, 240)}) {
        const QImage picture = quarters(size.width(), size.height());
        const QImage stretched = composeDesktopPicture(picture, QSize(160, 108), {}, WallpaperPlacement::Stretch);
        // Every pixel of the top and bottom rows, then of the left and right columns, must come
        // from the picture, with none left in the desktop colour.
        for (int x = 0; x < 160; ++x) {
            for (const int y : {0, 107}) {
                ASSERT_NE(stretched.pixel(x, y), background) << size.width() << " at " << x << "," << y;
            }
        }
        for (int y = 0; y < 108; ++y) {
            for (const int x : {0, 159}) {
                ASSERT_NE(stretched.pixel(x, y), background) << size.width() << " at " << x << "," << y;
            }
        }
        // Corner pixels map exactly to corner pixels, so nothing is cropped or shifted at either
        // end.
        EXPECT_EQ(stretched.pixel(0, 0), picture.pixel(0, 0));
        EXPECT_EQ(stretched.pixel(159, 107), picture.pixel(size.width() - 1, size.height() - 1));
    }
    // One-pixel black and white columns, shrunk to a third: each pixel mixes the three columns
    // it covers (a third or two thirds white), where sampling would hit one column's colour.
    QImage stripes(60, 6, QImage::Format_RGB32);
    for (int x = 0; x < 60; ++x) {
        for (int y = 0; y < 6; ++y) {
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    const QImage shrunk = composeDesktopPicture(stripes, QSize(20, 2), {}, WallpaperPlacement::Stretch);
    for (int x = 0; x < 20; ++x) {
        // From 60 columns to 20, each output pixel covers three, one or two of them white. That
        // gives a grey of about 85 or 170, both within 64 of 128, where picking single columns
        // would give 0 or 255.
        EXPECT_NEAR(qGray(shrunk.pixel(x, 1)), 128, 64) << x;
    }
}

// A picture whose every pixel differs from its neighbours, so a part put one pixel off shows.
QImage distinctPixels(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 7 + y * 13) & 0xff));
        }
    }
    return image;
}

// Drawn from only the part the screen shows, a centred or tiled desktop is the same picture as
// drawn from the whole, for pictures larger and smaller than the screen and across monitors;
// stretched, the part is the whole picture and may be smaller than the monitors are.
TEST(DesktopPicture, drawsTheSameDesktopFromTheShownPartAlone)
{
    struct Case
    {
        QSize picture;
        QSize desktop;
        QList<QRect> monitors;
    };
    const Case cases[] = {
        {{400, 300}, {160, 120}, {}},
        {{401, 301}, {160, 120}, {QRect(0, 0, 160, 120)}},
        {{401, 77}, {160, 120}, {}},
        {{40, 30}, {160, 120}, {}},
        {{300, 90}, {160, 60}, {QRect(0, 0, 100, 60), QRect(100, 0, 60, 60)}},
        {{90, 50}, {160, 60}, {QRect(0, 0, 100, 60), QRect(100, 10, 60, 40)}},
    };
    for (const Case& c : cases) {
        const QImage picture = distinctPixels(c.picture);
        for (const auto placement : {WallpaperPlacement::Tile, WallpaperPlacement::Center}) {
            // For tile and centre, the shown part lies inside the picture and must be decoded at
            // its full size, so atLeast equals the region's size.
            const ShownPart shown = shownPart(c.picture, c.desktop, c.monitors, placement);
            EXPECT_TRUE(QRect(QPoint(0, 0), c.picture).contains(shown.region));
            EXPECT_EQ(shown.atLeast, shown.region.size());
            // The crop overload takes the cropped pixels, where they lie in the full picture, and
            // the full picture's size. It must give, pixel for pixel, the same desktop as the
            // whole picture does.
            EXPECT_EQ(composeDesktopPicture(picture.copy(shown.region), shown.region, c.picture, c.desktop, c.monitors,
                                            placement),
                      composeDesktopPicture(picture, c.desktop, c.monitors, placement))
                << c.picture.width() << "x" << c.picture.height() << " placement " << int(placement);
        }
        const ShownPart stretched = shownPart(c.picture, c.desktop, c.monitors, WallpaperPlacement::Stretch);
        // Stretching shows every pixel, so the region is the whole picture.
        EXPECT_EQ(stretched.region, QRect(QPoint(0, 0), c.picture));
    }
    // The largest monitor decides how small a stretched picture may be decoded, never beyond its size.
    EXPECT_EQ(shownPart({4000, 3000}, {1920, 1080}, {}, WallpaperPlacement::Stretch).atLeast, QSize(1920, 1080));
    // Width and height are taken separately: the widest monitor gives 1720 and the tallest gives
    // 1024.
    EXPECT_EQ(shownPart({4000, 3000}, {3000, 1080}, {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1720, 900)},
                        WallpaperPlacement::Stretch)
                  .atLeast,
              QSize(1720, 1024));
    // A picture smaller than the screen is never asked for beyond its own size, so it stays 800 by
    // 600.
    EXPECT_EQ(shownPart({800, 600}, {1920, 1080}, {}, WallpaperPlacement::Stretch).atLeast, QSize(800, 600));
    // A large picture centred on a screen: only its middle is shown.
    EXPECT_EQ(shownPart({4000, 3000}, {1920, 1080}, {}, WallpaperPlacement::Center).region,
              QRect(1040, 960, 1920, 1080));
    // Tiles start at the picture's origin, so only the top-left screenful is shown.
    EXPECT_EQ(shownPart({4000, 3000}, {1920, 1080}, {}, WallpaperPlacement::Tile).region, QRect(0, 0, 1920, 1080));
    // A stretched desktop from a picture decoded at half its size.
    const QImage picture = quarters(80, 60);
    const QImage half = picture.scaled(40, 30);
    // The 40 by 30 pixels are placed as if they were the full 80 by 60 picture. The desktop is
    // twice that size, so (40, 30) is full-picture (20, 15) and (120, 90) is (60, 45).
    const QImage fromHalf =
        composeDesktopPicture(half, picture.rect(), picture.size(), QSize(160, 120), {}, WallpaperPlacement::Stretch);
    EXPECT_EQ(fromHalf.pixel(40, 30), picture.pixel(20, 15));
    EXPECT_EQ(fromHalf.pixel(120, 90), picture.pixel(60, 45));
}

// Runs the backends against stand-ins on PATH, gsettings with its key-file backend and schemas
// compiled for the test.
class CommandBackendTest : public ::testing::Test
{
protected:
    // Declared first because members are initialised in order, so the folder exists before
    // m_bitmap is built from it.
    TempFolder m_home;
    QByteArray m_oldPath = qgetenv("PATH");
    // The space in "data home" must appear as %20 in the GNOME URIs.
    QString m_bitmap = text(m_home / "data home/Vistrel/Kvdesk.BMP");

    void SetUp() override
    {
        qputenv("PATH", kStandins.toLocal8Bit() + ":" + m_oldPath);
        // The key-file backend keeps its file below XDG_CONFIG_HOME, where keyfileValue() reads it
        // as config/glib-2.0/settings/keyfile.
        qputenv("XDG_CONFIG_HOME", text(m_home / "config").toLocal8Bit());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("STANDIN_LOG", text(m_home / "calls.log").toLocal8Bit());
        qputenv("XFCONF_STORE", text(m_home / "xfconf.store").toLocal8Bit());
        // Cleared so that failure settings left by an earlier test in the same process cannot
        // affect this one.
        qunsetenv("GSETTINGS_FAIL_KEY");
        qunsetenv("XFCONF_FAIL_ON");
        qunsetenv("STANDIN_EXIT");
        qunsetenv("STANDIN_STDOUT");
        const auto schemas = m_home / "schemas";
        std::filesystem::create_directories(schemas);
        // Cinnamon's and MATE's schemas come from the test data.
        for (const char* name : {"org.cinnamon.desktop.background.gschema.xml", "org.mate.background.gschema.xml"}) {
            std::filesystem::copy_file((kSchemas + QLatin1Char('/') + QLatin1String(name)).toStdString(),
                                       schemas / name);
        }
        // GNOME's from gsettings-desktop-schemas, without the overrides of the machine's defaults.
        for (const char* name : {"org.gnome.desktop.background.gschema.xml", "org.gnome.desktop.enums.xml"}) {
            std::filesystem::copy_file(std::filesystem::path(kSystemSchemas) / name, schemas / name);
        }
        // glib-compile-schemas writes the compiled file into the same folder, and
        // GSETTINGS_SCHEMA_DIR then points gsettings at it.
        ASSERT_EQ(QProcess::execute(QStringLiteral("glib-compile-schemas"), {text(schemas)}), 0);
        qputenv("GSETTINGS_SCHEMA_DIR", text(schemas).toLocal8Bit());
    }
    void TearDown() override
    {
        // Only PATH and the schema folder are restored; the other variables stay until the next
        // SetUp sets them again.
        qputenv("PATH", m_oldPath);
        qunsetenv("GSETTINGS_SCHEMA_DIR");
    }

    // The calls the stand-ins recorded, each as its argument list.
    std::vector<QStringList> calls() const
    {
        // Starts with one empty list. Each "--end--" closes a call and opens the next, and the
        // empty list opened after the last marker is dropped, so a log with no lines gives no
        // calls.
        std::vector<QStringList> result{{}};
        for (const QString& line : QString::fromStdString(readBytes(m_home / "calls.log")).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("--end--")) {
                result.emplace_back();
            } else if (!line.isEmpty()) {
                result.back() << line;
            }
        }
        result.pop_back();
        return result;
    }

    // What the key-file backend holds for a schema path.
    QString keyfileValue(const QString& group, const QString& key) const
    {
        const std::string file = readBytes(m_home / "config/glib-2.0/settings/keyfile");
        QString current;
        for (const QString& line : QString::fromStdString(file).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('['))) {
                // Drops the brackets around a group line such as [org/gnome/desktop/background].
                current = line.mid(1, line.size() - 2);
            } else if (current == group && line.startsWith(key + QLatin1Char('='))) {
                // The value exactly as stored, in GVariant text with its quotes.
                return line.mid(key.size() + 1);
            }
        }
        return {};
    }

    QString gsettingsGet(const QString& schema, const QString& key) const
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/gsettings"), {QStringLiteral("get"), schema, key});
        process.waitForFinished();
        // gsettings prints the value in GVariant text, strings in quotes, followed by a line break
        // that trimmed() removes.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};

TEST_F(CommandBackendTest, gnomeSetsBothPictureKeysAsUrisAndTheOption)
{
    GSettingsBackend backend(GSettingsBackend::gnome());
    QString failure;
    const struct
    {
        WallpaperPlacement placement;
        const char* option;
    } cases[] = {{WallpaperPlacement::Tile, "'wallpaper'"},
                 {WallpaperPlacement::Center, "'centered'"},
                 {WallpaperPlacement::Stretch, "'stretched'"}};
    for (const auto& c : cases) {
        // One backend is applied three times, and each apply must overwrite the previous
        // placement.
        ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), c.placement, failure)) << failure.toStdString();
        const QString group = QStringLiteral("org/gnome/desktop/background");
        // The home path as it is, with the space encoded as %20, inside the quotes that the key
        // file keeps.
        const QString uri =
            QStringLiteral("'file://") + text(m_home.path()) + QStringLiteral("/data%20home/Vistrel/Kvdesk.BMP'");
        EXPECT_EQ(keyfileValue(group, QStringLiteral("picture-uri")), uri);
        EXPECT_EQ(keyfileValue(group, QStringLiteral("picture-uri-dark")), uri);
        EXPECT_EQ(keyfileValue(group, QStringLiteral("picture-options")), QLatin1String(c.option));
    }
}

TEST_F(CommandBackendTest, cinnamonSwitchesItsSlideshowOff)
{
    GSettingsBackend backend(GSettingsBackend::cinnamon());
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Center, failure)) << failure.toStdString();
    // Besides the picture and option, Cinnamon's separate slideshow schema must end up disabled.
    EXPECT_EQ(
        gsettingsGet(QStringLiteral("org.cinnamon.desktop.background.slideshow"), QStringLiteral("slideshow-enabled")),
        QStringLiteral("false"));
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-options")),
              QStringLiteral("'centered'"));
    EXPECT_TRUE(gsettingsGet(QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri"))
                    .endsWith(QStringLiteral("/data%20home/Vistrel/Kvdesk.BMP'")));
}

TEST_F(CommandBackendTest, mateTakesAPlainPathWhateverItHolds)
{
    GSettingsBackend backend(GSettingsBackend::mate());
    QString failure;
    // Quotes, a backslash, a percent sign, a hash and a non-ASCII letter, none of which may be
    // encoded or lost in a plain file name.
    const QString odd = text(m_home / "it's a \"test\" \\ 100% #1 zoë/Kvdesk.BMP");
    ASSERT_TRUE(backend.setWallpaper(odd, QImage(), WallpaperPlacement::Tile, failure)) << failure.toStdString();
    // gsettings prints a text holding a single quote in double quotes.
    QString printed = odd;
    // Backslashes are escaped first, so the backslashes added before the double quotes are not
    // doubled again.
    printed.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.mate.background"), QStringLiteral("picture-filename")),
              QLatin1Char('"') + printed + QLatin1Char('"'));
    EXPECT_EQ(gsettingsGet(QStringLiteral("org.mate.background"), QStringLiteral("picture-options")),
              QStringLiteral("'wallpaper'"));
}

TEST_F(CommandBackendTest, gsettingsFailurePutsBackWhatWasAlreadySet)
{
    GSettingsBackend backend(GSettingsBackend::gnome());
    // Makes the write of picture-options fail.
    qputenv("GSETTINGS_FAIL_KEY", "picture-options");
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // A known old picture, so its return is visible and not just the schema's default.
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("/usr/bin/gsettings"),
                  {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), QStringLiteral("file:///old.jpg")}),
              0);
    // What each key holds before the attempt, to compare with afterwards.
    const QString uri = gsettingsGet(schema, QStringLiteral("picture-uri"));
    const QString dark = gsettingsGet(schema, QStringLiteral("picture-uri-dark"));
    const QString options = gsettingsGet(schema, QStringLiteral("picture-options"));
    QString failure;
    EXPECT_FALSE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("picture-options"))) << failure.toStdString();
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("picture-uri")), QStringLiteral("'file:///old.jpg'"));
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("picture-uri")), uri);
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("picture-uri-dark")), dark);
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("picture-options")), options);
}

TEST_F(CommandBackendTest, missingSchemaOrToolIsReported)
{
    // Without the test's schema folder, Cinnamon's schema is not found here, and the failure names
    // it.
    qunsetenv("GSETTINGS_SCHEMA_DIR");
    GSettingsBackend cinnamon(GSettingsBackend::cinnamon());
    QString failure;
    EXPECT_FALSE(cinnamon.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("org.cinnamon.desktop.background"))) << failure.toStdString();

    // PATH now holds only the temporary home, which has no programs, so neither tool can be run
    // and each failure names its own tool.
    qputenv("PATH", text(m_home.path()).toLocal8Bit());
    SwayBackend sway;
    EXPECT_FALSE(sway.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("swaymsg"))) << failure.toStdString();
    auto xfce = XfceBackend::withOutputs({QStringLiteral("HDMI-1")});
    EXPECT_FALSE(xfce.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("xfconf-query"))) << failure.toStdString();
}

TEST_F(CommandBackendTest, swayGetsOneCommandWithTheFileAsOneWordAndTheDesktopColourForCenter)
{
    SwayBackend backend;
    QString failure;
    // Quotes, a dollar sign and spaces, which must reach sway's command as the single word that
    // commandWord() makes of them.
    const QString odd = text(m_home / "a \"b\" $HOME/Kvdesk.BMP");
    ASSERT_TRUE(backend.setWallpaper(odd, QImage(), WallpaperPlacement::Center, failure));
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Tile, failure));
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Stretch, failure));
    // Each apply asks for the outputs first (the stand-in has none), then sets them in one command.
    std::vector<QStringList> recorded;
    // Drops the output query made by each apply, leaving the three setting commands.
    for (const QStringList& call : calls()) {
        if (call == QStringList{QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")}) {
            continue;
        }
        recorded.push_back(call);
    }
    ASSERT_EQ(recorded.size(), 3u);
    // Only the centred picture carries the desktop colour in its command.
    EXPECT_EQ(recorded[0],
              (QStringList{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
                           *SwayBackend::commandWord(odd), QStringLiteral("center"), QStringLiteral("#3A6EA5")}));
    // From the fifth argument on, the tiled and stretched commands hold only their mode and no
    // colour.
    EXPECT_EQ(recorded[1].mid(4), (QStringList{QStringLiteral("tile")}));
    EXPECT_EQ(recorded[2].mid(4), (QStringList{QStringLiteral("stretch")}));
}

TEST_F(CommandBackendTest, swayRefusalCarriesSwaysOwnReason)
{
    SwayBackend backend;
    QString failure;
    qputenv("STANDIN_EXIT", "2");
    qputenv("STANDIN_STDOUT",
            R"json([ { "success": false, "parse_error": true, "error": "Invalid syntax (x)" } ])json");
    EXPECT_FALSE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Stretch, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("Invalid syntax (x)"))) << failure.toStdString();
    qunsetenv("STANDIN_STDOUT");

    // A line break would end sway's command: such a path is refused before sway sees it.
    const auto before = calls().size();
    EXPECT_FALSE(backend.setWallpaper(text(m_home / "a\nb/Kvdesk.BMP"), QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("line break"))) << failure.toStdString();
    // An unchanged count shows that no call was made for the path with a line break.
    EXPECT_EQ(calls().size(), before);
    EXPECT_FALSE(backend.keepsWallpaper());
}

TEST(XfceMonitorNames, areTheOutputNamesWithoutBlanksOrTheMonitorNumber)
{
    const struct
    {
        QStringList outputs;
        QStringList names;
    } cases[] = {
        {{QStringLiteral("screen")}, {QStringLiteral("screen")}},
        {{QStringLiteral("eDP-1"), QStringLiteral("HDMI-1")}, {QStringLiteral("eDP-1"), QStringLiteral("HDMI-1")}},
        {{QStringLiteral("DP 1\t2")}, {QStringLiteral("DP12")}},
        {{}, {QStringLiteral("0")}},
    };
    for (const auto& c : cases) {
        // Spaces and tabs are dropped from the names, and an empty output list gives the single
        // name "0".
        EXPECT_EQ(XfceBackend::monitorNames(c.outputs), c.names) << c.outputs.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(CommandBackendTest, xfceSetsEveryWorkspaceThatHasAPicture)
{
    // Three workspaces across two monitors have a picture, and the icon-style line is an unrelated
    // property that must survive.
    writeBytes(m_home / "xfconf.store", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\tstring\t/old/a.jpg\n"
                                        "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\tstring\t/old/b.jpg\n"
                                        "/backdrop/screen0/monitorHDMI-1/workspace1/image-style\tint\t5\n"
                                        "/backdrop/screen0/monitorDP-2/workspace0/last-image\tstring\t/old/c.jpg\n"
                                        "/desktop-icons/style\tint\t2\n");
    auto backend = XfceBackend::withOutputs({QStringLiteral("DP-2"), QStringLiteral("HDMI-1")});
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Tile, failure)) << failure.toStdString();
    const QString store = QString::fromStdString(readBytes(m_home / "xfconf.store"));
    for (const char* workspace : {"monitorHDMI-1/workspace0", "monitorHDMI-1/workspace1", "monitorDP-2/workspace0"}) {
        const QString base = QStringLiteral("/backdrop/screen0/") + QLatin1String(workspace);
        // Tile writes style 2 on every workspace, replacing the 5 that one of them had.
        EXPECT_TRUE(store.contains(base + QStringLiteral("/last-image\tstring\t") + m_bitmap + QLatin1Char('\n')))
            << store.toStdString();
        EXPECT_TRUE(store.contains(base + QStringLiteral("/image-style\tint\t2\n"))) << store.toStdString();
    }
    EXPECT_TRUE(store.contains(QStringLiteral("/desktop-icons/style\tint\t2")));
    // Still three pictures: both monitors already had a workspace, so none was added.
    EXPECT_EQ(store.count(QStringLiteral("/last-image")), 3) << store.toStdString();
}

// A monitor of its own: each of its workspaces gets its picture, the other monitor's the one of all
// monitors; a monitor that is not there is named and left out.
TEST_F(CommandBackendTest, xfceGivesEachMonitorOfItsOwnItsPictureOnEveryWorkspace)
{
    writeBytes(m_home / "xfconf.store", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\tstring\t/old/a.jpg\n"
                                        "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\tstring\t/old/b.jpg\n"
                                        "/backdrop/screen0/monitorDP-2/workspace0/last-image\tstring\t/old/c.jpg\n");
    auto backend = XfceBackend::withOutputs({QStringLiteral("DP-2"), QStringLiteral("HDMI-1")});
    const QString own = m_bitmap + QStringLiteral(".own");
    QStringList missing;
    QString failure;
    // A default for all monitors plus two monitors of their own: HDMI-1 is an output and DP-9 is
    // not.
    ASSERT_TRUE(backend.setMonitorWallpapers(m_bitmap, WallpaperPlacement::Tile,
                                             {{QStringLiteral("HDMI-1"), own, WallpaperPlacement::Stretch},
                                              {QStringLiteral("DP-9"), own, WallpaperPlacement::Center}},
                                             missing, failure))
        << failure.toStdString();
    // Only the monitor with no output is reported, and the call still succeeds.
    EXPECT_EQ(missing, QStringList{QStringLiteral("DP-9")});
    const QString store = QString::fromStdString(readBytes(m_home / "xfconf.store"));
    for (const char* workspace : {"monitorHDMI-1/workspace0", "monitorHDMI-1/workspace1"}) {
        const QString base = QStringLiteral("/backdrop/screen0/") + QLatin1String(workspace);
        EXPECT_TRUE(store.contains(base + QStringLiteral("/last-image\tstring\t") + own + QLatin1Char('\n')))
            << store.toStdString();
        // Stretch writes style 3.
        EXPECT_TRUE(store.contains(base + QStringLiteral("/image-style\tint\t3\n"))) << store.toStdString();
    }
    // DP-2 has no picture of its own, so it takes the common one, tiled, with style 2.
    EXPECT_TRUE(store.contains(QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/last-image\tstring\t") +
                               m_bitmap + QLatin1Char('\n')))
        << store.toStdString();
    EXPECT_TRUE(store.contains(QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/image-style\tint\t2\n")));
}

// A fresh account on a machine whose system defaults name other monitors (another machine's, or
// Debian's monitor0 without workspaces): the display's own monitor gets the picture as well.
TEST_F(CommandBackendTest, xfceGivesEachMonitorWithoutAPictureItsFirstWorkspace)
{
    // monitor0 holds a picture with no workspace, VGA-1 is not an output, and the only output,
    // eDP-1, has nothing yet.
    writeBytes(m_home / "xfconf.store", "/backdrop/screen0/monitor0/last-image\tstring\t/usr/share/images/default\n"
                                        "/backdrop/screen0/monitorVGA-1/workspace0/last-image\tstring\t/old/a.jpg\n");
    auto backend = XfceBackend::withOutputs({QStringLiteral("eDP-1")});
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Stretch, failure))
        << failure.toStdString();
    const QString store = QString::fromStdString(readBytes(m_home / "xfconf.store"));
    for (const char* workspace : {"monitoreDP-1/workspace0", "monitorVGA-1/workspace0"}) {
        const QString base = QStringLiteral("/backdrop/screen0/") + QLatin1String(workspace);
        EXPECT_TRUE(store.contains(base + QStringLiteral("/last-image\tstring\t") + m_bitmap + QLatin1Char('\n')))
            << store.toStdString();
        // eDP-1 gets a new workspace0, and VGA-1's existing picture is replaced as well.
        EXPECT_TRUE(store.contains(base + QStringLiteral("/image-style\tint\t3\n"))) << store.toStdString();
    }
    // The system default under monitor0 is left alone.
    EXPECT_TRUE(
        store.contains(QStringLiteral("/backdrop/screen0/monitor0/last-image\tstring\t/usr/share/images/default")));
}

// Where the display cannot name its monitors, the workspaces that have a picture are all that is set:
// the monitor's number would be a guess at a monitor that may not exist.
TEST_F(CommandBackendTest, xfceGuessesNoMonitorWhenTheDisplayCannotNameThem)
{
    writeBytes(m_home / "xfconf.store", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\tstring\t/old/a.jpg\n");
    // No outputs are known.
    auto backend = XfceBackend::withOutputs({});
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Stretch, failure))
        << failure.toStdString();
    const QString store = QString::fromStdString(readBytes(m_home / "xfconf.store"));
    EXPECT_TRUE(
        store.contains(QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image\tstring\t") + m_bitmap));
    // monitorNames() would give "0" for no outputs, yet no such monitor is written.
    EXPECT_FALSE(store.contains(QStringLiteral("monitor0"))) << store.toStdString();
}

TEST_F(CommandBackendTest, xfceReloadsThePictureWhenItsPathStaysTheSame)
{
    // The picture is already set to the very same file.
    const QString property = QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image");
    writeBytes(m_home / "xfconf.store",
               (property + QStringLiteral("\tstring\t") + m_bitmap + QLatin1Char('\n')).toStdString());
    auto backend = XfceBackend::withOutputs({});
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Tile, failure)) << failure.toStdString();
    // The values the picture's property was set to, in order (the log drops an empty argument,
    // so "-s" ends such a call).
    QStringList values;
    for (const QStringList& call : calls()) {
        const qsizetype set = call.indexOf(QStringLiteral("-s"));
        if (call.contains(property) && set >= 0) {
            values << call.value(set + 1);
        }
    }
    // The property is set to empty and then back to the path, two writes for one picture.
    EXPECT_EQ(values, (QStringList{QString(), m_bitmap}));
}

TEST_F(CommandBackendTest, xfceCreatesTheFirstWorkspaceOfEachMonitorWhenNoneHasAPicture)
{
    // The store is empty, so no workspace has a picture.
    auto backend = XfceBackend::withOutputs({QStringLiteral("eDP-1"), QStringLiteral("HDMI-1")});
    QString failure;
    ASSERT_TRUE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Stretch, failure))
        << failure.toStdString();
    const QString store = QString::fromStdString(readBytes(m_home / "xfconf.store"));
    for (const char* monitor : {"eDP-1", "HDMI-1"}) {
        const QString base = QStringLiteral("/backdrop/screen0/monitor") + QLatin1String(monitor);
        EXPECT_TRUE(store.contains(base + QStringLiteral("/workspace0/last-image\tstring\t") + m_bitmap));
        EXPECT_TRUE(store.contains(base + QStringLiteral("/workspace0/image-style\tint\t3")));
    }
}

TEST_F(CommandBackendTest, xfceFailurePutsTheOldPicturesBack)
{
    const std::string before = "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\tstring\t/old/a.jpg\n"
                               "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\tint\t5\n"
                               "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\tstring\t/old/b.jpg\n";
    writeBytes(m_home / "xfconf.store", before);
    qputenv("XFCONF_FAIL_ON", "/backdrop/screen0/monitorHDMI-1/workspace1/image-style");
    auto backend = XfceBackend::withOutputs({});
    QString failure;
    EXPECT_FALSE(backend.setWallpaper(m_bitmap, QImage(), WallpaperPlacement::Center, failure));
    QStringList lines =
        QString::fromStdString(readBytes(m_home / "xfconf.store")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList expected = QString::fromStdString(before).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted because restoring may leave the lines in a different order; the set of lines must
    // equal the old one, style 5 included.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
}

} // namespace

// InitGoogleTest first takes its own flags out of argc and argv, so Qt sees only the rest; the
// application object then exists for every test, for the processes and events they use.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
