// The window's part of the automatic change: what it selects and previews when the session's
// change applies an entry, and the choice it gives the session. The change itself (order,
// interval, picks, the apply) is WallpaperCoreTest's.
#include "MainWindowFixture.h"
#include "main/window/PreviewView.h"
#include "main/window/WallListView.h"

#include <QAction>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Records, for each preview built, the row (1-based) that was selected.
class ChangeRecordingMain : public RecordingMain
{
public:
    using RecordingMain::RecordingMain;
    // The 1-based rows selected at each preview request, in order.
    std::vector<int> previewedRows;
    bool refreshPreview() override
    {
        // Recorded before the base call, so it holds the row that was selected when the preview
        // was asked for.
        previewedRows.push_back(wallList()->selectedRow() + 1);
        return RecordingMain::refreshPreview();
    }
};

// The rows (0-based) of the applies the change timer started.
QList<int> timerRows(const QSignalSpy& started)
{
    QList<int> rows;
    for (const QList<QVariant>& arguments : started) {
        // Argument 0 of applyStarted is the row and argument 1 is the source. Only timer applies
        // are kept, so a user's apply between ticks does not count.
        if (arguments.at(1).value<ApplySource>() == ApplySource::Timer) {
            rows << arguments.at(0).toInt();
        }
    }
    return rows;
}

} // namespace

class AutoChangeWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> m_fixture;

    // Unlike the apply tests' helper, this one does not wait for the core's work after start.
    std::unique_ptr<ChangeRecordingMain> startWindow(int entries, const QStringList& settings)
    {
        m_fixture->writeLibrary(numberedEntries(entries));
        m_fixture->writeSettings(settings);
        auto window = std::make_unique<ChangeRecordingMain>(m_fixture->makeCore(), m_fixture->services);
        window->start();
        return window;
    }

    std::string setting(const char* key) const
    {
        finishWindowWork();
        SettingsStore store(m_fixture->folder.path().toStdString(), "tester");
        return store.readSetting(key, "(missing)");
    }

    // Each call stands for one step of the change timer, with no real time passing.
    static void ticks(frmMain& window, int count)
    {
        for (int i = 0; i < count; ++i) {
            window.core().tick();
        }
    }

private slots:
    void init() { m_fixture = std::make_unique<MainWindowFixture>(); }

    void orderedWalksTheListAndStartsAgainAtTheFirst()
    {
        auto window = startWindow(3, {QStringLiteral("Sequence=Ordered"), QStringLiteral("autoChange=TRUE"),
                                      QStringLiteral("ChangeInterval=1")});
        QVERIFY(window->core().autoChangeRunning());
        // With three entries, Ordered and a one-minute interval, start-up leaves index 1. Four
        // ticks then preview rows 2, 3, 1, 2, wrapping after the last, which leaves row 1 selected
        // (0-based) and current index 2.
        QCOMPARE(window->core().currentIndex(), 1);
        window->previewedRows.clear();
        ticks(*window, 4);
        QCOMPARE(window->previewedRows, (std::vector<int>{2, 3, 1, 2}));
        QCOMPARE(window->wallList()->selectedRow(), 1);
        QCOMPARE(window->core().currentIndex(), 2);
    }

    void neitherOrderAppliesTheSelectedEntryAgain()
    {
        // A lower-case "random" checks neither option. Each tick then reapplies the selected row
        // 1: two timer applies on row 1, both previewed as row 2 (1-based).
        auto window = startWindow(3, {QStringLiteral("Sequence=random"), QStringLiteral("autoChange=TRUE")});
        QVERIFY(!window->findChild<QRadioButton*>(QStringLiteral("optOrdered"))->isChecked());
        QVERIFY(!window->findChild<QRadioButton*>(QStringLiteral("optRandom"))->isChecked());
        QSignalSpy started(&window->core(), &WallpaperCore::applyStarted);
        window->wallList()->selectRow(1);
        window->previewedRows.clear();
        ticks(*window, 2);
        QCOMPARE(timerRows(started), (QList<int>{1, 1}));
        QCOMPARE(window->previewedRows, (std::vector<int>{2, 2}));
    }

    void minimizedWindowBuildsNoPreviewAndShowsTheBlankPage()
    {
        auto window = startWindow(3, {QStringLiteral("autoChange=TRUE")});
        // While minimized, a tick still selects the next row, but the preview count stays the same
        // and the browser shows the blank page.
        window->setWindowState(Qt::WindowMinimized);
        const int previews = window->previews;
        ticks(*window, 1);
        QCOMPARE(window->wallList()->selectedRow(), 1);
        QCOMPARE(window->previews, previews);
        QCOMPARE(window->previewBrowser()->location(), QStringLiteral("about:blank"));
    }

    void optionClicksStoreTheOrder()
    {
        auto window = startWindow(2, {});
        // A click stores Sequence at once, with a capitalised value.
        QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("optRandom")), Qt::LeftButton);
        QCOMPARE(setting("Sequence"), std::string("Random"));
        QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("optOrdered")), Qt::LeftButton);
        QCOMPARE(setting("Sequence"), std::string("Ordered"));
    }

    void trayItemsSwitchTheChangeAndKeepTheMinutesCounted()
    {
        auto window = startWindow(3, {QStringLiteral("ChangeInterval=5")});
        auto* enable = window->findChild<QAction*>(QStringLiteral("tmnuEnable"));
        auto* disable = window->findChild<QAction*>(QStringLiteral("tmnuDisable"));
        QVERIFY(enable->isEnabled());
        QVERIFY(!disable->isEnabled());

        enable->trigger();
        QVERIFY(window->core().autoChangeRunning());
        QVERIFY(!enable->isEnabled());
        QVERIFY(disable->isEnabled());
        QCOMPARE(setting("autoChange"), std::string("TRUE"));
        // Three of the five minutes pass before disabling. After re-enabling, the fourth tick
        // starts nothing and the fifth starts one apply, so the count survives the switch.
        ticks(*window, 3);

        disable->trigger();
        QVERIFY(!window->core().autoChangeRunning());
        QVERIFY(enable->isEnabled());
        QVERIFY(!disable->isEnabled());
        QCOMPARE(setting("autoChange"), std::string("FALSE"));

        QSignalSpy started(&window->core(), &WallpaperCore::applyStarted);
        enable->trigger();
        ticks(*window, 1);
        QCOMPARE(started.size(), 0);
        ticks(*window, 1);
        QCOMPARE(started.size(), 1);
    }
};

QTEST_MAIN(AutoChangeWindowTest)
#include "AutoChangeWindowTest.moc"
