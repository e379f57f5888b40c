// The bus face's translation of the session's results into D-Bus errors, and of paths as they
// arrive.
#include "main/bus/ControlAdaptor.h"

#include <QTest>

using namespace vistrel;

class ControlAdaptorTest : public QObject
{
    Q_OBJECT

private slots:
    void resultsBecomeNamedErrors();
    void pathsLoseOneTrailingNul();
};

void ControlAdaptorTest::resultsBecomeNamedErrors()
{
    // Pairs a result with its expected D-Bus error name and a fragment the message must contain.
    // EmptyLibrary has no subject, yet its message must still mention the library.
    struct Case
    {
        ActionResult result;
        const char* name;
        QString subject;
        const char* shown; // what the message must name
    };
    const Case cases[] = {
        {ActionResult::NotFound, "org.example.vistrel1.Error.NotFound", QStringLiteral("/p/a.png"), "/p/a.png"},
        {ActionResult::NotAPicture, "org.example.vistrel1.Error.NotAPicture", QStringLiteral("/p"), "/p"},
        {ActionResult::NotAFolder, "org.example.vistrel1.Error.NotAFolder", QStringLiteral("/p"), "/p"},
        {ActionResult::BadPosition, "org.example.vistrel1.Error.BadPosition", QStringLiteral("diagonal"), "diagonal"},
        {ActionResult::EmptyLibrary, "org.example.vistrel1.Error.EmptyLibrary", QString(), "library"},
        {ActionResult::NoSuchMonitor, "org.example.vistrel1.Error.NoSuchMonitor",
         QStringLiteral("There is no monitor \"DP-9\". The monitors are: 1: DP-1 1920\u00D71080."), "1: DP-1"},
    };
    for (const Case& c : cases) {
        const ControlError error = controlError(c.result, c.subject);
        QCOMPARE(error.name, QString::fromLatin1(c.name));
        // On failure the message itself is printed, so a missing fragment is visible.
        QVERIFY2(error.message.contains(QString::fromLatin1(c.shown)), qPrintable(error.message));
    }
    // Done is no error.
    QVERIFY(controlError(ActionResult::Done, QStringLiteral("x")).name.isEmpty());
}

void ControlAdaptorTest::pathsLoseOneTrailingNul()
{
    // pathFromBus strips exactly one trailing NUL. Paths with a newline or a 0xff byte, and an
    // empty array, come through unchanged.
    const struct
    {
        QByteArray given;
        QByteArray path;
    } cases[] = {
        {QByteArray("/p/a.png"), QByteArray("/p/a.png")},
        {QByteArray("/p/a.png\0", 9), QByteArray("/p/a.png")},
        // Only one: a second NUL stays, and the session refuses the path as no file.
        {QByteArray("/p/a.png\0\0", 10), QByteArray("/p/a.png\0", 9)},
        {QByteArray("/p/odd\n\xff.png"), QByteArray("/p/odd\n\xff.png")},
        {QByteArray(), QByteArray()},
    };
    for (const auto& c : cases) {
        QCOMPARE(pathFromBus(c.given), c.path);
    }
}

// Runs the tests with a non-GUI application, since no window is involved.
QTEST_GUILESS_MAIN(ControlAdaptorTest)
#include "ControlAdaptorTest.moc"
