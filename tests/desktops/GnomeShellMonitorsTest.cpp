// Monitors of their own on real GNOME Shell with two virtual monitors side by side. GNOME shows one
// picture on all monitors: each monitor's picture is drawn at its place in one picture of the
// whole desktop, shown spanned, and seen in GNOME Shell's own screenshots.

#include "GnomeShellSession.h"
#include "ProgramWorld.h"
#include "platform/PictureFile.h"
#include "platform/desktop/GSettingsBackend.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vistrel;
using namespace vistrel::test;

namespace {

const QSize kMonitor(800, 600);

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QImage solid(QRgb colour, QSize size = {64, 48})
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

} // namespace

class GnomeShellMonitorsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    std::unique_ptr<GnomeShellSession> m_shell;

    // Waits until the desktop shows `left` on the left monitor and `right` on the right one,
    // looked at below the top bar; keeps the last screenshot for the message when it never does.
    bool shows(QRgb left, QRgb right)
    {
        QImage shot;
        const bool seen = waitUntil([&] {
            m_shell->leaveOverview();
            shot = m_shell->screenshot();
            if (shot.width() < 2 * kMonitor.width()) {
                return false;
            }
            for (const QPoint& p : {QPoint(40, 100), QPoint(400, 300), QPoint(760, 560)}) {
                if (!near(shot.pixel(p), left, 8) || !near(shot.pixel(p + QPoint(kMonitor.width(), 0)), right, 8)) {
                    return false;
                }
            }
            return true;
        });
        if (!seen) {
            shot.save(QDir::temp().filePath(QStringLiteral("vistrel-gnome-monitors-failed.png")));
        }
        return seen;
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
        m_shell = std::make_unique<GnomeShellSession>(m_root.filePath(QStringLiteral("session")), kMonitor, 2);
        QVERIFY2(m_shell->ok(), qPrintable(m_shell->error()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_shell->sessionBus().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_shell->configHome()));
        qputenv("GSETTINGS_BACKEND", "dconf");
        qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");

        // Headless GNOME Shell now and then starts without drawing any background on its second
        // virtual monitor, which then stays black whatever the settings say. A plain colour on
        // both monitors shows the session draws them; without it there is nothing to test.
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        for (const auto& [key, value] : {std::pair{QStringLiteral("picture-options"), QStringLiteral("none")},
                                         std::pair{QStringLiteral("color-shading-type"), QStringLiteral("solid")},
                                         std::pair{QStringLiteral("primary-color"), QStringLiteral("#102030")}}) {
            QProcess::execute(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value});
        }
        if (!shows(0xff102030, 0xff102030)) {
            QSKIP("GNOME Shell drew no background on its second virtual monitor this time");
        }
    }

    void cleanupTestCase() { m_shell.reset(); }

    void eachMonitorShowsItsOwnPictureInOneSpannedPicture()
    {
        const QString folder = m_root.filePath(QStringLiteral("data/Vistrel"));
        QVERIFY(QDir().mkpath(folder));
        const QString all = folder + QStringLiteral("/Kvdesk.BMP");
        const QString own = folder + QStringLiteral("/Kvdesk-RIGHT.BMP");
        QVERIFY(PictureFile::saveAsBitmap(solid(0xff2050a0), all));
        QVERIFY(PictureFile::saveAsBitmap(solid(0xffe0c000), own));
        // The places of GNOME's virtual monitors, as Kelvore on this session reads them from its
        // screens: side by side, in their order.
        GSettingsBackend backend(
            GSettingsBackend::gnome(), [] { return QSize(2 * kMonitor.width(), kMonitor.height()); },
            [] {
                return QList<GSettingsBackend::MonitorArea>{
                    {QStringLiteral("Meta-0"), QRect(QPoint(0, 0), kMonitor)},
                    {QStringLiteral("Meta-1"), QRect(QPoint(kMonitor.width(), 0), kMonitor)}};
            });

        QStringList missing;
        QString failure;
        QVERIFY2(backend.setMonitorWallpapers(all, WallpaperPlacement::Stretch,
                                              {{QStringLiteral("Meta-1"), own, WallpaperPlacement::Stretch},
                                               {QStringLiteral("Meta-7"), own, WallpaperPlacement::Center}},
                                              missing, failure),
                 qPrintable(failure));
        QCOMPARE(missing, QStringList{QStringLiteral("Meta-7")});
        QVERIFY(shows(0xff2050a0, 0xffe0c000));
        // The dark key names the same picture, so a session in dark mode shows it too.
        QProcess dark;
        dark.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"),
                                                 QStringLiteral("picture-uri-dark")});
        QVERIFY(dark.waitForFinished(20000));
        QVERIFY2(dark.readAllStandardOutput().contains("Kvdesk-Monitors.BMP"), "the dark key names another picture");

        // The left monitor's own picture, the right one back to the picture of all monitors.
        QVERIFY(backend.setMonitorWallpapers(all, WallpaperPlacement::Stretch,
                                             {{QStringLiteral("Meta-0"), own, WallpaperPlacement::Stretch}}, missing,
                                             failure));
        QVERIFY(shows(0xffe0c000, 0xff2050a0));

        // Span: one picture of the monitors' shape, its left half on the left monitor.
        QImage across(2 * kMonitor.width(), kMonitor.height(), QImage::Format_RGB32);
        across.fill(0xff2050a0);
        for (int y = 0; y < across.height(); ++y) {
            for (int x = kMonitor.width(); x < across.width(); ++x) {
                across.setPixel(x, y, 0xffe0c000);
            }
        }
        QVERIFY(PictureFile::saveAsBitmap(across, all));
        QVERIFY2(backend.setMonitorWallpapers(all, WallpaperPlacement::Span, {}, missing, failure),
                 qPrintable(failure));
        QVERIFY(shows(0xff2050a0, 0xffe0c000));
    }
};

QTEST_GUILESS_MAIN(GnomeShellMonitorsTest)
#include "GnomeShellMonitorsTest.moc"
