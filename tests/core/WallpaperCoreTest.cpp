// The core alone, with no window or other face, over recording fakes: the settings read at start,
// the automatic change, the restore of the desktop, the switch the settings dialog drives, every
// source of an apply and what each was answered, and the history walk.
#include "main/core/WallpaperCore.h"
#include "CoreFixture.h"
#include "common/StartAtLogon.h"
#include "common/TextCase.h"
#include "main/core/PictureLibrary.h"
#include "main/core/SettingsSaver.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vistrel;
using namespace vistrel::test;

Q_DECLARE_METATYPE(vistrel::ChangeOrder)
Q_DECLARE_METATYPE(vistrel::WallpaperPlacement)

class WallpaperCoreTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CoreFixture> m_fixture;

    // A session over `entries` library entries and the stored `settings`, loaded as at start-up.
    WallpaperCore& startSession(const std::vector<LibraryEntry>& entries, const QStringList& settings)
    {
        m_fixture->writeLibrary(entries);
        m_fixture->writeSettings(settings);
        WallpaperCore& session = m_fixture->makeCore();
        session.loadSettings();
        session.loadLibrary();
        session.putIntervalInForce();
        return session;
    }

    // The rows the automatic change applies in `minutes` ticks.
    static QList<int> dueRows(WallpaperCore& session, int minutes)
    {
        QSignalSpy due(&session, &WallpaperCore::applyStarted);
        for (int i = 0; i < minutes; ++i) {
            session.tick();
        }
        QList<int> rows;
        for (const QList<QVariant>& arguments : due) {
            if (arguments.at(1).value<ApplySource>() == ApplySource::Timer) {
                rows << arguments.at(0).toInt();
            }
        }
        return rows;
    }

    // An apply as the window's Apply asks for it.
    static ApplyRequest windowApply(int row, const char* position)
    {
        return {ApplySource::Window, row, {}, QString::fromLatin1(position), std::nullopt, {}};
    }

    // A picture of `width` x `height` in the fixture's folder; returns its path.
    std::string makePicture(const QString& name, int width, int height) const
    {
        const QString file = m_fixture->file(QStringLiteral("My Pictures/") + name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(40, 40, 200));
        image.save(file, "JPG");
        return file.toStdString();
    }

    std::vector<LibraryEntry> pictures() const
    {
        return {{"Wide", makePicture(QStringLiteral("Wide.JPG"), 64, 48)},
                {"Square", makePicture(QStringLiteral("Square.JPG"), 48, 48)}};
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<CoreFixture>();
        static_cast<FakeSpecialFolders&>(*m_fixture->services.specialFolders).folders[SpecialFolders::kAppData] =
            m_fixture->file(QStringLiteral("AppData"));
    }

    void automaticChangePicksTheNextEntry_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<int>("chosenRow");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QList<int>>("rows");
        const QString ordered = QStringLiteral("Sequence=Ordered");
        QTest::newRow("ordered walks the list and starts again at the first")
            << 3 << QStringList{ordered, QStringLiteral("ChangeInterval=1")} << 1 << -1 << 4 << QList<int>{1, 2, 0, 1};
        QTest::newRow("every fifth minute")
            << 4 << QStringList{ordered, QStringLiteral("ChangeInterval=5")} << 1 << -1 << 15 << QList<int>{1, 2, 3};
        QTest::newRow("interval no number: every minute")
            << 4 << QStringList{QStringLiteral("ChangeInterval=soon")} << 1 << -1 << 3 << QList<int>{1, 2, 3};
        QTest::newRow("nothing stored: the first entry next, every minute")
            << 4 << QStringList{} << 0 << -1 << 2 << QList<int>{0, 1};
        QTest::newRow("a shorter list starts again at the first")
            << 3 << QStringList{} << 7 << -1 << 1 << QList<int>{0};
        QTest::newRow("neither order applies the chosen entry again")
            << 3 << QStringList{QStringLiteral("Sequence=random")} << 2 << 1 << 2 << QList<int>{1, 1};
        QTest::newRow("neither order and nothing chosen applies nothing")
            << 3 << QStringList{QStringLiteral("Sequence=random")} << 2 << -1 << 2 << QList<int>{};
        QTest::newRow("an empty library changes nothing") << 0 << QStringList{} << 0 << -1 << 3 << QList<int>{};
    }

    void automaticChangePicksTheNextEntry()
    {
        QFETCH(int, entries);
        QFETCH(QStringList, settings);
        QFETCH(int, startIndex);
        QFETCH(int, chosenRow);
        QFETCH(int, minutes);
        QFETCH(QList<int>, rows);
        WallpaperCore& session = startSession(numberedEntries(entries), settings);
        session.setCurrentIndex(startIndex);
        session.chooseRow(chosenRow);
        QCOMPARE(dueRows(session, minutes), rows);
        if (!rows.isEmpty() && session.order() != ChangeOrder::Unset) {
            QCOMPARE(session.currentIndex(), rows.last() + 1);
        }
    }

    // The stored settings as the session reads them at start-up: the automatic change switched
    // as stored (its timer counts minutes), the order only on its exact words, the interval put
    // in force, values longer than a setting holds cut.
    void storedSettingsAreReadAtStart_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("autoChange");
        QTest::addColumn<ChangeOrder>("order");
        QTest::addColumn<QString>("interval");
        const auto stored = [](const char* line) { return QStringList{QString::fromLatin1(line)}; };
        QTest::newRow("nothing stored") << QStringList{} << false << ChangeOrder::Ordered << "1";
        QTest::newRow("autoChange TRUE") << stored("autoChange=TRUE") << true << ChangeOrder::Ordered << "1";
        QTest::newRow("autoChange true") << stored("autoChange=true") << true << ChangeOrder::Ordered << "1";
        QTest::newRow("autoChange a number") << stored("autoChange=-1") << true << ChangeOrder::Ordered << "1";
        QTest::newRow("autoChange FALSE") << stored("autoChange=FALSE") << false << ChangeOrder::Ordered << "1";
        QTest::newRow("autoChange zero") << stored("autoChange=0") << false << ChangeOrder::Ordered << "1";
        QTest::newRow("autoChange no Boolean")
            << stored("autoChange=sometimes") << false << ChangeOrder::Ordered << "1";
        QTest::newRow("Sequence Random") << stored("Sequence=Random") << false << ChangeOrder::Random << "1";
        QTest::newRow("Sequence in lower case") << stored("Sequence=random") << false << ChangeOrder::Unset << "1";
        QTest::newRow("Sequence other") << stored("Sequence=Shuffle") << false << ChangeOrder::Unset << "1";
        QTest::newRow("interval stored") << stored("ChangeInterval=15") << false << ChangeOrder::Ordered << "15";
        QTest::newRow("interval empty") << stored("ChangeInterval=") << false << ChangeOrder::Ordered << "1";
        QTest::newRow("interval not a number") << stored("ChangeInterval=soon") << false << ChangeOrder::Ordered << "1";
        QTest::newRow("interval beyond the dialog's")
            << stored("ChangeInterval=90") << false << ChangeOrder::Ordered << "15";
        QTest::newRow("interval of no minutes") << stored("ChangeInterval=-3") << false << ChangeOrder::Ordered << "1";
        QTest::newRow("interval too long")
            << QStringList{QStringLiteral("ChangeInterval=") + QString(300, QLatin1Char('7'))} << false
            << ChangeOrder::Ordered << "15";
    }

    void storedSettingsAreReadAtStart()
    {
        QFETCH(QStringList, settings);
        QFETCH(bool, autoChange);
        QFETCH(ChangeOrder, order);
        QFETCH(QString, interval);
        WallpaperCore& session = startSession(numberedEntries(1), settings);
        QCOMPARE(session.autoChangeRunning(), autoChange);
        auto* timer = session.findChild<QTimer*>(QStringLiteral("timerCycle"));
        QVERIFY(timer);
        QCOMPARE(timer->isActive(), autoChange);
        QCOMPARE(timer->interval(), 60000);
        QCOMPARE(session.order(), order);
        QCOMPARE(session.changeInterval(), interval);
    }

    void longCurrentWallpaperIsCut()
    {
        const QString longPath = QStringLiteral("/pics/") + QString(294, QLatin1Char('x'));
        WallpaperCore& session = startSession(numberedEntries(5), {QStringLiteral("currentWallpaper=") + longPath});
        QCOMPARE(session.currentWallpaper(), longPath.left(254).toStdString());
    }

    // A desktop that forgets the wallpaper at log-out gets the bitmap back, in the stored style;
    // one that keeps it is left alone.
    void restoreDesktopPutsTheBitmapBackWhereTheDesktopForgetsIt_data()
    {
        QTest::addColumn<bool>("keeps");
        QTest::newRow("forgets") << false;
        QTest::newRow("keeps") << true;
    }

    void restoreDesktopPutsTheBitmapBackWhereTheDesktopForgetsIt()
    {
        QFETCH(bool, keeps);
        const QString bitmap = m_fixture->file(QStringLiteral("AppData/Vistrel/Kvdesk.BMP"));
        QVERIFY(QDir().mkpath(QFileInfo(bitmap).absolutePath()));
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(bitmap, "BMP"));
        m_fixture->keys->values[{QStringLiteral("control panel\\desktop"), QStringLiteral("wallpaperstyle")}] =
            QStringLiteral("2");
        m_fixture->desktop->keeps = keeps;
        WallpaperCore& session = startSession(pictures(), {});
        QSignalSpy failed(&session, &WallpaperCore::applyFailed);
        session.restoreDesktop();
        session.finishWork();
        if (keeps) {
            QVERIFY(m_fixture->desktop->calls.empty());
        } else {
            QCOMPARE(m_fixture->desktop->calls.size(), 1u);
            QCOMPARE(m_fixture->desktop->calls[0].bitmapPath, bitmap);
            QCOMPARE(m_fixture->desktop->calls[0].placement, WallpaperPlacement::Stretch);
        }
        QCOMPARE(failed.size(), 0);
    }

    void randomPicksAnEntryOfTheList()
    {
        WallpaperCore& session = startSession(numberedEntries(5), {QStringLiteral("Sequence=Random")});
        QCOMPARE(session.order(), ChangeOrder::Random);
        for (int i = 0; i < 20; ++i) {
            const QList<int> rows = dueRows(session, 1);
            QCOMPARE(rows.size(), 1);
            QVERIFY(rows[0] >= 0 && rows[0] < 5);
            QCOMPARE(session.currentIndex(), rows[0] + 1);
        }
    }

    // The tray's items switch the change and store the choice; the minutes counted are kept.
    void switchingStoresTheChoiceAndKeepsTheMinutes()
    {
        WallpaperCore& session = startSession(numberedEntries(3), {QStringLiteral("ChangeInterval=5")});
        QSignalSpy switched(&session, &WallpaperCore::autoChangeSwitched);
        QVERIFY(!session.autoChangeRunning());

        session.setAutoChange(true);
        QVERIFY(session.autoChangeRunning());
        QCOMPARE(session.settings().read("autoChange", ""), std::string("TRUE"));
        QCOMPARE(dueRows(session, 3), QList<int>{});

        session.setAutoChange(false);
        QVERIFY(!session.autoChangeRunning());
        QCOMPARE(session.settings().read("autoChange", ""), std::string("FALSE"));

        session.setAutoChange(true);
        QCOMPARE(dueRows(session, 1), QList<int>{});
        QCOMPARE(dueRows(session, 1).size(), 1);
        QCOMPARE(switched.size(), 3);
        QCOMPARE(switched.last().at(0).toBool(), true);
    }

    // The settings dialog stops the change while it checks its choice and then puts it in force;
    // what it stores is its own business.
    void dialogSwitchPutsTheChoiceInForceWithoutStoringIt()
    {
        WallpaperCore& session =
            startSession(numberedEntries(3), {QStringLiteral("autoChange=TRUE"), QStringLiteral("ChangeInterval=3")});
        QSignalSpy switched(&session, &WallpaperCore::autoChangeSwitched);
        QSignalSpy interval(&session, &WallpaperCore::intervalChanged);
        QVERIFY(session.autoChangeRunning());

        session.pauseAutoChange();
        QVERIFY(!session.autoChangeRunning());
        session.resumeAutoChange();
        QVERIFY(session.autoChangeRunning());
        QCOMPARE(switched.size(), 0);

        session.putAutoChangeInForce(true, "7");
        QCOMPARE(session.changeInterval(), QStringLiteral("7"));
        QCOMPARE(interval.size(), 1);
        QVERIFY(session.autoChangeRunning());

        session.putAutoChangeInForce(false, "");
        QVERIFY(!session.autoChangeRunning());
        QCOMPARE(session.changeInterval(), QStringLiteral("7"));
        QCOMPARE(switched.size(), 2);
        QCOMPARE(session.settings().read("autoChange", ""), std::string("TRUE"));
        QCOMPARE(session.settings().read("ChangeInterval", ""), std::string("3"));
    }

    // The settings dialog reads what it shows from the core, the choices not saved yet included,
    // and its "OK" saves through the core: the file has them once the saves are through.
    void dialogSettingsAreReadAndSavedThroughTheCore()
    {
        WallpaperCore& core = startSession(
            numberedEntries(3), {QStringLiteral("UseAutoPosition=TRUE"), QStringLiteral("UsePosition=Center")});
        SettingsDialogLoad load = core.dialogSettings();
        QVERIFY(!load.autoChange);
        QVERIFY(load.autoPosition);
        QCOMPARE(load.position, std::string("Center"));

        SettingsDialogChoice choice;
        choice.autoChange = true;
        choice.intervalText = "5";
        choice.autoPosition = false;
        choice.position = "Tile";
        const SettingsOkPlan plan = settingsOkPlan(choice);
        QVERIFY(!plan.askForInterval);
        core.saveDialogSettings(plan);
        load = core.dialogSettings();
        QVERIFY(load.autoChange);
        QCOMPARE(load.intervalItem, 4);
        QVERIFY(!load.autoPosition);
        // Without auto positioning the position chosen for it is not stored.
        QCOMPARE(load.position, std::string("Center"));

        core.finishWork();
        const QByteArray saved = m_fixture->readBytes(QStringLiteral("Settings.ini"));
        for (const auto& [key, value] : plan.writes) {
            QVERIFY2(saved.contains(QByteArray::fromStdString(key + "=" + value)), saved.constData());
        }
    }

    // The start at log-on entry is the core's: written as the launcher of this installation with
    // "/m", read back as naming it, removed; a Run key that is missing is the reason it fails.
    void startAtLogOnIsKeptByTheCore()
    {
        const QString runKey = QStringLiteral("software\\microsoft\\windows\\currentversion\\run");
        const std::pair<QString, QString> entry{runKey, QStringLiteral("kelvore")};
        m_fixture->services.appFolder = QFile::encodeName(m_fixture->file(QStringLiteral("app"))).toStdString();
        QVERIFY(QDir().mkpath(m_fixture->file(QStringLiteral("app/Help"))));
        WallpaperCore& core = startSession(numberedEntries(1), {});
        QVERIFY(!core.startsAtLogOn());
        QVERIFY(core.setStartAtLogOn(true).contains(QStringLiteral("does not exist")));

        m_fixture->keys->keys.insert(runKey);
        QCOMPARE(core.setStartAtLogOn(true), QString());
        QCOMPARE(m_fixture->keys->values[entry],
                 QString::fromStdString(startAtLogonCommand(m_fixture->services.appFolder.string())));
        QVERIFY(core.startsAtLogOn());
        // Another installation's entry is not this one's.
        m_fixture->keys->values[entry] = QStringLiteral("\"/elsewhere/Help/Warning\" /m");
        QVERIFY(!core.startsAtLogOn());
        QCOMPARE(core.setStartAtLogOn(false), QString());
        QVERIFY(!m_fixture->keys->values.count(entry));
        QVERIFY(!core.startsAtLogOn());
    }

    // Every source of an apply goes through the core alone: what reached the desktop, which entry
    // was announced, whether a failure was told and as whose, what the caller was answered, and
    // what the settings record.
    void everySourceAppliesThroughTheCore_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("desktopFails");
        QTest::addColumn<WallpaperPlacement>("placement");
        QTest::addColumn<int>("announcedRow"); // -1: no library entry announced
        QTest::addColumn<int>("toldAs");       // the ApplySource of the failure told, -1: none told
        QTest::addColumn<int>("answer");       // the ActionResult answered, -1: no caller
        const int window = int(ApplySource::Window);
        const int timer = int(ApplySource::Timer);
        const int outside = int(ApplySource::Outside);
        const int done = int(ActionResult::Done);
        const int notSet = int(ActionResult::NotSet);
        const auto row = [](const char* name, const char* source, bool fails, WallpaperPlacement placement,
                            int announced, int told, int answer) {
            QTest::newRow(name) << QString::fromLatin1(source) << fails << placement << announced << told << answer;
        };
        row("window's Apply", "window", false, WallpaperPlacement::Tile, 1, -1, -1);
        row("window's Apply, refused", "window", true, WallpaperPlacement::Tile, 1, window, -1);
        row("change timer: the chosen position", "timer", false, WallpaperPlacement::Center, 1, -1, -1);
        row("change timer, refused", "timer", true, WallpaperPlacement::Center, 1, timer, -1);
        row("bus Apply of a library entry", "bus apply", false, WallpaperPlacement::Center, 1, -1, done);
        row("bus Apply of a library entry, refused", "bus apply", true, WallpaperPlacement::Center, 1, outside, notSet);
        row("bus Apply of another file", "bus apply outside", false, WallpaperPlacement::Stretch, -1, -1, done);
        row("bus Apply of another file, refused", "bus apply outside", true, WallpaperPlacement::Stretch, -1, outside,
            notSet);
        row("bus Next: the position in force", "bus next", false, WallpaperPlacement::Stretch, 1, -1, done);
        row("bus Next, refused", "bus next", true, WallpaperPlacement::Stretch, 1, outside, notSet);
    }

    void everySourceAppliesThroughTheCore()
    {
        QFETCH(QString, source);
        QFETCH(bool, desktopFails);
        QFETCH(WallpaperPlacement, placement);
        QFETCH(int, announcedRow);
        QFETCH(int, toldAs);
        QFETCH(int, answer);
        WallpaperCore& session = startSession(pictures(), {QStringLiteral("Sequence=Ordered")});
        const std::string outside = makePicture(QStringLiteral("Outside.png"), 30, 20);
        session.setCurrentIndex(1);
        session.choosePosition(QStringLiteral("Center"));
        m_fixture->desktop->fails = desktopFails;
        QSignalSpy announced(&session, &WallpaperCore::applyStarted);
        QSignalSpy failed(&session, &WallpaperCore::applyFailed);
        QList<ActionResult> answers;
        const ControlAnswer caller = [&answers](ActionResult result, const QString&) { answers << result; };

        ActionResult started = ActionResult::Done;
        if (source == QLatin1String("window")) {
            started = session.apply(windowApply(1, "Tile"));
        } else if (source == QLatin1String("timer")) {
            session.tick(); // the interval in force is one minute
        } else if (source == QLatin1String("bus apply")) {
            started = session.applyPath(std::string(session.library().entry(1).path), QStringLiteral("center"), caller);
        } else if (source == QLatin1String("bus apply outside")) {
            started = session.applyPath(outside, QStringLiteral("stretch"), caller);
        } else {
            started = session.next(caller);
        }
        QCOMPARE(started, ActionResult::Done);
        session.finishWork();

        QCOMPARE(m_fixture->desktop->calls.size(), std::size_t(1));
        QCOMPARE(m_fixture->desktop->calls[0].placement, placement);
        QCOMPARE(announced.size(), announcedRow < 0 ? 0 : 1);
        if (announcedRow >= 0) {
            QCOMPARE(announced[0].at(0).toInt(), announcedRow);
        }
        QCOMPARE(failed.size(), toldAs < 0 ? 0 : 1);
        if (toldAs >= 0) {
            const ApplyFailure failure = failed[0].at(0).value<ApplyFailure>();
            QCOMPARE(int(failure.source), toldAs);
            QVERIFY(!failure.shown);
            QVERIFY2(failure.reason.contains(QStringLiteral("refused by the test")), qPrintable(failure.reason));
        }
        QCOMPARE(answers.size(), answer < 0 ? 0 : 1);
        if (answer >= 0) {
            QCOMPARE(int(answers[0]), answer);
        }
        const std::string recorded = session.settings().read("CurrentWallpaper", "");
        if (desktopFails) {
            QCOMPARE(recorded, std::string());
            QVERIFY(session.history().empty());
        } else {
            const std::string key =
                source == QLatin1String("bus apply outside") ? lowerCaseKey(outside) : session.library().key(1);
            QCOMPARE(recorded, key);
            QCOMPARE(session.history().entries().size(), std::size_t(1));
        }
    }

    // A second apply asked for while the first is at work calls it off: the later one is what the
    // session records, and its position is the one given to the faces.
    void laterApplyWins()
    {
        WallpaperCore& session = startSession(pictures(), {});
        QSignalSpy positions(&session, &WallpaperCore::positionApplied);
        QSignalSpy busy(&session, &WallpaperCore::busyChanged);
        QSignalSpy failed(&session, &WallpaperCore::applyFailed);
        QCOMPARE(session.apply(windowApply(0, "Stretch")), ActionResult::Done);
        QCOMPARE(session.apply(windowApply(1, "Center")), ActionResult::Done);
        QVERIFY(session.applying());
        session.finishWork();

        QVERIFY(!session.applying());
        const std::string key = session.library().key(1);
        QCOMPARE(session.currentWallpaper(), key);
        QCOMPARE(session.currentIndex(), 2);
        QCOMPARE(session.position(), QStringLiteral("Center"));
        QCOMPARE(positions.size(), 1);
        QCOMPARE(positions[0].at(0).toString(), QStringLiteral("Center"));
        QCOMPARE(session.settings().read("CurrentWallpaper", ""), key);
        QVERIFY(busy.size() >= 2);
        QCOMPARE(busy.first().at(0).toBool(), true);
        QCOMPARE(busy.last().at(0).toBool(), false);
        QCOMPARE(failed.size(), 0); // the apply called off is no failure
    }

    // Once the library is read and after each apply, the picture next in order is drawn ahead of
    // time for a desktop the program draws, in the position in force; a random order draws its
    // pick only when it is due, so nothing is prepared then.
    void thePictureNextInOrderIsPrepared_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<bool>("prepares");
        QTest::newRow("ordered") << QStringLiteral("Sequence=Ordered") << true;
        QTest::newRow("nothing stored: in order") << QString() << true;
        QTest::newRow("random") << QStringLiteral("Sequence=Random") << false;
    }

    void thePictureNextInOrderIsPrepared()
    {
        QFETCH(QString, sequence);
        QFETCH(bool, prepares);
        m_fixture->desktop->draws = true;
        QStringList settings{QStringLiteral("wPosition=Center")};
        if (!sequence.isEmpty()) {
            settings << sequence;
        }
        WallpaperCore& session = startSession(pictures(), settings);
        session.setCurrentIndex(1);
        using Prepared = std::pair<std::filesystem::path, WallpaperPlacement>;
        const std::filesystem::path first = session.library().entry(0).path;
        const std::filesystem::path second = session.library().entry(1).path;
        if (prepares) {
            // At start: the entry after the current one.
            QTRY_VERIFY(!m_fixture->desktop->prepared().empty());
            QCOMPARE(m_fixture->desktop->prepared().front(), Prepared(second, WallpaperPlacement::Center));
        }

        QCOMPARE(session.apply(windowApply(1, "Stretch")), ActionResult::Done);
        session.finishWork();
        QCoreApplication::processEvents();
        if (!prepares) {
            QVERIFY(m_fixture->desktop->prepared().empty());
            return;
        }
        // After the apply of the last entry: the first, in the position just applied.
        QTRY_COMPARE(m_fixture->desktop->prepared().size(), std::size_t(2));
        QCOMPARE(m_fixture->desktop->prepared().back(), Prepared(first, WallpaperPlacement::Stretch));
    }

    void applyWithoutARowStartsNothing()
    {
        WallpaperCore& session = startSession(pictures(), {});
        QCOMPARE(session.apply(windowApply(-1, "Tile")), ActionResult::NotFound);
        QVERIFY(!session.applying());
        QVERIFY(m_fixture->desktop->calls.empty());
    }

    // A failed apply is told, with its reason and who asked; the automatic change tells its
    // failure once until a change succeeds again.
    void failuresAreToldAndTheAutomaticOnesOnce()
    {
        WallpaperCore& session = startSession(pictures(), {QStringLiteral("currentWallpaper=/earlier.jpg")});
        QSignalSpy failed(&session, &WallpaperCore::applyFailed);
        m_fixture->desktop->fails = true;
        session.apply(windowApply(0, "Tile"));
        session.finishWork();
        QCOMPARE(failed.size(), 1);
        const auto told = [&failed](int i) { return failed.at(i).at(0).value<ApplyFailure>(); };
        QCOMPARE(told(0).source, ApplySource::Window);
        QVERIFY(!told(0).shown);
        QVERIFY2(told(0).reason.startsWith(QStringLiteral("The wallpaper could not be set:\r\n")),
                 qPrintable(told(0).reason));
        QVERIFY(told(0).reason.contains(QStringLiteral("refused by the test")));
        QCOMPARE(session.currentWallpaper(), std::string("/earlier.jpg"));

        // The automatic change applies what it picks, in the position the window shows.
        session.choosePosition(QStringLiteral("Tile"));
        const auto minute = [&session] {
            session.tick();
            session.finishWork();
        };
        for (int i = 0; i < 3; ++i) {
            minute();
        }
        QCOMPARE(failed.size(), 2);
        QCOMPARE(told(1).source, ApplySource::Timer);
        m_fixture->desktop->fails = false;
        minute();
        QCOMPARE(failed.size(), 2);
        m_fixture->desktop->fails = true;
        minute();
        QCOMPARE(failed.size(), 3);
        QCOMPARE(told(2).source, ApplySource::Timer);
    }

    // At the end the apply at work is called off or recorded, and nothing is told any more.
    void afterTheEndNothingIsTold()
    {
        WallpaperCore& session = startSession(pictures(), {});
        m_fixture->desktop->fails = true;
        QSignalSpy failed(&session, &WallpaperCore::applyFailed);
        session.apply(windowApply(0, "Tile"));
        session.shutDown();
        QVERIFY(!session.applying());
        QCOMPARE(failed.size(), 0);
    }

    static QString shownName(const WallpaperCore& session)
    {
        return QFileInfo(QString::fromStdString(session.history().entries().at(session.history().position()).path))
            .fileName();
    }

    // Previous walks back through what was shown, by hand or from outside, in the position it was
    // shown in; Next walks forward again before it picks a new picture; the history outlives the
    // program.
    void previousAndNextWalkTheHistory()
    {
        WallpaperCore& session = startSession(pictures(), {QStringLiteral("Sequence=Ordered")});
        const std::string outside = makePicture(QStringLiteral("Outside.png"), 30, 20);
        QSignalSpy changed(&session, &WallpaperCore::wallpaperChanged);
        QCOMPARE(session.previous(), ActionResult::NoHistory);

        session.apply(windowApply(0, "Stretch"));
        session.finishWork();
        session.apply(windowApply(1, "Center"));
        session.finishWork();
        QCOMPARE(session.applyPath(outside, QStringLiteral("tile")), ActionResult::Done);
        session.finishWork();
        QCOMPARE(session.history().entries().size(), std::size_t(3));

        const auto step = [&session](ActionResult (WallpaperCore::*action)(ControlAnswer), const char* name,
                                     const char* position) {
            QCOMPARE((session.*action)({}), ActionResult::Done);
            session.finishWork();
            QCOMPARE(shownName(session), QString::fromLatin1(name));
            QCOMPARE(session.position(), QString::fromLatin1(position));
        };
        step(&WallpaperCore::previous, "Square.JPG", "Center");
        step(&WallpaperCore::previous, "Wide.JPG", "Stretch");
        QCOMPARE(session.previous(), ActionResult::NoHistory);
        step(&WallpaperCore::next, "Square.JPG", "Center");
        step(&WallpaperCore::next, "Outside.png", "Tile");
        QCOMPARE(session.history().entries().size(), std::size_t(3)); // walking records nothing
        QCOMPARE(changed.size(), 7);

        // At the newest, Next picks from the library and that is recorded.
        QCOMPARE(session.next(), ActionResult::Done);
        session.finishWork();
        QCOMPARE(session.history().entries().size(), std::size_t(4));

        WallpaperCore& again = m_fixture->makeCore();
        again.loadSettings();
        again.loadLibrary();
        QCOMPARE(again.history().entries(), session.history().entries());
        QCOMPARE(again.previous(), ActionResult::Done);
        again.finishWork();
        QCOMPARE(shownName(again), QStringLiteral("Outside.png"));
    }

    // Pictures gone since are passed over; a second Previous asked for while the first is at
    // work goes one further back.
    void previousPassesOverGonePicturesAndCountsQuickSteps()
    {
        WallpaperCore& session = startSession(pictures(), {});
        const std::string first = makePicture(QStringLiteral("First.png"), 30, 20);
        const std::string gone = makePicture(QStringLiteral("Gone.png"), 30, 20);
        const std::vector<std::string> shown = {first, gone, std::string(session.library().entry(0).path),
                                                std::string(session.library().entry(1).path)};
        for (const std::string& path : shown) {
            QCOMPARE(session.applyPath(path, QStringLiteral("center")), ActionResult::Done);
            session.finishWork();
        }
        QVERIFY(QFile::remove(QString::fromStdString(gone)));

        QCOMPARE(session.previous(), ActionResult::Done);
        QCOMPARE(session.previous(), ActionResult::Done);
        session.finishWork();
        QCOMPARE(shownName(session), QStringLiteral("First.png"));
        QCOMPARE(session.history().position(), std::size_t(0));
        QCOMPARE(session.previous(), ActionResult::NoHistory);
    }

    // An action asked for from outside is answered once the desktop shows the picture, or with
    // the reason it does not; one overtaken by a later action is answered as that one is.
    void outsideActionsAreAnsweredByTheDesktop()
    {
        WallpaperCore& session = startSession(pictures(), {});
        const std::string outside = makePicture(QStringLiteral("Outside.png"), 30, 20);
        QList<std::pair<ActionResult, QString>> answers;
        const ControlAnswer answer = [&answers](ActionResult result, const QString& reason) {
            answers.append({result, reason});
        };

        // No window at all: the session applies the library's entry itself.
        QCOMPARE(session.next(answer), ActionResult::Done);
        QCOMPARE(session.applyPath(outside, QStringLiteral("center"), answer), ActionResult::Done);
        QVERIFY2(answers.isEmpty(), "answered before the desktop was set");
        session.finishWork();
        QCOMPARE(answers.size(), 2);
        for (const auto& [result, reason] : answers) {
            QCOMPARE(result, ActionResult::Done);
        }
        answers.clear();

        m_fixture->desktop->fails = true;
        QSignalSpy failed(&session, &WallpaperCore::applyFailed);
        QCOMPARE(session.applyPath(outside, QStringLiteral("tile"), answer), ActionResult::Done);
        session.finishWork();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].first, ActionResult::NotSet);
        QVERIFY(!answers[0].second.isEmpty());
        QCOMPARE(failed.size(), 1); // told as another program's, which the window tells in no box
        QCOMPARE(failed.at(0).at(0).value<ApplyFailure>().source, ApplySource::Outside);
        answers.clear();

        // Asked for, then the program ends: the caller hears why nothing was shown.
        QCOMPARE(session.applyPath(outside, QStringLiteral("tile"), answer), ActionResult::Done);
        QCOMPARE(session.applyPath(outside, QStringLiteral("center"), answer), ActionResult::Done);
        session.shutDown();
        QCOMPARE(answers.size(), 2);
        for (const auto& [result, reason] : answers) {
            QCOMPARE(result, ActionResult::NotSet);
        }
    }
};

QTEST_MAIN(WallpaperCoreTest)
#include "WallpaperCoreTest.moc"
