// The main program's bus interface, called from outside with gdbus on the test's private session
// bus (a real dbus-daemon), while the program sets the root window of a private X server: the
// methods, the properties, their change signals as a listener of the bus sees them, and the errors.
#include "tests/support/AppCopy.h"
#include "tests/support/XvfbServer.h"

#include <QImage>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

#include <filesystem>

#include <set>
#include <sys/stat.h>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// The argument every start of the main program in this file passes, for the copy started by
// startKelvore and for the second copy alike.
const QString kStart = QStringLiteral("~~..::zorp::..~~");
// Bus name, object path and interface of the program's bus object. call() sends to kDest at kPath,
// members() keeps only kInterface, and the dbus-monitor match rule repeats kPath literally, so a
// change here must reach that rule too.
const QString kDest = QStringLiteral("org.example.vistrel");
const QString kPath = QStringLiteral("/org/example/vistrel");
const QString kInterface = QStringLiteral("org.example.vistrel1");

// One gdbus run. The exit code stays -1 unless gdbus ended normally, and err holds the D-Bus error
// name and message that the error tests search.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs gdbus synchronously for up to 20 seconds. On timeout it kills and reaps the process and
// reports a message in err, so a hung call fails the test with a readable reason instead of
// blocking it.
Result gdbus(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("gdbus"), arguments);
    Result result;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("gdbus did not end");
        return result;
    }
    // A crashed gdbus maps to -1, so only a normal exit with code 0 counts as success in the
    // callers' checks.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A method name containing a dot is taken as fully qualified, such as
// org.freedesktop.DBus.Properties.Get; otherwise the interface is prefixed, so "Apply" becomes
// "org.example.vistrel1.Apply". The arguments follow as GVariant text, which gdbus parses.
Result call(const QString& method, const QStringList& arguments = {})
{
    return gdbus(QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), kDest,
                             QStringLiteral("--object-path"), kPath, QStringLiteral("--method"),
                             method.contains(QLatin1Char('.')) ? method : kInterface + QLatin1Char('.') + method} +
                 arguments);
}

// Returns gdbus's printed reply, a tuple around a variant such as "(<uint32 3>,)". That is why
// callers test with contains, and why a failed call leaves an empty string that matches nothing.
QString busProperty(const QString& name)
{
    return call(QStringLiteral("org.freedesktop.DBus.Properties.Get"), {kInterface, name}).out.trimmed();
}

// Bytes as GVariant text, as gdbus writes an array of bytes without a trailing NUL and reads any.
QString byteArrayText(const QByteArray& bytes)
{
    QStringList items;
    for (const char c : bytes) {
        // Going through unsigned char keeps bytes at 0x80 and above positive, so 0xff prints as
        // "0xff" rather than a sign-extended value; "a\n" becomes "[byte 0x61, 0x0a]".
        items << QStringLiteral("0x%1").arg(uint(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("[byte ") + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The interface's members with their signatures, as one introspection text describes them: a
// method's arguments with their direction ("in" when none is named), a signal's without.
std::set<QString> members(const QString& xml)
{
    // A set makes the comparison independent of the order and repetition in which the two
    // introspection texts list members.
    std::set<QString> found;
    QXmlStreamReader reader(xml);
    // True only between the start and end of the interface named kInterface. Members of the
    // standard interfaces in the live text are skipped this way.
    bool inside = false;
    QString kind;
    QString member;
    QStringList arguments;
    while (!reader.atEnd()) {
        reader.readNext();
        // The name and attributes are read for every token; for end elements and text the
        // attributes are empty.
        const QString tag = reader.name().toString();
        const auto attributes = reader.attributes();
        const QString name = attributes.value(QStringLiteral("name")).toString();
        if (reader.isStartElement() && tag == QLatin1String("interface")) {
            inside = name == kInterface;
        } else if (!inside) {
            continue;
        } else if (reader.isStartElement() && (tag == QLatin1String("method") || tag == QLatin1String("signal"))) {
            // A method or signal start resets the collected arguments, so each member's signature
            // holds only its own arg elements.
            kind = tag;
            member = name;
            arguments.clear();
        } else if (reader.isStartElement() && tag == QLatin1String("arg")) {
            const QString direction = attributes.value(QStringLiteral("direction")).toString();
            const QString type = attributes.value(QStringLiteral("type")).toString();
            if (kind == QLatin1String("signal")) {
                arguments << type;
            } else {
                // Defaulting an unnamed direction to "in" makes an interface file that omits the
                // direction and a live reply that states it produce the same entry, such as
                // "method Apply(in ay,in s)".
                arguments << (direction.isEmpty() ? QStringLiteral("in") : direction) + QLatin1Char(' ') + type;
            }
        } else if (reader.isEndElement() && (tag == QLatin1String("method") || tag == QLatin1String("signal"))) {
            // The entry is only complete at the member's end element, after all of its arg
            // elements have been seen.
            found.insert(kind + QLatin1Char(' ') + member + QLatin1Char('(') + arguments.join(QLatin1Char(',')) +
                         QLatin1Char(')'));
        } else if (reader.isStartElement() && tag == QLatin1String("property")) {
            // A property is recorded at its start element as "property <name> <type> <access>", so
            // a change of type or access shows up as a mismatch.
            found.insert(QStringLiteral("property ") + name + QLatin1Char(' ') +
                         attributes.value(QStringLiteral("type")).toString() + QLatin1Char(' ') +
                         attributes.value(QStringLiteral("access")).toString());
        } else if (reader.isEndElement() && tag == QLatin1String("interface")) {
            inside = false;
        }
    }
    return found;
}

// A solid 64x48 PNG. The save result is returned so that the caller's QVERIFY catches a failed
// write.
bool writePicture(const QString& path, Qt::GlobalColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "PNG");
}

} // namespace

// Qt Test runs the slots in declaration order, and they share one running program and one monitor.
// Later cases rely on the state earlier ones leave: the applied wallpapers, the history, and the
// program having quit before emptyLibraryIsAnError.
class ControlBusProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void introspectionMatchesTheInterfaceFile();
    void propertiesAreRead();
    void applyIsToldToListeners();
    void anyFileNameTravels();
    void previousWalksBackAndNextForward();
    void errorsAreNamed();
    void autoChangeIsSetWithoutTimer();
    void nextShowHideQuit();
    void emptyLibraryIsAnError();
    void aNameHeldElsewhereIsSaidOnce();

private:
    // Starts the main program on `library` and waits until it answers on the bus.
    QProcess* startKelvore(const std::vector<LibraryEntry>& library);
    // Counts occurrences of text in everything dbus-monitor has printed so far. Tests compare a
    // count taken before an action with a later one, because earlier signals stay in the record.
    int monitorCount(const QString& text) const;

    // m_kelvore is the program currently under test and is replaced by emptyLibraryIsAnError. m_a,
    // m_b and m_odd hold file names as raw bytes, since m_odd is not valid UTF-8.
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<AppCopy> m_copy;
    QTemporaryDir m_pictures;
    QProcess m_monitor;
    QProcess* m_kelvore = nullptr;
    QByteArray m_a, m_b, m_odd;
};

QProcess* ControlBusProcessTest::startKelvore(const std::vector<LibraryEntry>& library)
{
    // The library file is written before the start, so the program loads it at startup.
    writeLibraryFile(m_copy->appFile(QStringLiteral("Library.ostr")).toStdString(), library);
    QProcess* kelvore = m_copy->start(QStringLiteral("Kelvore"), {kStart});
    // Ready once the whole interface answers (its properties come with the loaded library).
    waitUntil(
        [] {
            // The GetAll reply carries LibraryCount only once the library is loaded. waitUntil's
            // result is not checked here; the caller verifies the count itself.
            return call(QStringLiteral("org.freedesktop.DBus.Properties.GetAll"), {kInterface})
                .out.contains(QStringLiteral("LibraryCount"));
        },
        20000);
    return kelvore;
}

int ControlBusProcessTest::monitorCount(const QString& text) const
{
    // The "seen" property holds the monitor's whole output, appended chunk by chunk in
    // initTestCase.
    return int(const_cast<QProcess&>(m_monitor).property("seen").toString().count(text));
}

void ControlBusProcessTest::initTestCase()
{
    // The test only runs when a session bus address is set, so the program and gdbus meet on the
    // same bus.
    QVERIFY2(!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty(), "no private session bus");
    // A private X server with a 640x480 screen at depth 24. An empty display name means it failed
    // to come up.
    m_server = std::make_unique<XvfbServer>(QStringLiteral("640x480x24"));
    QVERIFY2(!m_server->display().isEmpty(), "Xvfb did not start");
    m_copy = std::make_unique<AppCopy>();
    QVERIFY(m_copy->ok());
    // The copy's environment points the program at this server, so its desktop changes land on
    // that root window.
    m_copy->env().insert(QStringLiteral("DISPLAY"), m_server->display());

    // encodeName gives the folder's bytes, so the odd name below can be built from bytes that
    // QString could not carry.
    const QByteArray folder = QFile::encodeName(m_pictures.path());
    m_a = folder + "/a.png";
    m_b = folder + "/b.png";
    // A new line and bytes that are not UTF-8 in the name.
    m_odd = folder + "/odd\nname \xff\xfe.png";
    QVERIFY(writePicture(QFile::decodeName(m_a), Qt::red));
    QVERIFY(writePicture(QFile::decodeName(m_b), Qt::blue));
    // Qt's file names are text: the name's bytes are written as they are.
    std::error_code error;
    // Copying through std::filesystem with the raw bytes creates a file whose name holds the
    // newline and the 0xff 0xfe bytes exactly.
    QVERIFY(std::filesystem::copy_file(m_a.toStdString(), m_odd.toStdString(), error));
    QVERIFY(std::filesystem::is_regular_file(m_odd.toStdString()));

    // The outside listener: every signal of the interface and every property change.
    connect(&m_monitor, &QProcess::readyReadStandardOutput, this, [this] {
        m_monitor.setProperty("seen", m_monitor.property("seen").toString() +
                                          QString::fromUtf8(m_monitor.readAllStandardOutput()));
    });
    // The match rule keeps only signals on the program's object path. The monitor starts before
    // the program, so signals from its startup are recorded too.
    m_monitor.start(QStringLiteral("dbus-monitor"),
                    {QStringLiteral("--session"), QStringLiteral("type='signal',path='/org/example/vistrel'")});
    QVERIFY(m_monitor.waitForStarted());

    // Three entries, named a, b and odd, so that initTestCase can expect a LibraryCount of 3.
    m_kelvore = startKelvore({{"a", m_a.toStdString()}, {"b", m_b.toStdString()}, {"odd", m_odd.toStdString()}});
    QVERIFY2(busProperty(QStringLiteral("LibraryCount")).contains(QStringLiteral("uint32 3")),
             qPrintable(busProperty(QStringLiteral("LibraryCount"))));
}

void ControlBusProcessTest::cleanupTestCase()
{
    // Qt's folders remove only names that are text.
    std::error_code error;
    // This runs before the temporary folder is removed, so that removal does not meet a name it
    // cannot handle.
    std::filesystem::remove(m_odd.toStdString(), error);
    m_monitor.kill();
    m_monitor.waitForFinished();
    if (m_copy) {
        // m_copy is null when initTestCase failed before creating it.
        m_copy->stopAll();
    }
}

void ControlBusProcessTest::introspectionMatchesTheInterfaceFile()
{
    const Result live = gdbus({QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                               kDest, QStringLiteral("--object-path"), kPath, QStringLiteral("--xml")});
    QCOMPARE(live.exitCode, 0);
    QFile file(QStringLiteral(VISTREL_INTERFACE_XML));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::set<QString> described = members(QString::fromUtf8(file.readAll()));
    // Checks that the parser found a known member, so two empty sets, for example from a wrong
    // interface name, cannot pass as equal.
    QVERIFY(described.count(QStringLiteral("method Apply(in ay,in s)")) == 1);
    const std::set<QString> served = members(live.out);
    // Comparing as string lists makes a failure print both member lists.
    QCOMPARE(QStringList(served.begin(), served.end()), QStringList(described.begin(), described.end()));
}

void ControlBusProcessTest::propertiesAreRead()
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Startup values, read before any apply. CurrentWallpaper is an empty byte array here and is
    // set by the tests that follow.
    const Case cases[] = {
        {"LibraryCount", "<uint32 3>"}, {"AutoChange", "<false>"},     {"Random", "<false>"},
        {"Interval", "<uint32 1>"},     {"Visibility", "<uint32 75>"}, {"Opacity", "<uint32 75>"},
        {"WindowVisible", "<true>"},    {"Position", "<'stretch'>"},   {"CurrentWallpaper", "<@ay []>"},
    };
    for (const Case& c : cases) {
        QVERIFY2(
            busProperty(QString::fromLatin1(c.name)).contains(QString::fromLatin1(c.expected)),
            qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": ") + busProperty(QString::fromLatin1(c.name))));
    }
}

void ControlBusProcessTest::applyIsToldToListeners()
{
    // The count before the call; signals from earlier steps are already in the monitor's record.
    const int changedBefore = monitorCount(QStringLiteral("member=WallpaperChanged"));
    // A GLib bytestring, with its trailing NUL.
    const Result applied =
        call(QStringLiteral("Apply"), {QStringLiteral("b'%1'").arg(QString::fromUtf8(m_a)), QStringLiteral("tile")});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.err));
    QVERIFY(waitUntil([&] { return monitorCount(QStringLiteral("member=WallpaperChanged")) > changedBefore; }));
    QVERIFY(waitUntil([&] { return busProperty(QStringLiteral("Position")).contains(QStringLiteral("'tile'")); }));
    // The PropertiesChanged signal must name both changed properties, CurrentWallpaper and
    // Position.
    QVERIFY(waitUntil([&] {
        const QString seen = m_monitor.property("seen").toString();
        return seen.contains(QStringLiteral("member=PropertiesChanged")) &&
               seen.contains(QStringLiteral("\"CurrentWallpaper\"")) && seen.contains(QStringLiteral("\"Position\""));
    }));
    QVERIFY2(busProperty(QStringLiteral("CurrentWallpaper")).contains(byteArrayText(m_a)),
             qPrintable(busProperty(QStringLiteral("CurrentWallpaper"))));
    // Recorded as an apply in the window records it.
    QVERIFY(waitUntil([&] { return m_copy->settingsHold(QStringLiteral("wPosition=Tile")); }));
    // An apply over the bus must not raise any prompt.
    QVERIFY2(m_copy->prompts().isEmpty(), qPrintable(m_copy->prompts().join(QLatin1Char('\n'))));
}

void ControlBusProcessTest::anyFileNameTravels()
{
    // The name is sent byte by byte so that its newline and non-UTF-8 bytes arrive unchanged; the
    // check then reads them back the same way.
    const Result applied = call(QStringLiteral("Apply"), {byteArrayText(m_odd), QStringLiteral("center")});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.err));
    QVERIFY(waitUntil([&] { return busProperty(QStringLiteral("CurrentWallpaper")).contains(byteArrayText(m_odd)); }));
    QVERIFY(busProperty(QStringLiteral("Position")).contains(QStringLiteral("'center'")));
}

// The wallpapers applied above: the first in tile, the odd name in center.
void ControlBusProcessTest::previousWalksBackAndNextForward()
{
    // Waits for the state left by anyFileNameTravels: the odd name, shown in center.
    QVERIFY(waitUntil([&] { return busProperty(QStringLiteral("CurrentWallpaper")).contains(byteArrayText(m_odd)); }));
    // Previous restores both the picture and the position it was applied with: m_a in tile.
    const Result back = call(QStringLiteral("Previous"));
    QVERIFY2(back.exitCode == 0, qPrintable(back.err));
    QVERIFY(waitUntil([&] { return busProperty(QStringLiteral("CurrentWallpaper")).contains(byteArrayText(m_a)); }));
    QVERIFY(busProperty(QStringLiteral("Position")).contains(QStringLiteral("'tile'")));
    const Result forward = call(QStringLiteral("Next"));
    QVERIFY2(forward.exitCode == 0, qPrintable(forward.err));
    QVERIFY(waitUntil([&] { return busProperty(QStringLiteral("CurrentWallpaper")).contains(byteArrayText(m_odd)); }));
    QVERIFY(busProperty(QStringLiteral("Position")).contains(QStringLiteral("'center'")));
    // The history is the user's file, with the odd name whole.
    QFile history(m_copy->appFile(QStringLiteral("History.txt")));
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QByteArray text = history.readAll();
    // The history file starts with its header line, and the center apply appears as a "Center"
    // entry followed by a tab.
    QVERIFY2(text.startsWith("Vistrel history 1\n"), text.constData());
    QVERIFY2(text.contains("Center\t"), text.constData());
}

void ControlBusProcessTest::errorsAreNamed()
{
    const QString folder = m_pictures.path();
    // A text file with a picture's extension, so that the refusal must come from its content and
    // not from its name.
    QFile text(folder + QStringLiteral("/notes.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all\n");
    text.close();
    const QString fifo = folder + QStringLiteral("/pipe.png");
    // A named pipe with a picture's extension. The case comment below explains why it must be
    // refused without being opened.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    struct Case
    {
        QString path;
        QString position;
        QString error;
    };
    // Each case gives a path, a position and the error name expected in the reply. "Tile" fails
    // while "tile" is accepted, so position names are compared case-sensitively.
    const Case cases[] = {
        {folder, QStringLiteral("tile"), QStringLiteral("NotAPicture")},
        {folder + QStringLiteral("/missing.png"), QStringLiteral("tile"), QStringLiteral("NotFound")},
        // Refused without being opened: a reader would wait for a writer.
        {fifo, QStringLiteral("tile"), QStringLiteral("NotAPicture")},
        {text.fileName(), QStringLiteral("tile"), QStringLiteral("NotAPicture")},
        {QString::fromUtf8(m_a), QStringLiteral("diagonal"), QStringLiteral("BadPosition")},
        {QString::fromUtf8(m_a), QStringLiteral("Tile"), QStringLiteral("BadPosition")},
    };
    for (const Case& c : cases) {
        const Result refused = call(QStringLiteral("Apply"), {QStringLiteral("b'%1'").arg(c.path), c.position});
        QVERIFY2(refused.exitCode != 0, qPrintable(c.path));
        QVERIFY2(refused.err.contains(QStringLiteral("org.example.vistrel1.Error.") + c.error),
                 qPrintable(refused.err));
        // A message a person can read names what was asked for.
        QVERIFY2(refused.err.contains(c.error == QLatin1String("BadPosition") ? c.position : c.path),
                 qPrintable(refused.err));
    }
    // A file that starts as a picture and breaks off passes the first look: the answer waits for
    // the desktop, which keeps what it showed, and says so.
    const QString broken = folder + QStringLiteral("/broken.png");
    QVERIFY(writePicture(broken, Qt::red));
    // Cutting the file to 60 bytes keeps a PNG start but loses the image data.
    QVERIFY(QFile::resize(broken, 60));
    // The reply text before the failed apply; it must come back unchanged afterwards.
    const QString before = busProperty(QStringLiteral("CurrentWallpaper"));
    const Result notSet = call(QStringLiteral("Apply"), {QStringLiteral("b'%1'").arg(broken), QStringLiteral("tile")});
    // On failure the printed text is gdbus's output, which shows what was wrongly accepted.
    QVERIFY2(notSet.exitCode != 0, qPrintable(notSet.out));
    QVERIFY2(notSet.err.contains(QStringLiteral("org.example.vistrel1.Error.NotSet")), qPrintable(notSet.err));
    QVERIFY2(notSet.err.contains(broken), qPrintable(notSet.err));
    QCOMPARE(busProperty(QStringLiteral("CurrentWallpaper")), before);
    QVERIFY2(m_copy->prompts().isEmpty(), qPrintable(m_copy->prompts().join(QLatin1Char('\n'))));
}

void ControlBusProcessTest::autoChangeIsSetWithoutTimer()
{
    // All three properties change together here: AutoChange, Interval at 7 and Random.
    const Result set =
        call(QStringLiteral("SetAutoChange"), {QStringLiteral("true"), QStringLiteral("7"), QStringLiteral("true")});
    QVERIFY2(set.exitCode == 0, qPrintable(set.err));
    QVERIFY(busProperty(QStringLiteral("AutoChange")).contains(QStringLiteral("<true>")));
    QVERIFY(busProperty(QStringLiteral("Interval")).contains(QStringLiteral("<uint32 7>")));
    QVERIFY(busProperty(QStringLiteral("Random")).contains(QStringLiteral("<true>")));
    QVERIFY(waitUntil([&] {
        const QString seen = m_monitor.property("seen").toString();
        return seen.contains(QStringLiteral("\"Interval\"")) && seen.contains(QStringLiteral("\"AutoChange\"")) &&
               seen.contains(QStringLiteral("\"Random\""));
    }));
    // The interval of 7 minutes also reaches the settings file.
    QVERIFY(waitUntil([&] { return m_copy->settingsHold(QStringLiteral("ChangeInterval=7")); }));
    // The largest interval the interface carries is kept as it is.
    QCOMPARE(call(QStringLiteral("SetAutoChange"),
                  {QStringLiteral("true"), QStringLiteral("4294967295"), QStringLiteral("true")})
                 .exitCode,
             0);
    QVERIFY(busProperty(QStringLiteral("Interval")).contains(QStringLiteral("<uint32 4294967295>")));
    // The interval goes back to 7 so that the next call can show that 0 keeps it.
    QCOMPARE(
        call(QStringLiteral("SetAutoChange"), {QStringLiteral("true"), QStringLiteral("7"), QStringLiteral("true")})
            .exitCode,
        0);
    // 0 minutes keeps the interval; switching off is told.
    QCOMPARE(
        call(QStringLiteral("SetAutoChange"), {QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("false")})
            .exitCode,
        0);
    // After the call with 0 minutes, Interval still reads 7 while AutoChange reads false.
    QVERIFY(busProperty(QStringLiteral("Interval")).contains(QStringLiteral("<uint32 7>")));
    QVERIFY(busProperty(QStringLiteral("AutoChange")).contains(QStringLiteral("<false>")));
}

void ControlBusProcessTest::nextShowHideQuit()
{
    const int before = monitorCount(QStringLiteral("member=WallpaperChanged"));
    // With autochange now off, the change comes from the Next call itself and is seen as a new
    // WallpaperChanged signal.
    QCOMPARE(call(QStringLiteral("Next")).exitCode, 0);
    QVERIFY(waitUntil([&] { return monitorCount(QStringLiteral("member=WallpaperChanged")) > before; }));

    QCOMPARE(call(QStringLiteral("Hide")).exitCode, 0);
    QVERIFY(waitUntil([] { return busProperty(QStringLiteral("WindowVisible")).contains(QStringLiteral("<false>")); }));
    QCOMPARE(call(QStringLiteral("Show")).exitCode, 0);
    QVERIFY(waitUntil([] { return busProperty(QStringLiteral("WindowVisible")).contains(QStringLiteral("<true>")); }));
    // The visibility change must also reach listeners as a PropertiesChanged entry.
    QVERIFY(
        waitUntil([&] { return m_monitor.property("seen").toString().contains(QStringLiteral("\"WindowVisible\"")); }));

    // Quit must end the program normally with code 0. The next test starts a new program and needs
    // this one gone.
    QCOMPARE(call(QStringLiteral("Quit")).exitCode, 0);
    QVERIFY(m_kelvore->waitForFinished(20000));
    QCOMPARE(m_kelvore->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_kelvore->exitCode(), 0);
    QVERIFY2(m_copy->prompts().isEmpty(), qPrintable(m_copy->prompts().join(QLatin1Char('\n'))));
}

void ControlBusProcessTest::emptyLibraryIsAnError()
{
    // Depends on nextShowHideQuit having ended the first program, so the new one is alone on the
    // bus name.
    QVERIFY(m_kelvore->state() == QProcess::NotRunning);
    // Without a history file, Previous has nothing to go back to.
    QVERIFY(QFile::remove(m_copy->appFile(QStringLiteral("History.txt"))));
    // An empty library: LibraryCount becomes 0, which the last test relies on.
    m_kelvore = startKelvore({});
    const Result noHistory = call(QStringLiteral("Previous"));
    QVERIFY(noHistory.exitCode != 0);
    QVERIFY2(noHistory.err.contains(QStringLiteral("org.example.vistrel1.Error.NoHistory")), qPrintable(noHistory.err));
    const Result refused = call(QStringLiteral("Next"));
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QStringLiteral("org.example.vistrel1.Error.EmptyLibrary")), qPrintable(refused.err));
    // The EmptyLibrary message must mention the library.
    QVERIFY2(refused.err.contains(QStringLiteral("library")), qPrintable(refused.err));
}

// Another program of the user holds the bus name (here the Vistrel of another copy, with a lock
// folder of its own): the program runs on unreachable, and says so once on standard error.
void ControlBusProcessTest::aNameHeldElsewhereIsSaidOnce()
{
    // A second, separate copy with two library entries. It starts while the program from
    // emptyLibraryIsAnError still holds the bus name.
    AppCopy other;
    QVERIFY(other.ok());
    other.writeLibrary(2);
    QProcess second;
    second.setProcessEnvironment(other.env());
    second.start(other.appFile(QStringLiteral("Kelvore")), {kStart});
    QVERIFY(second.waitForStarted());
    QByteArray said;
    const QByteArray expected =
        "Vistrel: another program holds the name org.example.vistrel on the session bus, so the "
        "vistrel command cannot reach this Vistrel.\n";
    // Standard error is collected until the expected line appears; the collected text is printed
    // on failure.
    QVERIFY2(waitUntil([&] {
                 said += second.readAllStandardError();
                 return said.contains(expected);
             }),
             said.constData());
    // Up and settled, and said no more.
    QVERIFY(waitUntil([&] { return other.settingsHold(QStringLiteral("Visibility=75")); }));
    said += second.readAllStandardError();
    QCOMPARE(said.count(expected), 1);
    QCOMPARE(second.state(), QProcess::Running);
    // The first one (of the case before, with its empty library) still answers for the name.
    QVERIFY(busProperty(QStringLiteral("LibraryCount")).contains(QStringLiteral("uint32 0")));
    second.kill();
    second.waitForFinished();
}

// The test process itself needs no GUI; the windows belong to the programs it starts.
QTEST_GUILESS_MAIN(ControlBusProcessTest)
#include "ControlBusProcessTest.moc"
