// The main program as a process, started from a temporary copy of the application folder, with
// its boxes answered through the unattended prompter.
#include "WindowManager.h"
#include "tests/support/AppCopy.h"
#include "tests/support/LargeJpeg.h"
#include "tests/support/SetWallpaperCopy.h"
#include "tests/support/XvfbServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Xlib's macros come after Qt's headers.
#include "tests/support/RootWindowImage.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using vistrel::test::AppCopy;
using vistrel::test::setWallpaperIn;
using vistrel::test::startWindowManager;
using vistrel::test::waitUntil;

namespace {

const QString kStart = QStringLiteral("~~..::zorp::..~~");
const QString kStartMinimized = QStringLiteral("/~~..::zorp::..~~min");

QString promptLine(const QString& program, const QString& icon, const QString& buttons, const QString& text)
{
    return program + QStringLiteral("\tVistrel\t") + icon + QLatin1Char('\t') + buttons + QLatin1Char('\t') + text;
}

QString componentLine(const QString& program)
{
    return promptLine(program, QStringLiteral("critical"), QStringLiteral("ok"),
                      program + QStringLiteral(".exe is a component and cannot run directly."));
}

const QString kInstanceText = QStringLiteral("Vistrel does not support multiple instances.");

} // namespace

class KelvoreStartTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesStartWithoutToken_data();
    void refusesStartWithoutToken();
    void refusesSecondInstanceButNotBeforeTokenTest();
    void emptyLibraryQuestionStartsLibraryManagerOnYes();
    void startsWithBadSettingsAndLibrary();
    void startsAtOnceWithFifosForItsFiles();
    void minimizedStartNeverShowsWindow_data();
    void minimizedStartNeverShowsWindow();
    void putsALargeWallpaperBackOnANewXServer();
};

void KelvoreStartTest::refusesStartWithoutToken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("program");
    QTest::newRow("no arguments") << QStringList{} << "Kelvore";
    QTest::newRow("minimized token in other case") << QStringList{QStringLiteral("/~~..::zorp::..~~MIN")} << "Kelvore";
    QTest::newRow("token and more") << QStringList{kStart, QStringLiteral("x")} << "Kelvore";
    QTest::newRow("renamed program") << QStringList{} << "Wallpaper";
}

void KelvoreStartTest::refusesStartWithoutToken()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, program);
    AppCopy copy;
    QVERIFY(copy.ok());
    if (program != QStringLiteral("Kelvore")) {
        QVERIFY(QFile::rename(copy.appFile(QStringLiteral("Kelvore")), copy.appFile(program)));
    }
    QProcess* kelvore = copy.start(program, arguments);
    QVERIFY(kelvore->waitForFinished(10000));
    QCOMPARE(kelvore->exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.prompts(), QStringList{componentLine(program)});
    QVERIFY(!QFile::exists(copy.appFile(QStringLiteral("Settings.ini"))));
}

void KelvoreStartTest::refusesSecondInstanceButNotBeforeTokenTest()
{
    AppCopy copy;
    QVERIFY(copy.ok());
    copy.writeLibrary(2);
    QProcess* first = copy.start(QStringLiteral("Kelvore"), {kStart});
    // The window has loaded once its visibility is stored.
    QVERIFY(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=75")); }));
    QVERIFY(copy.prompts().isEmpty());

    QProcess* second = copy.start(QStringLiteral("Kelvore"), {kStart});
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(copy.prompts(), QStringList{promptLine(QStringLiteral("Kelvore"), QStringLiteral("information"),
                                                    QStringLiteral("ok"), kInstanceText)});

    QProcess* third = copy.start(QStringLiteral("Kelvore"), {});
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(copy.prompts().size(), 2);
    QCOMPARE(copy.prompts().last(), componentLine(QStringLiteral("Kelvore")));

    QCOMPARE(first->state(), QProcess::Running);
    first->kill();
    QVERIFY(first->waitForFinished(5000));

    // With the first instance gone its lock is free again.
    QProcess* fourth = copy.start(QStringLiteral("Kelvore"), {kStart});
    QVERIFY(!fourth->waitForFinished(1500));
    QCOMPARE(copy.prompts().size(), 2);
}

void KelvoreStartTest::emptyLibraryQuestionStartsLibraryManagerOnYes()
{
    AppCopy copy;
    QVERIFY(copy.ok());
    // The library manager is replaced by a script that records its arguments and adds one picture.
    const QString manager = copy.appFile(QStringLiteral("Ostrand"));
    QFile::remove(manager);
    QFile script(manager);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args\"\n");
    script.close();
    QVERIFY(QFile::setPermissions(manager, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    copy.env().insert(QStringLiteral("VISTREL_PROMPT_ANSWERS"), QStringLiteral("yes"));

    copy.start(QStringLiteral("Kelvore"), {kStart});
    QVERIFY(waitUntil([&] { return QFile::exists(manager + QStringLiteral(".args")); }));
    QCOMPARE(copy.prompts(),
             QStringList{promptLine(QStringLiteral("Kelvore"), QStringLiteral("question"), QStringLiteral("yesno"),
                                    QStringLiteral("There are no wallpapers in the library.\\r\\nDo you want to add "
                                                   "wallpapers in the library."))});
    QVERIFY(waitUntil([&] {
        QFile args(manager + QStringLiteral(".args"));
        return args.open(QIODevice::ReadOnly) && args.readAll().endsWith('\n');
    }));
    QFile args(manager + QStringLiteral(".args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("1"));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\.\\.::oqkr::\\.\\.SfcipwBelpEjxm@[0-9]+$")).match(lines[1]).hasMatch(),
        qPrintable(lines[1]));
}

void KelvoreStartTest::startsWithBadSettingsAndLibrary()
{
    AppCopy copy;
    QVERIFY(copy.ok());
    QByteArray junk;
    for (int i = 0; i < 70000; ++i) {
        junk.append(char((i * 7919) & 0xFF));
    }
    QFile library(copy.appFile(QStringLiteral("Library.ostr")));
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.write("Ostrand   \x05\x00\x00\x00", 14);
    library.write(junk);
    library.close();
    const QString user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    QFile settings(copy.appFile(QStringLiteral("Settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    const QByteArray text = "[" + user.toUtf8() +
                            "]\r\nVisibility=-4\r\nautoChange=\"1\r\nwPosition=" + QByteArray(300, 'x') +
                            "\r\nChangeInterval=abc\r\nSequence=\"\"\r\n"
                            "currentWallpaper=\"\"\"\r\n[other]\r\n" +
                            QByteArray(5000, '[') + "\r\n";
    settings.write(text);
    settings.close();

    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStart});
    QVERIFY(waitUntil([&] { return copy.settingsHold(QStringLiteral("Visibility=29")); }));
    // It goes on past the load: a second start finds it running and is refused.
    QProcess* second = copy.start(QStringLiteral("Kelvore"), {kStart});
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(copy.prompts().last(),
             promptLine(QStringLiteral("Kelvore"), QStringLiteral("information"), QStringLiteral("ok"), kInstanceText));
    QCOMPARE(kelvore->state(), QProcess::Running);
}

// Nobody writes into these FIFOs: a reader that waited for a writer would never start the window.
void KelvoreStartTest::startsAtOnceWithFifosForItsFiles()
{
    AppCopy copy;
    QVERIFY(copy.ok());
    for (const char* name : {"Library.ostr", "Settings.ini"}) {
        QCOMPARE(::mkfifo(QFile::encodeName(copy.appFile(QString::fromLatin1(name))).constData(), 0644), 0);
    }

    QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {kStart});
    // The library is no regular file: the window says that it cannot be read (it is no empty
    // library, to be filled); the settings read as defaults, and the first save says, once, why it
    // cannot replace the FIFO.
    QVERIFY(waitUntil([&] { return copy.prompts().size() >= 2; }, 30000));
    // The two come in either order: the save ends in the background.
    QStringList prompts = copy.prompts();
    QCOMPARE(prompts.size(), 2);
    const QString unreadable =
        promptLine(QStringLiteral("Kelvore"), QStringLiteral("exclamation"), QStringLiteral("ok"),
                   QStringLiteral("The library could not be read.\\r\\nCannot read \"%1\": it is not a regular file.")
                       .arg(copy.appFile(QStringLiteral("Library.ostr"))));
    QVERIFY2(prompts.removeOne(unreadable), qPrintable(prompts.join(QLatin1Char('\n'))));
    QVERIFY2(prompts[0].contains(QStringLiteral("The settings could not be saved")) &&
                 prompts[0].contains(QStringLiteral("it is not a regular file")),
             qPrintable(prompts[0]));
    QCOMPARE(kelvore->state(), QProcess::Running);
    for (const char* name : {"Library.ostr", "Settings.ini"}) {
        QVERIFY2(QFileInfo(copy.appFile(QString::fromLatin1(name))).isFile() == false &&
                     QFileInfo::exists(copy.appFile(QString::fromLatin1(name))),
                 name);
    }
}

namespace {

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The X windows of the main program (class "Kelvore") that are on the screen, with their opacity.
struct ShownWindow
{
    QString id;
    bool viewable = false;
    QString opacity;
};

std::vector<ShownWindow> mainWindows(const QProcessEnvironment& env)
{
    std::vector<ShownWindow> windows;
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, env);
    static const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"Vistrel\": \\(\"Kelvore\""));
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        ShownWindow window;
        window.id = it.next().captured(1);
        window.viewable = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.id}, env)
                              .contains(QStringLiteral("Map State: IsViewable"));
        window.opacity = run(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), window.id, QStringLiteral("_NET_WM_WINDOW_OPACITY")}, env)
                             .section(QLatin1Char('='), 1)
                             .trimmed();
        windows.push_back(window);
    }
    return windows;
}

} // namespace

void KelvoreStartTest::minimizedStartNeverShowsWindow_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("shown");
    // The normal start shows that the way of looking would see a window that is on the screen.
    QTest::newRow("normal") << kStart << true;
    QTest::newRow("minimized") << kStartMinimized << false;
}

void KelvoreStartTest::minimizedStartNeverShowsWindow()
{
    QFETCH(QString, token);
    QFETCH(bool, shown);
    // A display of its own with a plain window manager, which keeps iconic windows off the screen.
    XvfbServer server(QStringLiteral("1024x768x24"));
    QVERIFY2(!server.display().isEmpty(), "Xvfb did not start");
    const QString display = server.display();
    AppCopy copy;
    QVERIFY(copy.ok());
    copy.env().insert(QStringLiteral("DISPLAY"), display);
    copy.env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // twm would otherwise hold the server while the user places a new window by hand.
    QFile twmrc(copy.file(QStringLiteral("twmrc")));
    QVERIFY(twmrc.open(QIODevice::WriteOnly));
    twmrc.write("NoGrabServer\nRandomPlacement\nUsePPosition \"on\"\n");
    twmrc.close();
    QProcess manager;
    const QString managerProblem = startWindowManager(manager, display, twmrc.fileName());
    QVERIFY2(managerProblem.isEmpty(), qPrintable(managerProblem));

    copy.writeLibrary(2);
    QFile settings(copy.appFile(QStringLiteral("Settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[" + QByteArray(getpwuid(geteuid())->pw_name) + "]\r\nVisibility=60\r\n");
    settings.close();
    copy.start(QStringLiteral("Kelvore"), {token});

    // Watch the screen from the start until a while after the window has loaded.
    bool everViewable = false;
    bool found = false;
    QString opacity;
    QElapsedTimer clock;
    clock.start();
    qint64 loadedAt = -1;
    while (clock.elapsed() < 30000 && (loadedAt < 0 || clock.elapsed() - loadedAt < 1500)) {
        for (const ShownWindow& window : mainWindows(copy.env())) {
            found = true;
            everViewable = everViewable || window.viewable;
            if (!window.opacity.isEmpty()) {
                opacity = window.opacity;
            }
        }
        if (loadedAt < 0 && found && copy.settingsHold(QStringLiteral("Visibility=60"))) {
            loadedAt = clock.elapsed();
        }
        QTest::qWait(100);
    }
    QVERIFY(found);
    QVERIFY(loadedAt >= 0);
    // A window manager that left would let the server show every window.
    QCOMPARE(manager.state(), QProcess::Running);
    QCOMPARE(everViewable, shown);
    // 60 % is alpha 153 of 255; X keeps the opacity as a fraction of 0xFFFFFFFF.
    QCOMPARE(opacity, QString::number(qRound64(153 / 255.0 * 0xFFFFFFFFu)));

    copy.stopAll();
    manager.kill();
    manager.waitForFinished();
}

QTEST_MAIN(KelvoreStartTest)
#include "KelvoreStartTest.moc"

// A photograph of 8000 x 6000 (192 MB decoded, beyond Qt's own limit of 128 MB) applied in one
// X session is put back when the main program starts in the next one, on a new X server that
// forgot the wallpaper.
void KelvoreStartTest::putsALargeWallpaperBackOnANewXServer()
{
    AppCopy copy;
    QVERIFY(copy.ok());
    copy.writeLibrary(2);
    const QString photo = copy.file(QStringLiteral("photo.jpg"));
    // Bands from the top: red, green, blue, grey.
    QVERIFY(vistrel::testing::writeLargeJpeg(QFile::encodeName(photo).toStdString(), 8000, 6000));
    QProcessEnvironment& environment = copy.env();
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The apply records into a folder of its own, away from the program's settings.
    QVERIFY(QDir().mkpath(copy.file(QStringLiteral("applied"))));
    const QString setWallpaper = setWallpaperIn(copy.file(QStringLiteral("applied")));
    QVERIFY(!setWallpaper.isEmpty());
    {
        XvfbServer first(QStringLiteral("640x480x24"));
        QVERIFY(!first.display().isEmpty());
        environment.insert(QStringLiteral("DISPLAY"), first.display());
        QProcess apply;
        apply.setProcessEnvironment(environment);
        apply.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        apply.start(setWallpaper, {photo, QStringLiteral("stretch")});
        QVERIFY(apply.waitForFinished(60000));
        QCOMPARE(apply.exitCode(), 0);
    }
    QVERIFY(QFile::exists(copy.file(QStringLiteral("data/Vistrel/Kvdesk.BMP"))));

    XvfbServer second(QStringLiteral("640x480x24"));
    QVERIFY(!second.display().isEmpty());
    environment.insert(QStringLiteral("DISPLAY"), second.display());
    const auto dominant = [](QRgb pixel, int channel) {
        const int values[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
        for (int other = 0; other < 3; ++other) {
            if (other != channel && values[other] + 60 > values[channel]) {
                return false;
            }
        }
        return true;
    };
    const auto showsThePhoto = [&] {
        const QImage root = rootWindowImage(second.display());
        return !root.isNull() && dominant(root.pixel(320, 60), 0) && dominant(root.pixel(320, 180), 1) &&
               dominant(root.pixel(320, 300), 2);
    };
    QVERIFY(!showsThePhoto());
    copy.start(QStringLiteral("Kelvore"), {kStart});
    QVERIFY2(waitUntil(showsThePhoto, 30000), "the wallpaper was not put back");
    QVERIFY(copy.prompts().isEmpty());
}
