/*
 * Checks whether XdgMimeHandlers reports a default handler for compiled help files, with every XDG
 * folder pointed into a temporary directory and the desktop-identifying variables unset. Each test
 * writes desktop entries or a mimeapps.list there, then asks hasDefaultHandler, expecting no
 * handler by default, the user's chosen entry, or an installed entry without a choice.
 */
#include "platform/MimeHandlers.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vistrel {
namespace {

const QString kChm = QStringLiteral("application/vnd.ms-htmlhelp");

void writeText(const QString& path, const QByteArray& text)
{
    // Creates the parent folders first, since QFile::open does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A session of no known desktop, whose applications and choices live in a temporary folder.
class MimeHandlersTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_home.filePath(QString::fromLatin1(name)); }

    // Declared first because the ScopedEnv members below call path() while they are initialised,
    // and members are built in declaration order.
    QTemporaryDir m_home;
    test::ScopedEnv m_config{"XDG_CONFIG_HOME", QFile::encodeName(path("config"))};
    test::ScopedEnv m_data{"XDG_DATA_HOME", QFile::encodeName(path("data"))};
    test::ScopedEnv m_dataDirs{"XDG_DATA_DIRS", QFile::encodeName(path("system"))};
    test::ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", QFile::encodeName(path("system-config"))};
    test::ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    test::ScopedEnv m_session{"DESKTOP_SESSION", std::nullopt};
    test::ScopedEnv m_kde{"KDE_FULL_SESSION", std::nullopt};
    test::ScopedEnv m_gnome{"GNOME_DESKTOP_SESSION_ID", std::nullopt};
    test::ScopedEnv m_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    // Declared last, so it is constructed only after every variable above is set or unset.
    XdgMimeHandlers m_handlers;
};

TEST_F(MimeHandlersTest, noViewerOfCompiledHelpByDefault)
{
    EXPECT_FALSE(m_handlers.hasDefaultHandler(kChm));
}

TEST_F(MimeHandlersTest, findsTheViewerTheUserChose)
{
    writeText(path("data/applications/chmview.desktop"),
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %f\n"
              "MimeType=application/vnd.ms-htmlhelp;\n");
    writeText(path("config/mimeapps.list"), "[Default Applications]\napplication/vnd.ms-htmlhelp=chmview.desktop\n");
    EXPECT_TRUE(m_handlers.hasDefaultHandler(kChm));
    // A type that no desktop entry lists still has no handler, even with a choices file present.
    EXPECT_FALSE(m_handlers.hasDefaultHandler(QStringLiteral("application/x-vistrel-nothing")));
}

TEST_F(MimeHandlersTest, findsAnInstalledViewerWithoutAChoice)
{
    // Only the system data folder holds the entry and no mimeapps.list is written, so the handler
    // must come from the installed entry alone.
    writeText(path("system/applications/xchm.desktop"),
              "[Desktop Entry]\nType=Application\nName=xCHM\nExec=/bin/true %f\n"
              "MimeType=application/vnd.ms-htmlhelp;\n");
    EXPECT_TRUE(m_handlers.hasDefaultHandler(kChm));
}

} // namespace
} // namespace vistrel
