// The command lines the main window's menus start, seen by recording stand-ins that take the
// companions' places in a temporary application folder and are started as real processes.
#include "MainWindowFixture.h"
#include "main/window/MenuCommands.h"
#include "platform/LinuxPlatform.h"
#include "tests/support/Wait.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// One start of a stand-in: its file name, then its arguments.
using Start = QStringList;

// Gives the fixture a real process launcher and one library entry. It then copies the
// argument-recording program under the three companion names, two of them inside Help, so the
// menus start recorders.
class StandInFolder
{
public:
    StandInFolder()
    {
        f.services.processLauncher = makeProcessLauncher();
        f.writeLibrary(numberedEntries(1));
        QDir(f.folder.path()).mkdir(QStringLiteral("Help"));
        for (const char* program : {"Help/Warning", "Help/Readme", "Ostrand"}) {
            QVERIFY(QFile::copy(QStringLiteral(VISTREL_RECORD_ARGUMENTS), f.file(QString::fromLatin1(program))));
        }
    }

    QList<Start> starts() const
    {
        QList<Start> result;
        // The log ends each start's record with a 0x1e byte and each field with a 0x1f byte; the
        // first field is the program's file name.
        const QByteArray log = f.readBytes(QStringLiteral("arguments.log"));
        for (const QByteArray& record : log.split('\x1e')) {
            if (record.isEmpty()) {
                continue;
            }
            Start start;
            QList<QByteArray> fields = record.split('\x1f');
            // Every field ends with a separator, so the split leaves one empty piece at the end.
            fields.removeLast(); // after the last separator
            for (const QByteArray& field : fields) {
                start << QString::fromUtf8(field);
            }
            result << start;
        }
        return result;
    }

    // A start that is not waited for arrives a little later.
    bool waitForStarts(int count) const
    {
        // Polls until at least count starts are logged, then requires exactly count, so an extra
        // start fails the check.
        waitUntil([&] { return starts().size() >= count; });
        return starts().size() == count;
    }

    MainWindowFixture f;
};

// Finds a menu action by object name; returns null when none has that name.
QAction* item(QWidget* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

class CompanionCommandLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void trackedCompanionsStartWithTheirTokens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::newRow("licence") << "mnulic"
                                 << "Warning"
                                 << "~~..::zorp::..~~`";
        QTest::newRow("read-me") << "mnuReadme"
                                 << "Readme"
                                 << "~~..::oqed::..~~Jorts";
        QTest::newRow("library manager") << "mnuOstr"
                                         << "Ostrand"
                                         << "..::oqkr::..SfcipwBelpEjxm@%1";
    }
    // Each tracked item must start its program with a single argument: the row's token, with the
    // window id put in where the token has %1.
    void trackedCompanionsStartWithTheirTokens()
    {
        QFETCH(QString, item);
        QFETCH(QString, program);
        QFETCH(QString, argument);
        StandInFolder s;
        auto w = s.f.startWindow();
        QAction* action = ::item(w.get(), item.toLatin1().constData());
        // The wait returns once the stand-in has ended; the item is enabled again then.
        action->trigger();
        QCOMPARE(action->isEnabled(), action->isVisible());
        QVERIFY(!w->commands().companionsRunning());
        // Exactly one start must be logged, holding the program's name and that argument.
        QCOMPARE(s.starts(), QList<Start>{(Start{program, argument.arg(w->winId())})});
    }

    void searchTextReachesTheLauncherAsOneArgument_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("site") << "www.example.org";
        QTest::newRow("blanks and quotes") << " my \"quoted\" 'site' ";
        QTest::newRow("shell characters") << "x; touch %1/ran; $(touch %1/ran) `touch %1/ran` | a & b > c";
        QTest::newRow("line ends") << "first\nsecond\r\nthird";
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('s'));
    }
    void searchTextReachesTheLauncherAsOneArgument()
    {
        QFETCH(QString, typed);
        StandInFolder s;
        // Rows that try to touch a file get the fixture folder, so any shell that ran the text
        // would create the file the last check looks for.
        if (typed.contains(QLatin1String("%1"))) {
            typed = typed.arg(s.f.folder.path());
        }
        auto w = s.f.startWindow();
        s.f.prompter->inputs.push_back(typed);
        item(w.get(), "mnuSInet")->trigger();
        QVERIFY(s.waitForStarts(1));
        // The text must arrive unchanged after "/s:" in a single argument, whatever quotes,
        // blanks, line ends or length it has.
        QCOMPARE(s.starts().front(), (Start{QStringLiteral("Warning"), QStringLiteral("/s:") + typed}));
        // Nothing ran through a shell.
        QVERIFY(!QFile::exists(s.f.file(QStringLiteral("ran"))));
    }
};

QTEST_MAIN(CompanionCommandLinesTest)
#include "CompanionCommandLinesTest.moc"
