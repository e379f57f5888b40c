// The programs as native Wayland clients of a real compositor: headless sway (pixman renderer,
// screenshots by grim), each program's window found by its app id in sway's tree, and the main
// window seen through at the knob's opacity: the same window over a white and over a black
// wallpaper differs by exactly the share of the wallpaper that shows through.

#include "ProgramWorld.h"
#include "common/SettingValues.h"
#include "tests/support/RealSession.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace vistrel;
using namespace vistrel::test;

namespace {

const QString kAppId = QStringLiteral("org.example.vistrel");
const QSize kOutput(1024, 768);

// The first client window in a tree that sway printed; empty when there is none. (sway runs in a
// PID namespace of its own, so the pids it reports are not the test's: each case runs one program.)
QJsonObject firstView(const QJsonObject& node)
{
    if (node.contains(QStringLiteral("shell"))) {
        return node;
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(list)).toArray()) {
            if (const QJsonObject found = firstView(child.toObject()); !found.isEmpty()) {
                return found;
            }
        }
    }
    return {};
}

QRect rectOf(const QJsonObject& rect)
{
    return {rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
            rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()};
}

// The window's own pixels on the output, without the frame that sway draws.
QRect contentOf(const QJsonObject& view)
{
    const QRect outer = rectOf(view.value(QStringLiteral("rect")).toObject());
    const QRect inner = rectOf(view.value(QStringLiteral("window_rect")).toObject());
    return inner.translated(outer.topLeft()).intersected(QRect(QPoint(0, 0), kOutput)).adjusted(2, 2, -2, -2);
}

QList<QPoint> grid(const QRect& area)
{
    QList<QPoint> points;
    for (int y = area.top(); y <= area.bottom(); y += 7) {
        for (int x = area.left(); x <= area.right(); x += 7) {
            points << QPoint(x, y);
        }
    }
    return points;
}

} // namespace

class WaylandClientTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    std::unique_ptr<SwaySession> m_sway;

    QJsonObject shownWindow() const
    {
        const QJsonDocument tree =
            QJsonDocument::fromJson(m_sway->swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}));
        return firstView(tree.object());
    }

    // The output once it shows the wallpaper `colour` where no window is.
    QImage shotOverWallpaper(QRgb colour) const
    {
        m_sway->swaymsg({QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"), QColor(colour).name(),
                         QStringLiteral("solid_color")});
        QImage shot;
        waitUntil([&] {
            shot = m_sway->screenshot();
            return shot.size() == kOutput && shot.pixel(1, 1) == colour && shot.pixel(kOutput.width() - 2, 1) == colour;
        });
        return shot;
    }

    void startWayland(ProgramWorld& world)
    {
        world.env() = m_sway->clientEnvironment(world.env());
        world.env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }

private slots:
    void initTestCase()
    {
        const QString missing = missingProgram(
            {QStringLiteral("sway"), QStringLiteral("swaymsg"), QStringLiteral("swaybg"), QStringLiteral("grim"),
             QStringLiteral("unshare"), QStringLiteral("setpriv"), QStringLiteral("dbus-daemon")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)")));
        }
        QVERIFY(shareWithSessionUser(m_root.path()));
        m_sway = std::make_unique<SwaySession>(m_root.filePath(QStringLiteral("session")));
        QVERIFY2(m_sway->ok(), qPrintable(m_sway->error()));
        // Room for the main window beside the wallpaper, which the screenshots read at the corners.
        m_sway->swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("mode"),
                         QStringLiteral("%1x%2").arg(kOutput.width()).arg(kOutput.height())});
        QVERIFY(waitUntil([&] { return m_sway->screenshot().size() == kOutput; }));
    }

    void cleanupTestCase() { m_sway.reset(); }

    // The window of the case before has gone.
    void init()
    {
        QVERIFY(waitUntil([&] { return shownWindow().isEmpty(); }));
    }

    void everyProgramIsANativeClientNamedAfterTheApplication_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        for (const ProgramStart& start : windowedPrograms()) {
            QTest::newRow(qPrintable(start.program)) << start.program << start.argument;
        }
    }

    void everyProgramIsANativeClientNamedAfterTheApplication()
    {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        ProgramWorld world;
        QVERIFY(world.ok());
        startWayland(world);
        QProcess* process = world.start({program, argument});
        QVERIFY(process->state() == QProcess::Running);
        QJsonObject view;
        const bool shown = waitUntil([&] { return !(view = shownWindow()).isEmpty(); });
        const QString errors = ProgramWorld::stopAndReadErrors(process);
        QVERIFY2(shown, qPrintable(program + QStringLiteral(" showed no window:\n") + errors));
        QCOMPARE(view.value(QStringLiteral("shell")).toString(), QStringLiteral("xdg_shell"));
        QCOMPARE(view.value(QStringLiteral("app_id")).toString(), kAppId);
        // Qt's X11 tray must not be tried where no X server is.
        QVERIFY2(!errors.contains(QLatin1String("systemTrayWindowChanged")), qPrintable(errors));
    }

    void mainWindowIsSeenThroughAtTheKnobsOpacity_data()
    {
        QTest::addColumn<int>("visibility");
        QTest::newRow("opaque") << 100;
        QTest::newRow("half") << 50;
        QTest::newRow("least the knob keeps") << 29;
    }

    void mainWindowIsSeenThroughAtTheKnobsOpacity()
    {
        QFETCH(int, visibility);
        const int alpha = *visibilityAlpha(std::to_string(visibility));
        ProgramWorld world;
        QVERIFY(world.ok());
        startWayland(world);
        world.setVisibility(visibility);
        QProcess* kelvore = world.start(windowedPrograms().first());
        if (!waitUntil([&] { return !shownWindow().isEmpty(); })) {
            QFAIL(qPrintable(QStringLiteral("no window; Kelvore ") + ProgramWorld::endOf(kelvore)));
        }
        // Over white the window shows (1 - a) of white more than over black, on every pixel and
        // channel, whatever it draws there; the compositor rounds.
        const int throughWhite = 255 - alpha;
        QImage overWhite;
        QImage overBlack;
        QList<QPoint> points;
        QString mismatch;
        const bool blended = waitUntil([&] {
            // Where the window is once sway has placed it.
            points = grid(contentOf(shownWindow()));
            if (points.size() < 100) {
                mismatch = QStringLiteral("the window is not on the output");
                return false;
            }
            overWhite = shotOverWallpaper(qRgb(255, 255, 255));
            overBlack = shotOverWallpaper(qRgb(0, 0, 0));
            for (const QPoint& p : points) {
                const QRgb w = overWhite.pixel(p);
                const QRgb b = overBlack.pixel(p);
                for (const int difference : {qRed(w) - qRed(b), qGreen(w) - qGreen(b), qBlue(w) - qBlue(b)}) {
                    if (std::abs(difference - throughWhite) > 3) {
                        mismatch = QStringLiteral("at (%1, %2): %3 over white, %4 over black")
                                       .arg(p.x())
                                       .arg(p.y())
                                       .arg(QColor(w).name(), QColor(b).name());
                        return false;
                    }
                }
            }
            return true;
        });
        if (!blended) {
            overWhite.save(m_root.filePath(QStringLiteral("over-white.png")));
            overBlack.save(m_root.filePath(QStringLiteral("over-black.png")));
        }
        QVERIFY2(blended, qPrintable(mismatch));
        // And the window itself is there: its light background at the opacity over black.
        int drawn = 0;
        for (const QPoint& p : points) {
            drawn += qRed(overBlack.pixel(p)) >= alpha * 3 / 4 ? 1 : 0;
        }
        QVERIFY2(drawn > points.size() / 2, qPrintable(QStringLiteral("%1 of %2").arg(drawn).arg(points.size())));
    }
};

QTEST_GUILESS_MAIN(WaylandClientTest)
#include "WaylandClientTest.moc"
