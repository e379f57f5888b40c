// Monitors of their own on real GNOME Shell with two virtual monitors side by side. GNOME shows one
// picture on all monitors: each monitor's picture is drawn at its place in one picture of the
// whole desktop, shown spanned, and seen in GNOME Shell's own screenshots.

#include "GnomeShellSession.h"
#include "ProgramWorld.h"
#include "platform/PictureFile.h"
#include "platform/desktop/GSettingsBackend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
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

    // Kelvore itself on this session, a native Wayland client: it knows GNOME's two monitors, by
    // the names and places its screens give, and puts a picture on the second alone.
    void kelvoreKnowsTheMonitorsAndPutsAPictureOnOne()
    {
        ProgramWorld world;
        QVERIFY(world.ok());
        world.env() = m_shell->clientEnvironment(world.env());
        world.env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // gsettings writes through the session's dconf, with the machine's schemas.
        world.env().insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
        world.env().insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        // GNOME Shell runs as another user, who reads the bitmaps.
        for (const char* folder : {"", "data", "data/Vistrel"}) {
            const QString path = world.copy().file(QString::fromLatin1(folder));
            QVERIFY(QDir().mkpath(path) && shareWithSessionUser(path));
        }
        const QString picture = world.copy().file(QStringLiteral("data/green.png"));
        QVERIFY(solid(0xff00c000, {160, 120}).save(picture));
        QProcess* kelvore = world.start(windowedPrograms().first());

        const auto call = [](const QString& method, const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QStringLiteral("org.example.vistrel"), QStringLiteral("/org/example/vistrel"),
                method == QLatin1String("Get") ? QStringLiteral("org.freedesktop.DBus.Properties")
                                               : QStringLiteral("org.example.vistrel1"),
                method);
            message.setArguments(arguments);
            return QDBusConnection::sessionBus().call(message, QDBus::Block, 30000);
        };
        QList<QVariantMap> monitors;
        const bool known = waitUntil([&] {
            const QDBusMessage reply =
                call(QStringLiteral("Get"), {QStringLiteral("org.example.vistrel1"), QStringLiteral("Monitors")});
            if (reply.type() != QDBusMessage::ReplyMessage) {
                return false;
            }
            monitors = qdbus_cast<QList<QVariantMap>>(reply.arguments().value(0).value<QDBusVariant>().variant());
            return monitors.size() == 2;
        });
        // endOf() ends Kelvore: asked for only when the check failed.
        if (!known) {
            QFAIL(qPrintable(ProgramWorld::endOf(kelvore)));
        }
        QCOMPARE(monitors[0].value(QStringLiteral("x")).toInt(), 0);
        QCOMPARE(monitors[1].value(QStringLiteral("x")).toInt(), kMonitor.width());
        QCOMPARE(monitors[1].value(QStringLiteral("width")).toInt(), kMonitor.width());

        const QDBusMessage applied = call(QStringLiteral("ApplyToMonitor"),
                                          {QFile::encodeName(picture), QStringLiteral("stretch"), QStringLiteral("2")});
        if (applied.type() != QDBusMessage::ReplyMessage) {
            QFAIL(qPrintable(applied.errorMessage() + QLatin1Char('\n') + ProgramWorld::endOf(kelvore)));
        }
        // The window stands on the first monitor: hidden, the desktop shows.
        const QDBusMessage hidden = call(QStringLiteral("Hide"), {});
        QVERIFY2(hidden.type() == QDBusMessage::ReplyMessage, qPrintable(hidden.errorMessage()));
        // No picture for all monitors was ever applied: the first shows the desktop's colour.
        QVERIFY(shows(0xff3a6ea5, 0xff00c000));
    }
};

QTEST_GUILESS_MAIN(GnomeShellMonitorsTest)
#include "GnomeShellMonitorsTest.moc"
