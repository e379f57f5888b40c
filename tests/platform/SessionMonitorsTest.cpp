// The monitors of the session as Qt's X11 plug-in reports them, on a private Xvfb whose RandR
// monitors the tests add, move and remove with xrandr.
#include "platform/SessionMonitors.h"
#include "platform/desktop/DesktopBackend.h"
#include "tests/support/Wait.h"
#include "tests/support/Xrandr.h"
#include "tests/support/XvfbServer.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

using namespace vistrel;
using vistrel::test::setMonitor;
using vistrel::test::waitUntil;
using vistrel::test::xrandr;

namespace {

// Long enough that the steps of one xrandr call, delivered together, fall within it on a loaded
// machine; short beside the two seconds a re-lay may take.
constexpr std::chrono::milliseconds kSettle{500};

// The monitors each test starts from: three side by side, the right one holding Xvfb's output so
// that its automatic whole-screen monitor does not stand beside them.
const std::map<QString, QRect> kThree = {{QStringLiteral("LEFT"), QRect(0, 0, 640, 480)},
                                         {QStringLiteral("MID"), QRect(640, 0, 800, 600)},
                                         {QStringLiteral("RIGHT"), QRect(1440, 0, 480, 600)}};

std::map<QString, QRect> placesOf(const QList<SessionMonitor>& monitors)
{
    std::map<QString, QRect> places;
    for (const SessionMonitor& monitor : monitors) {
        places[monitor.connector] = monitor.geometry;
    }
    return places;
}

// The places in a failure message.
QString describe(const QList<SessionMonitor>& monitors)
{
    QStringList lines;
    for (const SessionMonitor& monitor : monitors) {
        lines.append(monitor.displayName() +
                     QStringLiteral(" at %1,%2").arg(monitor.geometry.x()).arg(monitor.geometry.y()));
    }
    return lines.join(QStringLiteral("; "));
}

class SessionMonitorsOnXvfb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Xvfb refuses to set a monitor that exists, and Qt misses a monitor removed and set again
        // before it has seen the removal: the ones a test left go first, and Qt sees them go. Each
        // has its own call, as a name that is not there fails the call.
        for (const auto& [name, place] : kThree) {
            xrandr({QStringLiteral("--delmonitor"), name});
        }
        ASSERT_TRUE(waitUntil([] {
            const auto places = placesOf(SessionMonitors::current());
            return std::none_of(kThree.begin(), kThree.end(),
                                [&](const auto& monitor) { return places.count(monitor.first) > 0; });
        }));
        ASSERT_TRUE(
            xrandr(setMonitor(QStringLiteral("LEFT"), kThree.at(QStringLiteral("LEFT"))) +
                   setMonitor(QStringLiteral("MID"), kThree.at(QStringLiteral("MID"))) +
                   setMonitor(QStringLiteral("RIGHT"), kThree.at(QStringLiteral("RIGHT")), QStringLiteral("screen"))));
        ASSERT_TRUE(waitUntil([] { return placesOf(SessionMonitors::current()) == kThree; }))
            << "Qt did not report the three monitors";
    }
};

} // namespace

TEST_F(SessionMonitorsOnXvfb, numbersTheMonitorsInTheDesktopsOrderAndNamesThemByConnector)
{
    const SessionMonitors monitors(nullptr, kSettle);
    ASSERT_EQ(placesOf(monitors.monitors()), kThree);
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(monitors.monitors().size(), screens.size());
    for (int i = 0; i < screens.size(); ++i) {
        const SessionMonitor& monitor = monitors.monitors()[i];
        EXPECT_EQ(monitor.number, i + 1);
        EXPECT_EQ(monitor.connector, screens[i]->name());
        // Xvfb's monitors have no EDID: the connector is the stable name.
        EXPECT_EQ(monitor.identity(), QString());
        EXPECT_EQ(monitor.stableName(), monitor.connector);
        const QRect place = kThree.at(monitor.connector);
        EXPECT_EQ(monitor.displayName(), QStringLiteral("%1: %2 %3\u00D7%4")
                                             .arg(i + 1)
                                             .arg(monitor.connector)
                                             .arg(place.width())
                                             .arg(place.height()));
    }

    for (const SessionMonitor& monitor : monitors.monitors()) {
        const auto byConnector = monitors.find(monitor.connector.toLower());
        const auto byNumber = monitors.find(QString::number(monitor.number));
        ASSERT_TRUE(byConnector && byNumber);
        EXPECT_EQ(*byConnector, monitor);
        EXPECT_EQ(*byNumber, monitor);
    }
    EXPECT_FALSE(monitors.find(QStringLiteral("DP-9")));
    EXPECT_FALSE(monitors.find(QStringLiteral("0")));
    EXPECT_FALSE(monitors.find(QStringLiteral("4")));
}

// Several monitors going or coming in one call are several steps for Qt and one change of the
// layout. (Qt 6.4 misses a RandR monitor deleted and set again in one batch of events, so a
// monitor moves here by going and coming back elsewhere.)
TEST_F(SessionMonitorsOnXvfb, reportsMonitorsRemovedTogetherAndAddedTogetherAsOneChangeEach)
{
    SessionMonitors monitors(nullptr, kSettle);
    QSignalSpy changes(&monitors, &SessionMonitors::layoutChanged);
    std::map<QString, QRect> expected = {{QStringLiteral("RIGHT"), kThree.at(QStringLiteral("RIGHT"))}};

    ASSERT_TRUE(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("MID"), QStringLiteral("--delmonitor"),
                        QStringLiteral("LEFT")}));
    EXPECT_TRUE(waitUntil([&] { return placesOf(monitors.monitors()) == expected; }))
        << describe(monitors.monitors()).toStdString();
    EXPECT_EQ(changes.count(), 1);

    const QRect below(0, 480, 640, 120);
    ASSERT_TRUE(xrandr(setMonitor(QStringLiteral("MID"), kThree.at(QStringLiteral("MID"))) +
                       setMonitor(QStringLiteral("LEFT"), below)));
    expected[QStringLiteral("MID")] = kThree.at(QStringLiteral("MID"));
    expected[QStringLiteral("LEFT")] = below;
    EXPECT_TRUE(waitUntil([&] { return placesOf(monitors.monitors()) == expected; }))
        << describe(monitors.monitors()).toStdString();
    EXPECT_EQ(changes.count(), 2);
}

// An apply at work reads the screens on a thread of its own, where Qt's screens must not be
// touched: it gets the places the GUI thread read last, kept as monitors go and come.
TEST_F(SessionMonitorsOnXvfb, anotherThreadSeesTheScreensTheGuiThreadSaw)
{
    const auto seenElsewhere = [] {
        std::map<QString, QRect> places;
        std::thread([&places] {
            for (const ScreenPlace& screen : sessionScreens()) {
                places[screen.connector] = screen.geometry;
            }
        }).join();
        return places;
    };
    SessionMonitors monitors(nullptr, kSettle);
    EXPECT_EQ(seenElsewhere(), kThree);

    ASSERT_TRUE(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("MID")}));
    std::map<QString, QRect> expected = kThree;
    expected.erase(QStringLiteral("MID"));
    EXPECT_TRUE(waitUntil([&] { return seenElsewhere() == expected; }));
    // The bitmap's size for the screen, read there too.
    std::optional<DesktopScreen> screen;
    std::thread([&screen] { screen = sessionScreen(); }).join();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->size, QSize(1920, 600));
    EXPECT_EQ(screen->monitors.size(), 2);
}

TEST_F(SessionMonitorsOnXvfb, aMonitorPluggedInAgainGetsItsOwnPictureBack)
{
    SessionMonitors monitors(nullptr, kSettle);
    const auto mid = monitors.find(QStringLiteral("MID"));
    ASSERT_TRUE(mid);
    MonitorPictureMap map;
    map.assign(mid->connected(), monitors.connectedMonitors(), "/p/mid.jpg", "Center");

    ASSERT_TRUE(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("MID")}));
    ASSERT_TRUE(waitUntil([&] { return !monitors.find(QStringLiteral("MID")); }));
    for (const MonitorChoice& choice : picturesForMonitors(map, monitors.connectedMonitors(), "/p/all.jpg", "Tile")) {
        EXPECT_EQ(choice.picture, "/p/all.jpg");
    }
    EXPECT_EQ(map.entries().size(), 1u);

    ASSERT_TRUE(xrandr(setMonitor(QStringLiteral("MID"), kThree.at(QStringLiteral("MID")))));
    ASSERT_TRUE(waitUntil([&] { return monitors.find(QStringLiteral("MID")).has_value(); }));
    const auto connected = monitors.connectedMonitors();
    const auto choices = picturesForMonitors(map, connected, "/p/all.jpg", "Tile");
    for (std::size_t i = 0; i < connected.size(); ++i) {
        EXPECT_EQ(choices[i].picture, connected[i].connector == "MID" ? "/p/mid.jpg" : "/p/all.jpg")
            << connected[i].connector;
    }
}

struct NameCase
{
    std::string name;
    SessionMonitor monitor;
    QString identity;
    QString displayName;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class SessionMonitorNames : public ::testing::TestWithParam<NameCase>
{};

TEST_P(SessionMonitorNames, nameTheDisplayElseItsConnector)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(c.monitor.identity(), c.identity);
    EXPECT_EQ(c.monitor.stableName(), c.identity.isEmpty() ? c.monitor.connector : c.identity);
    EXPECT_EQ(c.monitor.displayName(), c.displayName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionMonitorNames,
    ::testing::Values(
        NameCase{"makeModelAndSerial",
                 {1, QStringLiteral("DP-1"), QStringLiteral("DELL"), QStringLiteral("U2720Q"), QStringLiteral("7XK1"),
                  QRect(0, 0, 2560, 1440), 1.0},
                 QStringLiteral("DELL U2720Q 7XK1"),
                 QStringLiteral("1: DELL U2720Q (DP-1) 2560\u00D71440")},
        NameCase{"noNamesAtAll",
                 {2, QStringLiteral("HDMI-1"), {}, {}, {}, QRect(2560, 0, 1920, 1080), 1.0},
                 {},
                 QStringLiteral("2: HDMI-1 1920\u00D71080")},
        NameCase{"blankNamesCountAsNone",
                 {1, QStringLiteral("eDP-1"), QStringLiteral(" "), {}, QStringLiteral(" "), QRect(0, 0, 800, 600), 1.0},
                 {},
                 QStringLiteral("1: eDP-1 800\u00D7600")},
        NameCase{"serialOnlyIsAnIdentityButNoProductName",
                 {3, QStringLiteral("DP-2"), {}, {}, QStringLiteral("SN42"), QRect(0, 0, 1024, 768), 1.0},
                 QStringLiteral("SN42"),
                 QStringLiteral("3: DP-2 1024\u00D7768")},
        NameCase{"scaledMonitorShowsItsDevicePixels",
                 {1,
                  QStringLiteral("HEADLESS-1"),
                  QStringLiteral("headless"),
                  QStringLiteral("headless"),
                  {},
                  QRect(0, 0, 1280, 720),
                  2.0},
                 QStringLiteral("headless headless"),
                 QStringLiteral("1: headless headless (HEADLESS-1) 2560\u00D71440")}));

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
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
