// The main program as a native Wayland client of headless sway, with waybar's tray module as the
// StatusNotifierItem watcher and host on a private session bus. The test plays the host's clicks
// over the bus and closes the window as the compositor's close does; the window is found by its
// app id in sway's tree. sway places windows itself: there is no corner to check here.
#include "StatusNotifierHost.h"
#include "tests/support/AppCopy.h"
#include "tests/support/RealSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

using namespace vistrel::test;

namespace {

constexpr int kDeadlineMs = 30000;
const QString kStartToken = QStringLiteral("~~..::zorp::..~~");
const QString kAppId = QStringLiteral("org.example.vistrel");

const char* const kWaybarConfig = R"({
    "layer": "top",
    "position": "top",
    "height": 20,
    "modules-left": [],
    "modules-center": [],
    "modules-right": ["tray"],
    "tray": {"spacing": 4}
}
)";

// A window of the program in sway's tree: the main window is "Vistrel" (the wait box of the
// start has a title of its own).
struct SwayWindow
{
    bool visible = false;
    QString title;
};

void collectWindows(const QJsonObject& node, const QString& appId, QList<SwayWindow>& found)
{
    if (node.value(QStringLiteral("app_id")).toString() == appId) {
        found.append(
            SwayWindow{node.value(QStringLiteral("visible")).toBool(), node.value(QStringLiteral("name")).toString()});
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            collectWindows(child.toObject(), appId, found);
        }
    }
}

// The processes running the executable `program`.
QList<pid_t> processesOf(const QString& program)
{
    QList<pid_t> found;
    const QString target = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == target) {
            found.append(pid_t(pid));
        }
    }
    return found;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class WaybarTrayProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void waybarBringsWindowBack();
};

void WaybarTrayProcessTest::waybarBringsWindowBack()
{
    const QString missing = missingProgram({QStringLiteral("sway"), QStringLiteral("swaymsg"), QStringLiteral("grim"),
                                            QStringLiteral("waybar"), QStringLiteral("dbus-daemon"),
                                            QStringLiteral("gdbus"), QStringLiteral("unshare")});
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("scripts/install-deps.sh installs ") + missing));
    QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so")),
             "Qt's Wayland plug-in is missing: scripts/install-deps.sh installs qt6-wayland");

    // Under root sway runs as another user, who must reach its folder.
    QTemporaryDir root;
    QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther));
    SwaySession sway(root.filePath(QStringLiteral("sway")));
    QVERIFY2(sway.ok(), qPrintable(sway.error()));

    AppCopy copy;
    QVERIFY(copy.ok());
    // The session's programs see the compositor by the full path of its socket, and keep the
    // copy's own runtime folder (the compositor's belongs to the user it runs as).
    QProcessEnvironment& env = copy.env();
    const QProcessEnvironment swayEnv = sway.clientEnvironment(env);
    for (const QString& name :
         {QStringLiteral("SWAYSOCK"), QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XDG_SESSION_TYPE")}) {
        env.insert(name, swayEnv.value(name));
    }
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), swayEnv.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') +
                                                      swayEnv.value(QStringLiteral("WAYLAND_DISPLAY")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("HOME"), copy.file(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), copy.file(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), copy.file(QStringLiteral("config-dirs")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    QVERIFY(QDir().mkpath(copy.file(QStringLiteral("home"))));
    QVERIFY(writeFile(copy.file(QStringLiteral("config/waybar/config")), kWaybarConfig));
    QVERIFY(writeFile(copy.file(QStringLiteral("config/waybar/style.css")), "* { font-size: 10px; }\n"));

    const QString log = copy.file(QStringLiteral("session.log"));
    SessionBus bus(env, log);
    QVERIFY2(!bus.address().isEmpty(), "the session bus did not start");
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    const QString connectionName = QStringLiteral("waybar-tray-test");
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), connectionName);
    QVERIFY(connection.isConnected());
    StatusNotifierHost host(connection, bus.address());

    IsolatedProcess waybar;
    const auto startWaybar = [&] {
        return waybar.start(QStringLiteral("waybar"), {}, env, log) &&
               waitUntil(
                   [&] { return host.watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(); },
                   kDeadlineMs);
    };
    QVERIFY2(startWaybar(), qPrintable(QStringLiteral("waybar's tray did not register as a host; log in ") + log));

    const auto windows = [&] {
        QList<SwayWindow> found;
        collectWindows(
            QJsonDocument::fromJson(sway.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object(), kAppId,
            found);
        return found;
    };
    const auto mainWindows = [&] {
        QList<SwayWindow> found;
        for (const SwayWindow& window : windows()) {
            if (window.title == QLatin1String("Vistrel")) {
                found.append(window);
            }
        }
        return found;
    };
    const auto shown = [&] {
        const QList<SwayWindow> found = mainWindows();
        return found.size() == 1 && found.front().visible;
    };
    const auto hidden = [&] { return mainWindows().isEmpty(); };
    const auto describe = [&] {
        return QString::fromUtf8(sway.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).left(3000));
    };
    // The compositor's close, as the user's close box: the window goes into the tray.
    const auto closeWindow = [&] {
        sway.swaymsg({QStringLiteral("[app_id=\"") + kAppId + QStringLiteral("\"]"), QStringLiteral("kill")});
        return waitUntil(hidden, kDeadlineMs);
    };

    copy.writeLibrary(3);
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(QStringLiteral("the window did not show: ") + describe()));

    QString item;
    QVERIFY2(waitUntil([&] { return !(item = host.programItem()).isEmpty(); }, kDeadlineMs),
             "the program registered no item with waybar's watcher");
    QCOMPARE(labels(host.menu(item)),
             QStringLiteral("_Open Main Window | - | _Auto Change | _Enable | _Disable (disabled) | - | "
                            "_Library Manager | _Settings | - | E_xit"));

    // Hidden, then twenty activations: back once, and nothing else opens.
    QVERIFY2(closeWindow(), qPrintable(describe()));
    for (int i = 0; i < 20; ++i) {
        QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    }
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    QCOMPARE(windows().size(), 1);

    // "Open Main Window" from waybar's menu, and "Exit", which asks.
    QVERIFY2(closeWindow(), qPrintable(describe()));
    QVERIFY(host.clickMenu(item, QStringLiteral("_Open Main Window")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    const int promptsBefore = int(copy.prompts().size());
    QVERIFY(host.clickMenu(item, QStringLiteral("E_xit")));
    QVERIFY(waitUntil([&] { return int(copy.prompts().size()) > promptsBefore; }, kDeadlineMs));
    QVERIFY(copy.prompts().last().contains(QStringLiteral("Are you sure you want to exit Vistrel?")));

    // A second start brings the hidden window back.
    QVERIFY2(closeWindow(), qPrintable(describe()));
    QProcess* second = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    QVERIFY(second->waitForFinished(kDeadlineMs));
    QVERIFY(copy.prompts().last().contains(QStringLiteral("Vistrel does not support multiple instances.")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));

    // waybar ends while the window is hidden: the window comes back where the user sees it; a
    // new waybar gets the item again, and its activation opens the window hidden once more.
    QVERIFY2(closeWindow(), qPrintable(describe()));
    waybar.stop();
    QVERIFY2(waitUntil(shown, kDeadlineMs), "with waybar gone the window stayed out of sight");
    QVERIFY2(startWaybar(), "waybar did not come back");
    QVERIFY2(waitUntil([&] { return !(item = host.programItem()).isEmpty(); }, kDeadlineMs),
             "the item did not register with the new watcher");
    QVERIFY2(closeWindow(), qPrintable(describe()));
    QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    QCOMPARE(kelvore->state(), QProcess::Running);

    // The start at log-on: hidden, with only the icon, until waybar's click opens it.
    copy.stopAll();
    QVERIFY(waitUntil([&] { return windows().isEmpty() && host.programItem().isEmpty(); }, kDeadlineMs));
    QProcess* warning = copy.start(QStringLiteral("Help/Warning"), {QStringLiteral("/m")});
    QVERIFY(warning->waitForFinished(kDeadlineMs));
    QVERIFY2(waitUntil([&] { return !(item = host.programItem()).isEmpty(); }, kDeadlineMs),
             "the hidden start registered no item");
    QVERIFY(hidden());
    QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    // The launcher's child is no process of the test's: it ends here, found by its executable.
    for (const pid_t pid : processesOf(copy.appFile(QStringLiteral("Kelvore")))) {
        kill(pid, SIGKILL);
    }

    waybar.stop();
    QDBusConnection::disconnectFromBus(connectionName);
}

QTEST_MAIN(WaybarTrayProcessTest)
#include "WaybarTrayProcessTest.moc"
