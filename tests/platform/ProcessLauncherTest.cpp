#include "platform/LinuxProcessLauncher.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vistrel {
namespace {

// The state letter of a process in /proc (R, S, Z ...), or 0 when it is gone.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces; the state follows the last ')'.
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() ? text.at(end + 2) : 0;
}

const std::filesystem::path kHelper = VISTREL_TEST_HELPER;

std::filesystem::path bytesOf(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

struct Record
{
    qint64 parent = 0;
    QStringList arguments;
};

class ProcessLauncherTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }
    // QTemporaryDir cannot remove a name that is no UTF-8; the bytes can.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(bytesOf(m_temp.path()), ignored);
    }

    QString recordFile() const { return m_temp.filePath(QStringLiteral("record")); }

    // The helper's record, waited for up to ten seconds (a detached child is not ours to wait for).
    std::optional<Record> readRecord() const
    {
        test::waitUntil([&] { return QFile::exists(recordFile()); }, 10000);
        QFile file(recordFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const QByteArray bytes = file.readAll();
        const qsizetype newline = bytes.indexOf('\n');
        Record record;
        record.parent = bytes.left(newline).toLongLong();
        QByteArray rest = bytes.mid(newline + 1);
        while (!rest.isEmpty()) {
            const qsizetype end = rest.indexOf('\0');
            record.arguments.push_back(QString::fromUtf8(rest.left(end)));
            rest = rest.mid(end + 1);
        }
        return record;
    }

    QTemporaryDir m_temp;
    LinuxProcessLauncher m_launcher;
};

// Each of these would be split, expanded or run by a shell.
const QStringList kAwkwardArguments = {
    QStringLiteral("plain"),
    QStringLiteral("with blanks  inside"),
    QStringLiteral("\"double quoted\""),
    QStringLiteral("it's"),
    QStringLiteral("$HOME"),
    QStringLiteral("${PATH}"),
    QStringLiteral("`id`"),
    QStringLiteral("$(id)"),
    QStringLiteral("; echo injected"),
    QStringLiteral("a | b && c"),
    QStringLiteral("*"),
    QStringLiteral("back\\slash"),
    QStringLiteral("tab\tand\nnewline"),
    QString(),
    QStringLiteral("ünïcödé ✓"),
    QStringLiteral("~~..::zorp::..~~"),
};

TEST_F(ProcessLauncherTest, passesArgumentsUnchanged)
{
    const test::ScopedEnv record("VISTREL_TEST_RECORD", QFile::encodeName(recordFile()));
    const qint64 pid = m_launcher.start(kHelper, kAwkwardArguments);
    ASSERT_NE(pid, 0);
    EXPECT_EQ(waitForExit(m_launcher, pid), 0);
    const auto seen = readRecord();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->arguments, kAwkwardArguments);
    EXPECT_EQ(seen->parent, ::getpid());
}

TEST_F(ProcessLauncherTest, startGivesZeroForWhatCannotRun)
{
    const QString notExecutable = m_temp.filePath(QStringLiteral("plain.txt"));
    QFile(notExecutable).open(QIODevice::WriteOnly);
    const std::vector<std::pair<std::filesystem::path, QStringList>> cases = {
        {bytesOf(m_temp.filePath(QStringLiteral("missing"))), {}},
        {"vistrel-no-such-program-on-path", {}},
        {bytesOf(m_temp.path()), {}},
        {bytesOf(notExecutable), {}},
        {std::filesystem::path(), {}},
        {std::string("nul\0inside", 10), {}},
        {kHelper, {QStringLiteral("nul\0inside")}},
    };
    for (const auto& [program, arguments] : cases) {
        SCOPED_TRACE(program.string());
        EXPECT_EQ(m_launcher.start(program, arguments), 0);
        EXPECT_FALSE(m_launcher.startDetached(program, arguments));
    }
}

TEST_F(ProcessLauncherTest, findsProgramsOnPath)
{
    const qint64 pid = m_launcher.start("true", {});
    ASSERT_NE(pid, 0);
    EXPECT_EQ(waitForExit(m_launcher, pid), 0);
}

// A program in a folder whose name is no UTF-8 (a Latin-1 byte) starts, attached and detached.
TEST_F(ProcessLauncherTest, startsProgramsNamedByBytes)
{
    const std::filesystem::path folder = bytesOf(m_temp.path()) / "caf\xE9";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(kHelper, folder / "helper");
    const test::ScopedEnv code("VISTREL_TEST_EXIT", QByteArray("5"));
    const qint64 pid = m_launcher.start(folder / "helper", {});
    ASSERT_NE(pid, 0);
    EXPECT_EQ(waitForExit(m_launcher, pid), 5);
    EXPECT_TRUE(m_launcher.startDetached(folder / "helper", {}));
}

TEST_F(ProcessLauncherTest, tellsRunningAndExitCode)
{
    const test::ScopedEnv sleep("VISTREL_TEST_SLEEP_MS", QByteArray("300"));
    const test::ScopedEnv code("VISTREL_TEST_EXIT", QByteArray("7"));
    const qint64 pid = m_launcher.start(kHelper, {});
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(m_launcher.isRunning(pid));
    EXPECT_EQ(m_launcher.exitCode(pid), -1);

    EXPECT_EQ(waitForExit(m_launcher, pid), 7);
    EXPECT_FALSE(m_launcher.isRunning(pid));
    EXPECT_EQ(m_launcher.exitCode(pid), 7); // asked again after the child was reaped
}

TEST_F(ProcessLauncherTest, killedChildReportsTheSignal)
{
    const test::ScopedEnv sleep("VISTREL_TEST_SLEEP_MS", QByteArray("10000"));
    const qint64 pid = m_launcher.start(kHelper, {});
    ASSERT_NE(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_EQ(waitForExit(m_launcher, pid), 128 + SIGKILL);
}

TEST_F(ProcessLauncherTest, processesNotStartedHereAreLookedAtOnly)
{
    EXPECT_TRUE(m_launcher.isRunning(::getpid()));
    EXPECT_EQ(m_launcher.exitCode(::getpid()), -1);
    for (const qint64 pid : {qint64(0), qint64(-1)}) {
        EXPECT_FALSE(m_launcher.isRunning(pid));
        EXPECT_EQ(m_launcher.exitCode(pid), -1);
    }
    EXPECT_EQ(waitForExit(m_launcher, 0), -1);

    // A child of ours started otherwise keeps its exit status for whoever started it.
    const pid_t other = ::fork();
    if (other == 0) {
        ::_exit(3);
    }
    ASSERT_GT(other, 0);
    // Once it has ended it waits, a zombie, to be collected.
    ASSERT_TRUE(test::waitUntil([other] { return processState(other) == 'Z'; }, 10000));
    EXPECT_TRUE(m_launcher.isRunning(other)); // a zombie still exists
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST_F(ProcessLauncherTest, waitKeepsEventsFlowingAndNests)
{
    const test::ScopedEnv sleep("VISTREL_TEST_SLEEP_MS", QByteArray("600"));
    const test::ScopedEnv code("VISTREL_TEST_EXIT", QByteArray("4"));
    const qint64 outer = m_launcher.start(kHelper, {});
    ASSERT_NE(outer, 0);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    // While the outer wait runs, a second wait starts for a program that ends before the outer one.
    int innerCode = -2;
    bool innerEndedWhileOuterRan = false;
    QTimer::singleShot(50, [&] {
        const test::ScopedEnv innerSleep("VISTREL_TEST_SLEEP_MS", QByteArray("100"));
        const test::ScopedEnv innerExit("VISTREL_TEST_EXIT", QByteArray("9"));
        const qint64 inner = m_launcher.start(kHelper, {});
        innerCode = waitForExit(m_launcher, inner);
        innerEndedWhileOuterRan = m_launcher.isRunning(outer);
    });

    EXPECT_EQ(waitForExit(m_launcher, outer), 4);
    EXPECT_EQ(innerCode, 9);
    EXPECT_TRUE(innerEndedWhileOuterRan);
    EXPECT_GT(ticks, 5); // the timer kept firing during the wait
}

TEST_F(ProcessLauncherTest, innerWaitOutlastingTheOuterOneStillReturnsBothCodes)
{
    const test::ScopedEnv sleep("VISTREL_TEST_SLEEP_MS", QByteArray("100"));
    const test::ScopedEnv code("VISTREL_TEST_EXIT", QByteArray("5"));
    const qint64 outer = m_launcher.start(kHelper, {});
    ASSERT_NE(outer, 0);

    int innerCode = -2;
    QTimer::singleShot(0, [&] {
        const test::ScopedEnv innerSleep("VISTREL_TEST_SLEEP_MS", QByteArray("500"));
        const test::ScopedEnv innerExit("VISTREL_TEST_EXIT", QByteArray("6"));
        innerCode = waitForExit(m_launcher, m_launcher.start(kHelper, {}));
    });
    EXPECT_EQ(waitForExit(m_launcher, outer), 5);
    EXPECT_EQ(innerCode, 6);
}

TEST_F(ProcessLauncherTest, detachedProgramIsNotOurChild)
{
    const test::ScopedEnv record("VISTREL_TEST_RECORD", QFile::encodeName(recordFile()));
    ASSERT_TRUE(m_launcher.startDetached(kHelper, kAwkwardArguments));
    const auto seen = readRecord();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->arguments, kAwkwardArguments);
    EXPECT_NE(seen->parent, ::getpid());

    // Nothing is left for us to reap: no zombie of ours, now or later.
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
} // namespace vistrel
