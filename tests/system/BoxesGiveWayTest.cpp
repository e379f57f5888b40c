// Every program gives way to SIGTERM while one of its boxes is open, as a log-out sends it: real
// boxes on a private X server (no prompt log), and the program gone within a second.
#include "common/FileReader.h"
#include "tests/support/AppCopy.h"
#include "tests/support/XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <filesystem>

#include <signal.h>

// Last: Xlib's macros (Bool, None, Status) would break the Qt headers above.
#include "XSession.h"

using vistrel::test::AppCopy;
using vistrel::test::waitUntil;
using vistrel::test::XSession;

namespace {

// What the program is given to end once its box is open. A log-out gives a few seconds at most;
// a program that ends the ordinary way needs a small part of that.
constexpr int kEndMs = 1000;

// Whether a window that is shown on `session` is named `title` (any shown window when empty).
bool boxShown(const XSession& session, const QString& title)
{
    for (const Window window : session.children(session.root())) {
        if (session.viewable(window) && (title.isEmpty() || session.windowName(window) == title)) {
            return true;
        }
    }
    return false;
}

} // namespace

class BoxesGiveWayTest : public QObject
{
    Q_OBJECT

private slots:
    void endsOnSigtermWhileABoxIsOpen_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("library"); // "empty", "oversize" or "two"
        QTest::addColumn<QString>("boxTitle");
        // The start-up question about the empty library, shown and in the hidden start at log-on.
        QTest::newRow("Kelvore, the empty library question")
            << "Kelvore" << QStringList{QStringLiteral("~~..::zorp::..~~")} << "empty"
            << "Vistrel";
        QTest::newRow("Kelvore started hidden, the empty library question")
            << "Kelvore" << QStringList{QStringLiteral("/~~..::zorp::..~~min")} << "empty"
            << "Vistrel";
        QTest::newRow("Kelvore, the unreadable library")
            << "Kelvore" << QStringList{QStringLiteral("~~..::zorp::..~~")} << "oversize"
            << "Vistrel";
        QTest::newRow("Kelvore, a second start")
            << "Kelvore" << QStringList{QStringLiteral("~~..::zorp::..~~")} << "second"
            << "Vistrel";
        QTest::newRow("Ostrand, the unreadable library")
            << "Ostrand" << QStringList{QStringLiteral("..::oqkr::..SfcipwBelpEjxm")} << "oversize"
            << "Vistrel";
        QTest::newRow("Ostrand without its token") << "Ostrand" << QStringList{} << "two" << QString();
        QTest::newRow("Readme without its token") << "Help/Readme" << QStringList{} << "two" << QString();
    }
    void endsOnSigtermWhileABoxIsOpen()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, library);
        QFETCH(QString, boxTitle);
        XvfbServer server(QStringLiteral("800x600x24"));
        QVERIFY(!server.display().isEmpty());
        XSession session(server.display());
        QVERIFY(session.ok());
        AppCopy copy;
        QVERIFY(copy.ok());
        copy.env().remove(QStringLiteral("VISTREL_PROMPT_LOG"));
        copy.env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        copy.env().insert(QStringLiteral("DISPLAY"), server.display());
        const std::filesystem::path file = copy.appFile(QStringLiteral("Library.ostr")).toStdString();
        if (library == QLatin1String("oversize")) {
            copy.writeLibrary(2);
            std::filesystem::resize_file(file, vistrel::filelimits::kLibrary + 1);
        } else if (library != QLatin1String("empty")) {
            copy.writeLibrary(2);
        }

        if (library == QLatin1String("second")) {
            // The first one runs with its window; the second says that it cannot run twice.
            QProcess* first = copy.start(program, arguments);
            QVERIFY(waitUntil([&] { return boxShown(session, QStringLiteral("Vistrel")); }));
            QProcess* second = copy.start(program, arguments);
            QVERIFY(waitUntil([&] {
                int shown = 0;
                for (const Window window : session.children(session.root())) {
                    shown += session.viewable(window) && session.windowName(window) == QStringLiteral("Vistrel");
                }
                return shown >= 2 || second->state() == QProcess::NotRunning;
            }));
            Q_UNUSED(first);
            if (second->state() == QProcess::NotRunning) {
                QSKIP("the second start asked the first over the bus and ended without a box");
            }
            endWithin(second);
            return;
        }

        QProcess* started = copy.start(program, arguments);
        QVERIFY2(waitUntil([&] { return boxShown(session, boxTitle) || started->state() == QProcess::NotRunning; }),
                 "no box came up");
        QCOMPARE(started->state(), QProcess::Running);
        endWithin(started);
        if (library == QLatin1String("oversize")) {
            // Nothing was written over the library that could not be read.
            QCOMPARE(std::filesystem::file_size(file), std::uintmax_t(vistrel::filelimits::kLibrary + 1));
        }
    }

private:
    static void endWithin(QProcess* process)
    {
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(static_cast<pid_t>(process->processId()), SIGTERM), 0);
        const bool ended = process->waitForFinished(kEndMs);
        QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after SIGTERM").arg(sinceSignal.elapsed())));
        std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(sinceSignal.elapsed()));
    }
};

QTEST_MAIN(BoxesGiveWayTest)
#include "BoxesGiveWayTest.moc"
