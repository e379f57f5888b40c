// Pictures of monitors of their own, through Kelvore's core, on a private Xvfb whose RandR monitors
// the tests add and remove with xrandr, and whose root window shows what the core laid out: the
// desktop is the real one of a bare X11 session.
#include "CoreFixture.h"
#include "common/MonitorPictures.h"
#include "main/core/SettingsSaver.h"
#include "platform/SessionMonitors.h"
#include "platform/desktop/DesktopPicture.h"
#include "platform/desktop/RootPixmapBackend.h"
#include "tests/support/Wait.h"
#include "tests/support/Xrandr.h"
#include "tests/support/XvfbServer.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

// X11 last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include "tests/support/RootWindowImage.h"

using namespace vistrel;
using vistrel::test::setMonitor;
using vistrel::test::waitUntil;
using vistrel::test::xrandr;

namespace {

XvfbServer* g_server = nullptr;

// Three monitors side by side; the right one holds Xvfb's only output, so that the server's own
// whole-screen monitor does not stand beside them.
const QRect kLeft(0, 0, 640, 480);
const QRect kMid(640, 0, 800, 600);
const QRect kRight(1440, 0, 480, 600);

QStringList connectors()
{
    QStringList names;
    for (const SessionMonitor& monitor : SessionMonitors::current()) {
        names << monitor.connector;
    }
    names.sort();
    return names;
}

// Whether every pixel of `area` of what the root window shows is `colour`, looked at on a grid.
bool shows(QRect area, QRgb colour)
{
    const QImage root = rootWindowImage(g_server->display());
    if (root.isNull()) {
        return false;
    }
    for (int y = area.top(); y <= area.bottom(); y += 37) {
        for (int x = area.left(); x <= area.right(); x += 41) {
            if (root.pixel(x, y) != colour) {
                return false;
            }
        }
    }
    return root.pixel(area.bottomRight()) == colour;
}

class MonitorWallpapersOnXvfb : public ::testing::Test, public test::CoreFixture
{
protected:
    void SetUp() override
    {
        for (const char* name : {"LEFT", "MID", "RIGHT"}) {
            xrandr({QStringLiteral("--delmonitor"), QLatin1String(name)});
        }
        ASSERT_TRUE(waitUntil([] { return !connectors().contains(QStringLiteral("MID")); }));
        ASSERT_TRUE(xrandr(setMonitor(QStringLiteral("LEFT"), kLeft) + setMonitor(QStringLiteral("MID"), kMid) +
                           setMonitor(QStringLiteral("RIGHT"), kRight, QStringLiteral("screen"))));
        ASSERT_TRUE(waitUntil([] {
            return connectors() == QStringList{QStringLiteral("LEFT"), QStringLiteral("MID"), QStringLiteral("RIGHT")};
        }));

        services.desktopBackend = std::make_unique<RootPixmapBackend>(g_server->display());
        services.sessionMonitors = std::make_unique<SessionMonitors>(nullptr, std::chrono::milliseconds(300));
        static_cast<test::FakeSpecialFolders&>(*services.specialFolders).folders[SpecialFolders::kAppData] =
            file(QStringLiteral("AppData"));
        for (const auto& [name, colour] : m_colours) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(colour);
            ASSERT_TRUE(picture.save(file(name + QStringLiteral(".png"))));
        }
    }

    std::string picture(const QString& name) const
    {
        return QFile::encodeName(file(name + QStringLiteral(".png"))).toStdString();
    }
    QRgb colour(const QString& name) const { return m_colours.at(name); }

    // Applies and waits for the outcome.
    ActionResult applyTo(WallpaperCore& core, const QString& name, const QString& monitor,
                         const QString& position = QStringLiteral("stretch"))
    {
        ActionResult result = ActionResult::NotSet;
        const ControlAnswer answer = [&](ActionResult answered, const QString&) { result = answered; };
        const ActionResult started = monitor.isEmpty()
                                         ? core.applyPath(picture(name), position, answer)
                                         : core.applyPathToMonitor(picture(name), position, monitor, answer);
        core.finishWork();
        return started == ActionResult::Done ? result : started;
    }

    WallpaperCore& startedCore()
    {
        WallpaperCore& core = makeCore();
        core.loadSettings();
        return core;
    }

private:
    std::map<QString, QRgb> m_colours = {{QStringLiteral("all"), 0xff204080},
                                         {QStringLiteral("green"), 0xff00c000},
                                         {QStringLiteral("magenta"), 0xffc000c0},
                                         {QStringLiteral("orange"), 0xffff8000}};
};

TEST_F(MonitorWallpapersOnXvfb, eachMonitorShowsItsOwnPictureAndGetsItBackWhenPluggedInAgain)
{
    WallpaperCore& core = startedCore();
    ASSERT_EQ(applyTo(core, QStringLiteral("all"), {}), ActionResult::Done);
    EXPECT_TRUE(shows(kLeft, colour(QStringLiteral("all"))) && shows(kMid, colour(QStringLiteral("all"))) &&
                shows(kRight, colour(QStringLiteral("all"))));

    // By connector, then by number in the desktop's order: the others keep what they show.
    ASSERT_EQ(applyTo(core, QStringLiteral("green"), QStringLiteral("MID")), ActionResult::Done);
    EXPECT_TRUE(shows(kMid, colour(QStringLiteral("green"))));
    EXPECT_TRUE(shows(kLeft, colour(QStringLiteral("all"))) && shows(kRight, colour(QStringLiteral("all"))));
    ASSERT_EQ(applyTo(core, QStringLiteral("magenta"), QStringLiteral("3")), ActionResult::Done);
    EXPECT_TRUE(shows(kRight, colour(QStringLiteral("magenta"))));
    EXPECT_TRUE(shows(kMid, colour(QStringLiteral("green"))) && shows(kLeft, colour(QStringLiteral("all"))));
    // The current wallpaper is still the picture of all monitors.
    EXPECT_EQ(core.currentPath().toStdString(), picture(QStringLiteral("all")));

    // Unplugged: no monitor shows its place any more, which has the desktop's colour; the entry
    // stays.
    ASSERT_TRUE(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("MID")}));
    EXPECT_TRUE(waitUntil([&] { return shows(kMid.adjusted(0, 0, 0, -120), kDesktopColour.rgb()); }));
    EXPECT_TRUE(shows(kRight, colour(QStringLiteral("magenta"))));
    EXPECT_EQ(core.monitorWallpapers().map().entries().size(), 2u);

    // Plugged in again, elsewhere and smaller: its own picture, stretched over its new place.
    const QRect back(640, 0, 800, 480);
    ASSERT_TRUE(xrandr(setMonitor(QStringLiteral("MID"), back)));
    EXPECT_TRUE(waitUntil([&] { return shows(back, colour(QStringLiteral("green"))); }));
    EXPECT_TRUE(shows(kRight, colour(QStringLiteral("magenta"))) && shows(kLeft, colour(QStringLiteral("all"))));

    // The next start puts the same map back on a desktop that forgot it.
    core.shutDown();
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    QString failure;
    ASSERT_TRUE(RootPixmapBackend(g_server->display())
                    .setWallpaper(QStringLiteral("/unused.bmp"), black, WallpaperPlacement::Tile, failure));
    ASSERT_TRUE(shows(back, 0xff000000));
    WallpaperCore& again = startedCore();
    again.restoreDesktop();
    again.finishWork();
    EXPECT_TRUE(shows(back, colour(QStringLiteral("green"))));
    EXPECT_TRUE(shows(kRight, colour(QStringLiteral("magenta"))) && shows(kLeft, colour(QStringLiteral("all"))));
}

TEST_F(MonitorWallpapersOnXvfb, aPictureForAllMonitorsLetsTheConnectedOnesGoAndKeepsTheOthers)
{
    WallpaperCore& core = startedCore();
    ASSERT_EQ(applyTo(core, QStringLiteral("green"), QStringLiteral("left")), ActionResult::Done);
    ASSERT_EQ(applyTo(core, QStringLiteral("magenta"), QStringLiteral("MID")), ActionResult::Done);
    // Each monitor of its own has its bitmap beside the desktop bitmap.
    const QDir bitmaps(file(QStringLiteral("AppData/Vistrel")));
    const auto ownBitmaps = [&bitmaps] {
        return bitmaps.entryList({QStringLiteral("Kvdesk-*.BMP")}, QDir::Files).size();
    };
    EXPECT_EQ(ownBitmaps(), 2);
    ASSERT_TRUE(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")}));
    ASSERT_TRUE(waitUntil([&] { return !core.monitorWallpapers().find(QStringLiteral("LEFT")); }));

    ASSERT_EQ(applyTo(core, QStringLiteral("orange"), {}, QStringLiteral("tile")), ActionResult::Done);
    // The bitmap of the monitor let go goes with it; the unplugged monitor's stays.
    EXPECT_EQ(ownBitmaps(), 1);
    EXPECT_TRUE(shows(kMid, colour(QStringLiteral("orange"))) && shows(kRight, colour(QStringLiteral("orange"))));
    const std::vector<MonitorPicture>& kept = core.monitorWallpapers().map().entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].connector, "LEFT");
    EXPECT_EQ(kept[0].picture, picture(QStringLiteral("green")));

    // In the settings, in keys older versions never read.
    core.settings().flush();
    SettingsStore store(services.dataFolder, "tester");
    EXPECT_EQ(readMonitorPictures(store).entries(), kept);

    ASSERT_TRUE(xrandr(setMonitor(QStringLiteral("LEFT"), kLeft)));
    EXPECT_TRUE(waitUntil([&] { return shows(kLeft, colour(QStringLiteral("green"))); }));
    EXPECT_TRUE(shows(kMid, colour(QStringLiteral("orange"))));
}

// A monitor's own picture deleted while it was unplugged: the lay-out after the monitors changed
// gives that monitor the picture of all monitors and says so, once while it keeps failing.
TEST_F(MonitorWallpapersOnXvfb, aPictureGoneIsToldOnceWhenTheMonitorsChange)
{
    WallpaperCore& core = startedCore();
    std::vector<ApplyFailure> told;
    QObject::connect(&core, &WallpaperCore::applyFailed,
                     [&told](const ApplyFailure& failure) { told.push_back(failure); });
    ASSERT_EQ(applyTo(core, QStringLiteral("all"), {}), ActionResult::Done);
    ASSERT_EQ(applyTo(core, QStringLiteral("green"), QStringLiteral("LEFT")), ActionResult::Done);
    ASSERT_TRUE(shows(kLeft, colour(QStringLiteral("green"))));
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("green.png"))));
    QDir bitmaps(file(QStringLiteral("AppData/Vistrel")));
    for (const QString& own : bitmaps.entryList({QStringLiteral("Kvdesk-*.BMP")}, QDir::Files)) {
        ASSERT_TRUE(bitmaps.remove(own));
    }

    ASSERT_TRUE(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("MID")}));
    ASSERT_TRUE(waitUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told[0].source, ApplySource::Layout);
    EXPECT_TRUE(told[0].reason.contains(file(QStringLiteral("green.png")))) << told[0].reason.toStdString();
    EXPECT_TRUE(shows(kLeft, colour(QStringLiteral("all"))));
    EXPECT_TRUE(shows(kRight, colour(QStringLiteral("all"))));
    // The entry stays: the picture may come back with the drive it was on.
    EXPECT_EQ(core.monitorWallpapers().map().entries().size(), 1u);

    ASSERT_TRUE(xrandr(setMonitor(QStringLiteral("MID"), kMid)));
    ASSERT_TRUE(waitUntil([&] { return shows(kMid, colour(QStringLiteral("all"))); }));
    core.finishWork();
    EXPECT_EQ(told.size(), 1u);
}

// With each monitor its own picture at each change, `next` gives the three monitors three pictures
// of the library, in order and then on from the last; at random, three different ones.
TEST_F(MonitorWallpapersOnXvfb, eachMonitorGetsItsOwnNextPicture)
{
    const QStringList names = {QStringLiteral("all"), QStringLiteral("green"), QStringLiteral("magenta"),
                               QStringLiteral("orange")};
    std::vector<LibraryEntry> entries;
    for (const QString& name : names) {
        entries.push_back({name.toStdString(), picture(name)});
    }
    writeLibrary(entries);
    WallpaperCore& core = startedCore();
    core.loadLibrary();
    ASSERT_TRUE(core.severalMonitors());
    core.setEachMonitorChanges(true);
    ASSERT_TRUE(core.eachMonitorChanges());

    const auto next = [&core] {
        ActionResult result = ActionResult::NotSet;
        core.next([&](ActionResult answered, const QString&) { result = answered; });
        core.finishWork();
        return result;
    };
    ASSERT_EQ(next(), ActionResult::Done);
    EXPECT_TRUE(shows(kLeft, colour(names[0])) && shows(kMid, colour(names[1])) && shows(kRight, colour(names[2])));
    ASSERT_EQ(next(), ActionResult::Done);
    EXPECT_TRUE(shows(kLeft, colour(names[3])) && shows(kMid, colour(names[0])) && shows(kRight, colour(names[1])));
    EXPECT_EQ(core.monitorWallpapers().map().entries().size(), 3u);

    core.setOrder(ChangeOrder::Random);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(next(), ActionResult::Done);
        const QImage root = rootWindowImage(g_server->display());
        const QRgb left = root.pixel(kLeft.center());
        const QRgb mid = root.pixel(kMid.center());
        const QRgb right = root.pixel(kRight.center());
        EXPECT_TRUE(left != mid && mid != right && left != right) << "round " << round;
    }

    // All the same again: one picture on every monitor, their own pictures let go.
    core.setEachMonitorChanges(false);
    core.setOrder(ChangeOrder::Ordered);
    ASSERT_EQ(next(), ActionResult::Done);
    const QRgb one = rootWindowImage(g_server->display()).pixel(kLeft.center());
    EXPECT_TRUE(shows(kMid, one) && shows(kRight, one));
    EXPECT_TRUE(core.monitorWallpapers().map().empty());
}

// The shape the preview gives a picture: the monitor chosen, the whole desktop for Span.
TEST_F(MonitorWallpapersOnXvfb, showsAPictureInTheShapeOfWhatItGoesOn)
{
    WallpaperCore& core = startedCore();
    struct Case
    {
        const char* position;
        const char* monitor;
        QSize shape;
    };
    for (const Case c : {Case{"Span", "", QSize(1920, 600)}, Case{"Span", "MID", QSize(1920, 600)},
                         Case{"Stretch", "MID", kMid.size()}, Case{"Center", "RIGHT", kRight.size()},
                         Case{"Stretch", "", QSize()}, Case{"Stretch", "DP-9", QSize()}}) {
        EXPECT_EQ(core.shownShape(QLatin1String(c.position), QLatin1String(c.monitor)), c.shape)
            << c.position << " on " << c.monitor;
    }
}

TEST_F(MonitorWallpapersOnXvfb, aMonitorThatIsNotThereIsRefusedNamingTheOnesThatAre)
{
    WallpaperCore& core = startedCore();
    ASSERT_EQ(applyTo(core, QStringLiteral("all"), {}), ActionResult::Done);
    const QImage before = rootWindowImage(g_server->display());

    for (const QString& name : {QStringLiteral("DP-9"), QStringLiteral("4"), QStringLiteral("0")}) {
        EXPECT_EQ(applyTo(core, QStringLiteral("green"), name), ActionResult::NoSuchMonitor) << name.toStdString();
    }
    const QString text = core.noSuchMonitorText(QStringLiteral("DP-9"));
    for (const QString& named : {QStringLiteral("DP-9"), QStringLiteral("1: LEFT 640\u00D7480"),
                                 QStringLiteral("2: MID 800\u00D7600"), QStringLiteral("3: RIGHT 480\u00D7600")}) {
        EXPECT_TRUE(text.contains(named)) << text.toStdString();
    }
    EXPECT_EQ(rootWindowImage(g_server->display()), before);
    EXPECT_TRUE(core.monitorWallpapers().map().empty());
}

} // namespace

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    XvfbServer server(QStringLiteral("1920x600x24"));
    if (!useForQt(server)) {
        return 1;
    }
    g_server = &server;
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
