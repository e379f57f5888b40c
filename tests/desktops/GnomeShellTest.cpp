// Vistrel on real GNOME Shell (headless, mutter's virtual monitor): Tile shows real tiles where
// GNOME's own tiling would stretch one tile over the screen, and on this Wayland compositor too
// the knob makes the main window see-through, seen in GNOME Shell's own screenshots.

#include "GnomeShellSession.h"
#include "ProgramWorld.h"
#include "common/SettingValues.h"
#include "platform/PictureFile.h"
#include "platform/desktop/GSettingsBackend.h"
#include "tests/support/QuarterPicture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace vistrel;
using namespace vistrel::test;

namespace {

const QSize kMonitor(1280, 800);

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class GnomeShellTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    std::unique_ptr<GnomeShellSession> m_shell;

    bool gsettings(const QStringList& arguments) const
    {
        return QProcess::execute(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + arguments) == 0;
    }

    // The desktop as it shows outside the overview, which GNOME Shell opens by itself once it has
    // started.
    QImage desktopShot()
    {
        m_shell->leaveOverview();
        return m_shell->screenshot();
    }

    // The desktop in one solid colour, no picture.
    QImage shotOverColour(const QString& colour)
    {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        gsettings({schema, QStringLiteral("picture-options"), QStringLiteral("none")});
        gsettings({schema, QStringLiteral("color-shading-type"), QStringLiteral("solid")});
        gsettings({schema, QStringLiteral("primary-color"), colour});
        const QRgb wanted = QColor(colour).rgb();
        QImage shot;
        waitUntil([&] {
            shot = desktopShot();
            return !shot.isNull() && near(shot.pixel(5, kMonitor.height() - 5), wanted, 2) &&
                   near(shot.pixel(kMonitor.width() - 5, kMonitor.height() - 5), wanted, 2);
        });
        return shot;
    }

private slots:
    void initTestCase()
    {
        const QString missing =
            missingProgram({QStringLiteral("gnome-shell"), QStringLiteral("dbus-daemon"), QStringLiteral("gsettings"),
                            QStringLiteral("unshare"), QStringLiteral("setpriv")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)")));
        }
        QVERIFY(shareWithSessionUser(m_root.path()));
        m_shell = std::make_unique<GnomeShellSession>(m_root.filePath(QStringLiteral("session")), kMonitor);
        QVERIFY2(m_shell->ok(), qPrintable(m_shell->error()));
        // gsettings, run by the backend and by the test, writes through the session's dconf.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_shell->sessionBus().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_shell->configHome()));
        qputenv("GSETTINGS_BACKEND", "dconf");
        // The settings are GNOME Shell's own, read through the machine's schemas, as the shell
        // reads them: this test takes the system's data folders on purpose.
        qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    }

    void cleanupTestCase() { m_shell.reset(); }

    void tileShowsThePictureTiledFromTheTopLeftCorner()
    {
        const QString bitmap = m_root.filePath(QStringLiteral("data/Vistrel/Kvdesk.BMP"));
        QVERIFY(QDir().mkpath(QFileInfo(bitmap).path()));
        const QImage tile = quarters(40, 30);
        QVERIFY(PictureFile::saveAsBitmap(tile, bitmap));
        GSettingsBackend backend(GSettingsBackend::gnome(), [] { return kMonitor; });
        QString failure;
        QVERIFY2(backend.setWallpaper(bitmap, tile, WallpaperPlacement::Tile, failure), qPrintable(failure));

        // The middle of each quarter of tiles all over the monitor, below GNOME's top bar and its
        // notices.
        QList<QPoint> points;
        for (int y = 127; y < kMonitor.height(); y += 95) {
            for (int x = 10; x < kMonitor.width(); x += 130) {
                points << QPoint(x, y);
            }
        }
        QImage shot;
        QPoint wrong;
        const bool tiled = waitUntil([&] {
            shot = desktopShot();
            if (shot.size() != kMonitor) {
                return false;
            }
            for (const QPoint& p : points) {
                if (!near(shot.pixel(p), tile.pixel(p.x() % 40, p.y() % 30), 8)) {
                    wrong = p;
                    return false;
                }
            }
            return true;
        });
        if (!tiled) {
            shot.save(QDir::temp().filePath(QStringLiteral("vistrel-gnome-tile-failed.png")));
        }
        QVERIFY2(tiled, qPrintable(QStringLiteral("at (%1, %2): %3")
                                       .arg(wrong.x())
                                       .arg(wrong.y())
                                       .arg(QColor(shot.isNull() ? 0 : shot.pixel(wrong)).name())));
    }

    void knobMakesTheMainWindowSeeThrough_data()
    {
        QTest::addColumn<int>("visibility");
        QTest::newRow("opaque") << 100;
        QTest::newRow("half") << 50;
    }

    void knobMakesTheMainWindowSeeThrough()
    {
        QFETCH(int, visibility);
        const int throughWhite = 255 - *visibilityAlpha(std::to_string(visibility));
        ProgramWorld world;
        QVERIFY(world.ok());
        world.env() = m_shell->clientEnvironment(world.env());
        world.env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        world.setVisibility(visibility);
        QProcess* kelvore = world.start(windowedPrograms().first());

        // The window is where the desktop shows (1 - a) of white more over white than over black;
        // GNOME's own top bar and the window's frame, which Qt draws, show no difference.
        int seenThrough = 0;
        const bool shown = waitUntil([&] {
            const QImage overWhite = shotOverColour(QStringLiteral("#ffffff"));
            const QImage overBlack = shotOverColour(QStringLiteral("#000000"));
            seenThrough = 0;
            for (int y = 40; y < kMonitor.height(); y += 2) {
                for (int x = 0; x < kMonitor.width(); x += 2) {
                    seenThrough += near(qRgb(throughWhite, throughWhite, throughWhite),
                                        qRgb(qRed(overWhite.pixel(x, y)) - qRed(overBlack.pixel(x, y)),
                                             qGreen(overWhite.pixel(x, y)) - qGreen(overBlack.pixel(x, y)),
                                             qBlue(overWhite.pixel(x, y)) - qBlue(overBlack.pixel(x, y))),
                                        3)
                                       ? 1
                                       : 0;
                }
            }
            // The window's client area is about 495 × 360 pixels; every fourth is looked at.
            return seenThrough > 30000;
        });
        if (!shown) {
            QFAIL(qPrintable(QStringLiteral("%1 pixels seen through; Kelvore %2")
                                 .arg(seenThrough)
                                 .arg(ProgramWorld::endOf(kelvore))));
        }
    }
};

QTEST_GUILESS_MAIN(GnomeShellTest)
#include "GnomeShellTest.moc"
