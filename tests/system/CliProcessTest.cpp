// The `vistrel` command as a user runs it: from a copy of the application folder laid out as the
// build tree lays it out (bin/vistrel beside app/), against the built main program on the test's
// private session bus (a real dbus-daemon) and a private X server. Its exit codes and messages,
// `status --json` read with a JSON parser and compared with the properties as busctl reads them,
// `apply` and `status` without the main program (and without any bus), and many clients at once.
#include "common/WallpaperHistory.h"
#include "tests/support/AppCopy.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/Wait.h"
#include "tests/support/Xrandr.h"
#include "tests/support/XvfbServer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Last: Xlib's macros (Bool, None) would break the Qt headers above.
#include "tests/support/RootWindowImage.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

const QString kStart = QStringLiteral("~~..::zorp::..~~");

// What one run of the command left behind. exitCode stays -1 when the command did not end within
// its time or was ended by a signal, so any comparison with 0, 1 or 2 then fails. out is kept as
// raw bytes because `status` and `monitors` print file names that need not be UTF-8. err is
// decoded text.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// The environments a command may meet: the test's private bus, a bus address that leads nowhere,
// no bus at all (no address, and no bus socket in the runtime folder), and no address with the
// bus at its standard place, $XDG_RUNTIME_DIR/bus.
enum class Bus
{
    Private,
    Nowhere,
    Absent,
    // No address, with XDG_RUNTIME_DIR taken from the runner's own environment, where the test's
    // world keeps the private bus socket. The command must find the bus by its standard place
    // alone.
    StandardSocket,
};

// History paths are std::string bytes. They are copied byte for byte with the explicit size, so
// bytes such as 0xff survive, and compared with what QFile::encodeName gives.
QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The wallpaper's colour at `point`, under whatever window stands there.
QColor wallpaperColourAt(const QString& display, QPoint point)
{
    // Unlike rootColour, this reads the root's background picture, so the colour of a monitor
    // shows even where the running program's window stands over it. A null image gives an invalid
    // QColor, which equals none of the named colours the tests compare with.
    const QImage root = rootPixmapImage(display);
    return root.isNull() ? QColor() : root.pixelColor(point);
}

// Samples the middle of the shown root window, (160, 120) on the 320x240 server. A 64x48 picture
// covers that point when centred, tiled or stretched, so the colour names the picture in force. A
// null image gives an invalid QColor that matches no expected colour.
QColor rootColour(const QString& display)
{
    const QImage root = rootWindowImage(display);
    return root.isNull() ? QColor() : root.pixelColor(root.width() / 2, root.height() / 2);
}

// A socket that counts who connects and hangs up on them at once: whatever libdbus tries on it
// ends quickly, and the count says whether it was tried at all.
class CountingSocket
{
public:
    // The socket is made with SOCK_CLOEXEC, so the command started afterwards does not inherit it.
    // Any failure before listen returns early with ok() still false and no thread started.
    explicit CountingSocket(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path of sun_path's size or longer is refused. A shorter one leaves at least one zero
        // byte from the {}-initialised address after the copied bytes.
        if (m_fd < 0 || path.size() >= sizeof(address.sun_path)) {
            return;
        }
        std::copy(path.begin(), path.end(), address.sun_path);
        // bind fails when anything already exists at the path. The backlog of 8 only bounds the
        // connections waiting for accept at one time.
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_fd, 8) != 0) {
            return;
        }
        m_ok = true;
        // The thread starts only after a successful listen. When the constructor returns early,
        // the destructor finds nothing joinable and only closes the descriptor.
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd wait{m_fd, POLLIN, 0};
                // Polls in 50 ms slices so the loop sees m_stop within about 50 ms of the
                // destructor setting it. A blocking accept would make that join wait until someone
                // connected.
                if (::poll(&wait, 1, 50) == 1) {
                    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) {
                        // Counted before the close. The client meets an immediate hang-up, so
                        // whatever it tries ends quickly, while the count still records that it
                        // came.
                        ++m_connections;
                        ::close(client);
                    }
                }
            }
        });
    }
    // Stops and joins the thread before closing the listening descriptor, so the loop never polls
    // a descriptor that is already closed. The socket file stays on disk; it lies in the case's
    // QTemporaryDir.
    ~CountingSocket()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Not copyable: the thread captures this, and a copy would close the same descriptor a second
    // time.
    CountingSocket(const CountingSocket&) = delete;
    CountingSocket& operator=(const CountingSocket&) = delete;

    bool ok() const { return m_ok; }
    int connections() const { return m_connections; }

private:
    int m_fd = -1;
    bool m_ok = false;
    // Atomics because the destructor and connections() run on the test's thread while the accept
    // loop writes and reads from its own.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace

// One Xvfb server, one application copy with the command at bin/vistrel, and one folder of
// pictures serve every case. init removes settings and history before each case, and cleanup stops
// the main program and fails on any box left in the prompt log.
class CliProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void helpAndVersion();
    void usageErrorsExitTwo();
    void trustsTheStandardBusSocketOnlyWhenItIsTheUsers_data();
    void trustsTheStandardBusSocketOnlyWhenItIsTheUsers();
    void autoOnFailsWhenTheSettingCannotBeSaved();
    void withoutTheProgramOnlyApplyAndStatusWork_data();
    void withoutTheProgramOnlyApplyAndStatusWork();
    void applyRefusesWhatIsNoPicture_data();
    void applyRefusesWhatIsNoPicture();
    void offlineApplyPaintsEachPhotoFormat_data();
    void offlineApplyPaintsEachPhotoFormat();
    void openWithTellsFailuresOnTheDesktop_data();
    void openWithTellsFailuresOnTheDesktop();
    void offlineApplyIsShownByTheProgramStartedAfterwards();
    void eachCommandDrivesTheRunningProgram();
    void statusJsonIsTheBusProperties();
    void concurrentNextKeepsTheHistoryConsistent();
    void followsAFolderWithOrWithoutTheProgram();
    void putsAPictureOnOneMonitorAndListsTheMonitors();
    void saysWhenVistrelEndsBeforeItAnswers();

private:
    // Runs m_command with the copy's environment, changed as `bus` says, in `folder` when it is
    // given, and waits up to 30 s for it to end.
    Run vistrel(const QStringList& arguments, Bus bus = Bus::Private, const QString& folder = {});
    // `vistrel apply FILE more...` with a file name of any bytes, which Qt's process arguments
    // (text) could not carry: the shell's printf makes them.
    Run applyBytes(const QByteArray& file, const QStringList& more, Bus bus = Bus::Private);
    // Starts the main program on the library and waits until its interface answers.
    QProcess* startKelvore();
    void stopKelvore();
    QJsonObject busProperties();
    // Whether the running program's interface lists `method`, judged from gdbus's introspection
    // text.
    bool serves(const QString& method);
    QString picture(const QString& name) const { return m_pictures.filePath(name); }

    // Created once in initTestCase. Its display goes into the copy's environment, so every program
    // and command started from the copy draws there.
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<AppCopy> m_copy;
    // Holds the four one-colour pictures, the odd byte names, and the non-pictures notes.png,
    // pipe.png and folder.png. The library names only red, green and blue.
    QTemporaryDir m_pictures;
    // The copied command. applyBytes swaps it for bash for one call and puts it back.
    QString m_command;
    // Set by startKelvore from the copy's start and never deleted here. It is null when the case
    // started no main program, and stopKelvore sets it back to null.
    QProcess* m_kelvore = nullptr;
    // Pictures whose names have capitals, blanks and bytes that are not UTF-8, and one also a line
    // break, which a settings line cannot hold.
    QByteArray m_odd;
    // Both are copies of yellow.png, so applying either one turns the root yellow.
    QByteArray m_newLine;
};

// Each call starts again from the copy's environment, so what one Bus value changes never leaks
// into the next call.
Run CliProcessTest::vistrel(const QStringList& arguments, Bus bus, const QString& folder)
{
    QProcessEnvironment env = m_copy->env();
    // The address names a path in the copy called nobus, where no code here opens a socket, so
    // connecting fails instead of reaching any bus.
    if (bus == Bus::Nowhere) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_copy->file(QStringLiteral("nobus")));
    } else if (bus == Bus::Absent) {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    } else if (bus == Bus::StandardSocket) {
        // The test's own world keeps its bus there (tests/hermetic).
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // Overrides whatever the copy's environment holds with the runner's own runtime folder,
        // where the private bus socket is expected.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(m_command, arguments);
    Run run;
    // On a time-out the command is killed and reaped, so no stray process outlives the call. The
    // message goes into err for the failing check to show.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("vistrel did not end");
        return run;
    }
    // A command ended by a signal reports -1 rather than the exit code QProcess keeps, which
    // carries no meaning for a crash.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    // stderr is decoded with the local 8-bit codec because the messages quote file names as the
    // system encodes them.
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

Run CliProcessTest::applyBytes(const QByteArray& file, const QStringList& more, Bus bus)
{
    // Each byte becomes \xHH. A byte 0xff gives \xff and a space gives \x20, so the argument is
    // plain ASCII that QProcess can pass, and bash's printf '%b' turns it back into the exact
    // bytes.
    QString escaped;
    for (const char c : file) {
        escaped += QStringLiteral("\\x%1").arg(uint(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0'));
    }
    // In bash -c, $0 is the real command, $1 the escaped name and "${@:2}" the entries of `more`,
    // passed unchanged after the file. exec makes the command's own exit code the shell's.
    const QString script = QStringLiteral("exec \"$0\" apply \"$(printf '%b' \"$1\")\" \"${@:2}\"");
    // std::exchange makes vistrel() start bash for this one call and hands back the real command,
    // which becomes the script's $0. m_command is restored right after.
    const QString command = std::exchange(m_command, QStringLiteral("bash"));
    const Run run = vistrel(QStringList{QStringLiteral("-c"), script, command, escaped} + more, bus);
    m_command = command;
    return run;
}

// The interface's properties as busctl reads them: name to the JSON of its value.
QJsonObject CliProcessTest::busProperties()
{
    QJsonObject properties;
    // One busctl call per property. If any one fails, for example before the program has taken its
    // name on the bus, the whole result is empty. startKelvore relies on that when it waits for
    // LibraryCount.
    for (const char* name : {"CurrentWallpaper", "Position", "AutoChange", "Interval", "Random", "Visibility",
                             "Opacity", "WindowVisible", "LibraryCount"}) {
        QProcess busctl;
        busctl.setProcessEnvironment(m_copy->env());
        busctl.start(QStringLiteral("busctl"),
                     {QStringLiteral("--user"), QStringLiteral("--json=short"), QStringLiteral("get-property"),
                      QStringLiteral("org.example.vistrel"), QStringLiteral("/org/example/vistrel"),
                      QStringLiteral("org.example.vistrel1"), QString::fromLatin1(name)});
        if (!busctl.waitForFinished(20000) || busctl.exitCode() != 0) {
            return {};
        }
        properties.insert(
            QString::fromLatin1(name),
            QJsonDocument::fromJson(busctl.readAllStandardOutput()).object().value(QStringLiteral("data")));
    }
    return properties;
}

bool CliProcessTest::serves(const QString& method)
{
    QProcess gdbus;
    gdbus.setProcessEnvironment(m_copy->env());
    gdbus.start(QStringLiteral("gdbus"), {QStringLiteral("introspect"), QStringLiteral("--session"),
                                          QStringLiteral("--dest"), QStringLiteral("org.example.vistrel"),
                                          QStringLiteral("--object-path"), QStringLiteral("/org/example/vistrel")});
    gdbus.waitForFinished(20000);
    // Looks for the method name followed by "(", for example "Previous(". If gdbus fails or times
    // out its output is empty and the answer is false.
    return QString::fromUtf8(gdbus.readAllStandardOutput()).contains(method + QStringLiteral("("));
}

QProcess* CliProcessTest::startKelvore()
{
    // The main program runs under the copy's environment as it stands. That is offscreen unless a
    // case changes QT_QPA_PLATFORM first, as the monitors case does.
    m_kelvore = m_copy->start(QStringLiteral("Kelvore"), {kStart});
    // Ends once every property, LibraryCount among them, can be read, or after 30 s. The result is
    // not checked here, so callers check the process state or a property themselves.
    waitUntil([this] { return busProperties().contains(QStringLiteral("LibraryCount")); }, 30000);
    return m_kelvore;
}

void CliProcessTest::stopKelvore()
{
    // Only a program still running is asked to quit through the command, so a case that already
    // quit it costs no extra wait. After 20 s without an end it is killed.
    if (m_kelvore && m_kelvore->state() != QProcess::NotRunning) {
        vistrel({QStringLiteral("quit")});
        if (!m_kelvore->waitForFinished(20000)) {
            m_kelvore->kill();
        }
        m_kelvore->waitForFinished();
    }
    // Reset even when the program had already ended, so the next case never acts on this case's
    // process.
    m_kelvore = nullptr;
}

void CliProcessTest::initTestCase()
{
    // Checked before anything starts. Every case that runs Kelvore or asks busctl reaches the
    // program over this private session bus.
    QVERIFY2(!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty(), "no private session bus");
    m_server = std::make_unique<XvfbServer>(QStringLiteral("320x240x24"));
    QVERIFY2(!m_server->display().isEmpty(), "Xvfb did not start");
    m_copy = std::make_unique<AppCopy>();
    QVERIFY(m_copy->ok());
    m_copy->env().insert(QStringLiteral("DISPLAY"), m_server->display());
    // The plain X11 root backend, whatever desktop the person running the tests uses.
    m_copy->env().remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // With neither variable set, the programs fall to the plain X11 root, which the root-colour
    // checks read.
    m_copy->env().remove(QStringLiteral("WAYLAND_DISPLAY"));

    // The command where the build puts it, beside the application folder.
    QVERIFY(QDir().mkpath(m_copy->file(QStringLiteral("bin"))));
    m_command = m_copy->file(QStringLiteral("bin/vistrel"));
    QVERIFY(QFile::copy(QStringLiteral(VISTREL_COMMAND), m_command));
    // Copied with the original's permissions so the copy keeps its execute bit. It is placed at
    // bin/vistrel beside the copy's application folder.
    QVERIFY(QFile::setPermissions(m_command, QFile::permissions(QStringLiteral(VISTREL_COMMAND))));

    for (const auto& [name, colour] : {std::pair{"red.png", Qt::red}, std::pair{"green.png", Qt::green},
                                       std::pair{"blue.png", Qt::blue}, std::pair{"yellow.png", Qt::yellow}}) {
        // 64x48 and all one colour. Centred, tiled or stretched on the 320x240 root, the picture
        // always covers the middle that rootColour samples.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(picture(QString::fromLatin1(name)), "PNG"));
    }
    // Kept as byte arrays, since a QString would not hold 0xff and 0xfe exactly. The copies below
    // go through std::filesystem, which takes the names as bytes.
    m_odd = QFile::encodeName(m_pictures.path()) + "/Odd Name \xff\xfe.PNG";
    m_newLine = QFile::encodeName(m_pictures.path()) + "/New\nLine \xff.PNG";
    for (const QByteArray& name : {m_odd, m_newLine}) {
        std::error_code error;
        QVERIFY(
            std::filesystem::copy_file(picture(QStringLiteral("yellow.png")).toStdString(), name.toStdString(), error));
    }
    // A text file with a picture's name, a FIFO and a folder.
    QFile text(picture(QStringLiteral("notes.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all\n");
    text.close();
    // A FIFO named like a picture. Opening it to read would block until a writer came, so apply
    // has to refuse it from its type alone.
    QVERIFY(::mkfifo(QFile::encodeName(picture(QStringLiteral("pipe.png"))).constData(), 0600) == 0);
    QVERIFY(QDir().mkpath(picture(QStringLiteral("folder.png"))));

    // Only red, green and blue are in the library, so libraryCount is 3 until a folder is
    // followed. Yellow and the odd names are reached only through apply.
    writeLibraryFile(m_copy->appFile(QStringLiteral("Library.ostr")).toStdString(),
                     {{"red", picture(QStringLiteral("red.png")).toStdString()},
                      {"green", picture(QStringLiteral("green.png")).toStdString()},
                      {"blue", picture(QStringLiteral("blue.png")).toStdString()}});
}

void CliProcessTest::cleanupTestCase()
{
    for (const QByteArray& name : {m_odd, m_newLine}) {
        std::error_code error;
        // Removed by their exact bytes. Errors are ignored, so a name already gone does not fail
        // the teardown.
        std::filesystem::remove(name.toStdString(), error);
    }
    // The main program is stopped through `quit` before stopAll ends whatever else the copy
    // started.
    stopKelvore();
    if (m_copy) {
        m_copy->stopAll();
    }
}

void CliProcessTest::init()
{
    // Each case starts from no settings and no history.
    QFile::remove(m_copy->appFile(QStringLiteral("Settings.ini")));
    QFile::remove(m_copy->appFile(QStringLiteral("History.txt")));
}

void CliProcessTest::cleanup()
{
    stopKelvore();
    // Any box the programs show lands in the copy's prompt log. The one case that expects a box
    // removes the log itself, so anything left here is a box nobody expected.
    QVERIFY2(m_copy->prompts().isEmpty(), qPrintable(m_copy->prompts().join(QLatin1Char('\n'))));
}

// Without DBUS_SESSION_BUS_ADDRESS the command tries $XDG_RUNTIME_DIR/bus only when the socket and
// its folder are the user's alone: another user's bus there would get the paths given to `apply`,
// and could answer `status` in Vistrel's name. The other user is uid 54321 (root gives the files
// away); the user's own socket is tried, which shows the command would have seen a bus there.
void CliProcessTest::trustsTheStandardBusSocketOnlyWhenItIsTheUsers_data()
{
    // The runtime folder's mode: 0700 is the user's alone, 01777 lets everyone write (with the
    // sticky bit), 0770 lets the group write, and 0755 is used in the row whose folder is given to
    // uid 54321.
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderForeign");
    QTest::addColumn<bool>("socketForeign");
    QTest::addColumn<bool>("trusted");
    // Only this row expects a connection. Each other row breaks exactly one of the rules: folder
    // mode, folder owner or socket owner.
    QTest::newRow("the user's own") << 0700 << false << false << true;
    QTest::newRow("a folder everyone may write") << 01777 << false << false << false;
    QTest::newRow("a folder the group may write") << 0770 << false << false << false;
    QTest::newRow("a folder of another user") << 0755 << true << false << false;
    QTest::newRow("a socket of another user") << 0700 << false << true << false;
}

void CliProcessTest::trustsTheStandardBusSocketOnlyWhenItIsTheUsers()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderForeign);
    QFETCH(bool, socketForeign);
    QFETCH(bool, trusted);
    // The two rows that hand files to another user skip for non-root; the rows about the folder's
    // mode run for anyone.
    if ((folderForeign || socketForeign) && ::geteuid() != 0) {
        QSKIP("only root can give files away to another user");
    }
    QTemporaryDir world;
    QVERIFY(world.isValid());
    const QString runtime = world.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    const std::string socketPath = QFile::encodeName(runtime).toStdString() + "/bus";
    // Made while the folder is still the user's own with its default mode. The chmod and chown
    // below then change what the command finds without touching the socket's creation.
    CountingSocket bus(socketPath);
    QVERIFY(bus.ok());
    if (socketForeign) {
        QCOMPARE(::chown(socketPath.c_str(), 54321, 54321), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode_t(folderMode)), 0);
    if (folderForeign) {
        QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 54321, 54321), 0);
    }

    // Built here rather than by vistrel(), since no Bus value points XDG_RUNTIME_DIR at a folder
    // of the case's own.
    QProcessEnvironment env = m_copy->env();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(m_command, {QStringLiteral("status")});
    QVERIFY(process.waitForFinished(30000));
    // No bus that answers: either way the status is read from the files, as without Vistrel.
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().startsWith("Running: no\n"));
    // A connection in a row that expects none means the command used a socket it must leave alone.
    // None in the first row means it never looked at the standard place, which would make the
    // other rows prove nothing.
    QCOMPARE(bus.connections() > 0, trusted);
}

// The automatic change switched from the command, with a settings file that cannot be replaced:
// the program keeps it on for this run, and the command says that it was not saved.
void CliProcessTest::autoOnFailsWhenTheSettingCannotBeSaved()
{
    startKelvore();
    QVERIFY(m_kelvore);
    const QString settings = m_copy->appFile(QStringLiteral("Settings.ini"));
    // Settings.ini appears once the program has written its settings; only then can its write
    // permission be taken away.
    QVERIFY(waitUntil([&] { return QFile::exists(settings); }));
    // Owner read only. Write is given back right after the command and before any check, so a
    // failing check cannot leave a read-only file for the next init to remove.
    QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner));
    const Run on = vistrel({QStringLiteral("auto"), QStringLiteral("on")});
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(on.exitCode, 1);
    QVERIFY2(on.err.startsWith(QStringLiteral("vistrel: The automatic change is on now, but the setting could not be "
                                              "saved: ")),
             qPrintable(on.err));
    QVERIFY2(on.err.contains(QStringLiteral("read-only")), qPrintable(on.err));
    // The window told it too, in its box.
    QVERIFY(waitUntil([&] { return !m_copy->prompts().isEmpty(); }));
    QVERIFY(m_copy->prompts().first().contains(QStringLiteral("The settings could not be saved")));
    // The expected box is removed from the log so that cleanup's check for unexpected boxes
    // passes.
    QFile::remove(m_copy->file(QStringLiteral("prompts.log")));
    // Once the file can be written again, the same command succeeds.
    const Run again = vistrel({QStringLiteral("auto"), QStringLiteral("on")});
    QCOMPARE(again.exitCode, 0);
    // settingsHold reads the file, so this shows the second command saved the setting as well as
    // switching it on.
    QVERIFY(m_copy->settingsHold(QStringLiteral("autoChange=TRUE")));
}

void CliProcessTest::helpAndVersion()
{
    const Run help = vistrel({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    for (const char* command : {"next", "previous", "apply FILE", "show", "hide", "auto on|off", "status",
                                "follow FOLDER", "unfollow FOLDER", "quit"}) {
        QVERIFY2(help.out.contains(command), command);
    }
    const Run version = vistrel({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // Only the major version is pinned; the rest of the version line may change.
    QVERIFY2(version.out.startsWith("vistrel 1."), version.out.constData());
}

void CliProcessTest::usageErrorsExitTwo()
{
    // Every row is a usage error: an unknown command or option, a missing or surplus argument, an
    // option without its value, or an option the command does not take. `--position tile` and
    // `--position=tile` pass elsewhere in this file, so the Tile row shows that position values
    // are case-sensitive.
    const QStringList cases[] = {
        {QStringLiteral("bogus")},
        {QStringLiteral("--bogus")},
        {QStringLiteral("apply")},
        {QStringLiteral("apply"), QStringLiteral("a.png"), QStringLiteral("b.png")},
        {QStringLiteral("apply"), QStringLiteral("a.png"), QStringLiteral("--position")},
        {QStringLiteral("apply"), QStringLiteral("a.png"), QStringLiteral("--position"), QStringLiteral("Tile")},
        {QStringLiteral("apply"), QStringLiteral("a.png"), QStringLiteral("--position=diagonal")},
        {QStringLiteral("apply"), QStringLiteral("a.png"), QStringLiteral("--json")},
        {QStringLiteral("auto")},
        {QStringLiteral("auto"), QStringLiteral("maybe")},
        {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every")},
        {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every"), QStringLiteral("0")},
        {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every"), QStringLiteral("-3")},
        {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every=4294967296")},
        {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every"), QStringLiteral("5m")},
        {QStringLiteral("next"), QStringLiteral("now")},
        {QStringLiteral("status"), QStringLiteral("--xml")},
        {QStringLiteral("quit"), QStringLiteral("--json")},
    };
    for (const QStringList& arguments : cases) {
        // No main program runs here, since cleanup stops it after each case. Exit 2 must therefore
        // come from parsing alone; a failed call to the program exits 1, as the next case shows.
        const Run run = vistrel(arguments);
        const QString shown = arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + run.err;
        QVERIFY2(run.exitCode == 2, qPrintable(shown));
        QVERIFY2(run.out.isEmpty(), qPrintable(shown));
        QVERIFY2(run.err.startsWith(QStringLiteral("vistrel: ")), qPrintable(shown));
        QVERIFY2(run.err.contains(QStringLiteral("Try 'vistrel --help'")), qPrintable(shown));
    }
}

void CliProcessTest::withoutTheProgramOnlyApplyAndStatusWork_data()
{
    QTest::addColumn<Bus>("bus");
    QTest::newRow("private bus, no program") << Bus::Private;
    QTest::newRow("bus address leads nowhere") << Bus::Nowhere;
    QTest::newRow("no bus at all") << Bus::Absent;
}

void CliProcessTest::withoutTheProgramOnlyApplyAndStatusWork()
{
    QFETCH(Bus, bus);
    // Each of these must end with exit 1 and the same single message, whether the bus is there
    // without Vistrel, unreachable, or absent.
    const QStringList needProgram[] = {
        {QStringLiteral("next")},
        {QStringLiteral("previous")},
        {QStringLiteral("show")},
        {QStringLiteral("hide")},
        {QStringLiteral("quit")},
        {QStringLiteral("auto"), QStringLiteral("off")},
        {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every"), QStringLiteral("5"),
         QStringLiteral("--random")},
    };
    for (const QStringList& arguments : needProgram) {
        const Run run = vistrel(arguments, bus);
        QVERIFY2(run.exitCode == 1, qPrintable(arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + run.err));
        QCOMPARE(run.err, QStringLiteral("vistrel: Vistrel is not running.\n"));
    }

    // apply sets the root window with the program's own backend and records it.
    const Run applied = vistrel({QStringLiteral("apply"), QStringLiteral("./green.png"), QStringLiteral("--position"),
                                 QStringLiteral("center")},
                                bus, m_pictures.path());
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.err));
    // ./green.png is resolved against the pictures folder given as the working folder. The
    // settings keep that absolute path in lower case, with the position written as Center.
    QCOMPARE(rootColour(m_server->display()), QColor(Qt::green));
    QVERIFY(m_copy->settingsHold(QStringLiteral("CurrentWallpaper=") + picture(QStringLiteral("green.png")).toLower()));
    QVERIFY(m_copy->settingsHold(QStringLiteral("wPosition=Center")));

    // A name of any bytes, kept exactly in the history and told by status.
    const Run odd = applyBytes(m_odd, {}, bus);
    QVERIFY2(odd.exitCode == 0, qPrintable(odd.err));
    // m_odd is a copy of yellow.png, so yellow on the root shows the byte name was opened as
    // given.
    QCOMPARE(rootColour(m_server->display()), QColor(Qt::yellow));
    // Both applies are in the history, green first, and each path is compared byte for byte with
    // the name that was given.
    const WallpaperHistory history = loadHistory(historyFile(m_copy->app().toStdString()));
    QCOMPARE(history.entries().size(), std::size_t(2));
    QCOMPARE(bytesOf(history.entries().front().path), QFile::encodeName(picture(QStringLiteral("green.png"))));
    QCOMPARE(bytesOf(history.entries().back().path), m_odd);
    // Without --position the position in force is kept.
    QCOMPARE(history.entries().back().position, std::string("Center"));

    const Run status = vistrel({QStringLiteral("status"), QStringLiteral("--json")}, bus);
    QVERIFY2(status.exitCode == 0, qPrintable(status.err));
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(status.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, status.out.constData());
    // toBool(true) treats a missing field as true, so the comparison with false fails when the
    // field is absent rather than passing by default. The same holds for windowVisible below.
    QCOMPARE(json.value(QStringLiteral("running")).toBool(true), false);
    QCOMPARE(json.value(QStringLiteral("position")).toString(), QStringLiteral("center"));
    QCOMPARE(json.value(QStringLiteral("libraryCount")).toInt(), 3);
    QCOMPARE(json.value(QStringLiteral("windowVisible")).toBool(true), false);
    // currentWallpaperBytes carries each byte as a number from 0 to 255. currentWallpaper must
    // equal Qt's UTF-8 decoding of the same bytes, where 0xff and 0xfe become replacement
    // characters.
    QByteArray exact;
    for (const QJsonValue byte : json.value(QStringLiteral("currentWallpaperBytes")).toArray()) {
        exact += char(byte.toInt());
    }
    QCOMPARE(exact, m_odd);
    QCOMPARE(json.value(QStringLiteral("currentWallpaper")).toString(), QString::fromUtf8(m_odd));

    const Run text = vistrel({QStringLiteral("status")}, bus);
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.out.contains("Running: no\n") && text.out.contains("Position: center\n"), text.out.constData());

    // A name with a line break is shown and kept in the history; the settings cannot hold it.
    QVERIFY(rootColour(m_server->display()) == QColor(Qt::yellow));
    QCOMPARE(vistrel({QStringLiteral("apply"), picture(QStringLiteral("red.png"))}, bus).exitCode, 0);
    const Run broken = applyBytes(m_newLine, {}, bus);
    QVERIFY2(broken.exitCode == 0, qPrintable(broken.err));
    // Exit 0 together with a warning: the picture is shown and recorded, and only the settings
    // line is left out.
    QVERIFY2(broken.err.contains(QStringLiteral("line break")), qPrintable(broken.err));
    QCOMPARE(rootColour(m_server->display()), QColor(Qt::yellow));
    // The history keeps the whole name, line break included, as the last entry.
    QCOMPARE(bytesOf(loadHistory(historyFile(m_copy->app().toStdString())).entries().back().path), m_newLine);
}

void CliProcessTest::applyRefusesWhatIsNoPicture_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("the program runs") << true;
    QTest::newRow("it does not") << false;
}

void CliProcessTest::applyRefusesWhatIsNoPicture()
{
    QFETCH(bool, running);
    if (running) {
        QVERIFY(startKelvore()->state() == QProcess::Running);
    }
    struct Case
    {
        QString file;
        QString message;
    };
    const Case cases[] = {
        {picture(QStringLiteral("missing.png")), QStringLiteral("There is no file \"%1\".")},
        {picture(QStringLiteral("folder.png")), QStringLiteral("\"%1\" is not a picture that Vistrel can read.")},
        // Refused without being opened: a reader would wait for a writer.
        {picture(QStringLiteral("pipe.png")), QStringLiteral("\"%1\" is not a picture that Vistrel can read.")},
        {picture(QStringLiteral("notes.png")), QStringLiteral("\"%1\" is not a picture that Vistrel can read.")},
    };
    // --position=tile is valid, so every failure here comes from the file check and exits 1, not
    // 2. The message quotes the absolute name that was given.
    for (const Case& c : cases) {
        const Run run = vistrel({QStringLiteral("apply"), c.file, QStringLiteral("--position=tile")});
        QVERIFY2(run.exitCode == 1, qPrintable(c.file + QStringLiteral(": ") + run.err));
        QCOMPARE(run.err, QStringLiteral("vistrel: ") + c.message.arg(c.file) + QLatin1Char('\n'));
    }
    // After "--" a name may start with a dash; it is made absolute against the working folder.
    const Run dash = vistrel({QStringLiteral("apply"), QStringLiteral("--"), QStringLiteral("-dash.png")}, Bus::Private,
                             m_pictures.path());
    QCOMPARE(dash.exitCode, 1);
    QCOMPARE(dash.err, QStringLiteral("vistrel: There is no file \"%1\".\n").arg(picture(QStringLiteral("-dash.png"))));
    // init removed the history, and none of the refused applies, in either row, may create it.
    QVERIFY(!QFile::exists(m_copy->appFile(QStringLiteral("History.txt"))));
}

void CliProcessTest::offlineApplyPaintsEachPhotoFormat_data()
{
    // Kept as an int and cast back in the case, so the column needs no metatype registered for the
    // Encoder enum.
    QTest::addColumn<int>("encoder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("HEIC") << int(testing::Encoder::Heif) << "Phone Photo.HEIC" << QColor(Qt::magenta);
    QTest::newRow("AVIF") << int(testing::Encoder::Avif) << "Exported.Avif" << QColor(Qt::cyan);
    QTest::newRow("JPEG XL") << int(testing::Encoder::JpegXl) << "camera.jxl" << QColor(255, 128, 0);
}

// `vistrel apply` without the program paints the X11 root with a photo in each of the formats
// that Qt does not read, made by the format's own encoder.
void CliProcessTest::offlineApplyPaintsEachPhotoFormat()
{
    QFETCH(int, encoder);
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    const QString source = picture(QStringLiteral("source.png"));
    QVERIFY(image.save(source, "PNG"));
    const QString photo = picture(name);
    std::string log;
    // The format's encoder turns the PNG into the photo. Its log is shown if encoding fails, so a
    // missing encoder is told apart from a wrong apply.
    QVERIFY2(testing::encodePicture(static_cast<testing::Encoder>(encoder), QFile::encodeName(source).toStdString(),
                                    QFile::encodeName(photo).toStdString(), {}, &log),
             log.c_str());

    const Run applied = vistrel({QStringLiteral("apply"), photo, QStringLiteral("--position=center")});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.err));
    const QColor root = rootColour(m_server->display());
    // Up to 8 apart in each channel, since the photo need not decode to the exact colour. For
    // orange (255, 128, 0), a read of (250, 132, 3) passes and (240, 128, 0) does not.
    QVERIFY2(std::abs(root.red() - colour.red()) <= 8 && std::abs(root.green() - colour.green()) <= 8 &&
                 std::abs(root.blue() - colour.blue()) <= 8,
             qPrintable(root.name()));
    QVERIFY(m_copy->settingsHold(QStringLiteral("CurrentWallpaper=") + photo.toLower()));
}

void CliProcessTest::openWithTellsFailuresOnTheDesktop_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("the program runs") << true;
    QTest::newRow("it does not") << false;
}

// A file manager's "Open With" has no terminal: with --notify a failure also goes to the desktop's
// notification service, and a success tells nothing.
void CliProcessTest::openWithTellsFailuresOnTheDesktop()
{
    QFETCH(bool, running);
    if (running) {
        QVERIFY(startKelvore()->state() == QProcess::Running);
    }
    // dbus-monitor prints each Notify call it sees, and seen gathers its output. The signal is
    // delivered only when events are processed, which is why the waits below call processEvents.
    QProcess monitor;
    monitor.setProcessEnvironment(m_copy->env());
    QString seen;
    connect(&monitor, &QProcess::readyReadStandardOutput, this,
            [&] { seen += QString::fromUtf8(monitor.readAllStandardOutput()); });
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"),
                   QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
    QVERIFY(monitor.waitForStarted());
    // The monitor listens once it sees a call of the test's own (no service answers it).
    QVERIFY(waitUntil([&] {
        QProcess probe;
        probe.setProcessEnvironment(m_copy->env());
        probe.start(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                     QStringLiteral("--dest=org.freedesktop.Notifications"),
                     QStringLiteral("/org/freedesktop/Notifications"),
                     QStringLiteral("org.freedesktop.Notifications.Notify"), QStringLiteral("string:probe")});
        probe.waitForFinished(10000);
        // Lets readyReadStandardOutput run on this thread, so the monitor's lines reach seen
        // before the check.
        QCoreApplication::processEvents();
        return seen.contains(QStringLiteral("probe"));
    }));

    // A success with --notify must send no notification, which the count of exactly one below
    // confirms.
    const Run shown =
        vistrel({QStringLiteral("apply"), QStringLiteral("--notify"), picture(QStringLiteral("red.png"))});
    QVERIFY2(shown.exitCode == 0, qPrintable(shown.err));
    const Run refused =
        vistrel({QStringLiteral("apply"), picture(QStringLiteral("notes.png")), QStringLiteral("--notify")});
    QCOMPARE(refused.exitCode, 1);
    const QString message =
        QStringLiteral("\"%1\" is not a picture that Vistrel can read.").arg(picture(QStringLiteral("notes.png")));
    QCOMPARE(refused.err, QStringLiteral("vistrel: ") + message + QLatin1Char('\n'));
    QVERIFY2(waitUntil([&] {
                 QCoreApplication::processEvents();
                 return seen.contains(message);
             }),
             qPrintable(seen));
    // Exactly one failure notification: none from the success and one from the refusal.
    QCOMPARE(seen.count(QStringLiteral("The wallpaper was not set")), 1);
    // dbus-monitor prints string arguments as string "…", so this finds Vistrel among the call's
    // arguments.
    QVERIFY(seen.contains(QStringLiteral("string \"Vistrel\"")));
    monitor.kill();
    monitor.waitForFinished();
}

void CliProcessTest::offlineApplyIsShownByTheProgramStartedAfterwards()
{
    // Not in the library, and with capitals: the settings keep only its lower-case key.
    const QString later = picture(QStringLiteral("Shown Later.PNG"));
    // A copy of blue.png under a new name, so blue on the root after the start shows the program
    // took the picture the command set while it was absent.
    QVERIFY(QFile::exists(later) || QFile::copy(picture(QStringLiteral("blue.png")), later));
    QCOMPARE(vistrel({QStringLiteral("apply"), later, QStringLiteral("--position"), QStringLiteral("tile")}).exitCode,
             0);
    startKelvore();
    QVERIFY(waitUntil([&] { return rootColour(m_server->display()) == QColor(Qt::blue); }));
    const QJsonObject properties = busProperties();
    QVERIFY(!properties.isEmpty());
    QByteArray current;
    for (const QJsonValue byte : properties.value(QStringLiteral("CurrentWallpaper")).toArray()) {
        current += char(byte.toInt());
    }
    // The property keeps the name's capitals, which the lower-case key in the settings could not
    // have given.
    QCOMPARE(current, QFile::encodeName(later));
    QCOMPARE(properties.value(QStringLiteral("Position")).toString(), QStringLiteral("tile"));
}

void CliProcessTest::eachCommandDrivesTheRunningProgram()
{
    startKelvore();
    // Each read is a fresh busctl call, so waits that poll a property see its current value.
    const auto property = [this](const char* name) { return busProperties().value(QString::fromLatin1(name)); };

    // A relative name is made absolute against the command's working folder.
    QCOMPARE(vistrel({QStringLiteral("apply"), QStringLiteral("red.png"), QStringLiteral("--position"),
                      QStringLiteral("stretch")},
                     Bus::Private, m_pictures.path())
                 .exitCode,
             0);
    QVERIFY(waitUntil([&] { return rootColour(m_server->display()) == QColor(Qt::red); }));
    // Waited for, not compared once, so the property may settle after the command has ended.
    QVERIFY(waitUntil([&] { return property("Position").toString() == QLatin1String("stretch"); }));

    const QColor before = rootColour(m_server->display());
    QCOMPARE(vistrel({QStringLiteral("next")}).exitCode, 0);
    // Only a change is checked, since which picture `next` brings depends on the program's own
    // order.
    QVERIFY(waitUntil([&] { return rootColour(m_server->display()) != before; }));

    QCOMPARE(vistrel({QStringLiteral("hide")}).exitCode, 0);
    QVERIFY(waitUntil([&] { return property("WindowVisible") == QJsonValue(false); }));
    QCOMPARE(vistrel({QStringLiteral("show")}).exitCode, 0);
    QVERIFY(waitUntil([&] { return property("WindowVisible") == QJsonValue(true); }));

    QCOMPARE(vistrel({QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every"), QStringLiteral("7"),
                      QStringLiteral("--random")})
                 .exitCode,
             0);
    // Read once with no wait: the command's exit 0 is expected only after the program has taken
    // the change.
    QCOMPARE(property("AutoChange"), QJsonValue(true));
    QCOMPARE(property("Interval"), QJsonValue(7));
    QCOMPARE(property("Random"), QJsonValue(true));
    // What is not given stays as it is.
    QCOMPARE(vistrel({QStringLiteral("auto"), QStringLiteral("off")}).exitCode, 0);
    QCOMPARE(property("AutoChange"), QJsonValue(false));
    QCOMPARE(property("Interval"), QJsonValue(7));
    QCOMPARE(property("Random"), QJsonValue(true));
    QCOMPARE(vistrel({QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--in-order")}).exitCode, 0);
    QCOMPARE(property("Random"), QJsonValue(false));
    QCOMPARE(vistrel({QStringLiteral("auto"), QStringLiteral("off")}).exitCode, 0);

    // `previous` is tried only when the running program offers Previous; otherwise the case warns
    // and goes on.
    if (serves(QStringLiteral("Previous"))) {
        // Back to the red one applied by name above.
        QCOMPARE(vistrel({QStringLiteral("previous")}).exitCode, 0);
        QVERIFY(waitUntil([&] { return rootColour(m_server->display()) == QColor(Qt::red); }));
    } else {
        qWarning("the running program has no Previous yet: previous is not tried");
    }

    QCOMPARE(vistrel({QStringLiteral("quit")}).exitCode, 0);
    QVERIFY(m_kelvore->waitForFinished(20000));
    QCOMPARE(m_kelvore->exitCode(), 0);
    // A second quit finds no program and must exit 1.
    QCOMPARE(vistrel({QStringLiteral("quit")}).exitCode, 1);
}

void CliProcessTest::statusJsonIsTheBusProperties()
{
    startKelvore();
    // A line-break name, which the settings cannot hold, shows that the bus and the JSON both
    // carry it whole.
    QCOMPARE(applyBytes(m_newLine, {QStringLiteral("--position"), QStringLiteral("center")}).exitCode, 0);
    QCOMPARE(vistrel({QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("--every"), QStringLiteral("12")})
                 .exitCode,
             0);
    QVERIFY(waitUntil([&] {
        QByteArray current;
        for (const QJsonValue byte : busProperties().value(QStringLiteral("CurrentWallpaper")).toArray()) {
            current += char(byte.toInt());
        }
        return current == m_newLine;
    }));

    const Run status = vistrel({QStringLiteral("status"), QStringLiteral("--json")});
    QVERIFY2(status.exitCode == 0, qPrintable(status.err));
    // The whole JSON is on one line, ended by its only line break. The line break in the
    // wallpaper's name therefore has to appear escaped inside the string.
    QVERIFY2(status.out.endsWith("}\n") && status.out.count('\n') == 1, status.out.constData());
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(status.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, status.out.constData());
    const QJsonObject bus = busProperties();
    QCOMPARE(json.value(QStringLiteral("running")), QJsonValue(true));
    QCOMPARE(json.value(QStringLiteral("currentWallpaperBytes")), bus.value(QStringLiteral("CurrentWallpaper")));
    QCOMPARE(json.value(QStringLiteral("currentWallpaper")).toString(), QString::fromUtf8(m_newLine));
    const std::pair<const char*, const char*> fields[] = {
        {"position", "Position"},           {"autoChange", "AutoChange"},
        {"interval", "Interval"},           {"random", "Random"},
        {"visibility", "Visibility"},       {"opacity", "Opacity"},
        {"windowVisible", "WindowVisible"}, {"libraryCount", "LibraryCount"},
    };
    for (const auto& [field, property] : fields) {
        QVERIFY2(json.value(QString::fromLatin1(field)) == bus.value(QString::fromLatin1(property)), field);
    }
    QCOMPARE(json.value(QStringLiteral("interval")).toInt(), 12);
    // Without an address, the bus at its standard place is found.
    QVERIFY2(QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")), "no bus socket");
    // The address is removed. The answer found through the standard socket must equal the one
    // given over the address, field for field.
    const Run standard = vistrel({QStringLiteral("status"), QStringLiteral("--json")}, Bus::StandardSocket);
    QCOMPARE(QJsonDocument::fromJson(standard.out).object(), json);
    QCOMPARE(json.value(QStringLiteral("libraryCount")).toInt(), 3);
    QCOMPARE(json.value(QStringLiteral("followedFolders")), QJsonValue(QJsonArray()));
    // Qt's offscreen platform, which the program runs on here, shows no monitor of the session.
    QCOMPARE(json.value(QStringLiteral("monitors")), QJsonValue(QJsonArray()));
    // 13 fields: running, currentWallpaper, currentWallpaperBytes, the eight compared with the
    // bus, followedFolders and monitors. Any field added or lost changes the count.
    QCOMPARE(json.size(), 13);
}

void CliProcessTest::concurrentNextKeepsTheHistoryConsistent()
{
    startKelvore();
    if (!serves(QStringLiteral("Previous"))) {
        QSKIP("the running program keeps no history yet (no Previous on its interface)");
    }
    // Five clients, each with ten `vistrel next` at once.
    const QString script = QStringLiteral("for i in 1 2 3 4 5 6 7 8 9 10; do \"$0\" next & done; "
                                          "failed=0; for job in $(jobs -p); do wait $job || failed=1; done; "
                                          "exit $failed");
    // 5 shells times 10 commands gives 50 `next` calls at once. Each shell waits for all its jobs
    // and exits 1 if any of them failed, so exit 0 means every call succeeded.
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int client = 0; client < 5; ++client) {
        auto shell = std::make_unique<QProcess>();
        shell->setProcessEnvironment(m_copy->env());
        shell->setProcessChannelMode(QProcess::ForwardedChannels);
        // The argument after the script becomes $0, the real command that each `next` runs.
        shell->start(QStringLiteral("bash"), {QStringLiteral("-c"), script, m_command});
        clients.push_back(std::move(shell));
    }
    for (auto& shell : clients) {
        QVERIFY(shell->waitForFinished(120000));
        QCOMPARE(shell->exitCode(), 0);
    }

    // Once the applies have settled, the newest wallpaper recorded is the one the program shows,
    // and the desktop shows it.
    const std::filesystem::path file = historyFile(m_copy->app().toStdString());
    // colours[at] is the colour of names[at]. at becomes 3 when the newest name is none of them,
    // and at < 3 is tested before colours is indexed.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    const QString names[] = {QStringLiteral("red.png"), QStringLiteral("green.png"), QStringLiteral("blue.png")};
    QByteArray newest;
    QVERIFY2(waitUntil(
                 [&] {
                     const WallpaperHistory history = loadHistory(file);
                     if (history.empty()) {
                         return false;
                     }
                     newest = bytesOf(history.entries().back().path);
                     QByteArray current;
                     for (const QJsonValue byte : busProperties().value(QStringLiteral("CurrentWallpaper")).toArray()) {
                         current += char(byte.toInt());
                     }
                     const int at = int(std::find(std::begin(names), std::end(names),
                                                  QFileInfo(QFile::decodeName(newest)).fileName()) -
                                        std::begin(names));
                     return current == newest && at < 3 && rootColour(m_server->display()) == colours[at];
                 },
                 30000),
             newest.constData());
    const WallpaperHistory history = loadHistory(file);
    // However many of the 50 calls were recorded, the history must stay within its limit.
    QVERIFY(history.entries().size() <= WallpaperHistory::kLimit);
    // The position is on the last entry: after nothing but `next`, nothing lies ahead of the
    // current picture.
    QCOMPARE(history.position(), history.entries().size() - 1);
    for (const ShownWallpaper& shown : history.entries()) {
        const QString name = QFileInfo(QFile::decodeName(bytesOf(shown.path))).fileName();
        QVERIFY2(std::find(std::begin(names), std::end(names), name) != std::end(names), shown.path.c_str());
        // Each entry is one of the library's three pictures and lies in the pictures folder.
        QCOMPARE(QFileInfo(QFile::decodeName(bytesOf(shown.path))).path(), m_pictures.path());
    }
    // Nothing is recorded twice in a row.
    for (std::size_t i = 1; i < history.entries().size(); ++i) {
        QVERIFY(!(history.entries()[i] == history.entries()[i - 1]));
    }
}

// `follow` adds a folder's pictures and follows it, `unfollow` gives it up and keeps them: without
// the program (the command writes the library and the list itself) and through the running one.
void CliProcessTest::followsAFolderWithOrWithoutTheProgram()
{
    // a.jpg and day two/b.png hold only the bytes "picture", yet following the folder takes both,
    // b.png from the subfolder too. The library grows from 3 to 5.
    const QString camera = picture(QStringLiteral("camera"));
    QVERIFY(QDir().mkpath(camera + QStringLiteral("/day two")));
    for (const QString& name : {QStringLiteral("camera/a.jpg"), QStringLiteral("camera/day two/b.png")}) {
        QFile file(picture(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("picture") > 0);
    }
    const auto statusJson = [this] {
        return QJsonDocument::fromJson(vistrel({QStringLiteral("status"), QStringLiteral("--json")}).out).object();
    };
    // The followed list stores the absolute folder without a trailing slash. The running program's
    // follow below is given camera/ and must store it the same way.
    const QJsonArray followed{camera};

    // Both errors say what is wrong with the given name and exit 1, before anything is followed.
    const Run file =
        vistrel({QStringLiteral("follow"), QStringLiteral("camera/a.jpg")}, Bus::Private, m_pictures.path());
    QCOMPARE(file.exitCode, 1);
    QVERIFY2(file.err.contains(QStringLiteral("is a file, not a folder")), qPrintable(file.err));
    const Run missing = vistrel({QStringLiteral("follow"), QStringLiteral("nowhere")}, Bus::Private, m_pictures.path());
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("there is no folder")), qPrintable(missing.err));

    const Run offline = vistrel({QStringLiteral("follow"), QStringLiteral("camera")}, Bus::Private, m_pictures.path());
    QVERIFY2(offline.exitCode == 0, qPrintable(offline.err));
    QJsonObject status = statusJson();
    QCOMPARE(status.value(QStringLiteral("libraryCount")).toInt(), 5);
    QCOMPARE(status.value(QStringLiteral("followedFolders")), QJsonValue(followed));
    const Run given = vistrel({QStringLiteral("unfollow"), camera});
    QVERIFY2(given.exitCode == 0, qPrintable(given.err));
    status = statusJson();
    QCOMPARE(status.value(QStringLiteral("followedFolders")), QJsonValue(QJsonArray()));
    // unfollow gives up the folder but keeps its pictures, so the count stays at 5.
    QCOMPARE(status.value(QStringLiteral("libraryCount")).toInt(), 5);

    // Through the running program: a picture that came meanwhile comes in with the folder.
    QFile later(picture(QStringLiteral("camera/c.gif")));
    QVERIFY(later.open(QIODevice::WriteOnly) && later.write("picture") > 0);
    later.close();
    startKelvore();
    const Run online = vistrel({QStringLiteral("follow"), camera + QLatin1Char('/')});
    QVERIFY2(online.exitCode == 0, qPrintable(online.err));
    QVERIFY(waitUntil([&] { return statusJson().value(QStringLiteral("libraryCount")).toInt() == 6; }));
    status = statusJson();
    QCOMPARE(status.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("followedFolders")), QJsonValue(followed));
    QCOMPARE(vistrel({QStringLiteral("unfollow"), camera}).exitCode, 0);
    QCOMPARE(statusJson().value(QStringLiteral("followedFolders")), QJsonValue(QJsonArray()));
}

// Two monitors side by side on the test's X server: `vistrel monitors` lists them as the running
// program knows them, `apply --monitor` puts a picture on one of them alone, and a monitor that is
// not there, or a program that does not run, is an error that says so.
void CliProcessTest::putsAPictureOnOneMonitorAndListsTheMonitors()
{
    const QString display = m_server->display();
    // LEFT covers x 0 to 159 and RIGHT x 160 to 319 of the 320x240 screen. The scope guard deletes
    // both when the case ends, passed or failed, so later cases see one monitor again.
    QVERIFY(xrandr(setMonitor(QStringLiteral("LEFT"), QRect(0, 0, 160, 240)) +
                       setMonitor(QStringLiteral("RIGHT"), QRect(160, 0, 160, 240), QStringLiteral("screen")),
                   display));
    const auto oneMonitorAgain = qScopeGuard([&] {
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")}, display);
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}, display);
    });

    // Without the program there is no one to place a picture on one monitor. Both this and
    // `monitors` exit 1.
    const Run offline = vistrel({QStringLiteral("apply"), picture(QStringLiteral("green.png")),
                                 QStringLiteral("--monitor"), QStringLiteral("RIGHT")});
    QCOMPARE(offline.exitCode, 1);
    QVERIFY2(offline.err.contains(QStringLiteral("Vistrel is not running")), qPrintable(offline.err));
    QCOMPARE(vistrel({QStringLiteral("monitors")}).exitCode, 1);

    // On the X server itself, as a user's Kelvore runs: Qt's offscreen platform shows no monitors.
    m_copy->env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    startKelvore();
    // Set back to offscreen before the QVERIFY, so a failure here still leaves commands and later
    // starts on offscreen.
    m_copy->env().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QVERIFY(m_kelvore);
    QByteArray lines;
    // Two lines mean both monitors are known; the wait covers the time the program needs to see
    // them.
    const bool listed = waitUntil([&] {
        lines = vistrel({QStringLiteral("monitors")}).out;
        return lines.count('\n') == 2;
    });
    QVERIFY2(listed, lines.constData());
    // Tab-separated: number, connector, a third field shown as "-", geometry as WxH+X+Y, and "all"
    // for a monitor that shows the picture of the whole desktop.
    QVERIFY2(lines.startsWith("1\tLEFT\t-\t160x240+0+0\tall\t"), lines.constData());
    QVERIFY2(lines.contains("\n2\tRIGHT\t-\t160x240+160+0\tall\t"), lines.constData());

    QCOMPARE(vistrel({QStringLiteral("apply"), picture(QStringLiteral("red.png")), QStringLiteral("--position"),
                      QStringLiteral("stretch")})
                 .exitCode,
             0);
    const Run right = vistrel({QStringLiteral("apply"), picture(QStringLiteral("green.png")),
                               QStringLiteral("--monitor"), QStringLiteral("2")});
    QVERIFY2(right.exitCode == 0, qPrintable(right.err));
    // Read from the root's background picture, beneath the program's window: x 240 lies on RIGHT
    // and x 80 on LEFT.
    QCOMPARE(wallpaperColourAt(display, QPoint(240, 120)), QColor(Qt::green));
    QCOMPARE(wallpaperColourAt(display, QPoint(80, 120)), QColor(Qt::red));
    lines = vistrel({QStringLiteral("monitors")}).out;
    // RIGHT now shows "own", the position "stretch" kept from the earlier apply (none was given
    // with --monitor), and the picture's path as bytes.
    QVERIFY2(lines.contains("2\tRIGHT\t-\t160x240+160+0\town\tstretch\t" +
                            QFile::encodeName(picture(QStringLiteral("green.png"))) + "\n"),
             lines.constData());

    const Run json = vistrel({QStringLiteral("status"), QStringLiteral("--json")});
    const QJsonArray monitors = QJsonDocument::fromJson(json.out).object().value(QStringLiteral("monitors")).toArray();
    QCOMPARE(monitors.size(), 2);
    const QJsonObject second = monitors.at(1).toObject();
    QCOMPARE(second.value(QStringLiteral("number")), QJsonValue(2));
    QCOMPARE(second.value(QStringLiteral("connector")), QJsonValue(QStringLiteral("RIGHT")));
    QCOMPARE(second.value(QStringLiteral("x")), QJsonValue(160));
    QCOMPARE(second.value(QStringLiteral("width")), QJsonValue(160));
    QCOMPARE(second.value(QStringLiteral("picture")), QJsonValue(picture(QStringLiteral("green.png"))));
    QCOMPARE(second.value(QStringLiteral("own")), QJsonValue(true));
    // LEFT still names red.png, the picture of the whole-desktop apply.
    QCOMPARE(monitors.at(0).toObject().value(QStringLiteral("picture")),
             QJsonValue(picture(QStringLiteral("red.png"))));

    const Run nowhere = vistrel({QStringLiteral("apply"), picture(QStringLiteral("blue.png")),
                                 QStringLiteral("--monitor"), QStringLiteral("DP-9")});
    QCOMPARE(nowhere.exitCode, 1);
    QCOMPARE(nowhere.err, QStringLiteral("vistrel: There is no monitor \"DP-9\". The monitors are: 1: LEFT "
                                         "160\u00D7240, 2: RIGHT 160\u00D7240.\n"));
    // The refused apply leaves RIGHT green.
    QCOMPARE(wallpaperColourAt(display, QPoint(240, 120)), QColor(Qt::green));
    // --monitor without its value, and with no file, is a usage error: exit 2.
    QCOMPARE(vistrel({QStringLiteral("apply"), QStringLiteral("--monitor")}).exitCode, 2);
}

// Vistrel stopped while a command's call waits in its queue, then killed: the command says that it
// ended before it answered, not that it was slow.
void CliProcessTest::saysWhenVistrelEndsBeforeItAnswers()
{
    startKelvore();
    QVERIFY(m_kelvore);
    QProcess monitor;
    monitor.setProcessEnvironment(m_copy->env());
    QString seen;
    connect(&monitor, &QProcess::readyReadStandardOutput, this,
            [&] { seen += QString::fromUtf8(monitor.readAllStandardOutput()); });
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"), QStringLiteral("type='method_call',interface='org.example.vistrel1'")});
    QVERIFY(monitor.waitForStarted());
    // The monitor listens once it sees a call of the test's own.
    QVERIFY(waitUntil([&] {
        QProcess probe;
        probe.setProcessEnvironment(m_copy->env());
        // The probe goes to a bus name no program takes; it only lets the monitor show a call once
        // it is listening.
        probe.start(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                     QStringLiteral("--dest=org.example.vistrel.nobody"), QStringLiteral("/org/example/vistrel"),
                     QStringLiteral("org.example.vistrel1.Probe")});
        probe.waitForFinished(10000);
        QCoreApplication::processEvents();
        return seen.contains(QStringLiteral("member=Probe"));
    }));

    const qint64 pid = m_kelvore->processId();
    // SIGSTOP keeps the program alive and holding its bus name but unable to answer, so the
    // command's Next call waits in its queue.
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    QProcess command;
    command.setProcessEnvironment(m_copy->env());
    command.start(m_command, {QStringLiteral("next")});
    // Waits until the monitor has seen Next, so the kill comes after the call was sent and not
    // before the command connected.
    QVERIFY(waitUntil([&] {
        QCoreApplication::processEvents();
        return seen.contains(QStringLiteral("member=Next"));
    }));
    // SIGKILL ends even a stopped process. Its connection then closes while the call is pending,
    // and the command must report that as an end rather than a time-out.
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(command.waitForFinished(30000));
    QCOMPARE(command.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(command.readAllStandardError()),
             QStringLiteral("vistrel: Vistrel ended before it answered.\n"));
    // Reaps the killed process, so stopKelvore in cleanup finds it not running and sends no quit.
    m_kelvore->waitForFinished(10000);
    monitor.kill();
    monitor.waitForFinished();
}

// A QCoreApplication is enough: the case only runs processes and reads images and colours, and
// draws nothing itself.
QTEST_GUILESS_MAIN(CliProcessTest)
#include "CliProcessTest.moc"
