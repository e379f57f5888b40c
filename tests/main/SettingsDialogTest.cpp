// The settings dialog: what it shows when it opens, its enabling rules, and what "OK" writes and
// switches in the main window, driven through the main window's menus with fake services.
#include "MainWindowFixture.h"
#include "common/SettingsStore.h"
#include "common/StartAtLogon.h"
#include "main/settings/dlgSettings.h"
#include "tests/support/PromptChecks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Run key path in the fake key store. The store's maps are filled with lower-case names while
// reads use mixed case, so lookups there go by the lower-cased name.
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// Finds a descendant by object name. A missing control calls qFatal, which aborts the whole test
// run instead of failing one check.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no control %s", name);
    }
    return found;
}

// Fixture with a two-entry library and the key tree down to the Run key. The window is started
// separately so tests can write settings or set the Run value first.
class SettingsWindow
{
public:
    SettingsWindow()
    {
        f.writeLibrary(numberedEntries(2));
        // Each parent key from Software down is registered, so the fake store sees the Run key's
        // whole path as present.
        for (const char* key : {"software", "software\\microsoft", "software\\microsoft\\windows",
                                "software\\microsoft\\windows\\currentversion"}) {
            f.keys->keys.insert(QString::fromLatin1(key));
        }
        f.keys->keys.insert(kRunKey.toLower());
    }

    void start() { window = f.startWindow(); }

    // Opens the settings dialog from `item` and runs `inside` while it is shown; returns when it closed.
    void withDialog(const std::function<void(dlgSettings&)>& inside, const char* item = "mnuSettings")
    {
        bool ran = false;
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = window->findChild<dlgSettings*>();
            // QVERIFY inside the lambda only returns from the lambda. On failure `ran` stays false
            // and the check after trigger fails as well.
            QVERIFY(dialog);
            QVERIFY(dialog->isVisible());
            ran = true;
            inside(*dialog);
            // If `inside` left the dialog open, it is rejected here. Otherwise trigger would not
            // return and the test would hang.
            if (window->findChild<dlgSettings*>() && window->findChild<dlgSettings*>()->isVisible()) {
                window->findChild<dlgSettings*>()->reject();
            }
        });
        child<QAction>(window.get(), item)->trigger();
        QVERIFY(ran);
        // Destroys any object queued with deleteLater, so a later withDialog's findChild cannot
        // pick up a dialog from an earlier opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Pending window work is finished first so the file holds what OK wrote. A fresh store reads
    // the "tester" section, and "<missing>" tells an absent key apart from an empty value.
    std::string stored(const char* key) const
    {
        finishWindowWork();
        return SettingsStore(f.folder.path().toStdString(), "tester").readSetting(key, "<missing>");
    }
    // Reads the value named Kelvore under the Run key. An absent value gives a null QString, which
    // compares equal to QString().
    QString runValue() const
    {
        return f.keys->readValue(RootKey::CurrentUser, kRunKey, QStringLiteral("Kelvore")).value_or(QString());
    }
    // Writes straight into the fake's value map under the lower-cased key and value names.
    void setRunValue(const QString& value) { f.keys->values[{kRunKey.toLower(), QStringLiteral("kelvore")}] = value; }
    // The command the program registers for logon from this fixture folder.
    QString ourCommand() const { return QString::fromStdString(startAtLogonCommand(f.folder.path().toStdString())); }
    QTimer* timer() const { return window->core().findChild<QTimer*>(QStringLiteral("timerCycle")); }
    // The Enable and Disable tray items mirror the change timer: the tests expect exactly one of
    // them enabled.
    bool enableItem() const { return child<QAction>(window.get(), "tmnuEnable")->isEnabled(); }
    bool disableItem() const { return child<QAction>(window.get(), "tmnuDisable")->isEnabled(); }

    MainWindowFixture f;
    std::unique_ptr<RecordingMain> window;
};

void clickOk(dlgSettings& d)
{
    QTest::mouseClick(child<QPushButton>(&d, "OKButton"), Qt::LeftButton);
}

} // namespace

// Each slot opens the dialog through withDialog, acts on its controls, and checks the stored
// settings, the Run value, the change timer, the tray items and any prompt boxes.
class SettingsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void dialogIsFixedModalOwnedAndCaptioned()
    {
        SettingsWindow s;
        s.start();
        s.withDialog([&](dlgSettings& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Vistrel Settings"));
            QVERIFY(d.isModal());
            QCOMPARE(d.parentWidget(), s.window.get());
            QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
            // Equal minimum and maximum sizes mean the dialog cannot be resized.
            QCOMPARE(d.minimumSize(), d.maximumSize());
            const struct
            {
                const char* name;
                const char* caption;
                const char* tip;
            } controls[] = {
                {"Frame1", "Auto Change", "Change Wallpaper Automatically"},
                {"chkAtChng", "&Auto Change", "Check to automatically change the wallpaper"},
                {"cboInterval", "", "Select the time interval for changing wallpaper"},
                {"Frame2", "Startup Options", "Run Minimized at startup"},
                {"rStart", "&Run at Startup", "Check to run minimized at startup"},
                {"Frame3", "Auto Positioning", "Auto Positioning"},
                {"chkAutoPos", "&Enable Auto Positioning when Minimized", "Check to enable Auto Positioning"},
                {"optCenter", "Use &Center Position by Default", ""},
                {"optTile", "Use &Tile Position by Default", ""},
                {"optStretch", "Use &Stretch Position by Default", ""},
                {"OKButton", "&OK", "Click to Apply Changes"},
                {"CancelButton", "Ca&ncel", "Click to Cancel"},
            };
            // Buttons report their text and group boxes their title. Any other control, such as
            // the combo box, is expected to have an empty caption.
            for (const auto& c : controls) {
                auto* control = child<QWidget>(&d, c.name);
                QString caption;
                if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                    caption = button->text();
                } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
                    caption = box->title();
                }
                QCOMPARE(caption, QString::fromLatin1(c.caption));
                QCOMPARE(control->toolTip(), QString::fromLatin1(c.tip));
            }
            QStringList labels;
            // Labels are matched by exact text, with no case folding.
            for (QLabel* label : d.findChildren<QLabel*>()) {
                labels << label->text();
            }
            for (const char* text : {"Interval :", "Minuits", "For unproportional dimensions of wallpapers:"}) {
                QVERIFY2(labels.contains(QString::fromLatin1(text)), text);
            }
            auto* list = child<QComboBox>(&d, "cboInterval");
            QVERIFY(!list->isEditable());
            // The interval list holds exactly the minutes 1 to 15, so its text at index i is i +
            // 1.
            QCOMPARE(list->count(), 15);
            for (int i = 0; i < 15; ++i) {
                QCOMPARE(list->itemText(i), QString::number(i + 1));
            }
        });
    }

    // An empty interval means no item is selected: 20 is outside 1 to 15, and an empty value
    // matches nothing. The rows show autoChange read as on for "true" in either case, and
    // UseAutoPosition only for "TRUE". With nothing stored the first interval and Tile are shown.
    // UsePosition is matched case-sensitively, so "center" checks no option.
    void loadShowsTheStoredState_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<bool>("atChng");
        QTest::addColumn<bool>("autoPos");
        QTest::addColumn<QString>("option");
        QTest::newRow("nothing stored") << QStringList{} << "1" << false << false << "optTile";
        QTest::newRow("interval 7") << QStringList{QStringLiteral("ChangeInterval=7"),
                                                   QStringLiteral("autoChange=TRUE")}
                                    << "7" << true << false << "optTile";
        QTest::newRow("interval 20") << QStringList{QStringLiteral("ChangeInterval=20")} << "" << false << false
                                     << "optTile";
        QTest::newRow("interval empty") << QStringList{QStringLiteral("ChangeInterval=")} << "" << false << false
                                        << "optTile";
        QTest::newRow("lower-case true in both")
            << QStringList{QStringLiteral("autoChange=true"), QStringLiteral("UseAutoPosition=true")} << "1" << true
            << false << "optTile";
        QTest::newRow("upper-case TRUE in both")
            << QStringList{QStringLiteral("autoChange=TRUE"), QStringLiteral("UseAutoPosition=TRUE"),
                           QStringLiteral("UsePosition=Stretch")}
            << "1" << true << true << "optStretch";
        QTest::newRow("centre") << QStringList{QStringLiteral("UsePosition=Center")} << "1" << false << false
                                << "optCenter";
        QTest::newRow("unknown position sets none")
            << QStringList{QStringLiteral("UsePosition=center")} << "1" << false << false << "";
    }
    void loadShowsTheStoredState()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, interval);
        QFETCH(bool, atChng);
        QFETCH(bool, autoPos);
        QFETCH(QString, option);
        SettingsWindow s;
        s.f.writeSettings(settings);
        s.start();
        s.withDialog([&](dlgSettings& d) {
            QCOMPARE(child<QComboBox>(&d, "cboInterval")->currentText(), interval);
            // The combo index is -1 exactly when no interval text is shown.
            QCOMPARE(child<QComboBox>(&d, "cboInterval")->currentIndex() >= 0, !interval.isEmpty());
            QCOMPARE(child<QCheckBox>(&d, "chkAtChng")->checkState(), atChng ? Qt::Checked : Qt::Unchecked);
            QCOMPARE(child<QCheckBox>(&d, "chkAutoPos")->checkState(), autoPos ? Qt::Checked : Qt::Unchecked);
            for (const char* name : {"optCenter", "optTile", "optStretch"}) {
                QCOMPARE(child<QRadioButton>(&d, name)->isChecked(), option == QLatin1String(name));
            }
            // The rules ran while loading: the list and auto positioning follow automatic change,
            // the options follow both.
            QCOMPARE(child<QComboBox>(&d, "cboInterval")->isEnabled(), atChng);
            QCOMPARE(child<QCheckBox>(&d, "chkAutoPos")->isEnabled(), atChng);
            // The position options need both boxes checked, while Run at Startup is enabled in
            // every case.
            QCOMPARE(child<QRadioButton>(&d, "optTile")->isEnabled(), atChng && autoPos);
            QVERIFY(child<QCheckBox>(&d, "rStart")->isEnabled());
        });
    }

    void runAtStartupShowsOnlyThisFoldersEntry_data()
    {
        // <app> is replaced before start, so each row's Run value names the fixture folder itself.
        QTest::addColumn<QString>("value"); // <app> is this application folder, <APP> it in upper case
        QTest::addColumn<bool>("checked");
        // Only the quoted launcher path of this exact folder followed by a lower-case /m checks
        // the box. Any change of case, switch, quoting or folder leaves it clear.
        QTest::newRow("as written") << "\"<app>/Help/Warning\" /m" << true;
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("switch in upper case") << "\"<app>/Help/Warning\" /M" << false;
        QTest::newRow("another switch") << "\"<app>/Help/Warning\" /w" << false;
        QTest::newRow("no quotes") << "<app>/Help/Warning /m" << false;
        QTest::newRow("folder in upper case") << "\"<APP>/Help/Warning\" /m" << false;
        QTest::newRow("another folder") << "\"/opt/other/Help/Warning\" /m" << false;
    }
    void runAtStartupShowsOnlyThisFoldersEntry()
    {
        QFETCH(QString, value);
        QFETCH(bool, checked);
        SettingsWindow s;
        // A null value means no entry is written at all, which differs from an empty string entry.
        if (!value.isNull()) {
            s.setRunValue(QString(value)
                              .replace(QStringLiteral("<app>"), s.f.folder.path())
                              .replace(QStringLiteral("<APP>"), s.f.folder.path().toUpper()));
        }
        s.start();
        s.withDialog([&](dlgSettings& d) { QCOMPARE(child<QCheckBox>(&d, "rStart")->isChecked(), checked); });
    }

    void enablingRulesFollowTheClicks()
    {
        SettingsWindow s;
        s.f.writeSettings({QStringLiteral("autoChange=TRUE"), QStringLiteral("UseAutoPosition=TRUE")});
        s.start();
        s.withDialog([&](dlgSettings& d) {
            auto* atChng = child<QCheckBox>(&d, "chkAtChng");
            auto* autoPos = child<QCheckBox>(&d, "chkAutoPos");
            auto* list = child<QComboBox>(&d, "cboInterval");
            auto* option = child<QRadioButton>(&d, "optCenter");
            const auto state = [&] {
                return QList<bool>{list->isEnabled(), autoPos->isEnabled(), option->isEnabled()};
            };
            // Each state lists whether the interval list, Auto Positioning and the Center option
            // are enabled. Clearing Auto Positioning disables only the option. Clearing Auto
            // Change disables all three. Re-checking Auto Change restores the first two, and the
            // option returns only when Auto Positioning is checked again.
            QCOMPARE(state(), (QList<bool>{true, true, true}));
            QTest::mouseClick(autoPos, Qt::LeftButton);
            QCOMPARE(autoPos->checkState(), Qt::Unchecked);
            QCOMPARE(state(), (QList<bool>{true, true, false}));
            QTest::mouseClick(atChng, Qt::LeftButton);
            QCOMPARE(atChng->checkState(), Qt::Unchecked);
            QCOMPARE(state(), (QList<bool>{false, false, false}));
            QTest::mouseClick(atChng, Qt::LeftButton);
            QCOMPARE(state(), (QList<bool>{true, true, false}));
            QTest::mouseClick(autoPos, Qt::LeftButton);
            QCOMPARE(state(), (QList<bool>{true, true, true}));
            QVERIFY(child<QCheckBox>(&d, "rStart")->isEnabled());
        });
    }

    void installedCopyKeepsSettingsInTheDataFolderAndRegistersItsOwnLauncher()
    {
        SettingsWindow s;
        QTemporaryDir data;
        // Points the services at a separate data folder holding the settings and library. Removing
        // the library from the program folder leaves the data folder's copy as the only one to
        // load.
        s.f.services.dataFolder = QFile::encodeName(data.path()).toStdString();
        writeLibraryFile(data.filePath(QStringLiteral("Library.ostr")).toStdString(), numberedEntries(2));
        QFile settings(data.filePath(QStringLiteral("Settings.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The section name matches the "tester" section that SettingsStore reads.
        settings.write("[tester]\r\nUsePosition=Tile\r\n");
        settings.close();
        QFile::remove(s.f.file(QStringLiteral("Library.ostr")));
        s.start();
        s.withDialog([&](dlgSettings& d) {
            QVERIFY(child<QRadioButton>(&d, "optTile")->isChecked());
            QTest::mouseClick(child<QCheckBox>(&d, "chkAtChng"), Qt::LeftButton);
            // Index 6 is the seventh item, so the stored interval becomes "7".
            child<QComboBox>(&d, "cboInterval")->setCurrentIndex(6);
            QTest::mouseClick(child<QCheckBox>(&d, "rStart"), Qt::LeftButton);
            clickOk(d);
        });
        finishWindowWork();
        QCOMPARE(SettingsStore(data.path().toStdString(), "tester").readSetting("ChangeInterval", "<missing>"),
                 std::string("7"));
        // The log-on entry starts the launcher of the folder the programs run from.
        QCOMPARE(s.runValue(), s.ourCommand());
        QVERIFY(s.runValue().contains(s.f.folder.path() + QStringLiteral("/Help/Warning")));
        QVERIFY(!QFile::exists(s.f.file(QStringLiteral("Settings.ini"))));
    }

    void okWithAutoChangeWritesAndStartsTheTimer()
    {
        SettingsWindow s;
        // autoChange is not stored, so the change timer starts stopped.
        s.f.writeSettings({QStringLiteral("UsePosition=Tile")});
        s.start();
        QVERIFY(!s.timer()->isActive());
        s.withDialog([&](dlgSettings& d) {
            QTest::mouseClick(child<QCheckBox>(&d, "chkAtChng"), Qt::LeftButton);
            child<QComboBox>(&d, "cboInterval")->setCurrentIndex(6);
            QTest::mouseClick(child<QCheckBox>(&d, "chkAutoPos"), Qt::LeftButton);
            child<QRadioButton>(&d, "optStretch")->setChecked(true);
            QTest::mouseClick(child<QCheckBox>(&d, "rStart"), Qt::LeftButton);
            clickOk(d);
            QVERIFY(!d.isVisible());
        });
        // OK with Auto Change checked starts the timer at the chosen interval and swaps the tray
        // items, leaving Disable enabled and Enable disabled.
        QVERIFY(s.timer()->isActive());
        QCOMPARE(s.window->core().changeInterval(), QStringLiteral("7"));
        QVERIFY(!s.enableItem());
        QVERIFY(s.disableItem());
        QCOMPARE(s.stored("autoChange"), std::string("TRUE"));
        QCOMPARE(s.stored("ChangeInterval"), std::string("7"));
        QCOMPARE(s.stored("UseAutoPosition"), std::string("TRUE"));
        QCOMPARE(s.stored("UsePosition"), std::string("Stretch"));
        QCOMPARE(s.runValue(), s.ourCommand());
        // A successful OK shows no prompt boxes.
        QVERIFY(s.f.prompter->boxes.empty());
    }

    void okBranchesWriteWhatTheyOwn_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("clickAutoChange");
        QTest::addColumn<bool>("timerOn");
        QTest::addColumn<QStringList>("expected"); // key=value after OK
        // Turning Auto Change off writes FALSE but rewrites the interval and positioning keys with
        // their loaded values.
        QTest::newRow("auto change off keeps the positioning keys")
            << QStringList{QStringLiteral("autoChange=TRUE"), QStringLiteral("ChangeInterval=4"),
                           QStringLiteral("UseAutoPosition=TRUE"), QStringLiteral("UsePosition=Center")}
            << true << false
            << QStringList{QStringLiteral("autoChange=FALSE"), QStringLiteral("ChangeInterval=4"),
                           QStringLiteral("UseAutoPosition=TRUE"), QStringLiteral("UsePosition=Center")};
        // A stored 20 matches no list item, so turning off writes an empty interval and never
        // writes UseAutoPosition.
        QTest::newRow("off with no interval writes it empty")
            << QStringList{QStringLiteral("autoChange=TRUE"), QStringLiteral("ChangeInterval=20")} << true << false
            << QStringList{QStringLiteral("autoChange=FALSE"), QStringLiteral("ChangeInterval="),
                           QStringLiteral("UseAutoPosition=<missing>")};
        // Diagonal matches no option, so no radio button is checked and OK leaves the stored
        // UsePosition text as it was.
        QTest::newRow("on, auto positioning with no option keeps the stored text")
            << QStringList{QStringLiteral("autoChange=TRUE"), QStringLiteral("ChangeInterval=3"),
                           QStringLiteral("UseAutoPosition=TRUE"), QStringLiteral("UsePosition=Diagonal")}
            << false << true
            << QStringList{QStringLiteral("autoChange=TRUE"), QStringLiteral("ChangeInterval=3"),
                           QStringLiteral("UseAutoPosition=TRUE"), QStringLiteral("UsePosition=Diagonal")};
        // "1" loads as Auto Change on and is written back as TRUE. Lower-case "true" loads Auto
        // Positioning unchecked, so OK writes FALSE.
        QTest::newRow("on without auto positioning")
            << QStringList{QStringLiteral("autoChange=1"), QStringLiteral("ChangeInterval=15"),
                           QStringLiteral("UseAutoPosition=true"), QStringLiteral("UsePosition=Tile")}
            << false << true
            << QStringList{QStringLiteral("autoChange=TRUE"), QStringLiteral("ChangeInterval=15"),
                           QStringLiteral("UseAutoPosition=FALSE"), QStringLiteral("UsePosition=Tile")};
    }
    void okBranchesWriteWhatTheyOwn()
    {
        QFETCH(QStringList, settings);
        QFETCH(bool, clickAutoChange);
        QFETCH(bool, timerOn);
        QFETCH(QStringList, expected);
        SettingsWindow s;
        s.f.writeSettings(settings);
        s.start();
        s.withDialog([&](dlgSettings& d) {
            if (clickAutoChange) {
                QTest::mouseClick(child<QCheckBox>(&d, "chkAtChng"), Qt::LeftButton);
            }
            clickOk(d);
        });
        QCOMPARE(s.timer()->isActive(), timerOn);
        QCOMPARE(s.enableItem(), !timerOn);
        QCOMPARE(s.disableItem(), timerOn);
        for (const QString& pair : expected) {
            // The key is everything before the first '=', and section(..., 1) keeps everything
            // after it, so "ChangeInterval=" expects an empty value.
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            QCOMPARE(QString::fromStdString(s.stored(key.toLatin1().constData())), pair.section(QLatin1Char('='), 1));
        }
        QVERIFY(s.f.prompter->boxes.empty());
    }

    void okWithoutAnIntervalAsksAndKeepsTheDialog()
    {
        SettingsWindow s;
        // A stored interval of 20 selects nothing, while autoChange=TRUE runs the timer from
        // start.
        s.f.writeSettings({QStringLiteral("autoChange=TRUE"), QStringLiteral("ChangeInterval=20")});
        s.start();
        QVERIFY(s.timer()->isActive());
        const QByteArray before = s.f.readBytes(QStringLiteral("Settings.ini"));
        s.withDialog([&](dlgSettings& d) {
            auto* list = child<QComboBox>(&d, "cboInterval");
            QCOMPARE(list->currentIndex(), -1);
            clickOk(d);
            QVERIFY(d.isVisible());
            // OK with Auto Change on and no interval selected prompts, keeps the dialog open and
            // moves focus to the list.
            VERIFY_BOXES(s.f.prompter->boxes, {.title = QStringLiteral("Vistrel "),
                                               .text = QStringLiteral("Please select a time interval."),
                                               .icon = Prompter::Icon::None,
                                               .buttons = Prompter::Buttons::Ok});
            QCOMPARE(d.focusWidget(), list);
            // While the dialog stays open the change timer is stopped; the tray items are untouched.
            QVERIFY(!s.timer()->isActive());
            QVERIFY(s.disableItem());
            QVERIFY(!s.enableItem());
            QTest::mouseClick(child<QPushButton>(&d, "CancelButton"), Qt::LeftButton);
            QVERIFY(!d.isVisible());
        });
        // Cancelling after the failed OK writes neither the settings file nor any key.
        QCOMPARE(s.f.readBytes(QStringLiteral("Settings.ini")), before);
        QVERIFY(s.f.keys->writes.empty());
        // Cancel leaves the automatic change as it was before the dialog: running, as the tray says.
        QVERIFY(s.timer()->isActive());
        QVERIFY(s.disableItem());
    }

    void cancelAndCloseBoxWriteNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    void cancelAndCloseBoxWriteNothing()
    {
        QFETCH(bool, closeBox);
        SettingsWindow s;
        // Only the interval is stored, so Auto Change is off and the timer stays stopped
        // throughout.
        s.f.writeSettings({QStringLiteral("ChangeInterval=5")});
        s.start();
        const QByteArray before = s.f.readBytes(QStringLiteral("Settings.ini"));
        s.withDialog([&](dlgSettings& d) {
            QTest::mouseClick(child<QCheckBox>(&d, "chkAtChng"), Qt::LeftButton);
            QTest::mouseClick(child<QCheckBox>(&d, "rStart"), Qt::LeftButton);
            // The close box and Cancel must behave the same way: checks were changed but nothing
            // is written.
            if (closeBox) {
                d.close();
            } else {
                QTest::mouseClick(child<QPushButton>(&d, "CancelButton"), Qt::LeftButton);
            }
            QVERIFY(!d.isVisible());
        });
        QCOMPARE(s.f.readBytes(QStringLiteral("Settings.ini")), before);
        QVERIFY(s.f.keys->writes.empty());
        QVERIFY(!s.timer()->isActive());
        QVERIFY(s.enableItem());
    }

    void runAtStartupClearedRemovesTheEntry()
    {
        SettingsWindow s;
        s.start();
        // The entry is set after start and before the dialog opens, so the dialog reads the Run
        // key each time it opens.
        s.setRunValue(s.ourCommand());
        s.withDialog([&](dlgSettings& d) {
            QVERIFY(child<QCheckBox>(&d, "rStart")->isChecked());
            QTest::mouseClick(child<QCheckBox>(&d, "rStart"), Qt::LeftButton);
            clickOk(d);
        });
        QCOMPARE(s.runValue(), QString());
        // Cleared again with no entry: nothing happens, nothing is shown.
        s.withDialog([&](dlgSettings& d) { clickOk(d); }, "TmnuSettings");
        QCOMPARE(s.runValue(), QString());
        QVERIFY(s.f.prompter->boxes.empty());
    }

    // A log-on entry that cannot be written or removed is not passed over in silence: one box,
    // with the store's reason, and the dialog shows the truth when it opens again.
    void runAtStartupThatCannotBeChangedTellsWhy_data()
    {
        // Without an entry, checking the box makes the write fail. With an entry, clearing it
        // makes the removal fail.
        QTest::addColumn<bool>("entryBefore");
        QTest::addColumn<QString>("opening");
        QTest::newRow("checked, entry not written")
            << false << QStringLiteral("The program could not be set to run at startup:\r\n");
        QTest::newRow("cleared, entry not removed")
            << true << QStringLiteral("The program could not be kept from running at startup:\r\n");
    }
    void runAtStartupThatCannotBeChangedTellsWhy()
    {
        QFETCH(bool, entryBefore);
        QFETCH(QString, opening);
        SettingsWindow s;
        s.start();
        if (entryBefore) {
            s.setRunValue(s.ourCommand());
        }
        // Makes every key write fail, with this text passed on as the reason.
        s.f.keys->writeFails = true;
        s.f.keys->failureReason = QStringLiteral("Cannot write \"autostart\": No space left on device.");
        s.withDialog([&](dlgSettings& d) {
            QCOMPARE(child<QCheckBox>(&d, "rStart")->isChecked(), entryBefore);
            QTest::mouseClick(child<QCheckBox>(&d, "rStart"), Qt::LeftButton);
            clickOk(d);
            QVERIFY(!d.isVisible());
        });
        // The box text is the row's opening line followed directly by the store's reason.
        VERIFY_BOXES(s.f.prompter->boxes, {.title = QStringLiteral("Vistrel"),
                                           .text = opening + s.f.keys->failureReason,
                                           .icon = Prompter::Icon::Exclamation});
        // The Run value is unchanged either way, so the reopened dialog shows the state as it was
        // before.
        QCOMPARE(s.runValue(), entryBefore ? s.ourCommand() : QString());
        s.withDialog([&](dlgSettings& d) { QCOMPARE(child<QCheckBox>(&d, "rStart")->isChecked(), entryBefore); });
    }

    void unwritableStoresStillCloseTheDialog()
    {
        SettingsWindow s;
        s.start();
        // Key writes fail and the settings file cannot be replaced, yet OK must still close the
        // dialog.
        s.f.keys->writeFails = true;
        // Settings.ini as a folder: no write can replace it.
        QFile::remove(s.f.file(QStringLiteral("Settings.ini")));
        // A folder named Settings.ini makes every attempt to write the settings file fail.
        QVERIFY(QDir(s.f.folder.path()).mkdir(QStringLiteral("Settings.ini")));
        s.withDialog([&](dlgSettings& d) {
            QTest::mouseClick(child<QCheckBox>(&d, "chkAtChng"), Qt::LeftButton);
            QTest::mouseClick(child<QCheckBox>(&d, "rStart"), Qt::LeftButton);
            clickOk(d);
            QVERIFY(!d.isVisible());
        });
        // The log-on entry that could not be written is told, once; the settings file's failure is
        // the main window's to tell.
        QCOMPARE(std::count_if(s.f.prompter->boxes.begin(), s.f.prompter->boxes.end(),
                               [](const auto& box) { return box.text.contains(QStringLiteral("startup")); }),
                 1);
        // What is in force still took effect.
        QVERIFY(s.timer()->isActive());
        QVERIFY(s.disableItem());
        // No interval was stored, so the dialog loaded the first item "1". OK put that into force
        // even though it could not be saved.
        QCOMPARE(s.window->core().changeInterval(), QStringLiteral("1"));
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
