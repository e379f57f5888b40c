// The XFCE backend against the real xfdesktop: Xvfb, a private session bus, xfconfd and
// xfdesktop, checked by the root window's pixels. Each position, a second picture through the
// same bitmap, a fresh account (xfdesktop started after the apply, by the tool) under each kind of
// system defaults, and per-workspace backdrops.
//
// xfconfd reads its system defaults from XDG_CONFIG_DIRS and, whatever that says, from /etc/xdg
// and (Debian's libxfce4util) /usr/share/desktop-base/profiles/xdg-config. The test's bus runs in
// a mount namespace that shows those folders empty, so the defaults are only those the test puts
// in its own XDG_CONFIG_DIRS: none, Debian's, or odd ones.

#include "PixelProbes.h"
#include "platform/PictureFile.h"
#include "platform/desktop/XfceBackend.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/RealSession.h"
#include "tests/support/SetWallpaperCopy.h"
#include "tests/support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Xlib's macros come after Qt's headers.
#include "tests/support/RootWindowImage.h"

using namespace vistrel;
using namespace vistrel::test;
using vistrel::test::IsolatedProcess;
using vistrel::test::SessionBus;
using vistrel::test::waitUntil;

namespace {

QList<Probe> probes(WallpaperPlacement placement)
{
    return quarterProbes(placement);
}

QImage solidPicture(QRgb colour)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

QList<Probe> everywhere(QRgb colour)
{
    return {{{0, 0}, colour}, {{160, 120}, colour}, {{319, 239}, colour}};
}

} // namespace

class XfceDesktopTest : public QObject
{
    Q_OBJECT

private:
    // One user's XFCE session: X server, session bus (xfconfd starts on it when first asked),
    // xfdesktop when the test starts it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<IsolatedProcess> m_xfdesktop;
    QProcessEnvironment m_environment;
    bool m_workspacesSet = false;
    QProcessEnvironment m_oldEnvironment = QProcessEnvironment::systemEnvironment();

    QString home(const QString& name) const { return m_home->filePath(name); }

    // The machine's own xfconf defaults, which xfconfd would read whatever XDG_CONFIG_DIRS says.
    static QStringList machineDefaults()
    {
        QStringList folders;
        for (const char* folder : {"/etc/xdg/xfce4/xfconf", "/etc/xfce4/xfconf",
                                   "/usr/share/desktop-base/profiles/xdg-config/xfce4/xfconf"}) {
            if (QFileInfo(QLatin1String(folder)).isDir()) {
                folders << QLatin1String(folder);
            }
        }
        return folders;
    }

    // The user's session, with the system defaults of the xfce4-desktop channel taken from
    // tests/data/xfconf/`defaults` (none when empty).
    bool startSession(const QString& defaults = {})
    {
        if (!defaults.isEmpty()) {
            const QString folder = home(QStringLiteral("system-config/xfce4/xfconf/xfce-perchannel-xml"));
            if (!QDir().mkpath(folder) || !QFile::copy(QStringLiteral(VISTREL_TEST_DATA_DIR "/xfconf/") + defaults,
                                                       folder + QStringLiteral("/xfce4-desktop.xml"))) {
                return false;
            }
        }
        m_bus = std::make_unique<SessionBus>(m_environment, home(QStringLiteral("bus.log")), machineDefaults(),
                                             home(QStringLiteral("empty")));
        if (m_bus->address().isEmpty()) {
            return false;
        }
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        // The backend's xfconf-query runs with this process's environment.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME", "DISPLAY"}) {
            qputenv(name, m_environment.value(QLatin1String(name)).toLocal8Bit());
        }
        // Icons would cover part of the picture.
        return setProperty(QStringLiteral("/desktop-icons/style"), QStringLiteral("int"), QStringLiteral("0"));
    }

    bool xfconf(const QStringList& arguments, QString* output = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("xfconf-query"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("xfce4-desktop")} + arguments);
        const bool done = process.waitForFinished(20000) && process.exitCode() == 0;
        if (output) {
            *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        }
        return done;
    }

    bool setProperty(const QString& property, const QString& type, const QString& value)
    {
        return xfconf({QStringLiteral("-p"), property, QStringLiteral("-n"), QStringLiteral("-t"), type,
                       QStringLiteral("-s"), value});
    }

    bool startDesktop()
    {
        if (!m_workspacesSet && !setWorkspaces(1, 0)) {
            return false;
        }
        m_xfdesktop = std::make_unique<IsolatedProcess>();
        return m_xfdesktop->start(QStringLiteral("xfdesktop"), {QStringLiteral("--disable-wm-check")}, m_environment,
                                  home(QStringLiteral("xfdesktop.log")));
    }

    bool waitForScreen(const QList<Probe>& expected, const QString& what, int ms = 30000)
    {
        QImage last;
        if (waitUntil([&] { return shows(last = rootWindowImage(m_server->display()), expected); }, ms)) {
            return true;
        }
        const QString file = QDir::temp().filePath(QStringLiteral("vistrel-xfce-failed.png"));
        last.save(file);
        qWarning("the desktop does not show %s; last picture of it in %s", qPrintable(what), qPrintable(file));
        return false;
    }

    // What a window manager announces, and what xfdesktop waits for before it draws: the number
    // of workspaces and the current one.
    bool setWorkspaces(int count, int current)
    {
        const auto set = [&](const QString& property, int value) {
            return QProcess::execute(QStringLiteral("xprop"),
                                     {QStringLiteral("-display"), m_server->display(), QStringLiteral("-root"),
                                      QStringLiteral("-f"), property, QStringLiteral("32c"), QStringLiteral("-set"),
                                      property, QString::number(value)}) == 0;
        };
        m_workspacesSet = true;
        return set(QStringLiteral("_NET_NUMBER_OF_DESKTOPS"), count) &&
               set(QStringLiteral("_NET_CURRENT_DESKTOP"), current);
    }

    bool apply(XfceBackend& backend, const QImage& picture, WallpaperPlacement placement)
    {
        const QString bitmap = home(QStringLiteral("data/Vistrel/Kvdesk.BMP"));
        QString failure;
        if (!QDir().mkpath(QFileInfo(bitmap).absolutePath()) || !PictureFile::saveAsBitmap(picture, bitmap) ||
            !backend.setWallpaper(bitmap, picture, placement, failure)) {
            qWarning("not applied: %s", qPrintable(failure));
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        const QString missing = vistrel::test::missingProgram(
            {QStringLiteral("xfdesktop"), QStringLiteral("xfconf-query"), QStringLiteral("dbus-daemon"),
             QStringLiteral("Xvfb"), QStringLiteral("xprop"), QStringLiteral("unshare")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)")));
        }
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<XvfbServer>(QStringLiteral("320x240x24"));
        QVERIFY(!m_server->display().isEmpty());
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"config", "data", "cache", "run", "system-config", "empty"}) {
            QVERIFY(QDir().mkpath(home(QLatin1String(folder))));
        }
        QFile::setPermissions(home(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("HOME"), m_home->path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home(QStringLiteral("run")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home(QStringLiteral("system-config")));
        // xfdesktop's own files: the MIME database it checks pictures with, its icons and GTK's.
        m_environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
        m_environment.insert(QStringLiteral("DISPLAY"), m_server->display());
        m_environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
        m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_environment.remove(QStringLiteral("SESSION_MANAGER"));
    }

    void cleanup()
    {
        m_workspacesSet = false;
        m_xfdesktop.reset();
        m_bus.reset();
        m_server.reset();
        m_home.reset();
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME", "DISPLAY"}) {
            const QString old = m_oldEnvironment.value(QLatin1String(name));
            if (m_oldEnvironment.contains(QLatin1String(name))) {
                qputenv(name, old.toLocal8Bit());
            } else {
                qunsetenv(name);
            }
        }
    }

    void showsEachPositionAndASecondPictureThroughTheSameBitmap()
    {
        QVERIFY(startSession());
        QVERIFY(startDesktop());
        // xfdesktop names the Xvfb monitor after its only output.
        QCOMPARE(XfceBackend::randrOutputNames(m_server->display()), QStringList{QStringLiteral("screen")});
        QVERIFY(waitUntil([&] {
            QString list;
            return xfconf({QStringLiteral("-l")}, &list) && list.contains(QStringLiteral("/last-image"));
        }));
        XfceBackend backend(m_server->display());
        for (const WallpaperPlacement placement :
             {WallpaperPlacement::Stretch, WallpaperPlacement::Center, WallpaperPlacement::Tile}) {
            QVERIFY(apply(backend, quarters(40, 30), placement));
            // A loaded machine may take long over xfdesktop's first drawing: it asks the session
            // bus for services (a file manager) that are not there, and waits for each answer.
            QVERIFY(waitForScreen(probes(placement), QStringLiteral("the picture"),
                                  placement == WallpaperPlacement::Stretch ? 90000 : 30000));
        }
        QVERIFY(apply(backend, solidPicture(0xffff00ff), WallpaperPlacement::Stretch));
        QVERIFY(waitForScreen(everywhere(0xffff00ff), QStringLiteral("the second picture")));
    }

    // An account where xfdesktop has never run, on a machine with the system defaults of each
    // row: the tool names the monitor as xfdesktop will, and xfdesktop, started afterwards, shows
    // the picture whatever monitors the defaults name.
    void freshAccountShowsThePictureWhenXfdesktopStarts_data()
    {
        QTest::addColumn<QString>("defaults");
        // A property the defaults give the channel, which shows that xfconfd reads them.
        QTest::addColumn<QString>("listed");
        QTest::newRow("no system defaults") << QString() << QString();
        // As Debian's desktop-base installs them: monitor0 and monitor1, without workspaces.
        QTest::newRow("Debian's defaults")
            << QStringLiteral("debian-desktop-base.xml") << QStringLiteral("/backdrop/screen0/monitor0/last-image");
        QTest::newRow("another machine's monitors")
            << QStringLiteral("other-machines-monitors.xml")
            << QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image");
        QTest::newRow("another user's picture on this monitor")
            << QStringLiteral("another-users-picture.xml")
            << QStringLiteral("/backdrop/screen0/monitorscreen/workspace0/last-image");
        QTest::newRow("no monitors") << QStringLiteral("no-monitors.xml")
                                     << QStringLiteral("/backdrop/single-workspace-mode");
        // xfconfd keeps what it could read of a broken file, or nothing.
        QTest::newRow("truncated file") << QStringLiteral("truncated.xml") << QString();
    }

    void freshAccountShowsThePictureWhenXfdesktopStarts()
    {
        QFETCH(QString, defaults);
        QFETCH(QString, listed);
        QVERIFY(startSession(defaults));
        QString list;
        xfconf({QStringLiteral("-l")}, &list);
        if (defaults.isEmpty()) {
            QVERIFY2(!list.contains(QStringLiteral("/backdrop")), qPrintable(list));
        } else if (!listed.isEmpty()) {
            QVERIFY2(list.split(QLatin1Char('\n')).contains(listed), qPrintable(list));
        }

        const QString picture = home(QStringLiteral("picture.bmp"));
        QVERIFY(PictureFile::saveAsBitmap(quarters(40, 30), picture));
        QProcess tool;
        QProcessEnvironment environment = m_environment;
        const QString setWallpaper = setWallpaperIn(m_home->path());
        QVERIFY(!setWallpaper.isEmpty());
        environment.insert(QStringLiteral("VISTREL_PROMPT_LOG"), home(QStringLiteral("prompts.log")));
        tool.setProcessEnvironment(environment);
        tool.start(setWallpaper, {picture, QStringLiteral("center")});
        QVERIFY(tool.waitForFinished(30000));
        const QByteArray errors = tool.readAllStandardError();
        QVERIFY2(tool.exitCode() == 0 && errors.contains("through the XFCE backend"), errors.constData());
        QString value;
        QVERIFY(xfconf({QStringLiteral("-p"), QStringLiteral("/backdrop/screen0/monitorscreen/workspace0/last-image")},
                       &value));
        QCOMPARE(value, home(QStringLiteral("data/Vistrel/Kvdesk.BMP")));

        QVERIFY(startDesktop());
        QVERIFY(waitForScreen(probes(WallpaperPlacement::Center), QStringLiteral("the picture")));
    }

    // Every workspace that has a backdrop of its own shows the picture. The fourth workspace gets
    // a picture of its own again after the apply: passing through it between two workspaces
    // makes sure that xfdesktop has drawn each of them afresh.
    void everyWorkspaceShowsThePicture()
    {
        QVERIFY(startSession());
        const QRgb old[] = {0xff000080, 0xff008000, 0xff800000, 0xff808080};
        QVERIFY(setProperty(QStringLiteral("/backdrop/single-workspace-mode"), QStringLiteral("bool"),
                            QStringLiteral("false")));
        const auto setOldPicture = [&](int w) {
            const QString file = home(QStringLiteral("old%1.bmp").arg(w));
            const QString base = QStringLiteral("/backdrop/screen0/monitorscreen/workspace%1/").arg(w);
            return PictureFile::saveAsBitmap(solidPicture(old[w]), file) &&
                   setProperty(base + QStringLiteral("image-style"), QStringLiteral("int"), QStringLiteral("3")) &&
                   setProperty(base + QStringLiteral("last-image"), QStringLiteral("string"), file);
        };
        for (int w = 0; w < 4; ++w) {
            QVERIFY(setOldPicture(w));
        }
        QVERIFY(setWorkspaces(4, 2));
        QVERIFY(startDesktop());
        QVERIFY(waitForScreen(everywhere(old[2]), QStringLiteral("the third workspace's own picture")));

        XfceBackend backend(m_server->display());
        QVERIFY(apply(backend, quarters(40, 30), WallpaperPlacement::Tile));
        const QList<Probe> ours = probes(WallpaperPlacement::Tile);
        QVERIFY(waitForScreen(ours, QStringLiteral("the picture on workspace 2")));
        QVERIFY(setOldPicture(3));
        for (const int w : {0, 1}) {
            QVERIFY(setWorkspaces(4, 3));
            QVERIFY(waitForScreen(everywhere(old[3]), QStringLiteral("the fourth workspace's own picture")));
            QVERIFY(setWorkspaces(4, w));
            QVERIFY(waitForScreen(ours, QStringLiteral("the picture on workspace %1").arg(w)));
        }
    }
};

QTEST_GUILESS_MAIN(XfceDesktopTest)
#include "XfceDesktopTest.moc"
