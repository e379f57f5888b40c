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

#include <algorithm>
#include <memory>

#include <signal.h>

using namespace vistrel::test;

namespace {

constexpr int kDeadlineMs = 30000;
const QString kStartToken = QStringLiteral("~~..::zorp::..~~");
const QString kStartMinimized = QStringLiteral("/~~..::zorp::..~~min");
// At log-on a sway config's `exec` lines start together: waybar may come seconds after the program.
constexpr int kPanelLateMs = 3000;
// From waybar's tray being up to the program's item in it.
constexpr int kItemDeadlineMs = 5000;
const QString kTrayMenu = QStringLiteral("_Open Main Window | - | _Auto Change | _Enable | _Disable (disabled) | - | "
                                         "_Library Manager | _Settings | - | E_xit");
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
    qint64 id = 0;
    // Its place among its workspace's floating windows, bottom first; -1 when it is tiled, so
    // below every floating window.
    int floatingLevel = -1;
    bool focused = false;
    // The window's own size, without the title bar sway may draw around it (a box mapped again as
    // a child gets a frame of another height).
    QSize size;
};

void collectWindows(const QJsonObject& node, const QString& appId, QList<SwayWindow>& found, int floatingLevel = -1)
{
    if (node.value(QStringLiteral("app_id")).toString() == appId) {
        found.append(SwayWindow{
            node.value(QStringLiteral("visible")).toBool(), node.value(QStringLiteral("name")).toString(),
            node.value(QStringLiteral("id")).toInteger(), floatingLevel, node.value(QStringLiteral("focused")).toBool(),
            QSize(node.value(QStringLiteral("geometry")).toObject().value(QStringLiteral("width")).toInt(),
                  node.value(QStringLiteral("geometry")).toObject().value(QStringLiteral("height")).toInt())});
    }
    for (const QJsonValue child : node.value(QLatin1String("nodes")).toArray()) {
        collectWindows(child.toObject(), appId, found, floatingLevel);
    }
    const QJsonArray floating = node.value(QLatin1String("floating_nodes")).toArray();
    for (int level = 0; level < floating.size(); ++level) {
        collectWindows(floating.at(level).toObject(), appId, found, level);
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

// Headless sway, a private session bus and the program's application folder; waybar started and
// stopped by the test. The test plays waybar's clicks over the bus.
class WaybarSession
{
public:
    WaybarSession() : m_sway(makeRoot(m_root)) {}
    ~WaybarSession()
    {
        m_copy.stopAll();
        m_waybar.stop();
        m_host.reset();
        QDBusConnection::disconnectFromBus(kConnectionName);
    }
    WaybarSession(const WaybarSession&) = delete;
    WaybarSession& operator=(const WaybarSession&) = delete;

    // Empty when the session is up, else what is wrong.
    QString setUp()
    {
        if (!m_sway.ok()) {
            return m_sway.error();
        }
        if (!m_copy.ok()) {
            return QStringLiteral("the application folder could not be copied");
        }
        // The session's programs see the compositor by the full path of its socket, and keep the
        // copy's own runtime folder (the compositor's belongs to the user it runs as).
        QProcessEnvironment& env = m_copy.env();
        const QProcessEnvironment swayEnv = m_sway.clientEnvironment(env);
        for (const QString& name :
             {QStringLiteral("SWAYSOCK"), QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XDG_SESSION_TYPE")}) {
            env.insert(name, swayEnv.value(name));
        }
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), swayEnv.value(QStringLiteral("XDG_RUNTIME_DIR")) +
                                                          QLatin1Char('/') +
                                                          swayEnv.value(QStringLiteral("WAYLAND_DISPLAY")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("HOME"), m_copy.file(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_copy.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_copy.file(QStringLiteral("config-dirs")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        if (!QDir().mkpath(m_copy.file(QStringLiteral("home"))) ||
            !writeFile(m_copy.file(QStringLiteral("config/waybar/config")), kWaybarConfig) ||
            !writeFile(m_copy.file(QStringLiteral("config/waybar/style.css")), "* { font-size: 10px; }\n")) {
            return QStringLiteral("waybar's configuration could not be written");
        }
        m_bus = std::make_unique<SessionBus>(env, log());
        if (m_bus->address().isEmpty()) {
            return QStringLiteral("the session bus did not start");
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        const QDBusConnection connection = QDBusConnection::connectToBus(m_bus->address(), kConnectionName);
        if (!connection.isConnected()) {
            return QStringLiteral("the test could not reach its session bus");
        }
        m_host = std::make_unique<StatusNotifierHost>(connection, m_bus->address());
        return {};
    }

    AppCopy& copy() { return m_copy; }
    StatusNotifierHost& host() { return *m_host; }
    QString log() const { return m_copy.file(QStringLiteral("session.log")); }

    // Starts waybar and waits until its tray has registered as the host.
    bool startWaybar()
    {
        return m_waybar.start(QStringLiteral("waybar"), {}, m_copy.env(), log()) &&
               waitUntil(
                   [&] { return m_host->watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(); },
                   kDeadlineMs);
    }
    void stopWaybar() { m_waybar.stop(); }

    QList<SwayWindow> windows() const
    {
        QList<SwayWindow> found;
        collectWindows(QJsonDocument::fromJson(tree()).object(), kAppId, found);
        return found;
    }
    QList<SwayWindow> mainWindows() const
    {
        QList<SwayWindow> found;
        for (const SwayWindow& window : windows()) {
            if (window.title == QLatin1String("Vistrel")) {
                found.append(window);
            }
        }
        return found;
    }
    bool shown() const
    {
        const QList<SwayWindow> found = mainWindows();
        return found.size() == 1 && found.front().visible;
    }
    bool hidden() const { return mainWindows().isEmpty(); }
    QByteArray tree() const { return m_sway.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}); }
    QByteArray swaymsg(const QStringList& arguments) const { return m_sway.swaymsg(arguments); }

    bool windowVisible() const { return m_host->programWindowVisible(); }
    QString describe() const { return QString::fromUtf8(tree().left(3000)); }
    // The program's windows: id, title, place among the floating ones, focus.
    QString describeWindows() const
    {
        QStringList lines;
        for (const SwayWindow& w : windows()) {
            lines << QStringLiteral("%1 %6x%7 \"%2\" floating %3%4%5")
                         .arg(w.id)
                         .arg(w.title)
                         .arg(w.floatingLevel)
                         .arg(w.visible ? QStringLiteral(" visible") : QString())
                         .arg(w.focused ? QStringLiteral(" focused") : QString())
                         .arg(w.size.width())
                         .arg(w.size.height());
        }
        return lines.join(QStringLiteral("; "));
    }

    // The compositor's close, as the user's close box: the window goes into the tray.
    bool closeWindow()
    {
        m_sway.swaymsg({QStringLiteral("[app_id=\"") + kAppId + QStringLiteral("\"]"), QStringLiteral("kill")});
        return waitUntil([&] { return hidden(); }, kDeadlineMs);
    }

    int libraryCount() const { return m_host->programLibraryCount(); }

private:
    static inline const QString kConnectionName = QStringLiteral("waybar-tray-test");

    // Under root sway runs as another user, who must reach its folder.
    static QString makeRoot(const QTemporaryDir& root)
    {
        QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return root.filePath(QStringLiteral("sway"));
    }

    QTemporaryDir m_root;
    SwaySession m_sway;
    AppCopy m_copy;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<StatusNotifierHost> m_host;
    IsolatedProcess m_waybar;
};

} // namespace

class WaybarTrayProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void waybarBringsWindowBack();
    void waybarStartedAfterHiddenStartGetsItem();
    void emptyLibraryBoxStaysInFrontDuringShow();
};

void WaybarTrayProcessTest::initTestCase()
{
    const QString missing = missingProgram({QStringLiteral("sway"), QStringLiteral("swaymsg"), QStringLiteral("grim"),
                                            QStringLiteral("waybar"), QStringLiteral("dbus-daemon"),
                                            QStringLiteral("gdbus"), QStringLiteral("unshare")});
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("scripts/install-deps.sh installs ") + missing));
    QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so")),
             "Qt's Wayland plug-in is missing: scripts/install-deps.sh installs qt6-wayland");
}

void WaybarTrayProcessTest::waybarBringsWindowBack()
{
    WaybarSession session;
    const QString error = session.setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    AppCopy& copy = session.copy();
    StatusNotifierHost& host = session.host();
    QVERIFY2(session.startWaybar(),
             qPrintable(QStringLiteral("waybar's tray did not register as a host; log in ") + session.log()));
    const auto shown = [&] { return session.shown(); };
    const auto describe = [&] { return session.describe(); };

    copy.writeLibrary(3);
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(QStringLiteral("the window did not show: ") + describe()));

    QString item;
    QVERIFY2(waitUntil([&] { return !(item = host.programItem()).isEmpty(); }, kDeadlineMs),
             "the program registered no item with waybar's watcher");
    QCOMPARE(labels(host.menu(item)), kTrayMenu);

    // Hidden, then twenty activations: back once, and nothing else opens.
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    for (int i = 0; i < 20; ++i) {
        QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    }
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    QCOMPARE(session.windows().size(), 1);

    // "Open Main Window" from waybar's menu, and "Exit", which asks.
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    QVERIFY(host.clickMenu(item, QStringLiteral("_Open Main Window")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    const int promptsBefore = int(copy.prompts().size());
    QVERIFY(host.clickMenu(item, QStringLiteral("E_xit")));
    QVERIFY(waitUntil([&] { return int(copy.prompts().size()) > promptsBefore; }, kDeadlineMs));
    QVERIFY(copy.prompts().last().contains(QStringLiteral("Are you sure you want to exit Vistrel?")));

    // A second start brings the hidden window back.
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    QProcess* second = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    QVERIFY(second->waitForFinished(kDeadlineMs));
    QVERIFY(copy.prompts().last().contains(QStringLiteral("Vistrel does not support multiple instances.")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));

    // waybar ends while the window is hidden: the window comes back where the user sees it; a
    // new waybar gets the item again, and its activation opens the window hidden once more.
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    session.stopWaybar();
    QVERIFY2(waitUntil(shown, kDeadlineMs), "with waybar gone the window stayed out of sight");
    QVERIFY2(session.startWaybar(), "waybar did not come back");
    QVERIFY2(waitUntil([&] { return !(item = host.programItem()).isEmpty(); }, kDeadlineMs),
             "the item did not register with the new watcher");
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    QCOMPARE(kelvore->state(), QProcess::Running);

    // The start at log-on: hidden, with only the icon, until waybar's click opens it.
    copy.stopAll();
    QVERIFY(waitUntil([&] { return session.windows().isEmpty() && host.programItem().isEmpty(); }, kDeadlineMs));
    QProcess* warning = copy.start(QStringLiteral("Help/Warning"), {QStringLiteral("/m")});
    QVERIFY(warning->waitForFinished(kDeadlineMs));
    QVERIFY2(waitUntil([&] { return !(item = host.programItem()).isEmpty(); }, kDeadlineMs),
             "the hidden start registered no item");
    QVERIFY(session.hidden());
    QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    // The launcher's child is no process of the test's: it ends here, found by its executable.
    for (const pid_t pid : processesOf(copy.appFile(QStringLiteral("Kelvore")))) {
        kill(pid, SIGKILL);
    }
}

void WaybarTrayProcessTest::waybarStartedAfterHiddenStartGetsItem()
{
    WaybarSession session;
    const QString error = session.setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    AppCopy& copy = session.copy();
    StatusNotifierHost& host = session.host();
    const auto shown = [&] { return session.shown(); };
    const auto describe = [&] { return session.describe(); };

    // The log-on race of a sway config's `exec` lines: the program starts hidden, reads its
    // library, and only then does waybar start. Without a notification area the window waits
    // where the user sees it.
    copy.writeLibrary(3);
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartMinimized});
    QVERIFY2(waitUntil([&] { return session.libraryCount() == 3; }, kDeadlineMs), "the hidden start did not finish");
    QTest::qWait(kPanelLateMs);
    QVERIFY2(session.startWaybar(),
             qPrintable(QStringLiteral("waybar's tray did not register as a host; log in ") + session.log()));
    QString item;
    const auto registered = [&] { return !(item = host.programItem()).isEmpty(); };
    QVERIFY2(waitUntil(registered, kItemDeadlineMs), "no item in the waybar started after the program");

    // The item serves as one registered at start: its menu and its activation.
    QCOMPARE(labels(host.menu(item)), kTrayMenu);
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    QVERIFY(host.clickMenu(item, QStringLiteral("_Open Main Window")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));

    // waybar restarted while the window is hidden: the window comes back where the user sees it,
    // and the new waybar has the item again.
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    session.stopWaybar();
    QVERIFY2(waitUntil(shown, kDeadlineMs), "with waybar gone the window stayed out of sight");
    QVERIFY2(session.startWaybar(), "waybar did not come back");
    QVERIFY2(waitUntil(registered, kItemDeadlineMs), "the item did not come back with waybar");
    QVERIFY2(session.closeWindow(), qPrintable(describe()));
    QVERIFY(host.callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil(shown, kDeadlineMs), qPrintable(describe()));
    QCOMPARE(kelvore->state(), QProcess::Running);
}

void WaybarTrayProcessTest::emptyLibraryBoxStaysInFrontDuringShow()
{
    WaybarSession session;
    const QString error = session.setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    AppCopy& copy = session.copy();
    QVERIFY2(session.startWaybar(),
             qPrintable(QStringLiteral("waybar's tray did not register as a host; log in ") + session.log()));
    const auto describe = [&] { return session.describe(); };

    // A real box: the hidden start of an empty library asks whether to add pictures, and is still
    // loading while the box waits for the user. The main window is in the tray meanwhile.
    copy.env().remove(QStringLiteral("VISTREL_PROMPT_LOG"));
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartMinimized});
    // The box is known by its size: it may be mapped again, as a new window of the compositor.
    QSize boxSize;
    QVERIFY2(waitUntil(
                 [&] {
                     const QList<SwayWindow> found = session.windows();
                     // The box has the program's title; the wait box before it has none.
                     const bool up =
                         found.size() == 1 && found.front().visible && found.front().title == QLatin1String("Vistrel");
                     boxSize = up ? found.front().size : QSize();
                     return up;
                 },
                 kDeadlineMs),
             qPrintable(QStringLiteral("the empty library's box did not open: ") + describe()));

    // Another program asks for the window meanwhile: it comes, and the box stays in front of it.
    const QString show = session.host().gdbus({QStringLiteral("-d"), QStringLiteral("org.example.vistrel"),
                                               QStringLiteral("-o"), QStringLiteral("/org/example/vistrel"),
                                               QStringLiteral("-m"), QStringLiteral("org.example.vistrel1.Show")});
    QCOMPARE(show.trimmed(), QStringLiteral("()"));
    const auto boxInFront = [&] {
        const QList<SwayWindow> found = session.windows();
        const auto boxAt =
            std::find_if(found.begin(), found.end(), [&](const SwayWindow& w) { return w.size == boxSize; });
        const auto mainAt =
            std::find_if(found.begin(), found.end(), [&](const SwayWindow& w) { return w.size != boxSize; });
        return found.size() == 2 && boxAt != found.end() && mainAt != found.end() && boxAt->visible &&
               mainAt->visible && boxAt->floatingLevel > mainAt->floatingLevel;
    };
    QVERIFY2(waitUntil(boxInFront, kDeadlineMs),
             qPrintable(QStringLiteral("the box is not in front: ") + session.describeWindows()));

    // The box closed, which answers No: the start goes on to its end and leaves the window shown,
    // as the later request asked.
    // Each window the box is mapped as is closed once, so that a box mapped again meanwhile
    // closes too.
    qint64 closed = 0;
    const auto boxClosed = [&] {
        const QList<SwayWindow> found = session.windows();
        for (const SwayWindow& w : found) {
            if (w.size == boxSize && w.id != closed) {
                closed = w.id;
                session.swaymsg({QStringLiteral("[con_id=%1]").arg(closed), QStringLiteral("kill")});
            }
        }
        return found.size() == 1 && found.front().size != boxSize;
    };
    QVERIFY2(waitUntil(boxClosed, kDeadlineMs),
             qPrintable(QStringLiteral("the box did not close: ") + session.describeWindows()));
    QVERIFY2(
        waitUntil([&] { return session.windowVisible(); }, kDeadlineMs),
        qPrintable(QStringLiteral("the start hid the window that a Show had brought: ") + session.describeWindows()));
    QVERIFY(session.shown());
    QCOMPARE(kelvore->state(), QProcess::Running);
}

QTEST_MAIN(WaybarTrayProcessTest)
#include "WaybarTrayProcessTest.moc"
