/*
 * Tests PlasmaBackend against a fake plasmashell exported on the session bus. Each fixture test
 * registers the fake at /PlasmaShell and claims the org.kde.plasmashell name in SetUp. The backend
 * then sends its script, and the test checks both the script the fake recorded and how the backend
 * read the fake's canned answer. TearDown releases the name and the object, so each test starts
 * with a fresh registration.
 */
#include "platform/desktop/PlasmaBackend.h"
#include "tests/support/QStringPrinter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vistrel;

// Stands in for plasmashell on a private session bus: records each script and answers with what
// the real shell prints.
class FakePlasmaShell : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")

public:
    QStringList scripts;
    // The default answer reports two changed desktops, which the fixture tests treat as success;
    // tests override it to feed other replies.
    QString answer = QStringLiteral("desktops changed: 2\n");

public slots:
    QString evaluateScript(const QString& script)
    {
        // Every call is appended, so tests read the script of their latest call with last().
        scripts << script;
        return answer;
    }
};

namespace {

class PlasmaBackendTest : public ::testing::Test
{
protected:
    FakePlasmaShell m_shell;
    QDBusConnection m_bus = QDBusConnection::sessionBus();

    void SetUp() override
    {
        // Without a connected session bus, SetUp stops the test here instead of letting D-Bus
        // calls fail later.
        ASSERT_TRUE(m_bus.isConnected()) << "run through tests/hermetic/run-hermetic.sh, which gives it a bus";
        // ExportAllSlots makes evaluateScript callable over D-Bus under the interface named by
        // Q_CLASSINFO.
        ASSERT_TRUE(m_bus.registerObject(QStringLiteral("/PlasmaShell"), &m_shell, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus.registerService(QStringLiteral("org.kde.plasmashell")));
    }
    void TearDown() override
    {
        // This undoes SetUp in reverse order: the service name first, then the object.
        m_bus.unregisterService(QStringLiteral("org.kde.plasmashell"));
        m_bus.unregisterObject(QStringLiteral("/PlasmaShell"));
    }
};

TEST_F(PlasmaBackendTest, setsImageAndFillModeOfEveryImageDesktop)
{
    PlasmaBackend backend;
    QString failure;
    const struct
    {
        WallpaperPlacement placement;
        // This is the expected tail of the FillMode writeConfig call, which maps Tile to 3, Center
        // to 6 and Stretch to 0.
        const char* fillMode;
    } cases[] = {{WallpaperPlacement::Tile, "\"FillMode\", 3)"},
                 {WallpaperPlacement::Center, "\"FillMode\", 6)"},
                 {WallpaperPlacement::Stretch, "\"FillMode\", 0)"}};
    for (const auto& c : cases) {
        // The path holds a non-ASCII letter, blanks and quotes. The expected URL encodes them as
        // %C3%AB (UTF-8), %20 and %22.
        ASSERT_TRUE(backend.setWallpaper(QStringLiteral("/home/zoë/my \"data\"/Vistrel/Kvdesk.BMP"), QImage(),
                                         c.placement, failure))
            << failure.toStdString();
        const QString script = m_shell.scripts.last();
        EXPECT_TRUE(script.contains(QLatin1String(c.fillMode))) << script.toStdString();
        EXPECT_TRUE(script.contains(
            QStringLiteral("writeConfig(\"Image\", \"file:///home/zo%C3%AB/my%20%22data%22/Vistrel/Kvdesk.BMP\")")))
            << script.toStdString();
        // The script skips desktops whose plugin is not org.kde.image.
        EXPECT_TRUE(script.contains(QStringLiteral("wallpaperPlugin != \"org.kde.image\"")));
    }
}

// The script finds each monitor by its place among the shell's screens; the monitors the shell
// placed no desktop on are named as not there.
TEST_F(PlasmaBackendTest, givesTheDesktopsAtAMonitorsPlaceItsOwnPicture)
{
    // The answer lists place 0 only. The second entry, HDMI-2, is therefore the one reported as
    // missing.
    m_shell.answer = QStringLiteral("desktops changed: 2\nmonitors placed: 0;\n");
    PlasmaBackend backend;
    QStringList missing;
    QString failure;
    ASSERT_TRUE(backend.setMonitorWallpapers(QStringLiteral("/d/Kvdesk.BMP"), WallpaperPlacement::Tile,
                                             {{QStringLiteral("DP-1"), QStringLiteral("/d/Kvdesk-1.BMP"),
                                               WallpaperPlacement::Center, QRect(1920, 0, 2560, 1440)},
                                              {QStringLiteral("HDMI-2"), QStringLiteral("/d/Kvdesk-2.BMP"),
                                               WallpaperPlacement::Stretch, QRect(0, 0, 1920, 1080)}},
                                             missing, failure))
        << failure.toStdString();
    EXPECT_EQ(missing, QStringList{QStringLiteral("HDMI-2")});
    const QString script = m_shell.scripts.last();
    // DP-1's geometry and its Center placement (fill 6) go into the script as one object literal.
    EXPECT_TRUE(script.contains(
        QStringLiteral("{x: 1920, y: 0, width: 2560, height: 1440, image: \"file:///d/Kvdesk-1.BMP\", fill: 6}")))
        << script.toStdString();
    // The first picture and its Tile placement (3) become the script's image and fill variables.
    EXPECT_TRUE(script.contains(QStringLiteral("var image = \"file:///d/Kvdesk.BMP\";"))) << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("var fill = 3;"))) << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("screenGeometry(d.screen)"))) << script.toStdString();

    // Without monitors of their own, the script of one picture.
    ASSERT_TRUE(
        backend.setMonitorWallpapers(QStringLiteral("/d/Kvdesk.BMP"), WallpaperPlacement::Tile, {}, missing, failure));
    // With an empty monitor list, the script is exactly what the static script() builds for the
    // one picture.
    EXPECT_EQ(m_shell.scripts.last(), PlasmaBackend::script(QStringLiteral("/d/Kvdesk.BMP"), WallpaperPlacement::Tile));
}

TEST_F(PlasmaBackendTest, shellWithoutImageDesktopsIsAFailure)
{
    // A reply of zero changed desktops must make setWallpaper fail and give a reason.
    m_shell.answer = QStringLiteral("desktops changed: 0\n");
    PlasmaBackend backend;
    QString failure;
    EXPECT_FALSE(backend.setWallpaper(QStringLiteral("/x/Kvdesk.BMP"), QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_FALSE(failure.isEmpty());
}

// This is a plain TEST, so no fake is registered and no one owns the plasmashell name.
TEST(PlasmaBackend, missingShellIsReported)
{
    PlasmaBackend backend;
    QString failure;
    EXPECT_FALSE(backend.setWallpaper(QStringLiteral("/x/Kvdesk.BMP"), QImage(), WallpaperPlacement::Tile, failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("plasmashell")) || failure.contains(QStringLiteral("D-Bus")))
        << failure.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The application is built after InitGoogleTest has taken its own flags out of argv.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "PlasmaBackendTest.moc"
