/*
 * Drives the frmwarning disclaimer window through QtTest, with a recording process launcher and
 * URL opener behind a WarningLauncher. Each test builds a Disclaimer from one command-line
 * argument, shows it, and often dismisses it by timer, click, key or close. It then reads what the
 * fakes recorded: whether the main program was started, with which argument and whether detached,
 * and which URL was opened. How the launcher finds the main program from its own folder is tested
 * on the launcher alone, with no window.
 */
#include "warning/frmwarning.h"
#include "warning/WarningLauncher.h"

#include "tests/fakes/FakePlatform.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

using namespace vistrel;
using vistrel::test::FakeProcessLauncher;
using vistrel::test::FakeUrlOpener;

namespace {

// This is the launcher's own folder. Because its last part is Help, the main program is expected
// one level up, at kMainProgram.
const QString kHelpFolder = QStringLiteral("/opt/App/Help");
const QString kMainProgram = QStringLiteral("/opt/App/Kelvore");

// These values are the ways the tests make the window go away. They travel through QTest data rows
// as int and are cast back.
enum class Dismissal
{
    Timer,
    ClickLabel2,
    ClickLabel1,
    Key,
    Enter,
    Escape,
    CloseBox
};

// A disclaimer window with recording fakes behind it.
struct Disclaimer
{
    explicit Disclaimer(const char* argumentText)
        : launcher(processes, urls, QFile::encodeName(kHelpFolder).toStdString()),
          window(warningPlan(argumentText), launcher)
    {
        window.show();
    }
    QTimer* timer() { return window.findChild<QTimer*>(QStringLiteral("Timer1")); }
    // Lookup is by object name and gives null when no child has that name.
    QLabel* label(const char* name) { return window.findChild<QLabel*>(QString::fromLatin1(name)); }

    void dismiss(Dismissal how)
    {
        switch (how) {
        case Dismissal::Timer:
            // The tick the timer would give after eight seconds.
            QMetaObject::invokeMethod(timer(), "timeout");
            break;
        case Dismissal::ClickLabel2:
            // Label2 covers the whole window, as showsTheDisclaimer checks, so this click lands on
            // the main surface.
            QTest::mouseClick(label("Label2"), Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Dismissal::ClickLabel1:
            QTest::mouseClick(label("Label1"), Qt::LeftButton);
            break;
        case Dismissal::Key:
            QTest::keyClick(&window, Qt::Key_A);
            break;
        case Dismissal::Enter:
            QTest::keyClick(&window, Qt::Key_Return);
            break;
        case Dismissal::Escape:
            QTest::keyClick(&window, Qt::Key_Escape);
            break;
        case Dismissal::CloseBox:
            // close() sends the same close event as the window's close box.
            window.close();
            break;
        }
    }

    // Members are built in declaration order. The fakes must therefore stay declared before
    // launcher, which is given them, and launcher before window, which is given launcher.
    FakeProcessLauncher processes;
    FakeUrlOpener urls;
    WarningLauncher launcher;
    frmwarning window;
};

} // namespace

class frmwarningTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheDisclaimer()
    {
        Disclaimer d("-w");
        QCOMPARE(d.window.windowTitle(), QStringLiteral("Warning..."));
        QLabel* label1 = d.label("Label1");
        QVERIFY(label1);
        QCOMPARE(label1->text(), QStringLiteral("..::Warning::..\n\n\n\n"));
        QCOMPARE(label1->palette().color(QPalette::WindowText), QColor(128, 0, 0));
        QCOMPARE(label1->font().pointSize(), 12);
        QLabel* label2 = d.label("Label2");
        QVERIFY(label2);
        QVERIFY(label2->isVisible());
        QVERIFY(label2->text().isEmpty());
        QCOMPARE(label2->geometry(), d.window.rect());
    }

    void startsTheMainProgramWhenDismissed_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("dismissal");
        QTest::addColumn<QString>("token");

        // This token is what the main program must receive after a "-w" dismissal. It is compared
        // verbatim.
        const QString start = QStringLiteral("~~..::zorp::..~~");
        QTest::newRow("-w, timer") << QStringLiteral("-w") << int(Dismissal::Timer) << start;
        QTest::newRow("-w, click") << QStringLiteral("-w") << int(Dismissal::ClickLabel2) << start;
        QTest::newRow("-w, click on the text") << QStringLiteral("-w") << int(Dismissal::ClickLabel1) << start;
        QTest::newRow("-w, key") << QStringLiteral("-w") << int(Dismissal::Key) << start;
        QTest::newRow("-w, Enter") << QStringLiteral("-w") << int(Dismissal::Enter) << start;
        QTest::newRow("-w, Esc") << QStringLiteral("-w") << int(Dismissal::Escape) << start;
        QTest::newRow("-w, close box") << QStringLiteral("-w") << int(Dismissal::CloseBox) << start;
        // Every other argument, including the token followed by a backquote and a site argument,
        // is tried with four dismissals.
        for (const char* other : {"-W", "/M", "", "~~..::zorp::..~~`", "anything", "/s:www.example.org"}) {
            const std::pair<Dismissal, const char*> ways[] = {{Dismissal::ClickLabel2, "click"},
                                                              {Dismissal::Key, "key"},
                                                              {Dismissal::Escape, "Esc"},
                                                              {Dismissal::CloseBox, "close box"}};
            for (const auto& [how, name] : ways) {
                // An empty token in a row means nothing may be started.
                QTest::addRow("\"%s\", %s", other, name) << QString::fromLatin1(other) << int(how) << QString();
            }
        }
    }

    void startsTheMainProgramWhenDismissed()
    {
        QFETCH(QString, argument);
        QFETCH(int, dismissal);
        QFETCH(QString, token);
        // The bytes are kept in a named local, so the pointer given to Disclaimer stays valid for
        // the whole test.
        const QByteArray argumentText = argument.toLatin1();
        Disclaimer d(argumentText.constData());
        // Merely showing the window must never start anything.
        QVERIFY(d.processes.starts.empty());

        d.dismiss(static_cast<Dismissal>(dismissal));

        // Every dismissal hides the window, whether or not something is started.
        QVERIFY(!d.window.isVisible());
        if (token.isEmpty()) {
            QVERIFY(d.processes.starts.empty());
            return;
        }
        QCOMPARE(d.processes.starts.size(), 1u);
        QCOMPARE(QFile::decodeName(d.processes.starts[0].program.c_str()), kMainProgram);
        QCOMPARE(d.processes.starts[0].arguments, QStringList{token});
        // The start must be recorded as detached.
        QVERIFY(d.processes.starts[0].detached);
    }

    void onlyTheWelcomeStartClosesByItself_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("running");
        QTest::newRow("-w") << QStringLiteral("-w") << true;
        QTest::newRow("-W") << QStringLiteral("-W") << false;
        QTest::newRow("/M") << QStringLiteral("/M") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("licence view") << QStringLiteral("~~..::zorp::..~~`") << false;
    }

    void onlyTheWelcomeStartClosesByItself()
    {
        QFETCH(QString, argument);
        QFETCH(bool, running);
        const QByteArray argumentText = argument.toLatin1();
        Disclaimer d(argumentText.constData());
        QTimer* timer = d.timer();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 8000);
        QVERIFY(timer->isSingleShot());
        // Every argument creates the single-shot 8000 ms timer, but only "-w" leaves it running.
        QCOMPARE(timer->isActive(), running);
        // Whatever the window posted to itself on showing (a close among it) is handled now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Even after its pending events are handled, the window stays open and nothing is started.
        QVERIFY(d.window.isVisible());
        QVERIFY(d.processes.starts.empty());
    }

    void keysWithoutCharacterDoNotClose()
    {
        Disclaimer d("-w");
        // Shift and Left produce no character, and the right click below is not a left click, so
        // none of these may dismiss.
        QTest::keyClick(&d.window, Qt::Key_Shift);
        QTest::keyClick(&d.window, Qt::Key_Left);
        QTest::mouseClick(d.label("Label2"), Qt::RightButton);
        QVERIFY(d.window.isVisible());
        QVERIFY(d.processes.starts.empty());
    }

    void startsOnceAndStopsTheTimer()
    {
        Disclaimer d("-w");
        QTest::mouseClick(d.label("Label2"), Qt::LeftButton);
        // The click must stop the timer, and the later close must not add a second start.
        QVERIFY(!d.timer()->isActive());
        d.window.close();
        QCOMPARE(d.processes.starts.size(), 1u);
    }

    void aFailedStartIsNotReported()
    {
        Disclaimer d("-w");
        // A failing start still closes the window and is recorded once.
        d.processes.startFails = true;
        QTest::keyClick(&d.window, Qt::Key_Return);
        QVERIFY(!d.window.isVisible());
        QCOMPARE(d.processes.starts.size(), 1u);
    }

    void opensTheSearchedSiteOnlyAfterTheDisclaimer_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("opened");
        // A bare host gets an http prefix and blanks in the path are percent-encoded. Other
        // schemes, a leading dash, a blank in the host, a line feed and an empty site all open
        // nothing.
        QTest::newRow("host") << QStringLiteral("/s:www.example.org") << QStringLiteral("http://www.example.org");
        QTest::newRow("host and path") << QStringLiteral("/s:example.org/a b")
                                       << QStringLiteral("http://example.org/a%20b");
        QTest::newRow("https") << QStringLiteral("/s:https://example.org/") << QStringLiteral("https://example.org/");
        QTest::newRow("file") << QStringLiteral("/s:file:///etc/passwd") << QString();
        QTest::newRow("option") << QStringLiteral("/s:--new-window") << QString();
        QTest::newRow("javascript") << QStringLiteral("/s:javascript:alert(1)") << QString();
        QTest::newRow("blank in host") << QStringLiteral("/s:exam ple.org") << QString();
        QTest::newRow("line feed") << QStringLiteral("/s:example.org\n-x") << QString();
        QTest::newRow("empty") << QStringLiteral("/s:") << QString();
    }

    void opensTheSearchedSiteOnlyAfterTheDisclaimer()
    {
        QFETCH(QString, argument);
        QFETCH(QString, opened);
        // This argument is encoded as UTF-8, where the other tests use Latin-1.
        const QByteArray argumentText = argument.toUtf8();
        Disclaimer d(argumentText.constData());
        // A site argument leaves the timer stopped, and nothing is opened before the click.
        QVERIFY(!d.timer()->isActive());
        QVERIFY(d.urls.opened.empty());

        QTest::mouseClick(d.label("Label2"), Qt::LeftButton);

        // A site argument never starts the main program.
        QVERIFY(d.processes.starts.empty());
        if (opened.isEmpty()) {
            QVERIFY(d.urls.opened.empty());
        } else {
            QCOMPARE(d.urls.opened.size(), 1u);
            QCOMPARE(d.urls.opened[0], opened);
        }
    }

    void findsTheMainProgramAboveHelp_data()
    {
        QTest::addColumn<QString>("ownFolder");
        QTest::addColumn<QString>("program");
        // The parent folder is used only when the own folder is named Help. Otherwise the program
        // is looked for in the own folder, and blanks in the path are kept as they are.
        QTest::newRow("Help") << QStringLiteral("/opt/App/Help") << QStringLiteral("/opt/App/Kelvore");
        QTest::newRow("blank in path") << QStringLiteral("/home/a b/Vistrel/Help")
                                       << QStringLiteral("/home/a b/Vistrel/Kelvore");
        QTest::newRow("not Help") << QStringLiteral("/opt/App/bin") << QStringLiteral("/opt/App/bin/Kelvore");
    }

    void findsTheMainProgramAboveHelp()
    {
        QFETCH(QString, ownFolder);
        QFETCH(QString, program);
        FakeProcessLauncher processes;
        FakeUrlOpener urls;
        WarningLauncher launcher(processes, urls, QFile::encodeName(ownFolder).toStdString());
        // finish() is called directly with the plan for "/m", without a window. The single
        // argument expected is the token with a leading slash and a trailing suffix.
        launcher.finish(warningPlan("/m"));
        QCOMPARE(processes.starts.size(), 1u);
        QCOMPARE(QFile::decodeName(processes.starts[0].program.c_str()), program);
        QCOMPARE(processes.starts[0].arguments, QStringList{QStringLiteral("/~~..::zorp::..~~min")});
        QVERIFY(urls.opened.empty());
    }
};

QTEST_MAIN(frmwarningTest)
#include "frmwarningTest.moc"
