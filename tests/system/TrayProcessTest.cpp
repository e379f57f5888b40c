// The main program in a real X session: a private Xvfb with openbox as the window manager,
// trayer as the notification area and xcompmgr compositing. Input is real X events from
// xdotool; what happens is read back from the X server as the window manager reports it.
#include "tests/support/AppCopy.h"
#include "tests/support/XvfbServer.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QtTest>

// Xlib's macros (Bool, None) would break Qt's headers: the X session comes after them.
#include "XSession.h"

#include <pwd.h>
#include <unistd.h>

using namespace vistrel::test;

namespace {

// Generous: the machine may be busy; every wait ends as soon as its condition holds.
constexpr int kDeadlineMs = 30000;

} // namespace

class TrayProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void hidesIntoRealTrayAndComesBack();
};

void TrayProcessTest::hidesIntoRealTrayAndComesBack()
{
    for (const char* tool : {"openbox", "trayer", "xcompmgr", "xdotool"}) {
        QVERIFY2(!findProgram(tool).isEmpty(),
                 qPrintable(QStringLiteral("scripts/install-deps.sh installs ") + QString::fromLatin1(tool)));
    }
    XvfbServer server(QStringLiteral("1024x768x24"));
    QVERIFY2(!server.display().isEmpty(), "Xvfb did not start");
    XSession x(server.display());
    QVERIFY(x.ok());

    AppCopy copy;
    QVERIFY(copy.ok());
    QProcessEnvironment& env = copy.env();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: the icon goes to the X11 tray, not to a StatusNotifierItem host.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("HOME"), copy.file(QStringLiteral("home")));

    // openbox's own configuration and theme, which it cannot run without, are the system's.
    QProcessEnvironment wmEnv = env;
    wmEnv.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
    wmEnv.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    auto wm = startHelper(wmEnv, findProgram("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(waitUntil([&] { return !x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK").empty(); }, kDeadlineMs),
             "openbox did not come up");
    auto compositor = startHelper(env, findProgram("xcompmgr"), {});
    QVERIFY(waitUntil([&] { return x.selectionOwner("_NET_WM_CM_S0") != 0; }, kDeadlineMs));
    // The tray along the top edge, so the work area's bottom-right corner is the screen's.
    const QStringList trayerArguments{
        QStringLiteral("--edge"),       QStringLiteral("top"),   QStringLiteral("--align"),  QStringLiteral("right"),
        QStringLiteral("--widthtype"),  QStringLiteral("pixel"), QStringLiteral("--width"),  QStringLiteral("120"),
        QStringLiteral("--heighttype"), QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24")};
    auto tray = startHelper(env, findProgram("trayer"), trayerArguments);
    QVERIFY2(waitUntil([&] { return x.selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }, kDeadlineMs),
             "trayer did not take the tray");

    copy.writeLibrary(3);
    const QByteArray user(getpwuid(geteuid())->pw_name);
    QFile settings(copy.appFile(QStringLiteral("Settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[" + user + "]\r\nVisibility=75\r\n");
    settings.close();
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {QStringLiteral("~~..::zorp::..~~")});

    const auto describe = [&] {
        QStringList windows;
        for (const Window w : x.windowsOf(x.root(), QStringLiteral("Kelvore"))) {
            windows << QStringLiteral("%1 \"%2\" viewable %3 listed %4")
                           .arg(w, 0, 16)
                           .arg(x.windowName(w))
                           .arg(x.viewable(w))
                           .arg(x.inClientList(w));
        }
        return windows.join(QStringLiteral("; ")) + QStringLiteral(" (process ") +
               QString::number(int(kelvore->state())) + QStringLiteral(")");
    };
    // The main window (WM_NAME "Vistrel") and the icon (the other window of the program, docked:
    // its top-level is the tray's, not a frame of its own).
    Window main = 0;
    QVERIFY2(waitUntil(
                 [&] {
                     for (const Window w : x.windowsOf(x.root(), QStringLiteral("Kelvore"))) {
                         if (x.windowName(w) == QLatin1String("Vistrel") && x.inClientList(w) && x.viewable(w)) {
                             main = w;
                         }
                     }
                     return main != 0;
                 },
                 kDeadlineMs),
             qPrintable(QStringLiteral("the main window did not show; windows of the program: ") + describe()));
    // Shown, the window's frame sits in the bottom-right corner of the work area.
    const QRect area = x.workArea();
    QVERIFY(area.isValid());
    const auto inCorner = [&] {
        const QRect frame = x.screenRect(x.topLevel(main));
        return qAbs(frame.right() - area.right()) <= 1 && qAbs(frame.bottom() - area.bottom()) <= 1;
    };
    QVERIFY2(waitUntil(inCorner, kDeadlineMs),
             qPrintable(QStringLiteral("the window did not open in the bottom-right corner: frame %1, work area %2")
                            .arg(describeRect(x.screenRect(x.topLevel(main))), describeRect(area))));

    // trayer's panel (WM_CLASS "panel", "trayer") holds the docked icons.
    const auto dockedIcon = [&]() -> Window {
        for (const Window panel : x.windowsOf(x.root(), QStringLiteral("panel"))) {
            for (const Window w : x.windowsOf(panel, QStringLiteral("Kelvore"))) {
                if (w != main && x.viewable(w)) {
                    return w;
                }
            }
        }
        return 0;
    };
    QVERIFY2(waitUntil([&] { return dockedIcon() != 0; }, kDeadlineMs), "the icon did not dock");
    QVERIFY(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=75")); }, kDeadlineMs));

    const auto opacity = [&] {
        const auto value = x.cardinals(main, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL);
        return value.empty() ? qint64(-1) : qint64(value.front());
    };
    const auto opacityOf = [](int alpha) { return qRound64(alpha / 255.0 * 0xFFFFFFFFu); };
    QVERIFY2(waitUntil([&] { return opacity() == opacityOf(191); }, kDeadlineMs),
             qPrintable(QStringLiteral("opacity %1 of %2 (%3)").arg(opacity()).arg(opacityOf(191)).arg(describe())));

    const auto xdotool = [&](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(findProgram("xdotool"), arguments);
        return tool.waitForFinished(kDeadlineMs) && tool.exitCode() == 0;
    };
    const auto click = [&](QPoint at, int count) {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                        QString::number(count), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    };
    // The knob and the Hide button sit at fixed places from the bottom-left of the client area.
    const auto clientPoint = [&](int fromLeft, int fromBottom) {
        const QRect client = x.screenRect(main);
        return QPoint(client.left() + fromLeft, client.bottom() - fromBottom);
    };

    // Dragging the knob with the mouse: fully left, released at 29 %; then fully right.
    const auto dragKnob = [&](int knobCentreX, int dx) {
        const QPoint knob = clientPoint(knobCentreX, 342 - 323);
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(knob.x()),
                        QString::number(knob.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                        QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(knob.x() + dx / 2),
                        QString::number(knob.y()), QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(knob.x() + dx), QString::number(knob.y()), QStringLiteral("mouseup"),
                        QStringLiteral("1")});
    };
    QVERIFY(dragKnob((3600 + 750) / 15 + 8, -150));
    QVERIFY2(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=29")); }, kDeadlineMs),
             "the drag to the left did not set 29 %");
    QVERIFY(waitUntil([&] { return opacity() == opacityOf(73); }, kDeadlineMs));
    QVERIFY(dragKnob((3600 + 290) / 15 + 8, 150));
    QVERIFY2(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=100")); }, kDeadlineMs),
             "the drag to the right did not set 100 %");
    QVERIFY(waitUntil([&] { return opacity() == opacityOf(255); }, kDeadlineMs));

    // "Hide": the window leaves the screen and the window manager's list of clients.
    QVERIFY(click(clientPoint((4920 + 1065 / 2) / 15, 342 - (4665 + 345 / 2) / 15), 1));
    QVERIFY2(waitUntil([&] { return !x.viewable(main) && !x.inClientList(main); }, kDeadlineMs),
             "Hide left the window on the screen or in the task list");
    QVERIFY(waitUntil([&] { return copy.settingsHold(QStringLiteral("showInfo=NO")); }, kDeadlineMs));

    // A single click on the icon does nothing: the right-click after it, which the program sees
    // later, opens the tray menu (a window of its own on the root), and the window is still away.
    const auto trayMenu = [&]() -> Window {
        for (const Window w : x.windowsOf(x.root(), QStringLiteral("Kelvore"))) {
            if (w != main && x.topLevel(w) == w && x.viewable(w) && x.screenRect(w).width() > 1) {
                return w;
            }
        }
        return 0;
    };
    QVERIFY(waitUntil([&] { return dockedIcon() != 0; }, kDeadlineMs));
    QVERIFY(click(x.screenRect(dockedIcon()).center(), 1));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    QVERIFY2(waitUntil([&] { return trayMenu() != 0; }, kDeadlineMs), "the right-click opened no tray menu");
    QVERIFY2(!x.viewable(main), "a single click on the XEmbed icon brought the window back");
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QVERIFY2(waitUntil([&] { return trayMenu() == 0; }, kDeadlineMs), "the tray menu did not close");

    // A double-click on the docked icon brings it back in the bottom-right corner of the work area.
    // A double-click that the loaded machine delivered as two single clicks does nothing; it is
    // simply given again.
    const auto restoreByDoubleClick = [&] {
        return waitUntil(
            [&] {
                const Window icon = dockedIcon();
                if (!x.viewable(main) && icon != 0) {
                    click(x.screenRect(icon).center(), 2);
                }
                return waitUntil([&] { return x.viewable(main); }, 3000);
            },
            kDeadlineMs);
    };
    QVERIFY2(restoreByDoubleClick(), "the double-click did not bring the window back");
    QVERIFY2(waitUntil([&] { return x.inClientList(main); }, kDeadlineMs),
             "the window came back but not into the task list");
    QVERIFY2(waitUntil(inCorner, kDeadlineMs),
             qPrintable(QStringLiteral("the window came back away from the bottom-right corner: frame %1, work area %2")
                            .arg(describeRect(x.screenRect(x.topLevel(main))), describeRect(area))));

    // The window manager's minimize hides it into the tray as well.
    QVERIFY(xdotool({QStringLiteral("windowminimize"), QString::number(main)}));
    QVERIFY2(waitUntil([&] { return !x.viewable(main) && !x.inClientList(main); }, kDeadlineMs),
             "minimizing left the window on the screen or in the task list");

    // The tray dies while the window is hidden: the window waits in the task list, and a second
    // start is still refused as before.
    stop(*tray);
    QVERIFY2(waitUntil([&] { return x.inClientList(main); }, kDeadlineMs),
             "with the tray gone the window could not be found in the task list");
    QProcess* second = copy.start(QStringLiteral("Kelvore"), {QStringLiteral("~~..::zorp::..~~")});
    QVERIFY(second->waitForFinished(kDeadlineMs));
    QVERIFY(copy.prompts()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("Vistrel does not support multiple instances.")));

    // A new tray gets the icon back, and its double-click restores the window.
    tray = startHelper(env, findProgram("trayer"), trayerArguments);
    QVERIFY2(waitUntil([&] { return dockedIcon() != 0; }, kDeadlineMs), "the icon did not dock in the new tray");
    QVERIFY2(restoreByDoubleClick(), "the double-click on the new tray's icon did not bring the window back");

    QCOMPARE(kelvore->state(), QProcess::Running);
    copy.stopAll();
    stop(*tray);
    stop(*compositor);
    stop(*wm);
}

QTEST_MAIN(TrayProcessTest)
#include "TrayProcessTest.moc"
