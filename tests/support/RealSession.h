#pragma once

// Real desktop components for tests: a private D-Bus session bus and headless sway. Each runs in
// its own PID namespace, so that whatever it starts (xfconfd, dconf-service, swaybg) ends with
// it, also when the test process itself dies.

#include "tests/support/Wait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel::test {

// Whether every program is on PATH; the name of the first that is not otherwise.
inline QString missingProgram(const QStringList& programs)
{
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            return program;
        }
    }
    return {};
}

// Lets a session that runs as another user (sway and GNOME Shell refuse root) read `folder` and
// whatever the test makes in it from now on: pictures, the session's runtime and configuration.
inline bool shareWithSessionUser(const QString& folder)
{
    umask(022);
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// A program as the first process of its own PID namespace: when it ends, the kernel ends every
// process it started. unshare is killed with the test process (parent-death signal) and takes
// the program with it (--kill-child).
class IsolatedProcess
{
public:
    IsolatedProcess() = default;
    ~IsolatedProcess() { stop(); }
    IsolatedProcess(const IsolatedProcess&) = delete;
    IsolatedProcess& operator=(const IsolatedProcess&) = delete;

    // `hidden`: folders that the program and whatever it starts see as empty, through a mount
    // namespace of their own that binds the empty folder `empty` over each.
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
               const QString& logFile, const QStringList& hidden = {}, const QString& empty = {})
    {
        QStringList wrapped{QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--kill-child")};
        if (hidden.isEmpty()) {
            // Without root a PID namespace needs a user namespace that maps us to ourselves.
            if (geteuid() != 0) {
                wrapped.prepend(QStringLiteral("--map-current-user"));
            }
            wrapped << QStringLiteral("--") << program << arguments;
        } else {
            // Binding a folder takes root in the namespace; without root, a user namespace maps us to it.
            wrapped.prepend(QStringLiteral("--mount"));
            if (geteuid() != 0) {
                wrapped.prepend(QStringLiteral("--map-root-user"));
            }
            wrapped << QStringLiteral("--") << QStringLiteral("sh") << QStringLiteral("-c")
                    << QStringLiteral("empty=$1; shift; while [ \"$1\" != -- ]; do "
                                      "mount --bind \"$empty\" \"$1\" || exit 125; shift; done; shift; exec \"$@\"")
                    << QStringLiteral("sh") << empty << hidden << QStringLiteral("--") << program << arguments;
        }
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(logFile, QIODevice::Append);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral("unshare"), wrapped);
        return m_process.waitForStarted(10000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        // unshare ignores SIGTERM while it waits; its end sends SIGKILL to the namespace. The
        // namespace's first process is gone only once the kernel has ended every other one, so
        // waiting for it means that nothing of the session (xfconfd saving its channels, say)
        // still writes into a folder the test is about to remove.
        const QString first = firstProcessFolder();
        m_process.kill();
        m_process.waitForFinished(10000);
        if (!first.isEmpty()) {
            waitUntil([&] { return !processAlive(first); }, 10000);
        }
    }

    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    // /proc's folder of the namespace's first process, the one child of unshare; empty when it
    // cannot be told.
    QString firstProcessFolder() const
    {
        const QString pid = QString::number(m_process.processId());
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        if (!children.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray child = children.readAll().trimmed();
        return child.isEmpty() || child.contains(' ') ? QString()
                                                      : QStringLiteral("/proc/") + QString::fromLatin1(child);
    }
    // Whether the process of the /proc folder `folder` still runs (a zombie has ended).
    static bool processAlive(const QString& folder)
    {
        QFile status(folder + QStringLiteral("/stat"));
        if (!status.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray line = status.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
    }

    QProcess m_process;
};

// A private session bus. Services it starts on demand (dconf-service, xfconfd) see
// `environment`, so their files go where the test points XDG_CONFIG_HOME, and see the folders
// `hidden` as empty (see IsolatedProcess::start).
class SessionBus
{
public:
    SessionBus(const QProcessEnvironment& environment, const QString& logFile, const QStringList& hidden = {},
               const QString& empty = {})
    {
        // The socket goes beside the log, in the test's own folder: the session configuration's
        // /tmp would keep one socket file for every bus that is killed.
        if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1"),
                             QStringLiteral("--address=unix:dir=") + QFileInfo(logFile).absolutePath()},
                            environment, logFile, hidden, empty)) {
            return;
        }
        QByteArray line;
        QProcess& process = m_daemon.process();
        waitUntil([&] {
            process.waitForReadyRead(100);
            line += process.readAllStandardOutput();
            return line.contains('\n') || !m_daemon.running();
        });
        m_address = QString::fromUtf8(line).trimmed();
    }

    // The bus's address for DBUS_SESSION_BUS_ADDRESS; empty when it did not start.
    const QString& address() const { return m_address; }

private:
    IsolatedProcess m_daemon;
    QString m_address;
};

// Headless sway with the pixman renderer and one 320×240 output. sway refuses to run as root:
// under root it runs as the user "nobody", with a runtime folder of its own.
class SwaySession
{
public:
    // `folder` holds the session's runtime folder, its configuration and its log; it and the
    // pictures shown must be readable by everyone.
    explicit SwaySession(const QString& folder) : m_folder(folder) { start(); }

    bool ok() const { return !m_socket.isEmpty(); }
    const QString& error() const { return m_error; }

    // What a program of this session sees.
    QProcessEnvironment clientEnvironment(QProcessEnvironment environment) const
    {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_display);
        environment.insert(QStringLiteral("SWAYSOCK"), m_socket);
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("DISPLAY"));
        return environment;
    }

    // The outputs as grim captures them (only `output`, when named); null when the capture failed.
    QImage screenshot(const QString& output = {}) const
    {
        QProcess grim;
        grim.setProcessEnvironment(clientEnvironment(QProcessEnvironment::systemEnvironment()));
        grim.start(QStringLiteral("grim"), output.isEmpty()
                                               ? QStringList{QStringLiteral("-")}
                                               : QStringList{QStringLiteral("-o"), output, QStringLiteral("-")});
        if (!grim.waitForFinished(20000) || grim.exitCode() != 0) {
            return {};
        }
        return QImage::fromData(grim.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    }

    // Runs swaymsg with `arguments`; its answer.
    QByteArray swaymsg(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(clientEnvironment(QProcessEnvironment::systemEnvironment()));
        process.start(QStringLiteral("swaymsg"), arguments);
        process.waitForFinished(20000);
        return process.readAllStandardOutput();
    }

    QString log() const
    {
        QFile file(m_folder + QStringLiteral("/sway.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
    }

private:
    QString runtime() const { return m_folder + QStringLiteral("/run"); }

    void start()
    {
        QDir().mkpath(runtime());
        chmod(QFile::encodeName(m_folder).constData(), 0755);
        chmod(QFile::encodeName(runtime()).constData(), 0700);
        const QString config = m_folder + QStringLiteral("/sway.config");
        QFile file(config);
        // Variables that a file name could hold, to show that sway replaces none of them there.
        if (!file.open(QIODevice::WriteOnly) || file.write("output HEADLESS-1 mode 320x240\n"
                                                           "xwayland disable\n"
                                                           "set $mod Mod4\n"
                                                           "set $HOME /nowhere\n") < 0) {
            m_error = QStringLiteral("cannot write %1").arg(config);
            return;
        }
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), m_folder);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));

        QString program = QStringLiteral("sway");
        QStringList arguments{QStringLiteral("-c"), config};
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody) {
                m_error = QStringLiteral("there is no user \"nobody\" to run sway as");
                return;
            }
            if (chown(QFile::encodeName(runtime()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                m_error = QStringLiteral("cannot give %1 to nobody").arg(runtime());
                return;
            }
            // setpriv keeps the parent-death signal across the change of user, so sway still
            // ends with unshare.
            arguments.prepend(program);
            arguments = QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                    QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                                    QStringLiteral("--pdeathsig"), QStringLiteral("KILL")} +
                        arguments;
            program = QStringLiteral("setpriv");
        }
        if (!m_sway.start(program, arguments, environment, m_folder + QStringLiteral("/sway.log"))) {
            m_error = QStringLiteral("sway could not be started");
            return;
        }
        // Ready once both sockets are there and sway answers on its own.
        const QDir run(runtime());
        const bool ready = waitUntil([&] {
            if (!m_sway.running()) {
                return true;
            }
            const QStringList ipc = run.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            const QStringList wayland = run.entryList({QStringLiteral("wayland-?")}, QDir::System);
            if (ipc.isEmpty() || wayland.isEmpty()) {
                return false;
            }
            m_socket = run.filePath(ipc.first());
            m_display = wayland.first();
            return swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")}).contains("HEADLESS-1") &&
                   !screenshot().isNull();
        });
        if (!ready || !m_sway.running()) {
            m_socket.clear();
            m_error = QStringLiteral("sway did not come up:\n%1").arg(log());
        }
    }

    QString m_folder;
    IsolatedProcess m_sway;
    QString m_socket;
    QString m_display;
    QString m_error;
};

} // namespace vistrel::test
