/*
 * Drives the main window's apply commands against a fixture whose desktop, registry-style keys and
 * prompter are fakes. It checks what each apply produces: the bitmap it writes, the placement
 * handed to the desktop, the desktop values, the stored settings and the session's current entry.
 * init builds a fresh fixture with three entries: a 4:3 picture, a square picture and a path with
 * no file behind it. Each test then writes the library, starts a window and waits for its
 * background work before acting. Settings are read back through a new store only after the
 * window's work is finished. Preview building is replaced by a counter, so a test can see when a
 * preview was asked for without one being built.
 */
#include "MainWindowFixture.h"
#include "main/window/PreviewView.h"
#include "main/window/WallListView.h"
#include "platform/SpecialFolders.h"
#include "tests/support/PromptChecks.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// The main window with its real apply routine; only the preview is counted.
class PreviewCountingMain : public frmMain
{
public:
    using frmMain::frmMain;
    // Counts the preview rebuilds requested; tests compare it before and after an action.
    int previews = 0;
    // Counts the request instead of building a preview, and reports success to the caller.
    bool refreshPreview() override
    {
        ++previews;
        return true;
    }
};

} // namespace

class ApplyWallpaperWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    std::vector<LibraryEntry> m_entries;

    // Fixed place under the fake application-data folder where an apply writes its bitmap; tests
    // compare each desktop call's path with it.
    QString bitmapPath() const { return m_fixture->file(QStringLiteral("AppData/Vistrel/Kvdesk.BMP")); }

    // A picture in the fixture's folder under a name with capitals and blanks.
    std::string makePicture(const QString& name, int width, int height)
    {
        const QString file = m_fixture->file(QStringLiteral("My Pictures/") + name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        // One flat colour at the given size: only the width and height matter, and they decide the
        // 4:3 and square cases in the position tests.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(200, 40, 40));
        image.save(file, "JPG");
        return file.toStdString();
    }

    std::unique_ptr<PreviewCountingMain> startWindow()
    {
        // Written before the core is made, so the window starts with whatever m_entries holds; a
        // test that clears m_entries starts with an empty list.
        m_fixture->writeLibrary(m_entries);
        auto window = std::make_unique<PreviewCountingMain>(m_fixture->makeCore(), m_fixture->services);
        window->start();
        // The start-up's restore of the desktop runs in the background.
        window->core().finishWork();
        return window;
    }

    std::string setting(const char* key) const
    {
        // Queued writes must reach the disk before a separate store reads them; a key that was
        // never written comes back as "(missing)".
        finishWindowWork();
        SettingsStore store(m_fixture->folder.path().toStdString(), "tester");
        return store.readSetting(key, "(missing)");
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        // Points the application-data folder into the temporary fixture folder, so the bitmap path
        // stays inside it.
        static_cast<FakeSpecialFolders&>(*m_fixture->services.specialFolders).folders[SpecialFolders::kAppData] =
            m_fixture->file(QStringLiteral("AppData"));
        // The third entry's file is never created, so it is the missing-picture case; row 1 is the
        // square picture.
        m_entries = {{"Beach", makePicture(QStringLiteral("Beach 800x600.JPG"), 800, 600)},
                     {"Square", makePicture(QStringLiteral("Square 800x800.JPG"), 800, 800)},
                     {"Gone", m_fixture->file(QStringLiteral("My Pictures/Deleted.JPG")).toStdString()}};
    }

    void eachCommandAppliesTheSelectedEntry_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Apply") << "btnApply";
        QTest::newRow("Set as Wallpaper") << "mnuSWall";
        QTest::newRow("double click") << "WallList";
    }

    void eachCommandAppliesTheSelectedEntry()
    {
        QFETCH(QString, command);
        m_fixture->writeSettings({QStringLiteral("wPosition=Tile")});
        auto window = startWindow();
        auto* list = window->findChild<WallListView*>(QStringLiteral("WallList"));
        // Row 1 is the square entry. Each command must apply it exactly once with the stored Tile
        // position: one Tile desktop call, TileWallpaper 1, WallpaperStyle 0, and a bitmap that
        // keeps 800×800.
        list->selectRow(1);
        if (command == QLatin1String("btnApply")) {
            window->findChild<QPushButton*>(command)->click();
        } else if (command == QLatin1String("mnuSWall")) {
            window->findChild<QAction*>(command)->trigger();
        } else {
            emit list->listDoubleClicked();
        }
        window->core().finishWork();

        QCOMPARE(m_fixture->desktop->calls.size(), 1u);
        QCOMPARE(m_fixture->desktop->calls[0].bitmapPath, bitmapPath());
        QCOMPARE(m_fixture->desktop->calls[0].placement, WallpaperPlacement::Tile);
        QCOMPARE(m_fixture->keys->desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
        QCOMPARE(m_fixture->keys->desktopValue(QStringLiteral("WallpaperStyle")), QStringLiteral("0"));
        QVERIFY(QImage(bitmapPath(), "BMP").size() == QSize(800, 800));
        // The entry's path lower-cased is the key expected both in the stored setting and in the
        // session. currentIndex is 2 for row 1, so the index counts from 1.
        const std::string key = QString::fromStdString(m_entries[1].path).toLower().toStdString();
        QCOMPARE(setting("CurrentWallpaper"), key);
        QCOMPARE(setting("wPosition"), std::string("Tile"));
        QCOMPARE(window->core().currentWallpaper(), key);
        QCOMPARE(window->core().currentIndex(), 2);
        QVERIFY(m_fixture->prompter->boxes.empty());
    }

    void missingPictureShowsTheMessageAndChangesNothing()
    {
        auto window = startWindow();
        auto* list = window->findChild<WallListView*>(QStringLiteral("WallList"));
        list->selectRow(2);
        const int indexBefore = window->core().currentIndex();
        window->findChild<QPushButton*>(QStringLiteral("btnApply"))->click();
        window->core().finishWork();

        // The message names the lower-cased path between CRLF line ends. Afterwards the preview is
        // blank, nothing reaches the desktop or the keys, and the index and stored wallpaper stay
        // as they were.
        VERIFY_BOXES(m_fixture->prompter->boxes,
                     {.opening = QStringLiteral("There was as error accessing: \r\n") +
                                 QString::fromStdString(m_entries[2].path).toLower() + QStringLiteral("\r\n")});
        QCOMPARE(window->findChild<PreviewView*>(QStringLiteral("previewH"))->location(),
                 QStringLiteral("about:blank"));
        QVERIFY(m_fixture->desktop->calls.empty());
        QVERIFY(m_fixture->keys->writes.empty());
        QCOMPARE(window->core().currentIndex(), indexBefore);
        QCOMPARE(setting("CurrentWallpaper"), std::string("(missing)"));
    }

    void nothingSelectedOnlyBlanksThePreview()
    {
        // With an empty library nothing is selected; a direct applyWallpaper must still blank the
        // preview and must not call the desktop.
        m_entries.clear();
        auto window = startWindow();
        window->applyWallpaper();
        QCOMPARE(window->findChild<PreviewView*>(QStringLiteral("previewH"))->location(),
                 QStringLiteral("about:blank"));
        QVERIFY(m_fixture->desktop->calls.empty());
    }

    void minimizedWindowChoosesThePositionFromTheShape_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("expected");
        // With automatic position on, a minimized window picks the position from the picture's
        // shape: the 800×600 entry gets Stretch and the 800×800 entry gets UsePosition's Center. A
        // shown window keeps wPosition's Tile.
        QTest::newRow("4:3 minimized") << 0 << true << "Stretch";
        QTest::newRow("square minimized") << 1 << true << "Center";
        QTest::newRow("4:3 shown") << 0 << false << "Tile";
        QTest::newRow("square shown") << 1 << false << "Tile";
    }

    void minimizedWindowChoosesThePositionFromTheShape()
    {
        QFETCH(int, row);
        QFETCH(bool, minimized);
        QFETCH(QString, expected);
        m_fixture->writeSettings({QStringLiteral("wPosition=Tile"), QStringLiteral("UseAutoPosition=TRUE"),
                                  QStringLiteral("UsePosition=Center")});
        auto window = startWindow();
        window->findChild<WallListView*>(QStringLiteral("WallList"))->selectRow(row);
        if (minimized) {
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
        }
        window->applyWallpaper();
        window->core().finishWork();
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("cboPosition"))->currentText(), expected);
        QCOMPARE(setting("wPosition"), expected.toStdString());
    }

    void positionListRefreshesOnlyTheShownPreview()
    {
        auto window = startWindow();
        auto* position = window->findChild<QComboBox*>(QStringLiteral("cboPosition"));
        const int before = window->previews;
        // Choosing a position rebuilds the preview only while the window is shown. The first
        // activation adds one to the counter; after minimizing, the next adds none. Neither
        // activation applies the wallpaper or stores wPosition.
        emit position->activated(0);
        QCOMPARE(window->previews, before + 1);
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        emit position->activated(1);
        QCOMPARE(window->previews, before + 1);
        QVERIFY(m_fixture->desktop->calls.empty());
        QCOMPARE(setting("wPosition"), std::string("(missing)"));
    }

    // The start-up asks the session to restore the desktop (what the restore does is
    // WallpaperCoreTest's).
    void startPutsTheBitmapBackWhereTheSessionForgetsIt()
    {
        // Leaves a saved bitmap and a stored WallpaperStyle, and makes the fake desktop drop its
        // wallpaper. Start-up must then make exactly one desktop call, with that bitmap and
        // Stretch placement.
        QDir().mkpath(m_fixture->file(QStringLiteral("AppData/Vistrel")));
        QImage(8, 8, QImage::Format_RGB32).save(bitmapPath(), "BMP");
        m_fixture->keys->values[{QStringLiteral("control panel\\desktop"), QStringLiteral("wallpaperstyle")}] =
            QStringLiteral("2");
        m_fixture->desktop->keeps = false;
        auto window = startWindow();
        QCOMPARE(m_fixture->desktop->calls.size(), 1u);
        QCOMPARE(m_fixture->desktop->calls[0].bitmapPath, bitmapPath());
        QCOMPARE(m_fixture->desktop->calls[0].placement, WallpaperPlacement::Stretch);
    }
};

// Runs every private slot as a test, with init called before each one.
QTEST_MAIN(ApplyWallpaperWindowTest)
#include "ApplyWallpaperWindowTest.moc"
