#include "platform/Executable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vistrel {
namespace {

QStringList runHelperAs(const QString& program)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("executable"));
    helper.setProcessEnvironment(environment);
    helper.start(program, {});
    if (!helper.waitForFinished(10000))
        return {};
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

TEST(ExecutableTest, namesThisProgram)
{
    EXPECT_EQ(executableName(), QStringLiteral("test_platform"));
    EXPECT_EQ(QDir(executableFolder()).filePath(executableName()), executablePath());
}

} // namespace
} // namespace vistrel
