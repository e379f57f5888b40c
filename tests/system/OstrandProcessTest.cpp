// The library manager as a process, started from a temporary copy of the application folder, with
// its boxes written to the unattended prompt log.
#include "tests/support/AppCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include <signal.h>

using vistrel::test::AppCopy;
using vistrel::test::waitUntil;

namespace {

const QString kToken = QStringLiteral("..::oqkr::..SfcipwBelpEjxm");
const QString kComponentLine =
    QStringLiteral("Ostrand\t\tcritical\tok\tOstrand.exe is a component and cannot run directly.");
const QString kRefusalLine = QStringLiteral("Ostrand\tVistrel\tinformation\tok\tLibrary Manager is already running.");

// The processes that `pid` started and that still run.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray& child : list.readAll().split(' ')) {
            if (!child.trimmed().isEmpty()) {
                children << child.trimmed().toLongLong();
            }
        }
    }
    return children;
}

// Whether the process holds a file lock (its instance lock), by the kernel's list of locks.
bool holdsFileLock(qint64 pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "1: FLOCK  ADVISORY  WRITE 4711 00:2a:1234 0 EOF": the fifth field is the holder.
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields.at(4).toLongLong() == pid) {
            return true;
        }
    }
    return false;
}

// Waits until `process` holds its instance lock and still runs (false when it ended first).
bool runsHoldingTheLock(const QProcess* process)
{
    waitUntil([&] { return process->state() == QProcess::NotRunning || holdsFileLock(process->processId()); }, 15000);
    return process->state() == QProcess::Running && holdsFileLock(process->processId());
}

// Starts a second library manager beside `first` and waits until one of the two has ended.
// Whichever came second to the lock must be the one refused; the other keeps the lock.
void expectOneRefused(AppCopy& copy, QProcess* first, int promptsBefore)
{
    QProcess* second = copy.start(QStringLiteral("Ostrand"), {kToken});
    QVERIFY(waitUntil([&] { return first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning; },
                      15000));
    QProcess* survivor = first->state() == QProcess::NotRunning ? second : first;
    QVERIFY2(runsHoldingTheLock(survivor), "exactly one library manager must keep running");
    QVERIFY2((first->state() == QProcess::NotRunning) != (second->state() == QProcess::NotRunning),
             "exactly one library manager must keep running");
    const QStringList prompts = copy.prompts();
    QCOMPARE(prompts.size(), promptsBefore + 1);
    QCOMPARE(prompts.last(), kRefusalLine);
}

} // namespace

class OstrandProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesToRunWithoutItsToken_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("token in another letter case") << QStringList{QStringLiteral("..::OQKR::..sfcipwbelpejxm")};
        QTest::newRow("token as the second argument") << QStringList{QStringLiteral("x"), kToken};
        QTest::newRow("token cut short") << QStringList{QStringLiteral("..::oqkr::..SfcipwBelpEjx")};
    }
    void refusesToRunWithoutItsToken()
    {
        QFETCH(QStringList, arguments);
        AppCopy copy;
        QVERIFY(copy.ok());
        QProcess* ostrand = copy.start(QStringLiteral("Ostrand"), arguments);
        QVERIFY(ostrand->waitForFinished(10000));
        QCOMPARE(ostrand->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.prompts(), QStringList{kComponentLine});
        QVERIFY(!QFile::exists(copy.app() + QStringLiteral("/Library.ostr")));
    }

    void refusesASecondLibraryManager()
    {
        AppCopy copy;
        QVERIFY(copy.ok());
        // Whatever follows the token is ignored.
        QProcess* first = copy.start(QStringLiteral("Ostrand"), {kToken + QStringLiteral("@4711")});
        QVERIFY(runsHoldingTheLock(first));
        QVERIFY(copy.prompts().isEmpty());
        expectOneRefused(copy, first, 0);
    }

    void mainProgramStartsTheLibraryManagerWithItsToken()
    {
        AppCopy copy;
        QVERIFY(copy.ok());
        // With an empty library the main program offers the library manager; "yes" starts it.
        copy.env().insert(QStringLiteral("VISTREL_PROMPT_ANSWERS"), QStringLiteral("yes"));
        QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {QStringLiteral("~~..::zorp::..~~")});
        QVERIFY(waitUntil([&] { return copy.prompts().size() == 1; }));
        QVERIFY2(copy.prompts().first().startsWith(QStringLiteral("Kelvore\tVistrel\tquestion\tyesno\t")),
                 qPrintable(copy.prompts().first()));

        // The library manager that the main program started holds the lock: a second is refused,
        // and no component message was written, so it took the main program's token.
        QList<qint64> started;
        QVERIFY2(waitUntil(
                     [&] {
                         started = childrenOf(kelvore->processId());
                         return started.size() == 1 && holdsFileLock(started.first());
                     },
                     15000),
                 "the library manager that the main program started did not take its lock");
        copy.env().remove(QStringLiteral("VISTREL_PROMPT_ANSWERS"));
        QProcess* second = copy.start(QStringLiteral("Ostrand"), {kToken});
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(copy.prompts().size(), 2);
        QCOMPARE(copy.prompts().last(), kRefusalLine);

        // The library manager ends as its window closes; the main program goes on without it, and
        // its lock is free for the next library manager.
        QCOMPARE(childrenOf(kelvore->processId()), started);
        QCOMPARE(::kill(static_cast<pid_t>(started.first()), SIGTERM), 0);
        QVERIFY(waitUntil([&] { return childrenOf(kelvore->processId()).isEmpty(); }));
        QProcess* next = copy.start(QStringLiteral("Ostrand"), {kToken});
        QVERIFY(runsHoldingTheLock(next));
        QCOMPARE(kelvore->state(), QProcess::Running);
        QCOMPARE(copy.prompts().size(), 2);
    }
};

QTEST_MAIN(OstrandProcessTest)
#include "OstrandProcessTest.moc"
