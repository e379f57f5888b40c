/*
 * Runs the sample-making tool named by VISTREL_MAKE_SAMPLES as a child process on a temporary
 * application folder and checks what it leaves there. An empty folder must get a Library.ostr
 * whose entries each name a readable picture in its Samples folder, with JPEG, BMP and GIF all
 * present. An existing library must stay as it was, and a missing folder must make the tool fail
 * without creating it.
 */
#include "common/LibraryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace vistrel {
namespace {

// Returns the tool's exit code. It returns -1 when the tool runs past sixty seconds or does not
// exit normally, so those cases never compare equal to 0.
int runMakeSamples(const QString& appFolder)
{
    QProcess tool;
    tool.start(QStringLiteral(VISTREL_MAKE_SAMPLES), {appFolder});
    if (!tool.waitForFinished(60000)) {
        return -1;
    }
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(MakeSamplesTest, fillsAnEmptyLibraryWithReadablePictures)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    ASSERT_EQ(runMakeSamples(app.path()), 0);

    const LibraryContents library =
        readLibraryFile(QFile::encodeName(app.filePath(QStringLiteral("Library.ostr"))).toStdString());
    ASSERT_TRUE(library.opened);
    // The count stored in the header must match the number of entries actually read back.
    EXPECT_EQ(library.headerCount, static_cast<std::int32_t>(library.entries.size()));
    std::set<QByteArray> formats;
    for (const LibraryEntry& entry : library.entries) {
        SCOPED_TRACE(entry.path);
        const QString path = QString::fromStdString(entry.path);
        EXPECT_EQ(QString::fromStdString(entry.name), QFileInfo(path).fileName());
        // Each picture must sit directly in the Samples folder under the application folder.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(app.path()).absoluteFilePath(QStringLiteral("Samples")));
        QImageReader reader(path);
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
        formats.insert(QImageReader::imageFormat(path));
    }
    // Set equality means all three formats occur and no other format does.
    EXPECT_EQ(formats, (std::set<QByteArray>{"jpeg", "bmp", "gif"}));
}

TEST(MakeSamplesTest, leavesAnExistingLibraryAlone)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    const std::string library = QFile::encodeName(app.filePath(QStringLiteral("Library.ostr"))).toStdString();
    // An empty string from writeLibraryFile means the write succeeded.
    ASSERT_EQ(writeLibraryFile(library, {{"Mine.jpg", "/pictures/Mine.jpg"}}), "");
    ASSERT_EQ(runMakeSamples(app.path()), 0);
    EXPECT_EQ(readLibraryFile(library).entries, (std::vector<LibraryEntry>{{"Mine.jpg", "/pictures/Mine.jpg"}}));
}

TEST(MakeSamplesTest, missingFolderIsAnError)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    EXPECT_NE(runMakeSamples(app.filePath(QStringLiteral("missing"))), 0);
    // The tool must not create the folder it was pointed at.
    EXPECT_FALSE(QFile::exists(app.filePath(QStringLiteral("missing"))));
}

} // namespace
} // namespace vistrel
