#include "platform/Executable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace vistrel {
namespace {

QStringList runHelperAs(const QString& program)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("executable"));
    helper.setProcessEnvironment(environment);
    helper.start(program, {});
    if (!helper.waitForFinished(10000)) {
        return {};
    }
    return QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The application folder is where the program file really is, also when it was started through a
// link from elsewhere or from another current folder.
TEST(ExecutableTest, findsTheRealProgramFile)
{
    const QFileInfo real(QStringLiteral(VISTREL_TEST_HELPER));
    const QStringList expected = {real.canonicalFilePath(), real.canonicalPath(), real.fileName()};

    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString link = temp.filePath(QStringLiteral("a link with blanks"));
    ASSERT_TRUE(QFile::link(real.absoluteFilePath(), link));

    EXPECT_EQ(runHelperAs(real.absoluteFilePath()), expected);
    EXPECT_EQ(runHelperAs(link), expected);
}

// A folder name that is not UTF-8 (a Latin-1 byte) comes back byte for byte.
TEST(ExecutableTest, keepsTheBytesOfTheFolderName)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::filesystem::path folder =
        std::filesystem::path(QFile::encodeName(temp.path()).toStdString()) / "caf\xE9";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(VISTREL_TEST_HELPER, folder / "helper");

    // Started through a link of a plain name, as no QString can name the folder.
    const std::filesystem::path link = std::filesystem::path(QFile::encodeName(temp.path()).toStdString()) / "link";
    std::filesystem::create_symlink(folder / "helper", link);

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("executable"));
    helper.setProcessEnvironment(environment);
    helper.start(QFile::decodeName(link.c_str()), {});
    ASSERT_TRUE(helper.waitForFinished(10000));
    const QList<QByteArray> lines = helper.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), (folder / "helper").string());
    EXPECT_EQ(lines[1].toStdString(), folder.string());
}

TEST(ExecutableTest, namesThisProgram)
{
    EXPECT_EQ(executableName(), QStringLiteral("test_platform"));
    EXPECT_EQ(executableFolder() / "test_platform", executablePath());
}

} // namespace
} // namespace vistrel
