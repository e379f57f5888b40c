/*
 * Tests General's registry-path helpers against a UserKeyStore kept in a new temporary config
 * folder for each test. init points XDG_CONFIG_HOME at that folder, builds the store, clears the
 * fake prompter's boxes, and gives General a callback that turns its reports of malformed paths
 * into Ok boxes. Each test then calls SplitKeyPath, GetRootKey, ReadRegValue, WriteRegValue or
 * DeleteRegValue. It checks the text each call returns, the boxes shown, which keys the store
 * holds, the registry file's text and, for the Run key, the .desktop files in the autostart
 * folder.
 */
#include "main/core/General.h"
#include "common/Product.h"
#include "platform/registry/UserKeyStore.h"
#include "tests/fakes/FakePrompter.h"
#include "tests/support/PromptChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vistrel;

namespace {
// A read's result as text, with "(no value)" for a read that gives none.
QString shown(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("(no value)");
}
// The same text shown() gives for an empty optional, so a read that gives no value can be told
// apart from a read that fails with "Error".
const QString kNoValue = QStringLiteral("(no value)");
const QString kDesktopPath = QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\desktop");
// Values written under this key also appear as .desktop files in the config folder's autostart
// folder, which runValueWrittenTwiceKeepsTheLatest checks.
const QString kRunPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
} // namespace

class GeneralTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init for every test, so no test sees keys or autostart files that another test
    // wrote.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<UserKeyStore> m_store;
    // Lives across tests and only records boxes, so init has to clear it explicitly.
    test::FakePrompter m_prompter;
    // Declared after m_store and m_prompter, so it is destroyed before them; its callback captures
    // this and reaches m_prompter through it.
    std::unique_ptr<General> m_general;

    // Gives an empty string both when the file cannot be opened and when it is empty, so the
    // tests' isEmpty checks mean nothing was written either way.
    QString registryText() const
    {
        QFile file(QString::fromStdString(m_store->registryFile().string()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        // Set before the store and General are built, so the autostart folder the Run-key tests
        // inspect lies inside this temporary folder.
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
        m_store = std::make_unique<UserKeyStore>(m_config->path().toStdString());
        m_prompter.boxes.clear();
        // The caller shows the report of a malformed path in a box, as the program's boxes are.
        m_general = std::make_unique<General>(*m_store, [this](const QString& message) {
            // The box title is product::kTitle, which splitKeyPath expects to read "Vistrel".
            m_prompter.message(nullptr, QString::fromUtf8(product::kTitle.data(), qsizetype(product::kTitle.size())),
                               message, Prompter::Icon::None, Prompter::Buttons::Ok);
        });
    }

    void splitKeyPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("subKey");
        QTest::addColumn<bool>("complains");
        // The data columns hold ints, so each RootKey is compared as its int value.
        const int none = int(RootKey::None);
        const int user = int(RootKey::CurrentUser);
        const int machine = int(RootKey::LocalMachine);
        QTest::newRow("current user") << kDesktopPath << user << QStringLiteral("Control Panel\\desktop") << false;
        QTest::newRow("local machine") << QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\A\\B") << machine
                                       << QStringLiteral("Software\\A\\B") << false;
        QTest::newRow("root only") << QStringLiteral("HKEY_CURRENT_USER") << user << QString() << false;
        QTest::newRow("other root") << QStringLiteral("HKEY_CLASSES_ROOT\\.jpg") << none << QStringLiteral(".jpg")
                                    << false;
        // The root name is matched by exact case: this path gets RootKey::None, yet its prefix is
        // still cut off and no box is shown.
        QTest::newRow("root name in other case")
            << QStringLiteral("HKEY_Current_User\\Control Panel") << none << QStringLiteral("Control Panel") << false;
        // An all-lower-case root is not cut off at all, so the path comes back unchanged and a box
        // reports it.
        QTest::newRow("lower-case prefix") << QStringLiteral("hkey_current_user\\Control Panel") << none
                                           << QStringLiteral("hkey_current_user\\Control Panel") << true;
        QTest::newRow("trailing backslash") << QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\") << none
                                            << QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\") << true;
        QTest::newRow("empty") << QString() << none << QString() << true;
        // Only the first backslash separates the root, so the doubled backslash later in the path
        // comes through untouched.
        QTest::newRow("further backslashes stay")
            << QStringLiteral("HKEY_CURRENT_USER\\a\\\\b") << user << QStringLiteral("a\\\\b") << false;
    }

    void splitKeyPath()
    {
        QFETCH(QString, path);
        QFETCH(int, root);
        QFETCH(QString, subKey);
        QFETCH(bool, complains);
        // SplitKeyPath rewrites path in place, but the box must quote the path as it was given.
        const QString original = path;
        QCOMPARE(int(m_general->SplitKeyPath(path)), root);
        QCOMPARE(path, subKey);
        if (complains) {
            VERIFY_BOXES(m_prompter.boxes, {.title = QStringLiteral("Vistrel"),
                                            .text = QStringLiteral("Incorrect Format:\n\n") + original,
                                            .icon = Prompter::Icon::None,
                                            .buttons = Prompter::Buttons::Ok});
        } else {
            VERIFY_BOXES(m_prompter.boxes);
        }
    }

    void getRootKeyKnowsOnlyTwoExactNames()
    {
        QCOMPARE(General::GetRootKey(QStringLiteral("HKEY_LOCAL_MACHINE")), RootKey::LocalMachine);
        QCOMPARE(General::GetRootKey(QStringLiteral("HKEY_CURRENT_USER")), RootKey::CurrentUser);
        QCOMPARE(General::GetRootKey(QStringLiteral("HKEY_USERS")), RootKey::None);
        QCOMPARE(General::GetRootKey(QStringLiteral("hkey_current_user")), RootKey::None);
    }

    void readRegValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("plain") << QStringLiteral("2") << QStringLiteral("2");
        QTest::newRow("leading blanks go, trailing stay") << QStringLiteral("   a b  ") << QStringLiteral("a b  ");
        QTest::newRow("only blanks") << QStringLiteral("    ") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("254 bytes fit") << QString(254, QLatin1Char('x')) << QString(254, QLatin1Char('x'));
        // The limit is 254 bytes: 254 single-byte letters read back whole, but 255 give "Error".
        QTest::newRow("255 bytes do not") << QString(255, QLatin1Char('x')) << QStringLiteral("Error");
        // Bytes are counted, not letters: 127 two-byte letters fill 254 bytes.
        QTest::newRow("127 two-byte letters") << QString(127, QChar(0xe9)) << QString(127, QChar(0xe9));
        // 128 two-byte letters make 256 bytes, which is over the 254-byte limit.
        QTest::newRow("128 two-byte letters") << QString(128, QChar(0xe9)) << QStringLiteral("Error");
    }

    void readRegValue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        // The value is written as "Probe" and read back as "probe", so value names match
        // regardless of case.
        m_general->WriteRegValue(kDesktopPath, QStringLiteral("Probe"), stored);
        QCOMPARE(shown(m_general->ReadRegValue(kDesktopPath, QStringLiteral("probe"))), read);
        QVERIFY(m_prompter.boxes.empty());
    }

    void readRegValueReportsErrorsAndUnknownRoots()
    {
        // A missing value, a missing key and HKEY_LOCAL_MACHINE all read as "Error", and none of
        // them shows a box.
        QCOMPARE(shown(m_general->ReadRegValue(kDesktopPath, QStringLiteral("Missing"))), QStringLiteral("Error"));
        QCOMPARE(
            shown(m_general->ReadRegValue(QStringLiteral("HKEY_CURRENT_USER\\No\\Such\\Key"), QStringLiteral("A"))),
            QStringLiteral("Error"));
        QCOMPARE(shown(m_general->ReadRegValue(QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), QStringLiteral("A"))),
                 QStringLiteral("Error"));
        // A root General does not know gives no value at all, rather than "Error".
        QCOMPARE(shown(m_general->ReadRegValue(QStringLiteral("HKEY_CLASSES_ROOT\\.jpg"), QString())), kNoValue);
        QVERIFY(m_prompter.boxes.empty());
        // A malformed path also gives no value, and this is the only read in the test that shows a
        // box.
        QCOMPARE(shown(m_general->ReadRegValue(QStringLiteral("hkey_current_user\\Control Panel\\desktop"),
                                               QStringLiteral("A"))),
                 kNoValue);
        QCOMPARE(m_prompter.boxes.size(), 1u);
    }

    void writeRegValueNeverCreatesAKey()
    {
        // The key does not exist, so nothing is written and the key is not created either.
        m_general->WriteRegValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Vistrel"), QStringLiteral("A"),
                                 QStringLiteral("1"));
        QVERIFY(!m_store->keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Vistrel")));
        m_general->WriteRegValue(QStringLiteral("HKEY_CLASSES_ROOT\\x"), QStringLiteral("A"), QStringLiteral("1"));
        // A bare root with no subkey writes nothing.
        m_general->WriteRegValue(QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(registryText().isEmpty());
        // After the format message nothing is written either.
        m_general->WriteRegValue(QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\desktop\\"), QStringLiteral("A"),
                                 QStringLiteral("1"));
        QCOMPARE(m_prompter.boxes.size(), 1u);
        QVERIFY(registryText().isEmpty());
    }

    void deleteRegValueCreatesAMissingKey()
    {
        // Unlike WriteRegValue, DeleteRegValue creates the key when it is missing, and the store
        // records it in its file.
        m_general->DeleteRegValue(RootKey::CurrentUser, QStringLiteral("Software\\Vistrel"), QStringLiteral("A"));
        QVERIFY(m_store->keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Vistrel")));
        QVERIFY(registryText().contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Vistrel]")));
        m_general->WriteRegValue(kDesktopPath, QStringLiteral("TileWallpaper"), QStringLiteral("1"));
        // The value name is matched regardless of case, so "TILEWALLPAPER" removes
        // "TileWallpaper".
        m_general->DeleteRegValue(RootKey::CurrentUser, QStringLiteral("Control Panel\\desktop"),
                                  QStringLiteral("TILEWALLPAPER"));
        QCOMPARE(shown(m_general->ReadRegValue(kDesktopPath, QStringLiteral("TileWallpaper"))),
                 QStringLiteral("Error"));
    }

    void runValueWrittenTwiceKeepsTheLatest()
    {
        const QString program = m_config->filePath(QStringLiteral("app folder/Help/Warning"));
        const QString first = QStringLiteral("\"%1\" /m").arg(program);
        const QString second =
            QStringLiteral("\"%1\" /m").arg(m_config->filePath(QStringLiteral("moved/Help/Warning")));
        // An empty string returned means the write succeeded.
        QCOMPARE(m_general->WriteRegValue(kRunPath, QStringLiteral("Kelvore"), first), QString());
        QCOMPARE(m_general->WriteRegValue(kRunPath, QStringLiteral("Kelvore"), second), QString());
        // The key path is spelled with a different case from kRunPath and still finds the value;
        // the comparison ignores case as well.
        const QString testPath = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
        QCOMPARE(shown(m_general->ReadRegValue(testPath, QStringLiteral("Kelvore"))).toUpper(), second.toUpper());
        QCOMPARE(QDir(m_config->filePath(QStringLiteral("autostart"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("Kelvore.desktop")});
        const QString runKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
        // Deleting the value also removes its .desktop file from the autostart folder.
        QCOMPARE(m_general->DeleteRegValue(RootKey::CurrentUser, runKey, QStringLiteral("Kelvore")), QString());
        QCOMPARE(shown(m_general->ReadRegValue(testPath, QStringLiteral("Kelvore"))), QStringLiteral("Error"));
        QVERIFY(QDir(m_config->filePath(QStringLiteral("autostart"))).entryList(QDir::Files).isEmpty());
        // Removing a value that is not there is no failure.
        QCOMPARE(m_general->DeleteRegValue(RootKey::CurrentUser, runKey, QStringLiteral("Kelvore")), QString());
    }

    // An autostart folder that cannot be made (a file holds its name, which stops root too) fails
    // the write with the file system's reason; nothing reads as written.
    void runValueThatCannotBeWrittenSaysWhy()
    {
        // A plain file takes the name the autostart folder needs, so that folder cannot be
        // created.
        QFile blocker(m_config->filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString command =
            QStringLiteral("\"%1\" /m").arg(m_config->filePath(QStringLiteral("app folder/Help/Warning")));
        // When the write fails, the returned reason names the path that was blocked and the file
        // system's error.
        const QString reason = m_general->WriteRegValue(kRunPath, QStringLiteral("Kelvore"), command);
        QVERIFY2(reason.contains(m_config->filePath(QStringLiteral("autostart"))), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("Not a directory")), qPrintable(reason));
        QCOMPARE(shown(m_general->ReadRegValue(kRunPath, QStringLiteral("Kelvore"))), QStringLiteral("Error"));
    }
};

// Run without a GUI application, because the boxes go to the fake prompter and no widget is ever
// shown.
QTEST_GUILESS_MAIN(GeneralTest)
#include "GeneralTest.moc"
