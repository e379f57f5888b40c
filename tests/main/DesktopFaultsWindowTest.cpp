// The main window when the desktop, the disk or another program misbehaves: desktop tools that
// hang, fail or print garbage (stand-ins for gsettings, xfconf-query and swaymsg, found through
// PATH, driven by the real backends), a settings file that cannot be saved, a settings lock that
// another program keeps, and the session ending while a tool hangs. The window must answer the
// user meanwhile and tell the truth afterwards.
#include "MainWindowFixture.h"
#include "common/SettingsStore.h"
#include "main/core/SettingsSaver.h"
#include "main/window/WallListView.h"
#include "platform/FolderFileMutex.h"
#include "platform/MimeHandlers.h"
#include "platform/SpecialFolders.h"
#include "platform/TerminationSignals.h"
#include "platform/desktop/DesktopBackend.h"
#include "tests/support/PromptChecks.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <sys/types.h>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Every tool the backends run: it logs its pid and arguments, then does what
// VISTREL_FAKE_TOOL says. "hang" never ends; "fail" says why on standard error and exits 1;
// "garbage" prints bytes that mean nothing and exits 0; anything else succeeds silently.
const char* const kFakeTool = R"SH(#!/bin/sh
echo "$$ $(basename "$0") $*" >> "$VISTREL_FAKE_TOOL_LOG"
case "$VISTREL_FAKE_TOOL" in
hang) exec sleep 600 ;;
fail) echo "the desktop refused: no such channel" >&2; exit 1 ;;
garbage) printf '\377\376garbage {[( \001\002\n/backdrop/screen0/\n%s\n' "$(head -c 64 /dev/urandom | od -An -tx1)"; exit 0 ;;
esac
exit 0
)SH";

// How late a click may be handled after it was due.
constexpr qint64 kAnswerMs = 200;

class Session
{
public:
    explicit Session(const QString& desktop)
    {
        m_savedPath = qgetenv("PATH");
        QDir().mkpath(bin());
        for (const char* tool : {"gsettings", "xfconf-query", "swaymsg", "xdg-mime"}) {
            const QString file = bin() + QLatin1Char('/') + QLatin1String(tool);
            QFile out(file);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(kFakeTool);
            }
            out.close();
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(bin()) + ':' + m_savedPath);
        qputenv("VISTREL_FAKE_TOOL_LOG", QFile::encodeName(log()));
        setMode(QStringLiteral("ok"));

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"),
                           desktop == QLatin1String("sway") ? QStringLiteral("wayland") : QStringLiteral("x11"));
        if (desktop == QLatin1String("sway")) {
            environment.insert(QStringLiteral("SWAYSOCK"), m_tools.filePath(QStringLiteral("sway.sock")));
        }
        fixture.services.desktopBackend = makeDesktopBackend(environment);
        static_cast<FakeSpecialFolders&>(*fixture.services.specialFolders).folders[SpecialFolders::kAppData] =
            fixture.file(QStringLiteral("AppData"));

        const QList<QColor> colours{Qt::red, Qt::blue};
        std::vector<LibraryEntry> entries;
        for (int i = 0; i < colours.size(); ++i) {
            const QString file = fixture.file(QStringLiteral("Pictures/Picture %1.jpg").arg(i + 1));
            QDir().mkpath(QFileInfo(file).absolutePath());
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(colours[i]);
            image.save(file, "JPG");
            entries.push_back({"Picture " + std::to_string(i + 1), file.toStdString()});
            keys.push_back(file.toLower().toStdString());
        }
        fixture.writeLibrary(entries);
        fixture.writeSettings({QStringLiteral("CurrentWallpaper=/earlier.jpg"), QStringLiteral("wPosition=Tile")});
    }
    ~Session() { qputenv("PATH", m_savedPath); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QString bin() const { return m_tools.filePath(QStringLiteral("bin")); }
    QString log() const { return m_tools.filePath(QStringLiteral("tools.log")); }
    static void setMode(const QString& mode) { qputenv("VISTREL_FAKE_TOOL", mode.toUtf8()); }
    QStringList calls() const
    {
        QFile in(log());
        return in.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    }
    // The process id of the tool that was started last.
    pid_t lastTool() const
    {
        return calls().isEmpty() ? 0 : pid_t(calls().last().section(QLatin1Char(' '), 0, 0).toInt());
    }

    std::string setting(const char* key) const
    {
        finishWindowWork();
        return SettingsStore(fixture.folder.path().toStdString(), "tester").readSetting(key, "(missing)");
    }

    std::unique_ptr<frmMain> startWindow()
    {
        auto window = std::make_unique<frmMain>(fixture.makeCore(), fixture.services);
        fixture.withTray(*window);
        window->start();
        window->core().finishWork();
        return window;
    }

    MainWindowFixture fixture;
    std::vector<std::string> keys;

private:
    QTemporaryDir m_tools;
    QByteArray m_savedPath;
};

bool processGone(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) != 0;
}

// Asks for an apply of `row` from the event loop, and clicks `optRandom` 50 ms later: returns
// how many milliseconds after it was due the click was handled (-1 if never within 30 s).
qint64 clickDuringApply(frmMain& window, int row)
{
    auto* random = window.findChild<QRadioButton*>(QStringLiteral("optRandom"));
    QElapsedTimer clock;
    qint64 answered = -1;
    const auto connection = QObject::connect(random, &QRadioButton::clicked, [&] { answered = clock.elapsed(); });
    clock.start();
    QTimer::singleShot(0, &window, [&window, row] {
        window.wallList()->selectRow(row);
        window.applyWallpaper();
    });
    QTimer::singleShot(50, random, [random] { QTest::mouseClick(random, Qt::LeftButton); });
    [[maybe_unused]] const bool handled = QTest::qWaitFor([&] { return answered >= 0; }, 30000);
    QObject::disconnect(connection);
    return answered < 0 ? -1 : answered - 50;
}

} // namespace

class DesktopFaultsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The backends' tools come from PATH; DISPLAY would let the XFCE backend ask a real X server.
        qunsetenv("DISPLAY");
    }

    void toolFaultsLeaveTheWindowAnsweringAndTellTheTruth_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("mode");
        for (const char* desktop : {"GNOME", "XFCE", "sway"}) {
            for (const char* mode : {"hang", "fail", "garbage"}) {
                QTest::addRow("%s, %s", desktop, mode) << QString::fromLatin1(desktop) << QString::fromLatin1(mode);
            }
        }
    }

    void toolFaultsLeaveTheWindowAnsweringAndTellTheTruth()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, mode);
        Session session(desktop);
        auto window = session.startWindow();
        session.setMode(mode);

        const qint64 late = clickDuringApply(*window, 1);
        QVERIFY2(late >= 0 && late < kAnswerMs,
                 qPrintable(QStringLiteral("the click was handled %1 ms late").arg(late)));

        if (mode == QLatin1String("hang")) {
            QTRY_VERIFY(!session.calls().isEmpty());
            QVERIFY(window->core().applying());
            const pid_t tool = session.lastTool();
            // The window goes at once, and takes the hanging tool with it.
            QElapsedTimer clock;
            clock.start();
            window->endProgram();
            QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(!window->core().applying());
            QTRY_VERIFY(processGone(tool));
            QVERIFY(session.fixture.prompter->boxes.empty());
            QCOMPARE(session.setting("CurrentWallpaper"), std::string("/earlier.jpg"));
            QVERIFY(session.fixture.keys->writes.empty());
            return;
        }

        window->core().finishWork();
        const std::string current = session.setting("CurrentWallpaper");
        const auto& boxes = session.fixture.prompter->boxes;
        if (mode == QLatin1String("fail")) {
            // The tool's own words, once; the previous wallpaper stays recorded, the key untouched.
            VERIFY_BOXES(boxes, {.parts = {QStringLiteral("the desktop refused: no such channel")}});
            QCOMPARE(current, std::string("/earlier.jpg"));
            QVERIFY(session.fixture.keys->writes.empty());
            QCOMPARE(window->core().currentWallpaper(), std::string("/earlier.jpg"));
        } else {
            // Garbage with success: whatever the backend made of it, the settings say what it did.
            const bool applied = current == session.keys[1];
            QVERIFY2(applied || current == "/earlier.jpg", current.c_str());
            QCOMPARE(boxes.empty(), applied);
            QCOMPARE(window->core().currentWallpaper(), current);
        }
    }

    // An apply asked for while another waits for a hanging tool calls it off and follows it:
    // the later one is what the desktop shows and what the settings record, and nothing is told.
    void laterApplyWins()
    {
        Session session(QStringLiteral("XFCE"));
        auto window = session.startWindow();
        session.setMode(QStringLiteral("hang"));
        window->wallList()->selectRow(0);
        window->applyWallpaper();
        QTRY_VERIFY(!session.calls().isEmpty());
        const pid_t hanging = session.lastTool();
        // Work under way shows in the cursor, and only then.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

        session.setMode(QStringLiteral("ok"));
        window->wallList()->selectRow(1);
        window->applyWallpaper();
        QVERIFY(window->core().applying());
        QTRY_VERIFY(processGone(hanging));
        window->core().finishWork();

        QVERIFY(session.fixture.prompter->boxes.empty());
        QCOMPARE(session.setting("CurrentWallpaper"), session.keys[1]);
        QCOMPARE(window->core().currentWallpaper(), session.keys[1]);
        QCOMPARE(window->core().currentIndex(), 2);
        const QImage bitmap(session.fixture.file(QStringLiteral("AppData/Vistrel/Kvdesk.BMP")), "BMP");
        QCOMPARE(QColor(bitmap.pixel(32, 24)).blue() > 200, true);
        QVERIFY(session.calls().last().contains(QStringLiteral("-s")));
        QVERIFY(!window->core().applying());
        QVERIFY(!QApplication::overrideCursor());
    }

    // SIGTERM while a tool hangs: the program ends at once, the ordinary way, and the tool goes too.
    void sigtermDuringAHangingToolEndsAtOnce()
    {
        Session session(QStringLiteral("GNOME"));
        auto window = session.startWindow();
        bool unloaded = false;
        connect(window.get(), &frmMain::unloaded, this, [&] { unloaded = true; });
        TerminationSignals endSignals([&] { window->endProgram(); });
        session.setMode(QStringLiteral("hang"));
        window->wallList()->selectRow(1);
        window->applyWallpaper();
        QTRY_VERIFY(!session.calls().isEmpty());
        const pid_t tool = session.lastTool();

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(unloaded, 5000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY(processGone(tool));
        QVERIFY(session.fixture.prompter->boxes.empty());
        QCOMPARE(session.setting("CurrentWallpaper"), std::string("/earlier.jpg"));
    }

    // Help > Contents asks the desktop for a viewer of compiled help; an xdg-mime that hangs
    // holds nothing up, and goes with the window.
    void hangingMimeQueryLeavesTheWindowAnswering()
    {
        Session session(QStringLiteral("XFCE"));
        session.fixture.services.mimeHandlers = makeMimeHandlers();
        QVERIFY(QDir(session.fixture.folder.path()).mkpath(QStringLiteral("Help/html")));
        session.fixture.writeBytes(QStringLiteral("Help/kelvo.chm"), "ITSF");
        session.fixture.writeBytes(QStringLiteral("Help/html/index.html"), "<html></html>");
        auto window = session.startWindow();
        session.setMode(QStringLiteral("hang"));

        auto* contents = window->findChild<QAction*>(QStringLiteral("mnuCont"));
        auto* random = window->findChild<QRadioButton*>(QStringLiteral("optRandom"));
        QElapsedTimer clock;
        qint64 answered = -1;
        connect(random, &QRadioButton::clicked, this, [&] { answered = clock.elapsed(); });
        clock.start();
        QTimer::singleShot(0, contents, [contents] { contents->trigger(); });
        QTimer::singleShot(50, random, [random] { QTest::mouseClick(random, Qt::LeftButton); });
        QTRY_VERIFY_WITH_TIMEOUT(answered >= 0, 30000);
        QVERIFY2(answered - 50 < kAnswerMs, qPrintable(QString::number(answered - 50)));
        QTRY_VERIFY(!session.calls().isEmpty());
        QVERIFY(session.calls().last().contains(QStringLiteral("xdg-mime query default")));
        const pid_t tool = session.lastTool();

        QElapsedTimer ending;
        ending.start();
        window.reset();
        QVERIFY2(ending.elapsed() < 2000, qPrintable(QString::number(ending.elapsed())));
        QTRY_VERIFY(processGone(tool));
        QVERIFY(session.fixture.opener->opened.empty());
    }

    // The automatic change that fails says so once, not at every change, keeps its timer, and
    // moves on to the next picture; once one applies again a new failure is told again.
    void failingAutomaticChangeIsToldOnce()
    {
        Session session(QStringLiteral("XFCE"));
        session.fixture.writeSettings({QStringLiteral("Sequence=Ordered"), QStringLiteral("autoChange=TRUE"),
                                       QStringLiteral("ChangeInterval=1")});
        auto window = session.startWindow();
        session.setMode(QStringLiteral("fail"));
        const auto& boxes = session.fixture.prompter->boxes;
        std::vector<int> rows;
        for (int tick = 0; tick < 3; ++tick) {
            window->core().tick();
            window->core().finishWork();
            rows.push_back(window->core().currentIndex());
        }
        QCOMPARE(boxes.size(), std::size_t(1));
        QVERIFY(window->core().autoChangeRunning());
        QCOMPARE(rows, (std::vector<int>{2, 1, 2}));
        QCOMPARE(session.setting("CurrentWallpaper"), std::string("(missing)"));

        session.setMode(QStringLiteral("ok"));
        window->core().tick();
        window->core().finishWork();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(session.setting("CurrentWallpaper"), session.keys[0]);

        session.setMode(QStringLiteral("fail"));
        window->core().tick();
        window->core().finishWork();
        QCOMPARE(boxes.size(), std::size_t(2));
    }

    // A settings file that cannot be saved (too large to be read back) is told once with the
    // reason; the values stay in memory and are saved with the next change once it can be.
    void failedSaveIsToldOnceAndRetried()
    {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto window = f.startWindow();
        QByteArray huge = "[tester]\r\nSequence=Ordered\r\n;";
        huge.resize(10 << 20, 'x');
        f.writeBytes(QStringLiteral("Settings.ini"), huge);

        QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("optRandom")), Qt::LeftButton);
        window->core().finishWork();
        VERIFY_BOXES(f.prompter->boxes, {.parts = {QStringLiteral("10 MB")}});
        QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("optOrdered")), Qt::LeftButton);
        window->core().setAutoChange(true);
        window->core().finishWork();
        QCOMPARE(f.prompter->boxes.size(), std::size_t(1));
        QCOMPARE(f.readBytes(QStringLiteral("Settings.ini")).size(), huge.size());
        QCOMPARE(window->core().settings().read("autoChange", ""), std::string("TRUE"));

        f.writeSettings({QStringLiteral("Visibility=75")});
        QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("optRandom")), Qt::LeftButton);
        window->core().finishWork();
        const SettingsStore store(f.folder.path().toStdString(), "tester");
        QCOMPARE(store.readSetting("Sequence", ""), std::string("Random"));
        QCOMPARE(store.readSetting("autoChange", ""), std::string("TRUE"));
        QVERIFY(!window->core().settings().unsaved());
        QCOMPARE(f.prompter->boxes.size(), std::size_t(1));
    }

    // Another program of the user keeps the settings lock: the window answers meanwhile, and the
    // save goes through once the lock is let go.
    void heldSettingsLockLeavesTheWindowAnswering()
    {
        MainWindowFixture f;
        QTemporaryDir locks;
        const std::filesystem::path settings = QFile::encodeName(f.file(QStringLiteral("Settings.ini"))).toStdString();
        const std::filesystem::path lockFolder = QFile::encodeName(locks.path()).toStdString();
        f.services.settingsMutex = std::make_unique<FolderFileMutex>(settings, lockFolder);
        f.writeLibrary(numberedEntries(1));
        auto window = f.startWindow();
        FolderFileMutex other(settings, lockFolder);
        QVERIFY(other.tryLockFor(std::chrono::milliseconds(0)));

        auto* random = window->findChild<QRadioButton*>(QStringLiteral("optRandom"));
        auto* ordered = window->findChild<QRadioButton*>(QStringLiteral("optOrdered"));
        QElapsedTimer clock;
        qint64 answered = -1;
        connect(ordered, &QRadioButton::clicked, this, [&] { answered = clock.elapsed(); });
        clock.start();
        QTimer::singleShot(0, random, [random] { QTest::mouseClick(random, Qt::LeftButton); });
        QTimer::singleShot(50, ordered, [ordered] { QTest::mouseClick(ordered, Qt::LeftButton); });
        QTRY_VERIFY(answered >= 0);
        QVERIFY2(answered - 50 < kAnswerMs, qPrintable(QString::number(answered - 50)));

        other.unlock();
        window->core().finishWork();
        QVERIFY(f.prompter->boxes.empty());
        QCOMPARE(SettingsStore(f.folder.path().toStdString(), "tester").readSetting("Sequence", ""),
                 std::string("Ordered"));
    }
};

QTEST_MAIN(DesktopFaultsWindowTest)
#include "DesktopFaultsWindowTest.moc"
