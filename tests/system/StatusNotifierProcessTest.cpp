// The main program with a StatusNotifierItem host: a private Xvfb with xfwm4 and xfce4-panel,
// whose systray plugin is the session's StatusNotifierWatcher and host, on a private session bus.
// The test plays the host: it calls the item and its exported menu over the bus as the panel
// does on a click, and reads the windows back from the X server as the window manager reports
// them. The notice goes to the desktop's notification service (xfce4-notifyd, started by the bus).
#include "StatusNotifierHost.h"
#include "tests/support/AppCopy.h"
#include "tests/support/RealSession.h"
#include "tests/support/XvfbServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QtTest>

// Xlib's macros (Bool, None) would break Qt's headers: the X session comes after them.
#include "XSession.h"

#include <algorithm>

#include <signal.h>

using namespace vistrel::test;

namespace {

// Generous: the machine may be busy; every wait ends as soon as its condition holds.
constexpr int kDeadlineMs = 30000;

const QString kStartToken = QStringLiteral("~~..::zorp::..~~");
const QString kStartMinimized = QStringLiteral("/~~..::zorp::..~~min");
// At log-on the panel and the programs of the autostart folder start together: the panel's tray
// may come seconds after the program.
constexpr int kPanelLateMs = 3000;
// From the panel's tray being up to the program's item in it.
constexpr int kItemDeadlineMs = 5000;

// The panel's configuration: one panel along the top edge holding the notification area.
const char* const kPanelChannel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// An XFCE session of its own: X server, session bus, window manager and panel, and the program's
// application folder; every process sees only the copy's HOME and XDG folders.
class XfceSession
{
public:
    XfceSession() : m_server(QStringLiteral("1024x768x24"))
    {
        if (!m_copy.ok() || m_server.display().isEmpty()) {
            return;
        }
        QProcessEnvironment& env = m_copy.env();
        env.insert(QStringLiteral("DISPLAY"), m_server.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), m_copy.file(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_copy.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_copy.file(QStringLiteral("config-dirs")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        const QString channels = m_copy.file(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml"));
        QDir().mkpath(channels);
        QDir().mkpath(m_copy.file(QStringLiteral("home")));
        QFile panel(channels + QStringLiteral("/xfce4-panel.xml"));
        if (!panel.open(QIODevice::WriteOnly) || panel.write(kPanelChannel) < 0) {
            return;
        }
        panel.close();

        m_bus = std::make_unique<SessionBus>(env, log());
        if (m_bus->address().isEmpty()) {
            return;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("status-notifier-test")));
        m_host = std::make_unique<StatusNotifierHost>(*m_connection, m_bus->address());
        m_x = std::make_unique<XSession>(m_server.display());
        m_ok = m_connection->isConnected() && m_x->ok();
    }
    ~XfceSession()
    {
        m_copy.stopAll();
        m_panel.stop();
        m_wm.stop();
        m_host.reset();
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("status-notifier-test"));
    }
    XfceSession(const XfceSession&) = delete;
    XfceSession& operator=(const XfceSession&) = delete;

    bool ok() const { return m_ok; }
    AppCopy& copy() { return m_copy; }
    XSession& x() { return *m_x; }
    StatusNotifierHost& host() { return *m_host; }
    QDBusConnection& bus() { return *m_connection; }
    QString busAddress() const { return m_bus->address(); }
    QString log() const { return m_copy.file(QStringLiteral("session.log")); }

    bool startWindowManager()
    {
        return m_wm.start(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off")}, m_copy.env(), log()) &&
               waitUntil([&] { return !m_x->cardinals(m_x->root(), "_NET_SUPPORTING_WM_CHECK").empty(); }, kDeadlineMs);
    }

    // Starts the panel and waits until its host has registered with its watcher.
    bool startPanel()
    {
        return m_panel.start(QStringLiteral("xfce4-panel"), {}, m_copy.env(), log()) &&
               waitUntil(
                   [&] { return m_host->watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(); },
                   kDeadlineMs);
    }

    void stopPanel() { m_panel.stop(); }

    bool windowVisible() const { return m_host->programWindowVisible(); }
    int libraryCount() const { return m_host->programLibraryCount(); }

    // The program's main window (WM_NAME "Vistrel"), once it has one; 0 until then.
    Window mainWindow() const
    {
        for (const Window w : m_x->windowsOf(m_x->root(), QStringLiteral("Kelvore"))) {
            if (m_x->windowName(w) == QLatin1String("Vistrel") && m_x->inClientList(w)) {
                return w;
            }
        }
        return 0;
    }

    Window windowNamed(const QString& name) const
    {
        for (const Window w : m_x->windowsOf(m_x->root(), QStringLiteral("Kelvore"))) {
            if (m_x->windowName(w) == name && m_x->viewable(w)) {
                return w;
            }
        }
        return 0;
    }

    // Shown in the normal state, in the task list, its frame in the bottom-right corner of the
    // work area.
    bool shownInCorner(Window main) const
    {
        const QRect area = m_x->workArea();
        const QRect frame = m_x->screenRect(m_x->topLevel(main));
        const auto state = m_x->cardinals(main, "WM_STATE");
        return m_x->viewable(main) && m_x->inClientList(main) && !state.empty() && state.front() == 1 &&
               area.isValid() && qAbs(frame.right() - area.right()) <= 1 && qAbs(frame.bottom() - area.bottom()) <= 1;
    }

    bool hidden(Window main) const { return !m_x->viewable(main) && !m_x->inClientList(main); }

    // The program's XEmbed icons docked in the panel: its windows that are on the screen but are no
    // clients of the window manager.
    int dockedIcons() const
    {
        int count = 0;
        for (const Window w : m_x->windowsOf(m_x->root(), QStringLiteral("Kelvore"))) {
            count += !m_x->inClientList(w) && m_x->viewable(w) ? 1 : 0;
        }
        return count;
    }

    // How many windows of the program are on the screen: the main window and what it opened.
    int viewableWindows() const
    {
        int count = 0;
        for (const Window w : m_x->windowsOf(m_x->root(), QStringLiteral("Kelvore"))) {
            count += m_x->inClientList(w) && m_x->viewable(w) ? 1 : 0;
        }
        return count;
    }

    QString describe(Window main) const
    {
        return QStringLiteral("window %1 viewable %2 listed %3, frame %4, work area %5")
            .arg(main, 0, 16)
            .arg(m_x->viewable(main))
            .arg(m_x->inClientList(main))
            .arg(describeRect(m_x->screenRect(m_x->topLevel(main))), describeRect(m_x->workArea()));
    }

    bool xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_copy.env());
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(kDeadlineMs) && tool.exitCode() == 0;
    }

    // Clicks "Hide" with the mouse, as the user does.
    bool clickHide(Window main)
    {
        const QRect client = m_x->screenRect(main);
        const QPoint at(client.left() + (4920 + 1065 / 2) / 15, client.bottom() - (342 - (4665 + 345 / 2) / 15));
        // No --sync: it would wait for a move that never comes when the pointer is already there
        // from the last click; the server takes the move and the click in their order anyway.
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    }

private:
    AppCopy m_copy;
    XvfbServer m_server;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<StatusNotifierHost> m_host;
    std::unique_ptr<XSession> m_x;
    IsolatedProcess m_wm;
    IsolatedProcess m_panel;
    bool m_ok = false;
};

} // namespace

class StatusNotifierProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostBringsWindowBackAndShowsMenu();
    void logOnStartOpensOnHostActivation();
    void panelStartedAfterHiddenStartGetsItem();
    void showDuringHiddenStartWins();
    void watcherWithoutHostKeepsWindowReachable();
    void runsSilentlyWithoutSessionBus();
};

void StatusNotifierProcessTest::initTestCase()
{
    const QString missing = missingProgram(
        {QStringLiteral("Xvfb"), QStringLiteral("dbus-daemon"), QStringLiteral("dbus-monitor"), QStringLiteral("gdbus"),
         QStringLiteral("xfwm4"), QStringLiteral("xfce4-panel"), QStringLiteral("xdotool"), QStringLiteral("unshare")});
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("scripts/install-deps.sh installs ") + missing));
}

void StatusNotifierProcessTest::hostBringsWindowBackAndShowsMenu()
{
    XfceSession session;
    QVERIFY2(session.ok(), "the X server or the session bus did not start");
    QVERIFY2(session.startWindowManager(), "xfwm4 did not come up");
    QVERIFY2(session.startPanel(), "xfce4-panel's notification area did not register as a StatusNotifierHost");
    AppCopy& copy = session.copy();
    XSession& x = session.x();
    NoticeMonitor notices(session.busAddress());

    copy.writeLibrary(3);
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    Window main = 0;
    QVERIFY2(waitUntil([&] { return (main = session.mainWindow()) != 0 && session.shownInCorner(main); }, kDeadlineMs),
             "the main window did not open in the bottom-right corner");

    // The icon is a StatusNotifierItem registered with the panel's watcher, with a menu.
    QString item;
    QVERIFY2(waitUntil([&] { return !(item = session.host().programItem()).isEmpty(); }, kDeadlineMs),
             "the program registered no item with the watcher");
    QCOMPARE(session.host().itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
             QStringLiteral("/MenuBar"));

    // The host reads the tray menu: the same entries in the same order, enabled as in the window,
    // each with its mnemonic in the menu protocol's form.
    const QString expected =
        QStringLiteral("_Open Main Window | - | _Auto Change | _Enable | _Disable (disabled) | - | "
                       "_Library Manager | _Settings | - | E_xit");
    QCOMPARE(labels(session.host().menu(item)), expected);
    // The automatic change switched on from the host's menu: the two entries trade places.
    QVERIFY(session.host().clickMenu(item, QStringLiteral("_Enable")));
    QVERIFY2(
        waitUntil(
            [&] {
                return labels(session.host().menu(item)).contains(QStringLiteral("_Enable (disabled) | _Disable |"));
            },
            kDeadlineMs),
        qPrintable(labels(session.host().menu(item))));
    QVERIFY(waitUntil([&] { return copy.settingsHold(QStringLiteral("autoChange=TRUE")); }, kDeadlineMs));

    // "Hide": the window leaves the screen and the task list; the notice goes to the
    // notification service in two lines, naming the host's click.
    QVERIFY(session.clickHide(main));
    QVERIFY2(waitUntil([&] { return session.hidden(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QVERIFY2(waitUntil([&] { return notices.read().contains(QStringLiteral("Notify")); }, kDeadlineMs),
             "no notice reached the notification service");
    QVERIFY2(waitUntil(
                 [&] {
                     return notices.read().contains(
                         QStringLiteral("Vistrel is running in the system tray.\nClick on this icon to open Vistrel."));
                 },
                 kDeadlineMs),
             qPrintable(notices.read()));
    QVERIFY(!notices.read().contains(QLatin1Char('\r')));

    // The host's activation, twenty times in a row: the window comes back once, normal, in the
    // corner, and nothing else opens.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(session.host().callItem(item, QStringLiteral("Activate")));
    }
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QCOMPARE(session.viewableWindows(), 1);

    // "Open Main Window" from the host's menu brings the hidden window back the same way.
    QVERIFY(session.xdotool({QStringLiteral("windowminimize"), QString::number(main)}));
    QVERIFY2(waitUntil([&] { return session.hidden(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QVERIFY(session.host().clickMenu(item, QStringLiteral("_Open Main Window")));
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));

    // "Exit" from the host's menu asks first; answered No, the program runs on.
    const int promptsBefore = int(copy.prompts().size());
    QVERIFY(session.host().clickMenu(item, QStringLiteral("E_xit")));
    QVERIFY(waitUntil([&] { return int(copy.prompts().size()) > promptsBefore; }, kDeadlineMs));
    QVERIFY(copy.prompts().last().contains(QStringLiteral("Are you sure you want to exit Vistrel?")));
    QCOMPARE(kelvore->state(), QProcess::Running);

    // A program asks for the window while the settings dialog, opened from the host's menu over
    // the hidden window, holds the program: the window comes back below the dialog, which keeps
    // the keyboard.
    QVERIFY(session.clickHide(main));
    QVERIFY2(waitUntil([&] { return session.hidden(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QVERIFY(session.host().clickMenu(item, QStringLiteral("_Settings")));
    Window dialog = 0;
    QVERIFY2(
        waitUntil([&] { return (dialog = session.windowNamed(QStringLiteral("Vistrel Settings"))) != 0; }, kDeadlineMs),
        "the settings dialog did not open");
    const QString show = session.host().gdbus({QStringLiteral("-d"), QStringLiteral("org.example.vistrel"),
                                               QStringLiteral("-o"), QStringLiteral("/org/example/vistrel"),
                                               QStringLiteral("-m"), QStringLiteral("org.example.vistrel1.Show")});
    QCOMPARE(show.trimmed(), QStringLiteral("()"));
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    const auto dialogOnTop = [&] {
        const auto stacking = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING");
        const auto mainAt = std::find(stacking.begin(), stacking.end(), main);
        const auto dialogAt = std::find(stacking.begin(), stacking.end(), dialog);
        const auto active = x.cardinals(x.root(), "_NET_ACTIVE_WINDOW");
        return mainAt != stacking.end() && dialogAt > mainAt && dialogAt != stacking.end() && !active.empty() &&
               active.front() == dialog;
    };
    QVERIFY2(waitUntil(dialogOnTop, kDeadlineMs), "the dialog did not stay above the window with the keyboard");
    // The keyboard is the dialog's: Escape closes it.
    QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QVERIFY2(waitUntil([&] { return session.windowNamed(QStringLiteral("Vistrel Settings")) == 0; }, kDeadlineMs),
             "the settings dialog did not close");

    // A second start while the window is hidden: its message, its end, and the window back.
    QVERIFY(session.clickHide(main));
    QVERIFY2(waitUntil([&] { return session.hidden(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QProcess* second = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    QVERIFY(second->waitForFinished(kDeadlineMs));
    QVERIFY(copy.prompts().last().contains(QStringLiteral("Vistrel does not support multiple instances.")));
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));

    // The panel dies while the window is hidden: the window waits in the task list; the panel
    // comes back, the item registers with its new watcher, and its activation opens the window.
    QVERIFY(session.clickHide(main));
    QVERIFY2(waitUntil([&] { return session.hidden(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    session.stopPanel();
    QVERIFY2(waitUntil([&] { return x.inClientList(main); }, kDeadlineMs),
             "with the panel gone the window could not be found in the task list");
    QVERIFY2(session.startPanel(), "xfce4-panel did not come back");
    QVERIFY2(waitUntil([&] { return !(item = session.host().programItem()).isEmpty(); }, kDeadlineMs),
             "the item did not register with the new watcher");
    QVERIFY(session.host().callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));

    QCOMPARE(kelvore->state(), QProcess::Running);
}

void StatusNotifierProcessTest::logOnStartOpensOnHostActivation()
{
    XfceSession session;
    QVERIFY2(session.ok(), "the X server or the session bus did not start");
    QVERIFY2(session.startWindowManager(), "xfwm4 did not come up");
    QVERIFY2(session.startPanel(), "xfce4-panel's notification area did not register as a StatusNotifierHost");
    AppCopy& copy = session.copy();
    copy.writeLibrary(3);

    // The start at log-on: the launcher starts the main program hidden, with only its icon.
    QProcess* warning = copy.start(QStringLiteral("Help/Warning"), {QStringLiteral("/m")});
    QVERIFY(warning->waitForFinished(kDeadlineMs));
    QString item;
    const auto registered = [&] { return !(item = session.host().programItem()).isEmpty(); };
    QVERIFY2(waitUntil(registered, kDeadlineMs), "the hidden start registered no item");
    QCOMPARE(session.windowNamed(QStringLiteral("Vistrel")), Window(0));

    QVERIFY(session.host().callItem(item, QStringLiteral("Activate")));
    Window main = 0;
    QVERIFY2(waitUntil([&] { return (main = session.mainWindow()) != 0 && session.shownInCorner(main); }, kDeadlineMs),
             "the host's activation did not open the window of the hidden start");
    // The launcher's child is no process of the test's: it ends here, by the id it gave its window.
    const auto pid = session.x().cardinals(main, "_NET_WM_PID");
    QVERIFY(!pid.empty());
    kill(pid_t(pid.front()), SIGKILL);
}

void StatusNotifierProcessTest::panelStartedAfterHiddenStartGetsItem()
{
    XfceSession session;
    QVERIFY2(session.ok(), "the X server or the session bus did not start");
    QVERIFY2(session.startWindowManager(), "xfwm4 did not come up");
    AppCopy& copy = session.copy();
    XSession& x = session.x();
    copy.writeLibrary(3);
    NoticeMonitor notices(session.busAddress());

    // The log-on race: the program starts hidden with no tray in the session, and has read its
    // library before the panel starts. Without a notification area it waits in the task list.
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartMinimized});
    QVERIFY2(waitUntil([&] { return session.libraryCount() == 3; }, kDeadlineMs), "the hidden start did not finish");
    QTest::qWait(kPanelLateMs);
    QVERIFY2(session.startPanel(), "xfce4-panel's notification area did not register as a StatusNotifierHost");
    QString item;
    const auto registered = [&] { return !(item = session.host().programItem()).isEmpty(); };
    QVERIFY2(waitUntil(registered, kItemDeadlineMs), "no item in the panel started after the program");
    QVERIFY2(waitUntil([&] { return session.dockedIcons() == 0; }, kDeadlineMs),
             "the program shows an XEmbed icon beside its item");

    // The item serves as one registered at start: its icon, menu, activation and notice.
    QVERIFY(session.host().itemProperty(item, QStringLiteral("IconPixmap")).isValid());
    QVERIFY(session.host().itemProperty(item, QStringLiteral("ToolTip")).isValid());
    QCOMPARE(labels(session.host().menu(item)),
             QStringLiteral("_Open Main Window | - | _Auto Change | _Enable | _Disable (disabled) | - | "
                            "_Library Manager | _Settings | - | E_xit"));
    QVERIFY(session.host().callItem(item, QStringLiteral("Activate")));
    Window main = 0;
    QVERIFY2(waitUntil([&] { return (main = session.mainWindow()) != 0 && session.shownInCorner(main); }, kDeadlineMs),
             "the item's activation did not open the window");
    QVERIFY(session.clickHide(main));
    QVERIFY2(waitUntil([&] { return session.hidden(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QVERIFY2(waitUntil(
                 [&] {
                     return notices.read().contains(
                         QStringLiteral("Vistrel is running in the system tray.\nClick on this icon to open Vistrel."));
                 },
                 kDeadlineMs),
             qPrintable(notices.read()));
    QVERIFY(session.host().clickMenu(item, QStringLiteral("_Open Main Window")));
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QVERIFY(session.host().clickMenu(item, QStringLiteral("_Enable")));
    QVERIFY(waitUntil([&] { return copy.settingsHold(QStringLiteral("autoChange=TRUE")); }, kDeadlineMs));

    // The panel restarted while the window is hidden: the window waits in the task list, and the
    // new panel has the item again.
    QVERIFY(session.clickHide(main));
    QVERIFY2(waitUntil([&] { return session.hidden(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    session.stopPanel();
    QVERIFY2(waitUntil([&] { return x.inClientList(main); }, kDeadlineMs),
             "with the panel gone the window could not be found in the task list");
    QVERIFY2(session.startPanel(), "xfce4-panel did not come back");
    QVERIFY2(waitUntil(registered, kItemDeadlineMs), "the item did not come back with the panel");
    QVERIFY(session.host().callItem(item, QStringLiteral("Activate")));
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QCOMPARE(session.viewableWindows(), 1);
    QCOMPARE(kelvore->state(), QProcess::Running);
}

void StatusNotifierProcessTest::showDuringHiddenStartWins()
{
    XfceSession session;
    QVERIFY2(session.ok(), "the X server or the session bus did not start");
    QVERIFY2(session.startWindowManager(), "xfwm4 did not come up");
    QVERIFY2(session.startPanel(), "xfce4-panel's notification area did not register as a StatusNotifierHost");
    AppCopy& copy = session.copy();
    XSession& x = session.x();
    // A real box: the hidden start of an empty library asks whether to add pictures, and is still
    // loading while the box waits for the user.
    copy.env().remove(QStringLiteral("VISTREL_PROMPT_LOG"));
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartMinimized});
    Window box = 0;
    QVERIFY2(waitUntil([&] { return (box = session.windowNamed(QStringLiteral("Vistrel"))) != 0; }, kDeadlineMs),
             "the empty library's box did not open");

    // Another program asks for the window meanwhile: it comes, below the box, which keeps the
    // keyboard.
    const QString show = session.host().gdbus({QStringLiteral("-d"), QStringLiteral("org.example.vistrel"),
                                               QStringLiteral("-o"), QStringLiteral("/org/example/vistrel"),
                                               QStringLiteral("-m"), QStringLiteral("org.example.vistrel1.Show")});
    QCOMPARE(show.trimmed(), QStringLiteral("()"));
    Window main = 0;
    QVERIFY2(waitUntil(
                 [&] {
                     main = 0;
                     for (const Window w : x.windowsOf(x.root(), QStringLiteral("Kelvore"))) {
                         if (w != box && x.windowName(w) == QLatin1String("Vistrel") && x.inClientList(w)) {
                             main = w;
                         }
                     }
                     return main != 0 && session.shownInCorner(main);
                 },
                 kDeadlineMs),
             "the Show did not bring the window of the loading start");
    const auto boxOnTop = [&] {
        const auto stacking = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING");
        const auto mainAt = std::find(stacking.begin(), stacking.end(), main);
        const auto boxAt = std::find(stacking.begin(), stacking.end(), box);
        const auto active = x.cardinals(x.root(), "_NET_ACTIVE_WINDOW");
        return mainAt != stacking.end() && boxAt != stacking.end() && boxAt > mainAt && !active.empty() &&
               active.front() == box;
    };
    QVERIFY2(waitUntil(boxOnTop, kDeadlineMs), "the box did not stay in front of its window with the keyboard");

    // The box answered No: the start goes on to its end, and leaves the window shown, as the
    // later request asked.
    QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QVERIFY2(waitUntil([&] { return !x.viewable(box); }, kDeadlineMs), "the box did not close");
    QVERIFY2(waitUntil([&] { return session.windowVisible(); }, kDeadlineMs),
             "the start hid the window that a Show had brought");
    QVERIFY2(session.shownInCorner(main), qPrintable(session.describe(main)));
    QCOMPARE(kelvore->state(), QProcess::Running);
}

void StatusNotifierProcessTest::watcherWithoutHostKeepsWindowReachable()
{
    // A StatusNotifierWatcher with no host registered with it, as a session has for a moment while
    // its panel starts, or for good when the panel that hosts the icons is not running but a
    // watcher of another program is: the standalone watcher of Debian's
    // haskell-status-notifier-item-utils, which hosts nothing itself.
    if (!missingProgram({QStringLiteral("status-notifier-watcher")}).isEmpty()) {
        QSKIP("status-notifier-watcher is not installed (scripts/install-deps.sh installs it)");
    }
    XfceSession session;
    QVERIFY2(session.ok(), "the X server or the session bus did not start");
    QVERIFY2(session.startWindowManager(), "xfwm4 did not come up");
    IsolatedProcess watcher;
    QVERIFY(watcher.start(QStringLiteral("status-notifier-watcher"), {}, session.copy().env(), session.log()));
    StatusNotifierHost& host = session.host();
    QVERIFY2(waitUntil([&] { return host.watcherProperty(QStringLiteral("ProtocolVersion")).isValid(); }, kDeadlineMs),
             "the watcher did not come up");
    QVERIFY(!host.watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool());
    AppCopy& copy = session.copy();
    XSession& x = session.x();
    copy.writeLibrary(3);

    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    Window main = 0;
    QVERIFY2(waitUntil([&] { return (main = session.mainWindow()) != 0 && session.shownInCorner(main); }, kDeadlineMs),
             "the main window did not open in the bottom-right corner");
    // Nothing shows an icon: "Hide" leaves the window minimized in the task list, where the
    // user finds it again, never withdrawn.
    QVERIFY(session.clickHide(main));
    const auto iconic = [&] {
        const auto state = x.cardinals(main, "WM_STATE");
        return x.inClientList(main) && !state.empty() && state.front() == 3;
    };
    QVERIFY2(waitUntil(iconic, kDeadlineMs), qPrintable(session.describe(main)));
    // A second start brings it back.
    QProcess* second = copy.start(QStringLiteral("Kelvore"), {kStartToken});
    QVERIFY(waitUntil([&] { return second->state() == QProcess::NotRunning; }, kDeadlineMs));
    QVERIFY2(waitUntil([&] { return session.shownInCorner(main); }, kDeadlineMs), qPrintable(session.describe(main)));
    QCOMPARE(kelvore->state(), QProcess::Running);
}

void StatusNotifierProcessTest::runsSilentlyWithoutSessionBus()
{
    AppCopy copy;
    QVERIFY(copy.ok());
    // A bus address that leads nowhere: the program has no session bus at all.
    copy.env().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                      QStringLiteral("unix:path=") + copy.file(QStringLiteral("no-bus")));
    copy.env().insert(QStringLiteral("HOME"), copy.file(QStringLiteral("home")));
    copy.env().remove(QStringLiteral("DISPLAY"));
    copy.writeLibrary(3);
    QProcess first;
    first.setProcessEnvironment(copy.env());
    first.start(copy.appFile(QStringLiteral("Kelvore")), {kStartToken});
    QVERIFY(first.waitForStarted(kDeadlineMs));
    QVERIFY2(waitUntil([&] { return copy.settingsHold(QStringLiteral("Sequence=Ordered")); }, kDeadlineMs),
             "the program did not start");

    // A second start still hears its message and ends.
    QProcess second;
    second.setProcessEnvironment(copy.env());
    second.start(copy.appFile(QStringLiteral("Kelvore")), {kStartToken});
    QVERIFY(second.waitForFinished(kDeadlineMs));
    QVERIFY(copy.prompts().join(QLatin1Char('\n')).contains(QStringLiteral("does not support multiple instances.")));
    QCOMPARE(first.state(), QProcess::Running);

    // Neither says a word about the missing bus, and nothing but that message was asked.
    first.kill();
    first.waitForFinished(kDeadlineMs);
    const QString said = QString::fromUtf8(first.readAllStandardError() + second.readAllStandardError());
    QVERIFY2(!said.contains(QStringLiteral("bus"), Qt::CaseInsensitive), qPrintable(said));
    QCOMPARE(copy.prompts().size(), 1);
}

QTEST_MAIN(StatusNotifierProcessTest)
// Xlib's `Bool` would stand for QMetaType::Bool in the code moc wrote.
#undef Bool
#include "StatusNotifierProcessTest.moc"
