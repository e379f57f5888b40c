#pragma once

// Headless GNOME Shell (mutter's virtual monitor, Wayland only) for tests, with a system bus and a
// session bus of its own. GNOME Shell will not run as root: under root the whole session runs as
// the user "nobody", in a PID namespace of its own, so that everything it starts ends with it. Its
// buses accept the test process too, which sets the wallpaper through gsettings and takes
// screenshots through GNOME Shell's own screenshot service.

#include "tests/support/RealSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QString>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel::test {

class GnomeShellSession
{
public:
    // `folder` holds the session's runtime folder, home and log; it must be readable by everyone.
    // The session has `monitors` virtual monitors of the size `monitor`.
    explicit GnomeShellSession(const QString& folder, QSize monitor = {1280, 800}, int monitors = 1)
        : m_folder(folder), m_monitor(monitor), m_monitors(monitors)
    {
        start();
    }
    ~GnomeShellSession() { QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection)); }
    GnomeShellSession(const GnomeShellSession&) = delete;
    GnomeShellSession& operator=(const GnomeShellSession&) = delete;

    bool ok() const { return m_ready; }
    const QString& error() const { return m_error; }

    QString sessionBus() const { return QStringLiteral("unix:path=") + runtime() + QStringLiteral("/bus"); }
    QString configHome() const { return m_folder + QStringLiteral("/home/.config"); }

    // What a program of this session sees.
    QProcessEnvironment clientEnvironment(QProcessEnvironment environment) const
    {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus());
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("DISPLAY"));
        return environment;
    }

    // The monitor as GNOME Shell captures it; null when the capture failed. GNOME Shell serves its
    // screenshots only to the screenshot tools it knows, by their bus names: the test takes the
    // tool's name on the private bus.
    QImage screenshot()
    {
        QDBusConnection bus = connection();
        const QString file = m_folder + QStringLiteral("/shots/%1.png").arg(++m_shots);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
        call << false << false << file;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) {
            return {};
        }
        QImage shot(file);
        QFile::remove(file);
        return shot.convertToFormat(QImage::Format_RGB32);
    }

    // Leaves the overview, so that the desktop shows; true once the shell has been asked.
    bool leaveOverview()
    {
        QDBusMessage set =
            QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.gnome.Shell") << QStringLiteral("OverviewActive")
            << QVariant::fromValue(QDBusVariant(false));
        return connection().call(set, QDBus::Block, 20000).type() == QDBusMessage::ReplyMessage;
    }

    QString log() const
    {
        QFile file(m_folder + QStringLiteral("/gnome-shell.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
    }

private:
    static constexpr const char* kConnection = "vistrel-test-gnome-shell";

    QString runtime() const { return m_folder + QStringLiteral("/run"); }

    QDBusConnection connection()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(sessionBus(), QString::fromLatin1(kConnection));
        if (bus.isConnected() && !m_named) {
            m_named = bus.registerService(QStringLiteral("org.gnome.Screenshot"));
        }
        return bus;
    }

    bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            m_error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        file.close();
        return file.setPermissions(permissions);
    }

    void start()
    {
        const passwd* nobody = getpwnam("nobody");
        if (geteuid() == 0 && !nobody) {
            m_error = QStringLiteral("there is no user \"nobody\" to run GNOME Shell as");
            return;
        }
        const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        for (const char* sub : {"run", "home/.config", "home/.cache", "home/.local/share", "shots"}) {
            QDir().mkpath(m_folder + QLatin1Char('/') + QLatin1String(sub));
        }
        chmod(QFile::encodeName(m_folder).constData(), 0755);
        chmod(QFile::encodeName(m_folder + QStringLiteral("/shots")).constData(), 0777);
        // Both buses let every user in: the session runs as nobody, the test as whoever runs it.
        const QByteArray policy = "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow user=\"*\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "  </policy>\n";
        const QByteArray run = QFile::encodeName(runtime());
        if (!writeFile(m_folder + QStringLiteral("/system.conf"),
                       "<busconfig>\n  <type>system</type>\n  <listen>unix:path=" + run +
                           "/system_bus_socket</listen>\n" + policy + "</busconfig>\n",
                       readable) ||
            !writeFile(m_folder + QStringLiteral("/session.conf"),
                       "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" + run +
                           "/bus</listen>\n  <standard_session_servicedirs/>\n" + policy + "</busconfig>\n",
                       readable)) {
            return;
        }
        // The buses first, then the shell; the session ends when the shell does.
        const QByteArray folder = QFile::encodeName(m_folder);
        const QByteArray script =
            "#!/bin/sh\n"
            "dbus-daemon --config-file='" +
            folder +
            "/system.conf' --nofork --nopidfile &\n"
            "dbus-daemon --config-file='" +
            folder +
            "/session.conf' --nofork --nopidfile &\n"
            "i=0\n"
            "until [ -S '" +
            run + "/bus' ] && [ -S '" + run +
            "/system_bus_socket' ]; do\n"
            "    i=$((i + 1)); [ $i -gt 300 ] && exit 1; sleep 0.1\n"
            "done\n"
            "exec gnome-shell --headless" +
            QByteArray(" --virtual-monitor ")
                .append(QByteArray::number(m_monitor.width()) + 'x' + QByteArray::number(m_monitor.height()))
                .repeated(m_monitors) +
            " --wayland --no-x11\n";
        const QString scriptFile = m_folder + QStringLiteral("/session.sh");
        if (!writeFile(scriptFile, script, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) {
            return;
        }

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("HOME"), m_folder + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder + QStringLiteral("/home/.cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder + QStringLiteral("/home/.local/share"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + runtime() + QStringLiteral("/system_bus_socket"));

        QString program = QStringLiteral("/bin/sh");
        QStringList arguments{scriptFile};
        if (geteuid() == 0) {
            if (chown(run.constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
                chown(QFile::encodeName(m_folder + QStringLiteral("/home")).constData(), nobody->pw_uid,
                      nobody->pw_gid) != 0) {
                m_error = QStringLiteral("cannot give the session's folders to nobody");
                return;
            }
            for (const char* sub : {"home/.config", "home/.cache", "home/.local", "home/.local/share"}) {
                if (chown((folder + '/' + sub).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                    return;
                }
            }
            chmod(run.constData(), 0700);
            arguments = QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                    QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                    QStringLiteral("--clear-groups"),
                                    QStringLiteral("--pdeathsig"),
                                    QStringLiteral("KILL"),
                                    program} +
                        arguments;
            program = QStringLiteral("setpriv");
        }
        if (!m_shell.start(program, arguments, environment, m_folder + QStringLiteral("/gnome-shell.log"))) {
            m_error = QStringLiteral("GNOME Shell could not be started");
            return;
        }
        // Ready once its display is there and it takes a screenshot of the desktop.
        m_ready = waitUntil(
                      [&] {
                          if (!m_shell.running()) {
                              return true;
                          }
                          return QFile::exists(runtime() + QStringLiteral("/wayland-0")) && leaveOverview() &&
                                 !screenshot().isNull();
                      },
                      60000) &&
                  m_shell.running();
        if (!m_ready) {
            m_error = QStringLiteral("GNOME Shell did not come up:\n%1").arg(log());
        }
    }

    QString m_folder;
    QSize m_monitor;
    int m_monitors = 1;
    IsolatedProcess m_shell;
    bool m_ready = false;
    bool m_named = false;
    int m_shots = 0;
    QString m_error;
};

} // namespace vistrel::test
