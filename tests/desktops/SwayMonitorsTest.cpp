// The monitors of the session as Qt's Wayland plug-in reports sway's outputs: the test itself is a
// client of headless sway, whose outputs it adds, disables, enables and moves with swaymsg.
#include "platform/SessionMonitors.h"
#include "tests/support/RealSession.h"
#include "tests/support/Wait.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace vistrel;
using vistrel::test::SwaySession;
using vistrel::test::waitUntil;

namespace {

SwaySession* g_sway = nullptr;

QStringList connectors(const QList<SessionMonitor>& monitors)
{
    QStringList names;
    for (const SessionMonitor& monitor : monitors) {
        names.append(monitor.connector);
    }
    names.sort();
    return names;
}

QString describe(const QList<SessionMonitor>& monitors)
{
    QStringList lines;
    for (const SessionMonitor& monitor : monitors) {
        lines.append(monitor.displayName() +
                     QStringLiteral(" at %1,%2").arg(monitor.geometry.x()).arg(monitor.geometry.y()));
    }
    return lines.join(QStringLiteral("; "));
}

} // namespace

// sway 1.7 answers "output HEADLESS-2 disable" with success on the headless backend here and
// keeps the output active, so an output going away is checked on Xvfb only.
TEST(SwayMonitors, followsOutputsCreatedAndMovedAndTellsTwinOutputsApart)
{
    SessionMonitors monitors;
    QSignalSpy changes(&monitors, &SessionMonitors::layoutChanged);
    ASSERT_EQ(connectors(monitors.monitors()), QStringList{QStringLiteral("HEADLESS-1")});

    g_sway->swaymsg({QStringLiteral("create_output")});
    ASSERT_TRUE(waitUntil([&] {
        return connectors(monitors.monitors()) ==
               QStringList{QStringLiteral("HEADLESS-1"), QStringLiteral("HEADLESS-2")};
    })) << connectors(monitors.monitors()).join(QLatin1Char(' ')).toStdString();
    const int afterCreate = int(changes.count());
    EXPECT_GE(afterCreate, 1);

    g_sway->swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("pos"), QStringLiteral("0"),
                     QStringLiteral("0")});
    g_sway->swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("pos"), QStringLiteral("0"),
                     QStringLiteral("240")});
    ASSERT_TRUE(waitUntil([&] {
        const auto first = monitors.find(QStringLiteral("HEADLESS-1"));
        const auto second = monitors.find(QStringLiteral("HEADLESS-2"));
        return first && second && first->geometry == QRect(0, 0, 320, 240) &&
               second->geometry.topLeft() == QPoint(0, 240);
    })) << describe(monitors.monitors()).toStdString();
    EXPECT_GT(changes.count(), afterCreate);

    const SessionMonitor first = *monitors.find(QStringLiteral("HEADLESS-1"));
    const SessionMonitor second = *monitors.find(QStringLiteral("HEADLESS-2"));
    EXPECT_NE(first.number, second.number);
    // Both outputs report the same make and model: a picture given to one is kept by connector.
    std::fprintf(stderr, "sway reports: %s\n", qPrintable(describe(monitors.monitors())));
    EXPECT_EQ(first.identity(), second.identity());
    MonitorPictureMap map;
    map.assign(second.connected(), monitors.connectedMonitors(), "/p/second.jpg", "Center");
    const auto connected = monitors.connectedMonitors();
    const auto choices = picturesForMonitors(map, connected, "/p/all.jpg", "Tile");
    for (std::size_t i = 0; i < connected.size(); ++i) {
        EXPECT_EQ(choices[i].picture, connected[i].connector == "HEADLESS-2" ? "/p/second.jpg" : "/p/all.jpg");
    }
}

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms/libqwayland-generic.so"))) {
        std::fprintf(stderr, "Qt's Wayland plug-in is missing: scripts/install-deps.sh installs qt6-wayland\n");
        return 1;
    }
    // Under root sway runs as another user, who must reach its folder.
    QTemporaryDir root;
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    SwaySession sway(root.filePath(QStringLiteral("sway")));
    if (!sway.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(sway.error()));
        return 1;
    }
    g_sway = &sway;
    const QProcessEnvironment session = sway.clientEnvironment(QProcessEnvironment::systemEnvironment());
    // The compositor's runtime folder belongs to the user it runs as: the socket is named by its
    // full path instead.
    qputenv("WAYLAND_DISPLAY", (session.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') +
                                session.value(QStringLiteral("WAYLAND_DISPLAY")))
                                   .toLocal8Bit());
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
