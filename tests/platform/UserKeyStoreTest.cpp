/*
 * Tests UserKeyStore, which keeps a per-user key store inside a config folder. String values under
 * existing keys go into a REGEDIT4 export file, but values under the Run key become autostart
 * desktop entries instead. The desktop and Run keys exist before anything is written, key paths
 * match regardless of case, and the local-machine root stays empty and read-only. Further tests
 * cover damaged files that keep their readable values and lines, and refused writes that leave
 * files as they were. Entries round-trip and launch through gio, and hostile files at the export
 * path still get a timely answer without being overwritten.
 */
#include "platform/registry/UserKeyStore.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

#include "common/StartAtLogon.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vistrel;
using vistrel::testing::readBytes;
using vistrel::testing::TempFolder;
using vistrel::testing::writeBytes;

namespace {

const QString kDesktop = QStringLiteral("Control Panel\\desktop");
// Values under this key become desktop entries in the autostart folder, not lines in the export
// file.
const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// Each test gets a fresh config folder. The export file lands in its Vistrel subfolder and
// autostart entries in its autostart subfolder.
class UserKeyStoreTest : public ::testing::Test
{
protected:
    TempFolder m_config;
    // m_store is declared after m_config, so it is built from the folder's path once that folder
    // exists.
    UserKeyStore m_store{m_config.path()};

    std::filesystem::path entry(const char* name) const { return m_config / "autostart" / name; }
};

// Parents of the built-in keys and the empty path exist too. A doubled backslash makes an empty
// component and so names no key. Only checking for keys creates no file.
TEST_F(UserKeyStoreTest, desktopAndRunKeysExistBeforeAnythingIsWritten)
{
    EXPECT_TRUE(m_store.keyExists(RootKey::CurrentUser, kDesktop));
    EXPECT_TRUE(m_store.keyExists(RootKey::CurrentUser, QStringLiteral("CONTROL PANEL\\DESKTOP")));
    EXPECT_TRUE(m_store.keyExists(RootKey::CurrentUser, QStringLiteral("Control Panel")));
    EXPECT_TRUE(
        m_store.keyExists(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")));
    EXPECT_TRUE(m_store.keyExists(RootKey::CurrentUser, QString()));
    EXPECT_FALSE(m_store.keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Vistrel")));
    EXPECT_FALSE(m_store.keyExists(RootKey::CurrentUser, QStringLiteral("Control Panel\\\\desktop")));
    EXPECT_FALSE(std::filesystem::exists(m_store.registryFile()));
}

TEST_F(UserKeyStoreTest, writesStringValuesIntoTheExportFile)
{
    ASSERT_TRUE(
        m_store.writeValue(RootKey::CurrentUser, kDesktop, QStringLiteral("TileWallpaper"), QStringLiteral("1")));
    ASSERT_TRUE(m_store.writeValue(RootKey::CurrentUser, QStringLiteral("control panel\\DESKTOP"),
                                   QStringLiteral("wallpaperstyle"), QStringLiteral("0")));
    // The file uses CRLF line ends: a header, a blank line, the section and a closing blank line.
    EXPECT_EQ(readBytes(m_store.registryFile()), "REGEDIT4\r\n\r\n"
                                                 "[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n"
                                                 "\"TileWallpaper\"=\"1\"\r\n"
                                                 "\"wallpaperstyle\"=\"0\"\r\n"
                                                 "\r\n");
    // The value was written as "wallpaperstyle", so this read shows that value names match
    // regardless of case.
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kDesktop, QStringLiteral("WallpaperStyle")), QStringLiteral("0"));
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kDesktop, QStringLiteral("Missing")), std::nullopt);
    // No temporary file stays beside it.
    EXPECT_EQ(TempFolder::namesIn(m_config / "Vistrel"), std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
}

TEST_F(UserKeyStoreTest, missingKeysAreNotWrittenButCanBeCreated)
{
    const QString key = QStringLiteral("Software\\Vistrel\\Test");
    // A write under a key that does not exist fails and creates no file.
    EXPECT_FALSE(m_store.writeValue(RootKey::CurrentUser, key, QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_FALSE(std::filesystem::exists(m_store.registryFile()));
    ASSERT_TRUE(m_store.createKey(RootKey::CurrentUser, key));
    // createKey also made the parent key, which is found under a lower-case spelling.
    EXPECT_TRUE(m_store.keyExists(RootKey::CurrentUser, QStringLiteral("software\\vistrel")));
    EXPECT_TRUE(m_store.writeValue(RootKey::CurrentUser, key, QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_TRUE(m_store.deleteValue(RootKey::CurrentUser, key, QStringLiteral("a")));
    // The value is already gone, so a second delete reports failure, and the key outlives its last
    // value.
    EXPECT_FALSE(m_store.deleteValue(RootKey::CurrentUser, key, QStringLiteral("a")));
    EXPECT_TRUE(m_store.keyExists(RootKey::CurrentUser, key));
}

// On the local-machine root only the root itself exists. Nothing can be created or written there,
// and no file or folder appears in the config folder.
TEST_F(UserKeyStoreTest, localMachineIsEmptyAndReadOnly)
{
    EXPECT_TRUE(m_store.keyExists(RootKey::LocalMachine, QString()));
    EXPECT_FALSE(m_store.keyExists(RootKey::LocalMachine, kRun));
    EXPECT_FALSE(m_store.createKey(RootKey::LocalMachine, kRun));
    EXPECT_FALSE(m_store.writeValue(RootKey::LocalMachine, QString(), QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(m_store.readValue(RootKey::LocalMachine, QString(), QStringLiteral("A")), std::nullopt);
    EXPECT_TRUE(TempFolder::namesIn(m_config.path()).empty());
}

TEST_F(UserKeyStoreTest, valuesWithLineEndsAreRefusedAndTheFileStaysWhole)
{
    ASSERT_TRUE(m_store.writeValue(RootKey::CurrentUser, kDesktop, QStringLiteral("A"), QStringLiteral("1")));
    const std::string before = readBytes(m_store.registryFile());
    // A value holding a line feed is refused before the file is touched, so its bytes stay the
    // same.
    EXPECT_FALSE(m_store.writeValue(RootKey::CurrentUser, kDesktop, QStringLiteral("B"), QStringLiteral("x\ny")));
    EXPECT_EQ(readBytes(m_store.registryFile()), before);
}

TEST_F(UserKeyStoreTest, corruptFileKeepsReadableValuesAndLosesNothingOnTheNextWrite)
{
    std::filesystem::create_directories(m_config / "Vistrel");
    // The damage includes a byte-order mark, stray text, a hex value continued on a second line, a
    // section header with no ']' and a string with no closing quote.
    const std::string damaged = "\xef\xbb\xbfgarbage at the top\r\n"
                                "[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n"
                                "\"WallpaperStyle\"=\"2\"\r\n"
                                "\"Pattern\"=hex:00,\\\r\n"
                                "  ff\r\n"
                                "not a value at all\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Half\r\n"
                                "\"Cut\"=\"no closing quote\r\n";
    writeBytes(m_store.registryFile(), damaged);
    // A well-formed value inside the damaged file is still readable.
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kDesktop, QStringLiteral("WallpaperStyle")), QStringLiteral("2"));
    ASSERT_TRUE(
        m_store.writeValue(RootKey::CurrentUser, kDesktop, QStringLiteral("TileWallpaper"), QStringLiteral("0")));
    const std::string written = readBytes(m_store.registryFile());
    // Every original line survives the rewrite alongside the new value.
    for (const char* line :
         {"garbage at the top", "\"WallpaperStyle\"=\"2\"", "\"Pattern\"=hex:00,\\", "  ff", "not a value at all",
          "[HKEY_CURRENT_USER\\Software\\Half", "\"Cut\"=\"no closing quote", "\"TileWallpaper\"=\"0\""}) {
        EXPECT_NE(written.find(line), std::string::npos) << line;
    }
}

TEST_F(UserKeyStoreTest, unreadableFileIsNeverReplaced)
{
    // A folder where the file should be: it can be neither read nor replaced, and stays.
    std::filesystem::create_directories(m_store.registryFile());
    EXPECT_FALSE(m_store.writeValue(RootKey::CurrentUser, kDesktop, QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_TRUE(std::filesystem::is_directory(m_store.registryFile()));
}

// Each pass overwrites the same "Kelvore" entry, so in the end only one desktop file remains. It
// holds the last program's path, and a read under an upper-case spelling of the key gives back the
// exact command line.
TEST_F(UserKeyStoreTest, runValuesAreAutostartEntriesThatSurviveTheRoundTrip)
{
    // Program folders as users name them; the programs exist, as the registered one does.
    TempFolder programs;
    const char* const folders[] = {"plain", "a user/my programs", "zoë/Завантаження"};
    for (const char* folder : folders) {
        const auto program = programs / folder / "Help" / "Warning";
        std::filesystem::create_directories(program.parent_path());
        writeBytes(program, "#!/bin/sh\n");
        const QString commandLine = QStringLiteral("\"%1\" /m").arg(QString::fromStdString(program.string()));
        ASSERT_TRUE(m_store.writeValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore"), commandLine));
        EXPECT_EQ(m_store.readValue(RootKey::CurrentUser,
                                    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                                    QStringLiteral("Kelvore")),
                  commandLine);
    }
    EXPECT_EQ(TempFolder::namesIn(m_config / "autostart"), std::vector<std::string>{"Kelvore.desktop"});
    const std::string entryText = readBytes(entry("Kelvore.desktop"));
    EXPECT_NE(entryText.find("[Desktop Entry]\n"), std::string::npos);
    // The last folder name has no spaces, and its Exec line holds the path without the quotes that
    // surround it in the command line, followed by the argument.
    EXPECT_NE(entryText.find("Exec=" + (programs / "zoë/Завантаження/Help/Warning").string() + " /m\n"),
              std::string::npos)
        << entryText;
    // Run values never create the export file.
    EXPECT_FALSE(std::filesystem::exists(m_store.registryFile()));

    // Delete matches the value name regardless of case and removes the desktop file.
    EXPECT_TRUE(m_store.deleteValue(RootKey::CurrentUser, kRun, QStringLiteral("kelvore")));
    EXPECT_FALSE(std::filesystem::exists(entry("Kelvore.desktop")));
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore")), std::nullopt);
}

// Runs a tool with an argument vector; its exit code, or -1 when it could not run.
int runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    // Merging the channels puts the tool's error messages into the output the caller reports.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) {
        return -1;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAll());
    }
    // A crash maps to -1, the same as a tool that never started or timed out.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST_F(UserKeyStoreTest, registeredEntryIsValidAndStartsTheLauncherFromAnyFolder)
{
    TempFolder programs;
    // These folder names hold quotes, percent signs, shell metacharacters, backslashes and a
    // tilde. Each must pass through the entry's Exec line and come back intact.
    const char* const folders[] = {"plain", "a user/my programs", "\"quoted\" 100% #1",
                                   "$HOME `id` $(id) back\\slash;x", "it's ~ * ? & | < > =1"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const auto app = programs / folder;
        const auto launcher = app / "Help" / "Warning";
        std::filesystem::create_directories(launcher.parent_path());
        // The stand-in launcher notes its arguments beside the temporary folder's root.
        const auto record = programs / "started";
        // Removing the record first keeps an earlier pass from satisfying this pass's wait.
        std::filesystem::remove(record);
        writeBytes(launcher, "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" + record.string() + "'\n");
        // Full owner permissions make the script executable so gio can start it.
        std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);

        const QString command = QString::fromStdString(startAtLogonCommand(app.string()));
        ASSERT_TRUE(m_store.writeValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore"), command));
        const auto readBack = m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore"));
        ASSERT_TRUE(readBack);
        // The value read back must still name this application's launcher, compared as the same
        // existing file, so the folder survives being written as an entry and read back.
        EXPECT_TRUE(namesThisApplication(readBack->toStdString(), app.string(), sameExistingFile))
            << readBack->toStdString();

        const QString entryFile = QString::fromStdString(entry("Kelvore.desktop").string());
        QString report;
        // The written entry must pass the desktop-file validator with exit code 0.
        EXPECT_EQ(runTool(QStringLiteral("desktop-file-validate"), {entryFile}, &report), 0) << report.toStdString();
        // The session's own reader of desktop entries starts it, exactly as at log-on.
        ASSERT_EQ(runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entryFile}, &report), 0)
            << report.toStdString();
        // Waits up to 30 seconds for the launcher to write its record before checking it.
        vistrel::test::waitUntil([&] { return !readBytes(record).empty(); }, 30000);
        // Only "/m" must arrive, so none of the folder's special characters leaked into the
        // launcher's arguments.
        EXPECT_EQ(readBytes(record), "/m\n");
    }
}

TEST_F(UserKeyStoreTest, garbledEntryReadsAsMissingAndIsReplaced)
{
    std::filesystem::create_directories(m_config / "autostart");
    // The byte count is passed explicitly because the literal holds an embedded NUL.
    writeBytes(entry("Kelvore.desktop"), std::string("\x01\xff[Desk\0top Entry\nExec=\"unclosed\n=\n[", 28));
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore")), std::nullopt);
    const QString command = QString::fromStdString(startAtLogonCommand(m_config.path().string()));
    // Writing over the garbled file succeeds, and the new command then reads back exactly.
    ASSERT_TRUE(m_store.writeValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore"), command));
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore")), command);
}

// A program in a folder whose name is no UTF-8 reaches the store as text that lost its bytes
// (U+FFFD): no entry could start it, so none is written and the write fails.
TEST_F(UserKeyStoreTest, runValueForAProgramNamedByLostBytesIsRefused)
{
    TempFolder programs;
    const auto program = programs / "caf\xE9" / "Help" / "Warning";
    std::filesystem::create_directories(program.parent_path());
    writeBytes(program, "#!/bin/sh\n");
    // fromUtf8 turns the invalid byte into U+FFFD, which the assert below confirms.
    const QString lossy = QStringLiteral("\"%1\" /m").arg(QString::fromUtf8(program.string()));
    ASSERT_TRUE(lossy.contains(QChar(0xFFFD)));
    EXPECT_FALSE(m_store.writeValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore"), lossy));
    // The write is refused before the autostart folder is even created.
    EXPECT_FALSE(std::filesystem::exists(m_config / "autostart"));
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("Kelvore")), std::nullopt);
}

// An entry with Hidden=true, or with its autostart-enabled key set to false, reads as missing. An
// entry with Exec but no Type still reads, with its program quoted, and its file name matches
// regardless of case.
TEST_F(UserKeyStoreTest, hiddenOrDisabledEntriesReadAsMissing)
{
    std::filesystem::create_directories(m_config / "autostart");
    writeBytes(entry("Hidden.desktop"), "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n");
    writeBytes(entry("Off.desktop"), "[Desktop Entry]\nExec=/bin/true\nX-GNOME-Autostart-enabled=false\n");
    writeBytes(entry("On.desktop"), "[Desktop Entry]\nExec=/bin/true --flag\n");
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("Hidden")), std::nullopt);
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("Off")), std::nullopt);
    EXPECT_EQ(m_store.readValue(RootKey::CurrentUser, kRun, QStringLiteral("on")),
              QStringLiteral("\"/bin/true\" --flag"));
    // A name that is no file name is no value.
    EXPECT_FALSE(m_store.writeValue(RootKey::CurrentUser, kRun, QStringLiteral("../escape"), QStringLiteral("\"/x\"")));
    // The refused name created nothing outside the autostart folder.
    EXPECT_FALSE(std::filesystem::exists(m_config / "escape.desktop"));
}

// Runs once for each kind in kAllHostileKinds.
class KeyStoreOnHostileFile : public ::testing::TestWithParam<vistrel::testing::Hostile>
{};

TEST_P(KeyStoreOnHostileFile, answersAtOnceAsErrorOrValueAndOverwritesNothing)
{
    using namespace vistrel::testing;
    const Hostile kind = GetParam();
    TempFolder config;
    UserKeyStore store{config.path()};
    const auto file = store.registryFile();
    std::filesystem::create_directories(file.parent_path());
    // Every kind is planted at the export path, built from this valid export text.
    plantHostile(kind, file,
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n\"TileWallpaper\"=\"1\"\r\n", config);
    // The path is recorded first so that a refused write can be shown to have changed nothing.
    const PathState before = stateOf(file);

    // withinDeadline returns nothing when the call does not return in time, so the asserts below
    // catch a read or write that hangs.
    const auto read = withinDeadline(
        [&] { return store.readValue(RootKey::CurrentUser, kDesktop, QStringLiteral("TileWallpaper")); });
    ASSERT_TRUE(read) << "the read did not return";
    // Only the read-only and link kinds leave the good text readable. Every other kind must read
    // as missing.
    const bool holdsGoodFile = kind == Hostile::ReadOnly || kind == Hostile::Link;
    EXPECT_EQ(*read, holdsGoodFile ? std::optional(QStringLiteral("1")) : std::nullopt);

    const auto written = withinDeadline([&] {
        return store.writeValue(RootKey::CurrentUser, kDesktop, QStringLiteral("TileWallpaper"), QStringLiteral("0"));
    });
    ASSERT_TRUE(written) << "the write did not return";
    // For unreadable and read-only kinds the write fails and the path stays exactly as it was.
    if (isUnreadable(kind) || kind == Hostile::ReadOnly) {
        EXPECT_FALSE(*written);
        EXPECT_EQ(stateOf(file), before);
        return;
    }
    EXPECT_TRUE(*written);
    EXPECT_EQ(store.readValue(RootKey::CurrentUser, kDesktop, QStringLiteral("TileWallpaper")), QStringLiteral("0"));
    // A link must still be a link after the write, and the new value reads back through it.
    if (kind == Hostile::Link) {
        EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeyStoreOnHostileFile, ::testing::ValuesIn(vistrel::testing::kAllHostileKinds));

} // namespace
