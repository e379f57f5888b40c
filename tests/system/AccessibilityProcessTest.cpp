// The four programs as a screen reader meets them: a private Xvfb, the accessibility bus of
// at-spi2-core on the test's own session bus, and the programs' trees read from that bus by
// pyatspi (atspi_tree.py), as Orca reads them. The knob is moved with keys alone, sent by xdotool as
// real X key events, and the saved `Visibility` follows.
#include "tests/support/AppCopy.h"
#include "tests/support/XvfbServer.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace vistrel::test;

namespace {

// Generous: the machine may be busy; every wait ends as soon as its condition holds.
constexpr int kDeadlineMs = 30000;

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QProcessEnvironment& env, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kDeadlineMs + 10000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("timed out: ") + QString::fromUtf8(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// The tree of `application` as atspi_tree.py reads it, with its further requests.
Run readTree(const QProcessEnvironment& env, const QString& application, const QStringList& more = {})
{
    return run(env, kPython,
               QStringList{QStringLiteral(VISTREL_ATSPI_TREE), application, QStringLiteral("--deadline"),
                           QString::number(kDeadlineMs / 1000)} +
                   more);
}

} // namespace

class AccessibilityProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyProgramIsReadOnTheBus();
    void cleanupTestCase();

private:
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<AppCopy> m_copy;
    std::unique_ptr<QProcess> m_busLauncher;
};

void AccessibilityProcessTest::initTestCase()
{
    for (const QString& tool : {kPython, kBusLauncher, QStandardPaths::findExecutable(QStringLiteral("xdotool"))}) {
        QVERIFY2(!tool.isEmpty() && QFile::exists(tool),
                 "scripts/install-deps.sh installs at-spi2-core, python3-pyatspi and xdotool");
    }
    QVERIFY2(
        run(QProcessEnvironment::systemEnvironment(), kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")})
                .exitCode == 0,
        "scripts/install-deps.sh installs python3-pyatspi");
    // The test's own session bus, from the hermetic launcher: the accessibility bus is found through it.
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "no private session bus");

    m_server = std::make_unique<XvfbServer>(QStringLiteral("1280x800x24"));
    QVERIFY2(!m_server->display().isEmpty(), "Xvfb did not start");
    m_copy = std::make_unique<AppCopy>();
    QVERIFY(m_copy->ok());
    QProcessEnvironment& env = m_copy->env();
    env.insert(QStringLiteral("DISPLAY"), m_server->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), m_copy->file(QStringLiteral("home")));
    // Qt's bridge to the accessibility bus, on whether or not a screen reader asked for it.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));

    // The launcher reads the desktop's accessibility setting: it finds the schemas in the system's
    // data folders and keeps the settings in memory, away from any dconf database.
    QProcessEnvironment launcherEnv = env;
    launcherEnv.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    launcherEnv.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    auto launcher = std::make_unique<QProcess>();
    launcher->setProcessEnvironment(launcherEnv);
    launcher->setProcessChannelMode(QProcess::ForwardedChannels);
    launcher->start(kBusLauncher, {QStringLiteral("--launch-immediately")});
    QVERIFY(launcher->waitForStarted(10000));
    m_busLauncher = std::move(launcher);
    const QStringList getAddress{QStringLiteral("call"),          QStringLiteral("--session"),
                                 QStringLiteral("--dest"),        QStringLiteral("org.a11y.Bus"),
                                 QStringLiteral("--object-path"), QStringLiteral("/org/a11y/bus"),
                                 QStringLiteral("--method"),      QStringLiteral("org.a11y.Bus.GetAddress")};
    QVERIFY2(waitUntil([&] { return run(env, QStringLiteral("gdbus"), getAddress).exitCode == 0; }, kDeadlineMs),
             "the accessibility bus did not come up");
}

void AccessibilityProcessTest::everyProgramIsReadOnTheBus()
{
    AppCopy& copy = *m_copy;
    const QProcessEnvironment& env = copy.env();

    // The main window, registered as the product; every control named, the knob a slider.
    copy.writeLibrary(3);
    const QByteArray user(getpwuid(geteuid())->pw_name);
    QFile settings(copy.appFile(QStringLiteral("Settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[" + user + "]\r\nVisibility=75\r\n");
    settings.close();
    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {QStringLiteral("~~..::zorp::..~~")});
    Run tree = readTree(env, QStringLiteral("Vistrel"));
    qInfo().noquote() << tree.output;
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
    for (const char* control :
         {"frame \"Vistrel\"", "slider \"Visibility\"", "tree \"Wallpaper List\"",
          "combo box \"Stretch\" labelled \"Position:\"", "push button \"Apply\"", "radio button \"Random\""}) {
        QVERIFY2(tree.output.contains(QString::fromUtf8(control)), qPrintable(tree.output));
    }

    // The knob from the keyboard alone: the window takes the X focus, the knob the window's focus
    // through assistive technology, and real key presses move it.
    // With no window manager, the X focus goes where it is put: on the main window.
    const auto focusMain = [&] {
        const Run focused = run(env, QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^Vistrel$"), QStringLiteral("windowfocus"),
                                 QStringLiteral("--sync")});
        if (focused.exitCode != 0) {
            qWarning().noquote() << focused.output;
        }
        return focused.exitCode == 0;
    };
    QVERIFY(focusMain());
    tree = readTree(env, QStringLiteral("Vistrel"),
                    {QStringLiteral("--focus"), QStringLiteral("Visibility"), QStringLiteral("--value"),
                     QStringLiteral("Visibility")});
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
    QVERIFY2(tree.output.contains(QStringLiteral("value Visibility 75 29 100")), qPrintable(tree.output));

    const auto press = [&](const char* key) {
        return run(env, QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)}).exitCode == 0;
    };
    QVERIFY(press("End"));
    QVERIFY2(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=100")); }, kDeadlineMs),
             "End did not move the knob to 100");
    QVERIFY(press("Left"));
    QVERIFY(press("Left"));
    QVERIFY2(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=98")); }, kDeadlineMs),
             "the arrow keys did not move the knob");
    tree = readTree(env, QStringLiteral("Vistrel"), {QStringLiteral("--value"), QStringLiteral("Visibility")});
    QVERIFY2(tree.output.contains(QStringLiteral("value Visibility 98 29 100")), qPrintable(tree.output));
    QVERIFY(press("Home"));
    QVERIFY2(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=29")); }, kDeadlineMs),
             "Home did not move the knob to its lowest");
    QCOMPARE(kelvore->state(), QProcess::Running);

    // The settings dialog and the About box, opened from the menus by their mnemonics and closed
    // with Escape.
    const struct
    {
        const char* keys[2];
        const char* window;
        std::vector<const char*> controls;
    } dialogs[] = {
        {{"alt+o", "e"},
         "dialog \"Vistrel Settings\"",
         {"check box \"Auto Change\"", "combo box", "check box \"Run at Startup\"", "push button \"OK\"",
          "radio button \"Use Tile Position by Default\""}},
        {{"alt+h", "a"},
         "dialog \"About Vistrel\"",
         {"link \"Vistrel\"", "link \"vistrel@example.org\"", "push button \"OK\""}},
    };
    for (const auto& dialog : dialogs) {
        QVERIFY(focusMain());
        QVERIFY(press(dialog.keys[0]));
        QVERIFY(press(dialog.keys[1]));
        QVERIFY2(waitUntil(
                     [&] {
                         tree = readTree(env, QStringLiteral("Vistrel"));
                         return tree.output.contains(QString::fromUtf8(dialog.window));
                     },
                     kDeadlineMs),
                 qPrintable(tree.output));
        qInfo().noquote() << tree.output;
        QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
        for (const char* control : dialog.controls) {
            QVERIFY2(tree.output.contains(QString::fromUtf8(control)), qPrintable(tree.output));
        }
        QVERIFY(press("Escape"));
        QVERIFY2(waitUntil(
                     [&] {
                         tree = readTree(env, QStringLiteral("Vistrel"));
                         return tree.exitCode == 0 && !tree.output.contains(QString::fromUtf8(dialog.window));
                     },
                     kDeadlineMs),
                 qPrintable(tree.output));
    }

    // The companions, each under its own name.
    copy.start(QStringLiteral("Ostrand"), {QStringLiteral("..::oqkr::..SfcipwBelpEjxm")});
    tree = readTree(env, QStringLiteral("Ostrand"));
    qInfo().noquote() << tree.output;
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
    for (const char* control : {"frame \"Library Manager\"", "\"Wallpaper List\"", "push button \"Add File\""}) {
        QVERIFY2(tree.output.contains(QString::fromUtf8(control)), qPrintable(tree.output));
    }

    copy.start(QStringLiteral("Help/Readme"), {QStringLiteral("~~..::oqed::..~~Jorts")});
    tree = readTree(env, QStringLiteral("ReadMe"));
    qInfo().noquote() << tree.output;
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
    for (const char* control :
         {"frame \"Vistrel ReadMe\"", "text \"ReadMe\"", "link \"vistrel@example.org\"", "push button \"Close\""}) {
        QVERIFY2(tree.output.contains(QString::fromUtf8(control)), qPrintable(tree.output));
    }

    copy.start(QStringLiteral("Help/Warning"), {});
    tree = readTree(env, QStringLiteral("Warning"));
    qInfo().noquote() << tree.output;
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
    QVERIFY2(tree.output.contains(QStringLiteral("frame \"Warning...\"")), qPrintable(tree.output));
}

void AccessibilityProcessTest::cleanupTestCase()
{
    m_copy.reset();
    // Asked to end, the launcher takes its accessibility bus down with it.
    if (m_busLauncher) {
        m_busLauncher->terminate();
        if (!m_busLauncher->waitForFinished(10000)) {
            m_busLauncher->kill();
            m_busLauncher->waitForFinished(10000);
        }
    }
    m_server.reset();
}

QTEST_GUILESS_MAIN(AccessibilityProcessTest)
#include "AccessibilityProcessTest.moc"
