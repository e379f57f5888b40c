/*
 * Checks locateDataFolder(), which chooses where settings and the library live and reports the
 * result through DataFolder's folder and problem. Without an Installed.txt marker that folder is
 * the application folder itself; with one it is a Vistrel folder under XDG_DATA_HOME or HOME. Each
 * test builds a fresh temporary root holding app and home, and sets the two variables only around
 * the call. Tests compare the application tree before and after, to show that an installed copy
 * never writes beside its programs. An installed start also copies an older portable Settings.ini
 * and Library.ostr across once, and never over the user's own copies.
 */
#include "platform/DataFolder.h"
#include "platform/LinuxSpecialFolders.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {
namespace {

namespace fs = std::filesystem;

// An application folder and a home folder side by side, with HOME and XDG_DATA_HOME set as a case asks.
class DataFolderTest : public testing::Test
{
protected:
    // A fatal failure here skips the test body, so no test runs against a missing root.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("app/Help")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("home")));
    }

    fs::path app() const { return path(QStringLiteral("app")); }
    // Turns a name below the root into a file-system path through Qt's local 8-bit file-name
    // encoding, the same bytes that bytes() gives for the environment variables.
    fs::path path(const QString& relative) const { return QFile::encodeName(m_root.filePath(relative)).toStdString(); }

    // Writing this marker is the only thing the installed cases do differently from the portable
    // ones.
    void markInstalled() const { write(app() / "Installed.txt", "installed"); }

    // An ASSERT inside this helper ends only the helper, not the calling test.
    static void write(const fs::path& file, const QByteArray& bytes)
    {
        QFile out(QFile::decodeName(file.c_str()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray read(const fs::path& file)
    {
        QFile in(QFile::decodeName(file.c_str()));
        // A marker text stands in for an unreadable file, so a missing file never compares equal
        // to an expected empty content.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>");
    }
    // Every name below the application folder, to show that nothing was added there.
    std::vector<fs::path> appTree() const
    {
        std::vector<fs::path> names;
        for (const auto& entry : fs::recursive_directory_iterator(app())) {
            names.push_back(entry.path());
        }
        // Sorted because directory iteration order is unspecified and the trees are compared
        // whole.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Each variable is set only for this one call and put back when the guards go out of scope; a
    // nullopt leaves it unset, as the "unset" case relies on.
    DataFolder locate(const std::optional<QByteArray>& dataHome, const std::optional<QByteArray>& home) const
    {
        const test::ScopedEnv dataHomeEnv("XDG_DATA_HOME", dataHome);
        const test::ScopedEnv homeEnv("HOME", home);
        return locateDataFolder(app(), LinuxSpecialFolders());
    }
    QByteArray bytes(const QString& relative) const { return QFile::encodeName(m_root.filePath(relative)); }

    QTemporaryDir m_root;
};

TEST_F(DataFolderTest, portableFolderKeepsItsFilesBesideThePrograms)
{
    const DataFolder data = locate(bytes(QStringLiteral("home/data")), bytes(QStringLiteral("home")));
    // With no marker, the application folder is the answer and the data home that was given is not
    // even created.
    EXPECT_EQ(data.folder, app());
    EXPECT_TRUE(data.problem.isEmpty());
    EXPECT_FALSE(fs::exists(path(QStringLiteral("home/data"))));
}

// A portable folder that others may write: the user is told once, on standard error; a folder of
// his alone says nothing.
TEST_F(DataFolderTest, aPortableFolderOthersMayWriteIsToldOnce)
{
    const std::string warning = "Vistrel: the application folder \"" + app().string() +
                                "\" can be written by other users, who can change the settings and the library "
                                "kept in it.\n";
    // Owner-only permissions must bring no warning.
    ASSERT_EQ(::chmod(app().c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    locate(bytes(QStringLiteral("home/data")), bytes(QStringLiteral("home")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // World-writable: two calls still choose the folder, yet exactly one warning is printed.
    ASSERT_EQ(::chmod(app().c_str(), 0777), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(locate(bytes(QStringLiteral("home/data")), bytes(QStringLiteral("home"))).folder, app());
    locate(bytes(QStringLiteral("home/data")), bytes(QStringLiteral("home")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
}

TEST_F(DataFolderTest, installedCopyUsesTheUsersDataFolderAfterXdgRules)
{
    markInstalled();
    struct Case
    {
        const char* name;
        std::optional<QByteArray> dataHome;
        QString expected; // below the temporary root
    };
    // An absolute XDG_DATA_HOME is used with Vistrel appended and its trailing slash dropped; when
    // it is unset, empty or relative, the rule falls back to HOME/.local/share.
    const std::vector<Case> cases = {
        {"set", bytes(QStringLiteral("home/data")), QStringLiteral("home/data/Vistrel")},
        {"set with a trailing slash", bytes(QStringLiteral("home/data2/")), QStringLiteral("home/data2/Vistrel")},
        {"unset", std::nullopt, QStringLiteral("home/.local/share/Vistrel")},
        {"empty", QByteArray(""), QStringLiteral("home/.local/share/Vistrel")},
        {"relative, so ignored", QByteArray("home/data"), QStringLiteral("home/.local/share/Vistrel")},
    };
    const std::vector<fs::path> installed = appTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFolder data = locate(c.dataHome, bytes(QStringLiteral("home")));
        EXPECT_TRUE(data.problem.isEmpty()) << data.problem.toStdString();
        EXPECT_EQ(data.folder, path(c.expected));
        struct stat info = {};
        ASSERT_EQ(::stat(data.folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u); // made for this user only, as the XDG rules ask
        // Asked again, the same answer: the folder already there is taken as it is.
        EXPECT_EQ(locate(c.dataHome, bytes(QStringLiteral("home"))).folder, data.folder);
    }
    // After five cases and their repeats, nothing new has appeared beside the programs.
    EXPECT_EQ(appTree(), installed);
}

TEST_F(DataFolderTest, unusableDataFolderIsAProblemAndNeverTheApplicationFolder)
{
    markInstalled();
    write(path(QStringLiteral("home/afile")), "not a folder");
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("home/taken")));
    write(path(QStringLiteral("home/taken/Vistrel")), "not a folder either");
    struct Case
    {
        const char* name;
        std::optional<QByteArray> dataHome;
        std::optional<QByteArray> home;
        QString mentions;
    };
    // A path that runs through a file fails with the system's error text. When neither variable
    // gives an absolute folder, the message names both, and two relative values count the same as
    // two unset ones.
    const std::vector<Case> cases = {
        {"data home is a file", bytes(QStringLiteral("home/afile")), bytes(QStringLiteral("home")),
         m_root.filePath(QStringLiteral("home/afile/Vistrel")) + QStringLiteral("\": Not a directory.")},
        {"the data folder is a file", bytes(QStringLiteral("home/taken")), bytes(QStringLiteral("home")),
         m_root.filePath(QStringLiteral("home/taken/Vistrel")) + QStringLiteral("\": Not a directory.")},
        {"no absolute folder at all", std::nullopt, std::nullopt, QStringLiteral("neither XDG_DATA_HOME nor HOME")},
        {"both relative", QByteArray("data"), QByteArray("home"), QStringLiteral("neither XDG_DATA_HOME nor HOME")},
    };
    const std::vector<fs::path> installed = appTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFolder data = locate(c.dataHome, c.home);
        // On any problem the folder is left empty rather than pointing at the application folder.
        EXPECT_TRUE(data.folder.empty());
        EXPECT_TRUE(data.problem.startsWith(QStringLiteral("Vistrel cannot keep its settings and library")))
            << data.problem.toStdString();
        EXPECT_TRUE(data.problem.contains(c.mentions)) << data.problem.toStdString();
    }
    EXPECT_EQ(appTree(), installed);
    // The file that was in the way keeps its content, so nothing was written through it.
    EXPECT_EQ(read(path(QStringLiteral("home/afile"))), QByteArray("not a folder"));
}

TEST_F(DataFolderTest, filesOfAnOlderPortableUseAreCopiedOnceAndNeverOverwritten)
{
    markInstalled();
    write(app() / "Settings.ini", "[tester]\r\nVisibility=40\r\n");
    write(app() / "Library.ostr", "library bytes");
    write(app() / "Preview.html", "<html>old page</html>");
    for (const char* name : {"Settings.ini", "Library.ostr", "Preview.html"}) {
        // The originals are read-only, so the 0600 check below shows that the copies get their own
        // mode rather than the source's.
        ASSERT_EQ(::chmod((app() / name).c_str(), 0444), 0);
    }
    const std::vector<fs::path> installed = appTree();

    const DataFolder data = locate(bytes(QStringLiteral("home/data")), bytes(QStringLiteral("home")));
    ASSERT_TRUE(data.problem.isEmpty());
    EXPECT_EQ(read(data.folder / "Settings.ini"), QByteArray("[tester]\r\nVisibility=40\r\n"));
    EXPECT_EQ(read(data.folder / "Library.ostr"), QByteArray("library bytes"));
    // The page is written before it is read: an old one has nothing to hand on.
    EXPECT_FALSE(fs::exists(data.folder / "Preview.html"));
    for (const char* name : {"Settings.ini", "Library.ostr"}) {
        struct stat info = {};
        ASSERT_EQ(::stat((data.folder / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name << ": the copy is the user's to write";
    }
    // Only the two copies are there: no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data.folder), fs::directory_iterator()), 2);

    // Once the user's copies have changed, a later start keeps them.
    write(data.folder / "Settings.ini", "[tester]\r\nVisibility=90\r\n");
    ASSERT_TRUE(fs::remove(data.folder / "Library.ostr"));
    // A dangling link now stands where the library was, and a second start must leave it in place.
    ASSERT_EQ(::symlink("/nowhere", (data.folder / "Library.ostr").c_str()), 0);
    locate(bytes(QStringLiteral("home/data")), bytes(QStringLiteral("home")));
    EXPECT_EQ(read(data.folder / "Settings.ini"), QByteArray("[tester]\r\nVisibility=90\r\n"));
    EXPECT_TRUE(fs::is_symlink(data.folder / "Library.ostr"));
    EXPECT_EQ(appTree(), installed);
    EXPECT_EQ(read(app() / "Settings.ini"), QByteArray("[tester]\r\nVisibility=40\r\n"));
}

TEST_F(DataFolderTest, onlyRegularFilesAreCopied)
{
    markInstalled();
    ASSERT_EQ(::mkfifo((app() / "Library.ostr").c_str(), 0644), 0); // opening it to read would block
    // A folder named like the settings file is the other kind of non-regular entry.
    ASSERT_TRUE(fs::create_directory(app() / "Settings.ini"));

    const DataFolder data = locate(bytes(QStringLiteral("home/data")), bytes(QStringLiteral("home")));
    ASSERT_TRUE(data.problem.isEmpty());
    // symlink_status counts any entry, even a link, so nothing at all was made under either name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data.folder / "Library.ostr")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data.folder / "Settings.ini")));
}

} // namespace
} // namespace vistrel
