// The disclaimer launcher and the read-me viewer as processes, run from a temporary copy of the
// application folder in which a recording stand-in takes the main program's place.

#include "tests/support/Wait.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kMainStart = QStringLiteral("~~..::zorp::..~~");
const QString kMainStartMinimized = QStringLiteral("/~~..::zorp::..~~min");
const QString kReadmeToken = QStringLiteral("~~..::oqed::..~~Jorts");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary application folder: Help/Warning, Help/Readme, Help/Tarnwick.dat and, as
// "Kelvore", the stand-in that records how it was started.
class AppFolder
{
public:
    AppFolder()
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("Help"));
        copy(QStringLiteral(VISTREL_WARNING), QStringLiteral("Help/Warning"));
        copy(QStringLiteral(VISTREL_README), QStringLiteral("Help/Readme"));
        copy(QStringLiteral(VISTREL_README_DATA), QStringLiteral("Help/Tarnwick.dat"));
        copy(QStringLiteral(VISTREL_RECORD_START), QStringLiteral("Kelvore"));
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QString promptLog() const { return path(QStringLiteral("prompts.log")); }
    QStringList starts() const
    {
        const QString log = QString::fromUtf8(readFile(path(QStringLiteral("started.log"))));
        return log.isEmpty() ? QStringList() : log.trimmed().split(QLatin1Char('\n'));
    }

    // Waits until the stand-in has recorded a start; it runs detached, so it may come a little
    // after the launcher has ended.
    bool waitForStart(int timeoutMs = 10000) const
    {
        return vistrel::test::waitUntil([&] { return !starts().isEmpty(); }, timeoutMs);
    }

    // A process of the application folder with a clean environment: offscreen windows and
    // prompts written to the log instead of shown.
    void prepare(QProcess& process, const QString& program, const QStringList& arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VISTREL_PROMPT_LOG"), promptLog());
        environment.remove(QStringLiteral("VISTREL_PROMPT_ANSWERS"));
        process.setProcessEnvironment(environment);
        process.setProgram(path(program));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

private:
    void copy(const QString& from, const QString& to) { QVERIFY2(QFile::copy(from, path(to)), qPrintable(from)); }

    QTemporaryDir m_dir;
};

// Ends a process that is expected to run on (a window waiting for the user).
void endProcess(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

} // namespace

class CompanionsProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void minimizedStartShowsNothingAndStartsTheMainProgramHidden()
    {
        AppFolder app;
        QProcess warning;
        app.prepare(warning, QStringLiteral("Help/Warning"), {QStringLiteral("/m")});
        // No display at all: a program that tried to show a window would fail to start here.
        QProcessEnvironment environment = warning.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        warning.setProcessEnvironment(environment);

        warning.start();
        QVERIFY(warning.waitForFinished(10000));
        QCOMPARE(warning.exitStatus(), QProcess::NormalExit);
        QCOMPARE(warning.exitCode(), 0);
        QVERIFY(app.waitForStart());
        QCOMPARE(app.starts(), QStringList{kMainStartMinimized});
        QVERIFY(!QFile::exists(app.promptLog()));
    }

    // The one test that waits for the real eight seconds; the window tests drive the timer.
    void welcomeStartStartsTheMainProgramAfterEightSeconds()
    {
        AppFolder app;
        QProcess warning;
        app.prepare(warning, QStringLiteral("Help/Warning"), {QStringLiteral("-w")});
        QElapsedTimer elapsed;
        elapsed.start();
        warning.start();
        QVERIFY(warning.waitForStarted());
        QVERIFY(!warning.waitForFinished(7000));
        QVERIFY(app.starts().isEmpty());
        QVERIFY(warning.waitForFinished(20000));
        QVERIFY(elapsed.elapsed() >= 7900);
        QCOMPARE(warning.exitCode(), 0);
        QVERIFY(app.waitForStart());
        QCOMPARE(app.starts(), QStringList{kMainStart});
    }

    void otherArgumentsShowTheDisclaimerAndStartNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-W") << QStringList{QStringLiteral("-W")};
        QTest::newRow("/M") << QStringList{QStringLiteral("/M")};
        QTest::newRow("none") << QStringList{};
        QTest::newRow("licence view") << QStringList{QStringLiteral("~~..::zorp::..~~`")};
        QTest::newRow("-w and more") << QStringList{QStringLiteral("-w"), QStringLiteral("x")};
        QTest::newRow("search") << QStringList{QStringLiteral("/s:www.example.org")};
    }

    void otherArgumentsShowTheDisclaimerAndStartNothing()
    {
        QFETCH(QStringList, arguments);
        AppFolder app;
        QProcess warning;
        app.prepare(warning, QStringLiteral("Help/Warning"), arguments);
        warning.start();
        QVERIFY(warning.waitForStarted());
        // The disclaimer stays until the user dismisses it.
        QVERIFY(!warning.waitForFinished(1500));
        endProcess(warning);
        QVERIFY(app.starts().isEmpty());
    }

    void readmeRefusesAStartWithoutItsToken_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("other case") << QStringList{QStringLiteral("~~..::oqed::..~~jorts")};
        QTest::newRow("further text") << QStringList{kReadmeToken, QStringLiteral("x")};
        QTest::newRow("main program token") << QStringList{kMainStart};
    }

    void readmeRefusesAStartWithoutItsToken()
    {
        QFETCH(QStringList, arguments);
        AppFolder app;
        QProcess readme;
        app.prepare(readme, QStringLiteral("Help/Readme"), arguments);
        readme.start();
        QVERIFY(readme.waitForFinished(10000));
        QCOMPARE(readme.exitStatus(), QProcess::NormalExit);
        QCOMPARE(readFile(app.promptLog()),
                 QByteArray("Readme\t\tcritical\tok\tReadme.exe is a component and cannot run directly.\n"));
    }

    void readmeRefusesAMissingFile()
    {
        AppFolder app;
        QVERIFY(QFile::remove(app.path(QStringLiteral("Help/Tarnwick.dat"))));
        QProcess readme;
        app.prepare(readme, QStringLiteral("Help/Readme"), {kReadmeToken});
        readme.start();
        QVERIFY(readme.waitForFinished(10000));
        QCOMPARE(readme.exitStatus(), QProcess::NormalExit);
        QCOMPARE(readFile(app.promptLog()),
                 QByteArray("Readme\tVistrel\tinformation\tok\tFiles are missing or modified. "
                            "Check your system for viruses.\\nRe-installing will solve "
                            "the problem.\n"));
    }

    void readmeShowsTheShippedFile()
    {
        AppFolder app;
        QProcess readme;
        app.prepare(readme, QStringLiteral("Help/Readme"), {kReadmeToken});
        readme.start();
        QVERIFY(readme.waitForStarted());
        QVERIFY(!readme.waitForFinished(1500));
        endProcess(readme);
        QVERIFY(!QFile::exists(app.promptLog()));
    }
};

QTEST_GUILESS_MAIN(CompanionsProcessTest)
#include "CompanionsProcessTest.moc"
