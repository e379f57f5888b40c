/*
 * Checks the start-up gate in fINI against a fake instance lock and a fake prompter. Each row of
 * the data table supplies the command line, the state the lock reports, whether start-up goes on,
 * and the one message box expected otherwise. The tests also pin down the order of the checks: a
 * missing or wrong token is refused before a failed or taken lock. A second test finds the help
 * file only once the file itself exists under the Help folder.
 */
#include "main/fINI.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"
#include "tests/support/PromptChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vistrel;
using namespace vistrel::test;

class StartupCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesWithoutTokenBeforeSecondInstance_data();
    void refusesWithoutTokenBeforeSecondInstance();
    void helpFileIsNotInstalledWhenMissing();
};

// The enum-typed columns are stored as int, so each row casts its lock state and icon and the test
// casts them back. An icon of 0 marks rows that show no box.
void StartupCheckTest::refusesWithoutTokenBeforeSecondInstance_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("lock");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");

    const int acquired = int(InstanceLock::State::Acquired);
    const int taken = int(InstanceLock::State::AlreadyExists);
    const int failed = int(InstanceLock::State::Failed);
    const QString component = QStringLiteral("Kelvore.exe is a component and cannot run directly.");
    const QString instance = QStringLiteral("Vistrel does not support multiple instances.");
    const int critical = int(Prompter::Icon::Critical);
    const int information = int(Prompter::Icon::Information);

    // The token is accepted alone, after one slash, or followed by lowercase "min". Any other
    // suffix, case or trailing text is refused, as the later rows show.
    QTest::newRow("normal") << "~~..::zorp::..~~" << acquired << true << "" << 0;
    QTest::newRow("normal with slash") << "/~~..::zorp::..~~" << acquired << true << "" << 0;
    QTest::newRow("minimized") << "/~~..::zorp::..~~min" << acquired << true << "" << 0;
    const QString noLock = QStringLiteral("Vistrel cannot start, because it cannot make sure that only one copy of it "
                                          "runs: the folder /tmp/vistrel-1000 belongs to another user.");
    QTest::newRow("lock unavailable") << "~~..::zorp::..~~" << failed << false << noLock << critical;
    // With no token, the component refusal wins even though the lock failed.
    QTest::newRow("lock unavailable, no token") << "" << failed << false << component << critical;
    QTest::newRow("no arguments") << "" << acquired << false << component << critical;
    QTest::newRow("other letter case") << "/~~..::zorp::..~~MIN" << acquired << false << component << critical;
    QTest::newRow("token with more") << "~~..::zorp::..~~ x" << acquired << false << component << critical;
    QTest::newRow("second instance") << "~~..::zorp::..~~" << taken << false << instance << information;
    // A taken lock still yields the component refusal when the token is wrong, so the token is
    // checked first.
    QTest::newRow("second start without token") << "-w" << taken << false << component << critical;
}

void StartupCheckTest::refusesWithoutTokenBeforeSecondInstance()
{
    QFETCH(QString, arguments);
    QFETCH(int, lock);
    QFETCH(bool, goesOn);
    QFETCH(QString, message);
    QFETCH(int, icon);

    FakeInstanceLock instanceLock;
    instanceLock.next = InstanceLock::State(lock);
    FakePrompter prompter;
    // This stays -1 unless the callback runs. When it runs, it records how many boxes were already
    // shown.
    int boxesWhenAsked = -1;
    QCOMPARE(fINI::checkStartup(instanceLock, prompter, arguments, QStringLiteral("Kelvore"),
                                [&] { boxesWhenAsked = int(prompter.boxes.size()); }),
             goesOn);
    // The running instance is asked for its window only by a refused second instance, after its
    // message.
    QCOMPARE(boxesWhenAsked, icon == int(Prompter::Icon::Information) ? 1 : -1);

    // The lock is tried once under the same name in every row, even those refused for the token.
    QCOMPARE(instanceLock.acquired, std::vector<QString>{QStringLiteral("KelvoMutex")});
    if (goesOn) {
        QVERIFY(prompter.boxes.empty());
        // A start that goes on keeps the lock held and shows nothing.
        QVERIFY(!instanceLock.released);
        return;
    }
    VERIFY_BOXES(prompter.boxes, {.title = QStringLiteral("Vistrel"),
                                  .text = message,
                                  .icon = Prompter::Icon(icon),
                                  .buttons = Prompter::Buttons::Ok});
    // Only the instance refusal gives the lock back first; the component refusal keeps it to the end.
    QCOMPARE(instanceLock.released, icon == int(Prompter::Icon::Information));
}

void StartupCheckTest::helpFileIsNotInstalledWhenMissing()
{
    QTemporaryDir app;
    // An empty application folder gives the "NotInstalled" marker, not a path.
    QCOMPARE(fINI::applicationHelpFile(QFile::encodeName(app.path()).toStdString()), QStringLiteral("NotInstalled"));
    QVERIFY(QDir(app.path()).mkdir(QStringLiteral("Help")));
    // A Help folder without the file still counts as not installed.
    QCOMPARE(fINI::applicationHelpFile(QFile::encodeName(app.path()).toStdString()), QStringLiteral("NotInstalled"));
    QFile help(app.filePath(QStringLiteral("Help/kelvo.chm")));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    // Once the empty file exists, its full path is returned.
    QCOMPARE(fINI::applicationHelpFile(QFile::encodeName(app.path()).toStdString()),
             app.filePath(QStringLiteral("Help/kelvo.chm")));
}

QTEST_MAIN(StartupCheckTest)
#include "StartupCheckTest.moc"
