/*
 * Starts frmMain through MainWindowFixture with chosen library and settings files and checks what
 * the window shows, what it writes back to the settings store, and how it answers menus, keys,
 * clicks and accessibility calls. Settings live in per-user sections of one store, read back with
 * the stored helper. Message boxes, process starts and the tray go through the fixture's prompter,
 * launcher and tray objects, which record what happened and let a test script answers, poll
 * callbacks and start failures. Most checks are table-driven, with expected values such as alpha
 * and pixel positions derived from the stored percentages and twip sizes.
 */
#include "MainWindowFixture.h"
#include "common/FileReader.h"
#include "common/SettingsStore.h"
#include "main/core/PictureLibrary.h"
#include "main/window/PreviewView.h"
#include "main/window/VisibilityControl.h"
#include "main/window/WallListView.h"
#include "tests/support/PromptChecks.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Calls finishWindowWork, then reads key from the settings store in the fixture's folder for one
// user section, tester unless given; <missing> marks an absent key so it cannot pass for an empty
// value.
std::string stored(MainWindowFixture& f, const char* key, const QString& section = QStringLiteral("tester"))
{
    finishWindowWork();
    return SettingsStore(f.folder.path().toStdString(), section.toStdString()).readSetting(key, "<missing>");
}

} // namespace

class frmMainTest : public QObject
{
    Q_OBJECT

private slots:
    void freshStartUsesDefaultsAndStoresThem();
    void installedCopyKeepsItsFilesInTheDataFolder();
    void visibilityIsLimitedAppliedAndStored_data();
    void visibilityIsLimitedAppliedAndStored();
    void sequenceSetsOptionButtonsOnlyOnExactText_data();
    void sequenceSetsOptionButtonsOnlyOnExactText();
    void autoChangeSwitchesTimerAndTrayItems_data();
    void autoChangeSwitchesTimerAndTrayItems();
    void positionBecomesTheComboText_data();
    void positionBecomesTheComboText();
    void changeIntervalIsPutInForce_data();
    void changeIntervalIsPutInForce();
    void longValuesAreSeenCut();
    void eachUserReadsOwnSection();
    void oddUserNamesStillStart_data();
    void oddUserNamesStillStart();
    void emptyLibraryAsksAndNoStartsNothing_data();
    void emptyLibraryAsksAndNoStartsNothing();
    void unreadableLibraryIsToldNotTakenForEmpty_data();
    void unreadableLibraryIsToldNotTakenForEmpty();
    void yesRunsLibraryManagerAndReloads();
    void libraryManagerThatCannotStartStillReloads();
    void trayLibraryManagerIsNeverDisabled();
    void minimizedStartStaysOffScreenWithOpacity_data();
    void minimizedStartStaysOffScreenWithOpacity();
    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void menusAndTimersAreThere();
    void knobMovesWithTheKeyboardAlone_data();
    void knobMovesWithTheKeyboardAlone();
};

void frmMainTest::freshStartUsesDefaultsAndStoresThem()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(3));
    auto w = f.startWindow();

    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Vistrel"));
    QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("optOrdered"))->isChecked());
    QVERIFY(!w->findChild<QRadioButton*>(QStringLiteral("optRandom"))->isChecked());
    QCOMPARE(w->findChild<QComboBox*>(QStringLiteral("cboPosition"))->currentText(), QStringLiteral("Stretch"));
    QVERIFY(!w->core().findChild<QTimer*>(QStringLiteral("timerCycle"))->isActive());
    QVERIFY(w->findChild<QAction*>(QStringLiteral("tmnuEnable"))->isEnabled());
    QVERIFY(!w->findChild<QAction*>(QStringLiteral("tmnuDisable"))->isEnabled());
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtTrans"))->text(), QStringLiteral("75"));
    // 75 percent gives 75 × 255 / 100 = 191.25, cut to 191, and the window opacity is that alpha
    // over 255.
    QCOMPARE(w->visibility().alpha(), 191);
    QCOMPARE(w->windowOpacity(), 191 / 255.0);
    QCOMPARE(w->wallList()->selectedRow(), 0);
    // Row 0 selected means currentIndex 1, since the index counts from 1.
    QCOMPARE(w->core().currentIndex(), 1);
    QCOMPARE(w->core().changeInterval(), QStringLiteral("1"));
    QVERIFY(f.prompter->boxes.empty());

    // Sequence and Visibility are written at start; wPosition and autoChange are not, as the next
    // checks show.
    QCOMPARE(stored(f, "Sequence"), std::string("Ordered"));
    QCOMPARE(stored(f, "Visibility"), std::string("75"));
    // Keys nobody has written yet stay missing.
    QCOMPARE(stored(f, "wPosition"), std::string("<missing>"));
    QCOMPARE(stored(f, "autoChange"), std::string("<missing>"));
}

void frmMainTest::installedCopyKeepsItsFilesInTheDataFolder()
{
    MainWindowFixture f;
    QTemporaryDir data;
    // The data folder is set before the window is built, so the library and settings are looked
    // for there.
    f.services.dataFolder = QFile::encodeName(data.path()).toStdString();
    writeLibraryFile(data.filePath(QStringLiteral("Library.ostr")).toStdString(), numberedEntries(3));
    // The window is built from the fixture's core and services, given the tray, started, and the
    // core's work finished before anything is checked.
    auto w = std::make_unique<frmMain>(f.makeCore(), f.services);
    f.withTray(*w);
    w->start();
    w->core().finishWork();

    QCOMPARE(w->wallList()->model()->rowCount(), 3);
    QCOMPARE(SettingsStore(data.path().toStdString(), "tester").readSetting("Visibility", "<missing>"),
             std::string("75"));
    QVERIFY(w->refreshPreview());
    QFile page(data.filePath(QStringLiteral("Preview.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The preview page carries the stored path with its own case, /Pics/n1.jpg, not the
    // lower-cased key.
    QVERIFY(page.readAll().contains("/Pics/n1.jpg"));
    // The fixture's own folder must stay empty: nothing the window writes lands outside the data
    // folder.
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void frmMainTest::visibilityIsLimitedAppliedAndStored_data()
{
    QTest::addColumn<QString>("storedLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alpha");
    // The text is held between 29 and 100; text that is not a number, or a missing key, gives 75.
    // Alpha is percent × 255 / 100 cut to a whole number: 50.5 gives 128.775 → 128, and 29 gives
    // 73.95 → 73.
    QTest::newRow("above") << "Visibility=120"
                           << "100" << 255;
    QTest::newRow("below") << "Visibility=10"
                           << "29" << 73;
    QTest::newRow("inside") << "Visibility=50"
                            << "50" << 127;
    QTest::newRow("fraction") << "Visibility=50.5"
                              << "50.5" << 128;
    QTest::newRow("just above 100") << "Visibility=100.5"
                                    << "100" << 255;
    QTest::newRow("negative") << "Visibility=-40"
                              << "29" << 73;
    QTest::newRow("small negative") << "Visibility=-3"
                                    << "29" << 73;
    // 1e9 is read as a number, so it is held at 100 rather than falling back to 75.
    QTest::newRow("exponent") << "Visibility=1e9"
                              << "100" << 255;
    QTest::newRow("not a number") << "Visibility=abc"
                                  << "75" << 191;
    // The surrounding quotes are dropped and 60 is read.
    QTest::newRow("quoted") << "Visibility=\"60\""
                            << "60" << 153;
    QTest::newRow("missing") << "Other=1"
                             << "75" << 191;
}

void frmMainTest::visibilityIsLimitedAppliedAndStored()
{
    QFETCH(QString, storedLine);
    QFETCH(QString, text);
    QFETCH(int, alpha);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    f.writeSettings({storedLine});
    auto w = f.startWindow();
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtTrans"))->text(), text);
    QCOMPARE(w->visibility().alpha(), alpha);
    QCOMPARE(w->windowOpacity(), alpha / 255.0);
    // The held value is written back, so a stored 120 becomes 100.
    QCOMPARE(stored(f, "Visibility"), text.toStdString());
    // The knob snaps to 10 twips per whole percent from the track's left edge (3600 twips).
    const int percent = int(text.toDouble());
    // At 15 twips per pixel, + 7 rounds to the nearest pixel: for 75, 3600 + 750 + 7 = 4357, / 15
    // = 290. int() cuts 50.5 to 50 first.
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("imgVS"))->x(), (3600 + 10 * percent + 7) / 15);
}

void frmMainTest::sequenceSetsOptionButtonsOnlyOnExactText_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<bool>("random");
    QTest::addColumn<QString>("afterwards");
    // Only the exact texts Ordered and Random check a button; any other text checks neither and is
    // kept as it stands.
    QTest::newRow("Ordered") << "Ordered" << true << false << "Ordered";
    QTest::newRow("Random") << "Random" << false << true << "Random";
    QTest::newRow("lower case") << "random" << false << false << "random";
    QTest::newRow("other") << "Shuffle" << false << false << "Shuffle";
}

void frmMainTest::sequenceSetsOptionButtonsOnlyOnExactText()
{
    QFETCH(QString, sequence);
    QFETCH(bool, ordered);
    QFETCH(bool, random);
    QFETCH(QString, afterwards);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    f.writeSettings({QStringLiteral("Sequence=") + sequence});
    auto w = f.startWindow();
    QCOMPARE(w->findChild<QRadioButton*>(QStringLiteral("optOrdered"))->isChecked(), ordered);
    QCOMPARE(w->findChild<QRadioButton*>(QStringLiteral("optRandom"))->isChecked(), random);
    QCOMPARE(stored(f, "Sequence"), afterwards.toStdString());

    // A click on an option button stores its choice.
    QTest::mouseClick(w->findChild<QRadioButton*>(QStringLiteral("optRandom")), Qt::LeftButton);
    QCOMPARE(stored(f, "Sequence"), std::string("Random"));
}

void frmMainTest::autoChangeSwitchesTimerAndTrayItems_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    // TRUE, true and the number -1 switch auto change on; FALSE, 0 and non-Boolean text leave it
    // off.
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("number") << "-1" << true;
    QTest::newRow("FALSE") << "FALSE" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("no Boolean") << "sometimes" << false;
}

void frmMainTest::autoChangeSwitchesTimerAndTrayItems()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    f.writeSettings({QStringLiteral("autoChange=") + value});
    auto w = f.startWindow();
    // The timer itself is the session's (WallpaperCoreTest); the tray items follow it.
    QCOMPARE(w->core().autoChangeRunning(), on);
    // Exactly one of the two tray items is enabled: Enable while it is off, Disable while it is
    // on.
    QCOMPARE(w->findChild<QAction*>(QStringLiteral("tmnuEnable"))->isEnabled(), !on);
    QCOMPARE(w->findChild<QAction*>(QStringLiteral("tmnuDisable"))->isEnabled(), on);
}

void frmMainTest::positionBecomesTheComboText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    // The stored text must match an item exactly; tile or an unknown value leaves index -1, no
    // item chosen.
    QTest::newRow("Center") << "Center" << 0;
    QTest::newRow("Tile") << "Tile" << 1;
    QTest::newRow("Stretch") << "Stretch" << 2;
    QTest::newRow("other case") << "tile" << -1;
    QTest::newRow("unknown") << "Fill" << -1;
}

void frmMainTest::positionBecomesTheComboText()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    f.writeSettings({QStringLiteral("wPosition=") + value});
    auto w = f.startWindow();
    auto* combo = w->findChild<QComboBox*>(QStringLiteral("cboPosition"));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("Center"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Tile"));
    QCOMPARE(combo->itemText(2), QStringLiteral("Stretch"));
    QCOMPARE(combo->currentIndex(), index);
}

void frmMainTest::changeIntervalIsPutInForce_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("interval");
    // A missing, empty, non-numeric or zero interval shows 1, and 90 shows 15, the longest
    // interval on offer.
    QTest::newRow("stored") << QStringList{QStringLiteral("ChangeInterval=15")} << "15";
    QTest::newRow("missing") << QStringList{} << "1";
    QTest::newRow("empty") << QStringList{QStringLiteral("ChangeInterval=")} << "1";
    // One of the settings dialog's intervals, whatever the file holds.
    QTest::newRow("not a number") << QStringList{QStringLiteral("ChangeInterval=soon")} << "1";
    QTest::newRow("beyond the longest") << QStringList{QStringLiteral("ChangeInterval=90")} << "15";
    QTest::newRow("none") << QStringList{QStringLiteral("ChangeInterval=0")} << "1";
}

void frmMainTest::changeIntervalIsPutInForce()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, interval);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    f.writeSettings(lines);
    auto w = f.startWindow();
    // How the session puts it in force is WallpaperCoreTest's; the field shows it.
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtinterval"))->text(), interval);
}

void frmMainTest::longValuesAreSeenCut()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(5));
    // "/pics/" plus 294 letters makes a 300-character path, matching the other two 300-character
    // values.
    const QString longPath = QStringLiteral("/pics/") + QString(294, QLatin1Char('x'));
    f.writeSettings({QStringLiteral("ChangeInterval=") + QString(300, QLatin1Char('7')),
                     QStringLiteral("currentWallpaper=") + longPath,
                     QStringLiteral("Visibility=") + QString(300, QLatin1Char('9'))});
    auto w = f.startWindow();
    // The session cuts them (WallpaperCoreTest); the interval is then the longest one.
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtinterval"))->text(), QStringLiteral("15"));
    // The long path names no listed picture, so row 0 stays current, index 1.
    QCOMPARE(w->core().currentIndex(), 1);
    // Three hundred nines are held at the top of the range, 100.
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtTrans"))->text(), QStringLiteral("100"));
}

void frmMainTest::eachUserReadsOwnSection()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    // Two sections with CRLF line ends: bob's has no Visibility, so 75 applies and is written
    // there, while alice's 40 stays.
    f.writeBytes(QStringLiteral("Settings.ini"), "[alice]\r\nwPosition=Tile\r\nVisibility=40\r\n"
                                                 "[bob]\r\nwPosition=Center\r\n");
    f.user->name = QStringLiteral("bob");
    auto w = f.startWindow();
    QCOMPARE(w->positionList()->currentText(), QStringLiteral("Center"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtTrans"))->text(), QStringLiteral("75"));
    QCOMPARE(stored(f, "Visibility", QStringLiteral("bob")), std::string("75"));
    QCOMPARE(stored(f, "Visibility", QStringLiteral("alice")), std::string("40"));
    // Writing bob's section adds nothing to alice's.
    QCOMPARE(stored(f, "Sequence", QStringLiteral("alice")), std::string("<missing>"));
}

void frmMainTest::oddUserNamesStillStart_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("kept");
    // An empty name and one with a line break are not kept; 150 letters and square brackets are.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("150 bytes") << QString(150, QLatin1Char('u')) << true;
    QTest::newRow("brackets") << QStringLiteral("we]ird[") << true;
    QTest::newRow("line break") << QStringLiteral("two\nlines") << false;
}

void frmMainTest::oddUserNamesStillStart()
{
    QFETCH(QString, user);
    QFETCH(bool, kept);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    f.user->name = user;
    auto w = f.startWindow();
    QVERIFY(w->isVisible());
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtTrans"))->text(), QStringLiteral("75"));
    QCOMPARE(w->wallList()->selectedRow(), 0);
    // A section that cannot be named in the file is not written; the window runs on its defaults.
    QCOMPARE(stored(f, "Visibility", user) == "75", kept);
}

void frmMainTest::emptyLibraryAsksAndNoStartsNothing_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<bool>("writeIt");
    // missing and empty file share an empty QByteArray; writeIt decides whether a file is written
    // at all.
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    // The length 14 is passed so the four zero bytes are kept instead of ending the literal.
    QTest::newRow("header only") << QByteArray("Ostrand   \0\0\0\0", 14) << true;
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage\xff\xfe", 11) << true;
}

void frmMainTest::emptyLibraryAsksAndNoStartsNothing()
{
    QFETCH(QByteArray, library);
    QFETCH(bool, writeIt);
    MainWindowFixture f;
    if (writeIt) {
        f.writeBytes(QStringLiteral("Library.ostr"), library);
    }
    auto w = f.startWindow();
    // Exactly this Yes/No question must have been shown, once.
    VERIFY_BOXES(f.prompter->boxes, {.title = QStringLiteral("Vistrel"),
                                     .text = QStringLiteral("There are no wallpapers in the library.\r\nDo you want to "
                                                            "add wallpapers in the library."),
                                     .icon = Prompter::Icon::Question,
                                     .buttons = Prompter::Buttons::YesNo});
    // With no answer scripted, no library manager is started.
    QVERIFY(f.launcher->starts.empty());
    QCOMPARE(w->core().library().count(), 0);
    QCOMPARE(w->previewBrowser()->location(), QStringLiteral("about:blank"));
    // With no rows, the preview stays blank and no picture is held.
    QVERIFY(w->pictureHolder()->pixmap().isNull());
    QVERIFY(w->isVisible());
}

// A library that is there but cannot be read is not an empty one: the window says why, and does
// not offer to fill it (the library manager would then write over it).
void frmMainTest::unreadableLibraryIsToldNotTakenForEmpty_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("beyond the size limit") << false << QStringLiteral("MB, more than the");
    QTest::newRow("a folder") << true << QStringLiteral("it is not a regular file");
}

void frmMainTest::unreadableLibraryIsToldNotTakenForEmpty()
{
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    MainWindowFixture f;
    const std::filesystem::path library = QFile::encodeName(f.file(QStringLiteral("Library.ostr"))).toStdString();
    if (folder) {
        // A folder stands where the library file belongs.
        std::filesystem::create_directory(library);
    } else {
        f.writeLibrary(numberedEntries(2));
        // One byte past filelimits::kLibrary makes the file too big to read.
        std::filesystem::resize_file(library, filelimits::kLibrary + 1);
    }
    auto w = f.startWindow();
    // The box must open with the fixed sentence and contain the row's reason, with only an OK
    // button.
    VERIFY_BOXES(f.prompter->boxes, {.title = QStringLiteral("Vistrel"),
                                     .opening = QStringLiteral("The library could not be read.\r\n"),
                                     .parts = {reason},
                                     .icon = Prompter::Icon::Exclamation,
                                     .buttons = Prompter::Buttons::Ok});
    QVERIFY(f.launcher->starts.empty());
    QCOMPARE(w->core().library().count(), 0);
    QVERIFY(w->isVisible());
}

void frmMainTest::yesRunsLibraryManagerAndReloads()
{
    MainWindowFixture f;
    // No library is written, so the empty-library question comes up; the scripted Yes starts the
    // library manager.
    f.writeSettings({QStringLiteral("CurrentWallpaper=/pics/n2.jpg")});
    f.prompter->answers.push_back(Prompter::Answer::Yes);
    bool disabledWhileRunning = false;
    int polls = 0;
    // Called while the window waits on the started process; each poll records whether mnuOstr was
    // disabled.
    f.launcher->onPoll = [&](qint64 pid) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* item = top->findChild<QAction*>(QStringLiteral("mnuOstr"))) {
                disabledWhileRunning = disabledWhileRunning || !item->isEnabled();
            }
        }
        // The library manager "runs" for a few polls and writes a library before it ends.
        if (++polls < 3) {
            return;
        }
        f.writeLibrary(numberedEntries(3));
        f.launcher->finish(pid);
    };
    auto w = f.startWindow();

    QCOMPARE(f.launcher->starts.size(), std::size_t(1));
    const FakeProcessLauncher::Start& start = f.launcher->starts.front();
    QCOMPARE(QFile::decodeName(start.program.c_str()), f.file(QStringLiteral("Ostrand")));
    // A fixed argument prefix followed by the window id in decimal.
    QCOMPARE(start.arguments, QStringList{QStringLiteral("..::oqkr::..SfcipwBelpEjxm@") + QString::number(w->winId())});
    // Not detached: the window waits for it, which is why the polls run.
    QVERIFY(!start.detached);
    QVERIFY(disabledWhileRunning);
    QVERIFY(w->findChild<QAction*>(QStringLiteral("mnuOstr"))->isEnabled());
    QCOMPARE(w->core().library().count(), 3);
    // The reloaded library holds /pics/n2.jpg, the stored current wallpaper, at row 1, index 2.
    QCOMPARE(w->wallList()->selectedRow(), 1);
    QCOMPARE(w->core().currentIndex(), 2);
}

void frmMainTest::libraryManagerThatCannotStartStillReloads()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    f.launcher->startFails = true;
    auto w = f.startWindow();
    // Written after start, so the 4 rows can only come from the reload after the failed start.
    f.writeLibrary(numberedEntries(4));
    w->findChild<QAction*>(QStringLiteral("mnuOstr"))->trigger();
    QCOMPARE(f.launcher->starts.size(), std::size_t(1));
    QVERIFY(w->findChild<QAction*>(QStringLiteral("mnuOstr"))->isEnabled());
    QCOMPARE(w->core().library().count(), 4);
    // With no current wallpaper stored, row 0 is selected after the reload.
    QCOMPARE(w->wallList()->selectedRow(), 0);
}

void frmMainTest::trayLibraryManagerIsNeverDisabled()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    auto* mnuOstr = w->findChild<QAction*>(QStringLiteral("mnuOstr"));
    auto* TmnuOstr = w->findChild<QAction*>(QStringLiteral("TmnuOstr"));
    bool nestedStarted = false;
    bool trayItemEnabled = false;
    // On the first poll the tray item starts a second manager, whose own wait runs inside the
    // first; each poll then finishes the process it polls.
    f.launcher->onPoll = [&](qint64 pid) {
        if (!nestedStarted) {
            // A second library manager from the tray while the first one runs: the waits nest.
            nestedStarted = true;
            trayItemEnabled = TmnuOstr->isEnabled();
            TmnuOstr->trigger();
        }
        f.launcher->finish(pid);
    };
    mnuOstr->trigger();
    // Both the menu and the tray start counted, two in all.
    QCOMPARE(f.launcher->starts.size(), std::size_t(2));
    // The tray item was enabled while the first manager ran, though mnuOstr is disabled then.
    QVERIFY(trayItemEnabled);
    QVERIFY(mnuOstr->isEnabled());
}

void frmMainTest::minimizedStartStaysOffScreenWithOpacity_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a notification area") << true;
    QTest::newRow("without one") << false;
}

void frmMainTest::minimizedStartStaysOffScreenWithOpacity()
{
    QFETCH(bool, tray);
    // This fixture argument gives a minimized start, as the checks below need.
    MainWindowFixture f(QStringLiteral("/~~..::zorp::..~~min"));
    f.tray->host = tray;
    f.writeLibrary(numberedEntries(2));
    f.writeSettings({QStringLiteral("Visibility=60")});
    auto w = f.startWindow();
    QVERIFY(w->isMinimized());
    // Without a notification area the window waits in the task list, minimized, never on screen.
    QCOMPARE(w->isVisible(), !tray);
    QVERIFY(f.tray->shownMessages.empty());
    // 60 percent gives 60 × 255 / 100 = 153.
    QCOMPARE(w->windowOpacity(), 153 / 255.0);
    QCOMPARE(stored(f, "Visibility"), std::string("60"));

    // A click in the list while minimized does not rebuild the preview.
    const int previews = w->previews;
    // The signal is emitted directly, as a click in the list would.
    emit w->wallList()->listClicked();
    QCOMPARE(w->previews, previews);
}

void frmMainTest::controlsSitAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    // Each row gives a control's place and size in twips, its caption and its tool tip; empty text
    // means none.
    const auto row = [](const char* name, QRect twips, const char* caption = "", const char* tip = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << twips << QString::fromLatin1(caption)
                            << QString::fromLatin1(tip);
    };
    row("Label2", {345, 165, 1365, 240}, "Wallpaper List...");
    row("WallList", {315, 375, 2310, 3960});
    row("Label1", {3090, 165, 855, 255}, "Preview...");
    row("pback", {2880, 360, 4455, 3250});
    row("previewH", {3105, 490, 4005, 3000});
    row("Preview", {3105, 405, 4005, 3000}, "", "Right Click to set Wallpaper");
    row("Frame1", {3102, 3735, 2535, 615}, "Sequence");
    row("Label3", {5805, 3735, 1335, 255}, "Position:");
    row("cboPosition", {5802, 3975, 1215, 315});
    // 135 twips high gives 9 pixels, the thinnest control here.
    row("Line1", {30, 4465, 7360, 135});
    row("btnExit", {240, 4665, 1065, 345}, "E&xit", "Exit Vistrel");
    row("Label4", {1800, 4705, 1815, 255}, "Visibility (2000/XP Only):");
    row("lblVS", {3600, 4800, 1140, 75});
    row("txtinterval", {2040, 4965, 465, 285});
    row("btnHide", {4920, 4665, 1065, 345}, "Hi&de", "Minimize to System Tray");
    row("btnApply", {6117, 4665, 1065, 345}, "&Apply", "Apply Wallpaper");
}

void frmMainTest::controlsSitAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto w = f.startWindow();
    // The central widget is 495 × 342 pixels, 7425 × 5130 twips at 15 twips a pixel.
    QCOMPARE(w->centralWidget()->size(), QSize(495, 342));
    auto* control = w->findChild<QWidget*>(name);
    QVERIFY(control);
    // Positions on the window, whatever frame holds the control; a pixel of rounding allowed.
    const QPoint topLeft = control->mapTo(w->centralWidget(), QPoint(0, 0));
    QVERIFY2(qAbs(topLeft.x() - twips.x() / 15) <= 1 && qAbs(topLeft.y() - twips.y() / 15) <= 1,
             qPrintable(QStringLiteral("at %1,%2").arg(topLeft.x()).arg(topLeft.y())));
    // qMax(1, ...) expects at least one pixel for a size under 15 twips.
    QVERIFY(qAbs(control->width() - qMax(1, twips.width() / 15)) <= 1);
    QVERIFY(qAbs(control->height() - qMax(1, twips.height() / 15)) <= 1);
    // Only labels, push buttons and group boxes have a caption to read; any other control must
    // expect empty text.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        text = button->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
        text = box->title();
    }
    QCOMPARE(text, caption);
    QCOMPARE(control->toolTip(), tip);
}

void frmMainTest::menusAndTimersAreThere()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto w = f.startWindow();
    // Twenty actions, menu bar and tray items alike, must exist by object name.
    for (const char* name :
         {"mnuFile",  "mnuSWall",   "mnuExit",     "mnuOptions", "mnuSInet",     "mnuOstr", "mnuSettings",
          "mnuHelp",  "mnuCont",    "mnulic",      "mnuReadme",  "mnuAbout",     "mnuTray", "TmnuOpen",
          "tmnuAtCh", "tmnuEnable", "tmnuDisable", "TmnuOstr",   "TmnuSettings", "TmnuExt"}) {
        QVERIFY2(w->findChild<QAction*>(QString::fromLatin1(name)), name);
    }
    QVERIFY(!w->findChild<QAction*>(QStringLiteral("mnulic"))->isVisible());
    QCOMPARE(w->findChild<QAction*>(QStringLiteral("mnuCont"))->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(w->findChild<QMenu*>(QStringLiteral("mnuTray"))->defaultAction()->objectName(),
             QStringLiteral("TmnuOpen"));
    QStringList bar;
    for (QAction* a : w->menuBar()->actions()) {
        bar << a->objectName();
    }
    // Only the three top menus sit on the menu bar, in this order; the tray menu does not.
    QCOMPARE(bar, (QStringList{QStringLiteral("mnuFile"), QStringLiteral("mnuOptions"), QStringLiteral("mnuHelp")}));
    QVERIFY(!w->findChild<QLabel*>(QStringLiteral("Preview"))->isVisible());
    // The preview's backing label has this fixed background colour.
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("pback"))->palette().color(QPalette::Window), QColor(120, 156, 255));
    QVERIFY(!w->findChild<QLabel*>(QStringLiteral("imgVS"))->pixmap().isNull());
    QVERIFY(w->findChild<PreviewView*>(QStringLiteral("previewH")));
}

void frmMainTest::knobMovesWithTheKeyboardAlone_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("settled");
    // Right and Up add 1, Left and Down take 1, PageUp and PageDown move 10, Home and End jump to
    // 29 and 100, always within 29 to 100. Up, Down, Down from 60 gives 61, 60, 59.
    QTest::newRow("right") << "60" << QList<int>{Qt::Key_Right, Qt::Key_Right} << "62";
    QTest::newRow("up and down") << "60" << QList<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Down} << "59";
    QTest::newRow("page up") << "60" << QList<int>{Qt::Key_PageUp} << "70";
    QTest::newRow("page down stops at the floor") << "35" << QList<int>{Qt::Key_PageDown} << "29";
    QTest::newRow("left at the floor stays") << "29" << QList<int>{Qt::Key_Left} << "29";
    QTest::newRow("page up stops at 100") << "95" << QList<int>{Qt::Key_PageUp} << "100";
    QTest::newRow("home") << "80" << QList<int>{Qt::Key_Home} << "29";
    QTest::newRow("end") << "40" << QList<int>{Qt::Key_End} << "100";
    // A step starts from where the knob stands: at the end for a value above the range, on the
    // whole percent below a fraction.
    QTest::newRow("from above 100") << "120" << QList<int>{Qt::Key_Left} << "99";
    QTest::newRow("from a fraction") << "50.5" << QList<int>{Qt::Key_Right} << "51";
    // Keys outside the list change nothing and write nothing new.
    QTest::newRow("other keys leave it") << "60" << QList<int>{Qt::Key_A, Qt::Key_Space} << "60";
}

void frmMainTest::knobMovesWithTheKeyboardAlone()
{
    QFETCH(QString, start);
    QFETCH(QList<int>, keys);
    QFETCH(QString, settled);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    f.writeSettings({QStringLiteral("Visibility=") + start});
    auto w = f.startWindow();
    auto* knob = w->findChild<QLabel*>(QStringLiteral("imgVS"));
    // Tab focus lets the knob take keys without a mouse.
    QVERIFY(knob->focusPolicy() & Qt::TabFocus);

    for (int key : keys) {
        QTest::keyClick(knob, Qt::Key(key));
    }

    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtTrans"))->text(), settled);
    QCOMPARE(stored(f, "Visibility"), settled.toStdString());
    // The knob's pixel place follows the settled value by the same rounding as above.
    QCOMPARE(knob->x(), (3600 + 10 * settled.toInt() + 7) / 15);

    // Assistive technology reads the same value, its range, and a description that follows it.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(knob);
    QVERIFY(slider);
    QCOMPARE(slider->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = slider->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), settled.toInt());
    // The accessible range matches the held range, 29 to 100.
    QCOMPARE(value->minimumValue().toInt(), 29);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("Visibility ") + settled + QStringLiteral("%"));

    // And can set it, with the same effect.
    value->setCurrentValue(45);
    QCOMPARE(stored(f, "Visibility"), std::string("45"));
    QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("Visibility 45%"));
}

QTEST_MAIN(frmMainTest)
#include "frmMainTest.moc"
