// The end of the main program as a process: the session ending (or a plain kill) closes it
// without a question, in the ordinary way, shown or hidden.
#include "tests/support/AppCopy.h"

#include <QProcess>
#include <QtTest>

#include <signal.h>

using vistrel::test::AppCopy;
using vistrel::test::waitUntil;

class KelvoreEndTest : public QObject
{
    Q_OBJECT

private slots:
    void endsCleanlyWhenTheSessionEnds_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("signal");
        QTest::newRow("shown, SIGTERM") << "~~..::zorp::..~~" << SIGTERM;
        QTest::newRow("hidden, SIGTERM") << "/~~..::zorp::..~~min" << SIGTERM;
        QTest::newRow("shown, SIGHUP") << "~~..::zorp::..~~" << SIGHUP;
    }
    void endsCleanlyWhenTheSessionEnds()
    {
        QFETCH(QString, token);
        QFETCH(int, signal);
        AppCopy copy;
        QVERIFY(copy.ok());
        copy.writeLibrary(2);
        QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {token});
        // Up once it has stored the sequence it read.
        QVERIFY(waitUntil([&] { return copy.settingsHold(QStringLiteral("Sequence=Ordered")); }, 30000));
        QCOMPARE(::kill(static_cast<pid_t>(kelvore->processId()), signal), 0);
        QVERIFY(kelvore->waitForFinished(30000));
        QCOMPARE(kelvore->exitStatus(), QProcess::NormalExit);
        QCOMPARE(kelvore->exitCode(), 0);
        QVERIFY(copy.prompts().isEmpty());
        // The settings are whole (a write under way when the signal came has finished), and no
        // temporary file of a write was left behind.
        QFile after(copy.appFile(QStringLiteral("Settings.ini")));
        QVERIFY(after.open(QIODevice::ReadOnly));
        const QByteArray text = after.readAll();
        QVERIFY2(text.startsWith('[') && text.endsWith("\r\n") && text.contains("\r\nSequence=Ordered\r\n"),
                 text.constData());
        QCOMPARE(QDir(copy.app())
                     .entryList({QStringLiteral("*.tmp*"), QStringLiteral(".*Settings*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }
};

QTEST_MAIN(KelvoreEndTest)
#include "KelvoreEndTest.moc"
