// The programs' windows on a private X server (Xvfb) as a dock or task list reads them: the window
// class that matches the menu entry (WM_CLASS, against the entry's StartupWMClass) and the icon at
// every size up to 256 pixels (_NET_WM_ICON).

#include "ProgramWorld.h"
#include "tests/support/XvfbServer.h"

#include <QFile>
#include <QSet>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

using namespace vistrel::test;

namespace {

struct CloseDisplay
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

// A property of 32-bit items (as longs, the way Xlib hands them out); empty when there is none.
QList<unsigned long> cardinals(Display* display, Window window, const char* name)
{
    const Atom property = XInternAtom(display, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QList<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items = QList<unsigned long>(values, values + count);
    }
    if (data) {
        XFree(data);
    }
    return items;
}

// The mapped top-level windows of process `pid`.
QList<Window> windowsOf(Display* display, qint64 pid)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    QList<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        const QList<unsigned long> owner = cardinals(display, children[i], "_NET_WM_PID");
        if (owner.size() == 1 && qint64(owner.first()) == pid &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            found << children[i];
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// A window may go between the listing and the reading: that is no error here.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The sizes of the pictures in _NET_WM_ICON: width, height, then the pixels, again and again.
QSet<int> iconSizes(Display* display, Window window)
{
    const QList<unsigned long> icon = cardinals(display, window, "_NET_WM_ICON");
    QSet<int> sizes;
    for (qsizetype at = 0; at + 2 <= icon.size();) {
        const auto width = qsizetype(icon[at]);
        const auto height = qsizetype(icon[at + 1]);
        if (width != height) {
            sizes << -1;
        }
        sizes << int(width);
        at += 2 + width * height;
    }
    return sizes;
}

// The StartupWMClass of the menu entry built with the programs.
QString entryWindowClass()
{
    QFile entry(QStringLiteral(VISTREL_DESKTOP_FILE));
    if (!entry.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("StartupWMClass=")) {
            return QString::fromUtf8(line.mid(15)).trimmed();
        }
    }
    return {};
}

} // namespace

class X11IdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = missingProgram({QStringLiteral("Xvfb"), QStringLiteral("dbus-daemon")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)")));
        }
        XSetErrorHandler(ignoreErrors);
    }

    void windowsMatchTheMenuEntryAndCarryTheIconAtEverySize_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        for (const ProgramStart& start : windowedPrograms()) {
            QTest::newRow(qPrintable(start.program)) << start.program << start.argument;
        }
    }

    void windowsMatchTheMenuEntryAndCarryTheIconAtEverySize()
    {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        const QString entryClass = entryWindowClass();
        QCOMPARE(entryClass, QStringLiteral("org.example.vistrel"));

        XvfbServer xvfb(QStringLiteral("800x600x24"));
        QVERIFY(!xvfb.display().isEmpty());
        const DisplayPtr display(XOpenDisplay(xvfb.display().toLocal8Bit().constData()));
        QVERIFY(display);
        ProgramWorld world;
        QVERIFY(world.ok());
        world.env().insert(QStringLiteral("DISPLAY"), xvfb.display());
        world.env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess* process = world.start({program, argument});

        // Each window with its class, once the program has set it: a window is listed by its
        // process as soon as it has one, and a short-lived one (the start's wait box) may be gone
        // before its class is read, so the list is taken again until every window has its class.
        QList<std::pair<Window, QStringList>> windows;
        const bool shown = waitUntil([&] {
            windows.clear();
            for (const Window window : windowsOf(display.get(), process->processId())) {
                XClassHint hint{};
                if (!XGetClassHint(display.get(), window, &hint)) {
                    return false;
                }
                windows.append(
                    {window, {QString::fromLocal8Bit(hint.res_name), QString::fromLocal8Bit(hint.res_class)}});
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            return !windows.isEmpty();
        });
        if (!shown) {
            QFAIL(qPrintable(program + QStringLiteral(" showed no window with a class:\n") +
                             ProgramWorld::stopAndReadErrors(process)));
        }
        const QString instance = program.section(QLatin1Char('/'), -1);
        for (const auto& [window, nameAndClass] : windows) {
            QCOMPARE(nameAndClass.at(1), entryClass);
            QCOMPARE(nameAndClass.at(0), instance);
            const QSet<int> sizes = iconSizes(display.get(), window);
            for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
                QVERIFY2(sizes.contains(size), qPrintable(QStringLiteral("no %1 px icon").arg(size)));
            }
            QVERIFY(!sizes.contains(-1));
        }
    }
};

QTEST_GUILESS_MAIN(X11IdentityTest)
#include "X11IdentityTest.moc"
