// The menus' commands and the exit of the main window, with fake services.
#include "main/window/MenuCommands.h"
#include "MainWindowFixture.h"
#include "main/settings/dlgSettings.h"
#include "main/tray/TrayController.h"
#include "main/window/AboutDlg.h"
#include "tests/support/PromptChecks.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSessionManager>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// The three texts are compared word for word with what the fake prompter recorded, so a change to
// a message in the program must be made here too.
const QString kHelpMissing = QStringLiteral("Vistrelhelp has not been installed!");
const QString kExitQuestion = QStringLiteral("Are you sure you want to exit Vistrel?");
const QString kSubComponents = QStringLiteral("Please close all sub components to continue.");

// Finds an action by its object name. When no action has that name, qFatal ends the whole test
// program at once rather than handing back null for a later crash.
QAction* item(QWidget* window, const char* name)
{
    auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
    if (!action) {
        qFatal("no item %s", name);
    }
    return action;
}

// Keeps quit events from the application.
class QuitEater : public QObject
{
public:
    // Set once a Quit event reaches the application, so the 'q' step can check that its quit got
    // through to the application filter.
    bool ate = false;
    // Returning true for the application's Quit event keeps QApplication from quitting, so later
    // event loops in the same test program still run; every other event goes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ate = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Started
{
    QString program;
    QStringList arguments;
    bool detached;
};

} // namespace

// Each slot makes its own fixture and window, so no settings, prompts or launches carry from one
// test to the next; the _data slots give the rows that QFETCH reads.
class MenuCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the item's object name, the program path under the fixture folder, and the
    // single argument the program must get. An argument ending in '@' is completed with the window
    // id at the check below.
    void trackedCompanionsGetTheirTokens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::newRow("licence") << "mnulic"
                                 << "Help/Warning"
                                 << "~~..::zorp::..~~`";
        QTest::newRow("read-me") << "mnuReadme"
                                 << "Help/Readme"
                                 << "~~..::oqed::..~~Jorts";
        QTest::newRow("library manager") << "mnuOstr"
                                         << "Ostrand"
                                         << "..::oqkr::..SfcipwBelpEjxm@";
        QTest::newRow("library manager from the tray") << "TmnuOstr"
                                                       << "Ostrand"
                                                       << "..::oqkr::..SfcipwBelpEjxm@";
    }
    // The fake launcher calls onPoll while the window waits on a tracked start, so the lambda sees
    // the window mid-run. It then finishes the process, which ends the wait; without finish() the
    // tracked run would never end.
    void trackedCompanionsGetTheirTokens()
    {
        QFETCH(QString, item);
        QFETCH(QString, program);
        QFETCH(QString, argument);
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        // The qualifier is needed because the fetched QString named item hides the free function.
        QAction* started = ::item(w.get(), item.toLatin1().constData());
        // The tray's item starts the library manager under the menu item's name.
        QAction* tracked = item == QLatin1String("TmnuOstr") ? ::item(w.get(), "mnuOstr") : started;
        bool disabledWhileRunning = false;
        // The check right after trigger() expects at least one poll to have happened before
        // trigger() returns.
        f.launcher->onPoll = [&](qint64 pid) {
            disabledWhileRunning = !tracked->isEnabled() && w->commands().companionsRunning();
            f.launcher->finish(pid);
        };
        started->trigger();
        QCOMPARE(f.launcher->starts.size(), std::size_t(1));
        const auto& start = f.launcher->starts.front();
        QCOMPARE(QFile::decodeName(start.program.c_str()), f.file(program));
        QVERIFY(!start.detached);
        QCOMPARE(start.arguments.size(), 1);
        // For the library manager rows the expected argument is the given text followed by
        // QString::number(w->winId()); the other rows must match exactly.
        if (argument.endsWith(QLatin1Char('@'))) {
            QCOMPARE(start.arguments.front(), argument + QString::number(w->winId()));
        } else {
            QCOMPARE(start.arguments.front(), argument);
        }
        QVERIFY(disabledWhileRunning);
        // The licence item is hidden, and a hidden item is never enabled.
        QCOMPARE(tracked->isEnabled(), tracked->isVisible());
        QVERIFY(!w->commands().companionsRunning());
    }

    // When the start fails, no wait is tracked, so the item is enabled again right after trigger()
    // and no message is shown.
    void missingCompanionEnablesTheItemAtOnce()
    {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        f.launcher->startFails = true;
        auto w = f.startWindow();
        item(w.get(), "mnuReadme")->trigger();
        QVERIFY(item(w.get(), "mnuReadme")->isEnabled());
        QVERIFY(f.prompter->boxes.empty());
    }

    // An empty optional is the input box cancelled and an empty QString is OK with nothing typed;
    // neither starts anything. The other rows carry blanks, quotes, shell signs, a newline and a
    // long text, which must reach the program as one argument unchanged.
    void searchHandsTheTypedTextOnUnchanged_data()
    {
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("starts");
        QTest::newRow("cancelled") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("blanks and quotes") << std::optional<QString>(QStringLiteral(" my \"site\" 'x' ")) << true;
        QTest::newRow("shell text") << std::optional<QString>(QStringLiteral("a;b $(touch /tmp/x) `id` | c\nd"))
                                    << true;
        QTest::newRow("10,000 characters") << std::optional<QString>(QString(10000, QLatin1Char('w'))) << true;
    }
    void searchHandsTheTypedTextOnUnchanged()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, starts);
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        // The fake prompter answers input boxes from this queue in order; this one entry answers
        // the single box that the search opens.
        f.prompter->inputs.push_back(typed);
        item(w.get(), "mnuSInet")->trigger();
        VERIFY_BOXES(f.prompter->boxes,
                     {.title = QStringLiteral("Browse"),
                      .text = QStringLiteral("Enter the name of the website.\r\nExample: www.example.org/vistrel"),
                      .input = true});
        QCOMPARE(f.launcher->starts.size(), std::size_t(starts ? 1 : 0));
        if (!starts) {
            return;
        }
        const auto& start = f.launcher->starts.front();
        QCOMPARE(QFile::decodeName(start.program.c_str()), f.file(QStringLiteral("Help/Warning")));
        // The typed text is joined straight after "/s:" with no quoting. For example, ` my "site"
        // 'x' ` gives the one argument `/s: my "site" 'x' `.
        QCOMPARE(start.arguments, QStringList{QStringLiteral("/s:") + *typed});
        // Not tracked: nothing waits and no item is disabled.
        QVERIFY(start.detached);
        QVERIFY(!w->commands().companionsRunning());
    }

    // The help file is looked for at each trigger, not only at start-up. services.helpFile stays
    // as set by the fixture until a trigger finds the file, then holds that file's path.
    void contentsLooksForTheHelpFileEachTime()
    {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        item(w.get(), "mnuCont")->trigger();
        const ExpectedBox helpMissing{.title = QStringLiteral("Vistrel"),
                                      .text = kHelpMissing,
                                      .icon = Prompter::Icon::None,
                                      .buttons = Prompter::Buttons::Ok};
        VERIFY_BOXES(f.prompter->boxes, helpMissing);
        QVERIFY(f.opener->opened.empty());
        QCOMPARE(f.services.helpFile, QStringLiteral("NotInstalled"));

        // Installed after start-up: the next "Contents" opens it.
        QVERIFY(QDir(f.folder.path()).mkpath(QStringLiteral("Help/html")));
        // The bytes only make the files exist. Whether the compiled help or the HTML index is
        // opened is decided by the MIME type registered in the fake handlers.
        f.writeBytes(QStringLiteral("Help/kelvo.chm"), "ITSF");
        f.writeBytes(QStringLiteral("Help/html/index.html"), "<html></html>");
        f.handlers->registered.insert(QStringLiteral("application/vnd.ms-htmlhelp"));
        item(w.get(), "mnuCont")->trigger();
        // The desktop is asked in the background.
        QTRY_COMPARE(f.opener->opened, std::vector<QString>{f.file(QStringLiteral("Help/kelvo.chm"))});
        QCOMPARE(f.services.helpFile, f.file(QStringLiteral("Help/kelvo.chm")));

        // Without a viewer of compiled help the pages open in the browser.
        f.handlers->registered.clear();
        item(w.get(), "mnuCont")->trigger();
        // Two opens: the compiled help before, then the HTML index now that no handler is
        // registered.
        QTRY_COMPARE(f.opener->opened.size(), std::size_t(2));
        QCOMPARE(f.opener->opened.back(), f.file(QStringLiteral("Help/html/index.html")));

        // Removed again: the message once more.
        QVERIFY(QFile::remove(f.file(QStringLiteral("Help/kelvo.chm"))));
        item(w.get(), "mnuCont")->trigger();
        VERIFY_BOXES(f.prompter->boxes, helpMissing, helpMissing);
        // The count stays at two, so the path found earlier is not opened once the file is gone.
        QCOMPARE(f.opener->opened.size(), std::size_t(2));
    }

    void aboutShowsTheLinksAndOpensThem()
    {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        bool ran = false;
        // The About dialog is modal, so trigger() blocks in its event loop. This zero timer runs
        // inside that loop, checks the dialog and clicks OK to close it; ran proves it ran before
        // trigger() returned.
        QTimer::singleShot(0, w.get(), [&] {
            auto* about = w->findChild<AboutDlg*>();
            QVERIFY(about);
            ran = true;
            QCOMPARE(about->windowTitle(), QStringLiteral("About Vistrel"));
            QVERIFY(about->isModal());
            QCOMPARE(about->minimumSize(), about->maximumSize());
            QVERIFY(!(about->windowFlags() & Qt::WindowMinimizeButtonHint));
            auto* mail = about->findChild<QLabel*>(QStringLiteral("lblEMail"));
            auto* product = about->findChild<QLabel*>(QStringLiteral("lblProduct"));
            QCOMPARE(mail->text(), QStringLiteral("vistrel@example.org"));
            QCOMPARE(product->text(), QStringLiteral("Vistrel"));
            QCOMPARE(mail->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(product->cursor().shape(), Qt::PointingHandCursor);
            QStringList texts;
            for (QLabel* label : about->findChildren<QLabel*>()) {
                texts << label->text();
            }
            QVERIFY(texts.contains(QStringLiteral("E-Mail :")));
            QVERIFY(texts.contains(QStringLiteral("Developed By :")));
            // The two label clicks must open the mail link and then the web link, in that order,
            // as compared after the dialog closes.
            QTest::mouseClick(mail, Qt::LeftButton);
            QTest::mouseClick(product, Qt::LeftButton);
            QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        });
        item(w.get(), "mnuAbout")->trigger();
        QVERIFY(ran);
        QCOMPARE(f.opener->opened, (std::vector<QString>{QStringLiteral("mailto:vistrel@example.org"),
                                                         QStringLiteral("http://www.example.org/vistrel")}));
    }

    // All three routes must ask the same question, and only Yes ends the window.
    void exitAsksFirst_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("File menu") << "mnuExit";
        QTest::newRow("tray menu") << "TmnuExt";
        QTest::newRow("button") << "btnExit";
    }
    void exitAsksFirst()
    {
        QFETCH(QString, from);
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        QSignalSpy unloaded(w.get(), &frmMain::unloaded);
        const auto trigger = [&] {
            if (from == QLatin1String("btnExit")) {
                QTest::mouseClick(w->findChild<QPushButton*>(from), Qt::LeftButton);
            } else {
                item(w.get(), from.toLatin1().constData())->trigger();
            }
        };
        // The answers are queued before each trigger. No leaves the window shown and closing still
        // barred; Yes hides it, emits unloaded once and hides the tray icon.
        f.prompter->answers.push_back(Prompter::Answer::No);
        trigger();
        const ExpectedBox exitQuestion{.title = QStringLiteral("Vistrel"),
                                       .text = kExitQuestion,
                                       .icon = Prompter::Icon::None,
                                       .buttons = Prompter::Buttons::YesNo};
        VERIFY_BOXES(f.prompter->boxes, exitQuestion);
        QVERIFY(w->isVisible());
        QVERIFY(!w->core().windowMayClose());
        QCOMPARE(unloaded.count(), 0);

        f.prompter->answers.push_back(Prompter::Answer::Yes);
        trigger();
        VERIFY_BOXES(f.prompter->boxes, exitQuestion, exitQuestion);
        QVERIFY(!w->isVisible());
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(!f.tray->shown);
    }

    // The exit is tried from inside the readme viewer's poll, while it is still tracked. asked
    // keeps that to one attempt if polls repeat, and the Yes then meets the sub-components message
    // instead of a close.
    void exitIsRefusedWhileACompanionRuns()
    {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        QSignalSpy unloaded(w.get(), &frmMain::unloaded);
        bool asked = false;
        f.launcher->onPoll = [&](qint64 pid) {
            if (!asked) {
                asked = true;
                f.prompter->answers.push_back(Prompter::Answer::Yes);
                item(w.get(), "mnuExit")->trigger();
            }
            f.launcher->finish(pid);
        };
        item(w.get(), "mnuReadme")->trigger();
        QVERIFY(asked);
        VERIFY_BOXES(f.prompter->boxes, {},
                     {.title = QStringLiteral("Vistrel"),
                      .text = kSubComponents,
                      .icon = Prompter::Icon::None,
                      .buttons = Prompter::Buttons::Ok});
        QVERIFY(w->isVisible());
        QVERIFY(!w->core().windowMayClose());
        QCOMPARE(unloaded.count(), 0);

        // Once the viewer has gone, Exit and Yes end the program.
        f.prompter->answers.push_back(Prompter::Answer::Yes);
        item(w.get(), "mnuExit")->trigger();
        QCOMPARE(unloaded.count(), 1);
    }

    // A close while the window is shown is refused (close() returns false) and minimizes the
    // window, with no question and no unloaded signal.
    void closeBoxMinimizesTheShownWindow()
    {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        QSignalSpy unloaded(w.get(), &frmMain::unloaded);
        QVERIFY(!w->close());
        QVERIFY(w->isMinimized());
        QVERIFY(f.prompter->boxes.empty());
        QCOMPARE(unloaded.count(), 0);
    }

    // The fixture is built with another argument text, and the test sets windowMayClose itself.
    // close() is then accepted at once, with no box, and unloaded is emitted once.
    void closeWhileHiddenNeedsNoQuestion()
    {
        MainWindowFixture f(QStringLiteral("/~~..::zorp::..~~min"));
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        QSignalSpy unloaded(w.get(), &frmMain::unloaded);
        // Hidden in the tray the close is allowed (the tray's resize handler sets it).
        w->core().setWindowMayClose(true);
        QVERIFY(w->close());
        QVERIFY(f.prompter->boxes.empty());
        QCOMPARE(unloaded.count(), 1);
    }

    // A log-out closes the shown window at once, without minimizing it or asking; one that is
    // called off (the user works with the program again) leaves the close box as it was.
    void logOutClosesWithoutQuestionUntilCancelled_data()
    {
        QTest::addColumn<QString>("steps"); // c: the session asks to save, u: the user acts, q: the session quits
        QTest::addColumn<bool>("closes");
        QTest::newRow("log-out") << "c" << true;
        QTest::newRow("cancelled log-out") << "cu" << false;
        QTest::newRow("log-out after a cancelled one") << "cuc" << true;
        QTest::newRow("the session quits after the user acted") << "cuq" << true;
        QTest::newRow("no log-out") << "u" << false;
    }
    // The steps are played in order, then one close() is tried. When it does not close, the window
    // is minimized as the close box does.
    void logOutClosesWithoutQuestionUntilCancelled()
    {
        QFETCH(QString, steps);
        QFETCH(bool, closes);
        // The quit is kept from the application itself, which would end every later event loop of
        // this test program; the window's watch, installed later, still sees it first.
        QuitEater eater;
        qApp->installEventFilter(&eater);
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        QSignalSpy unloaded(w.get(), &frmMain::unloaded);
        // The session manager is found as a child of qApp. Emitting commitDataRequest with it by
        // hand plays the session asking to save before a log-out.
        auto* manager = qApp->findChild<QSessionManager*>();
        QVERIFY(manager);
        for (const QChar step : steps) {
            if (step == QLatin1Char('c')) {
                emit qApp->commitDataRequest(*manager);
            } else if (step == QLatin1Char('u')) {
                // A Shift press and a click on a label of the window count as the user acting.
                // After a log-out that was called off, they bring the close box back to
                // minimizing.
                QTest::keyClick(w.get(), Qt::Key_Shift);
                QTest::mouseClick(w->findChild<QLabel*>(), Qt::LeftButton);
            } else {
                // Sent straight to qApp. eater.ate shows that the quit passed the window's watch
                // and reached the application filter.
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
                QVERIFY(eater.ate);
            }
        }
        QCOMPARE(w->close(), closes);
        QCOMPARE(unloaded.count(), closes ? 1 : 0);
        QCOMPARE(w->isMinimized(), !closes);
        QVERIFY(f.prompter->boxes.empty());
    }

    // trigger() blocks while the settings dialog is open, so the timer fires inside it and exits
    // from the tray with Yes. Then the dialog must be gone, the window unloaded, and nothing
    // written to the key store.
    void exitClosesAnOpenSettingsDialog()
    {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto w = f.startWindow();
        QSignalSpy unloaded(w.get(), &frmMain::unloaded);
        bool ran = false;
        QTimer::singleShot(0, w.get(), [&] {
            QVERIFY(w->findChild<dlgSettings*>());
            ran = true;
            f.prompter->answers.push_back(Prompter::Answer::Yes);
            item(w.get(), "TmnuExt")->trigger();
        });
        item(w.get(), "TmnuSettings")->trigger();
        QVERIFY(ran);
        // Objects marked for later deletion are deleted only when their event is handled. Handling
        // those events here makes a dialog closed with deleteLater really gone before findChild
        // looks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w->findChild<dlgSettings*>());
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(f.keys->writes.empty());
    }
};

// QTEST_MAIN makes the QApplication and runs each private slot. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MenuCommandsTest)
#include "MenuCommandsTest.moc"
