#pragma once

// The four programs of the system as a user starts them, each from a copy of the application
// folder in a private world: its own HOME, XDG folders (the system ones too), session bus and
// unattended boxes. The display is the caller's to add.

#include "common/Tokens.h"
#include "tests/support/AppCopy.h"
#include "tests/support/RealSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace vistrel::test {

struct ProgramStart
{
    QString program; // in the application folder
    QString argument;
};

// Every program with the argument that opens its window.
inline QList<ProgramStart> windowedPrograms()
{
    const auto text = [](std::string_view token) { return QString::fromUtf8(token.data(), qsizetype(token.size())); };
    return {{QStringLiteral("Kelvore"), text(tokens::kMainStart)},
            {QStringLiteral("Ostrand"), text(tokens::kLibraryManager)},
            {QStringLiteral("Help/Warning"), text(tokens::kWarningWelcome)},
            {QStringLiteral("Help/Readme"), text(tokens::kReadme)}};
}

class ProgramWorld
{
public:
    ProgramWorld()
    {
        for (const char* folder : {"home", "cache", "config-dirs", "data-dirs"}) {
            QDir().mkpath(m_copy.file(QString::fromLatin1(folder)));
        }
        QProcessEnvironment& env = m_copy.env();
        env.insert(QStringLiteral("HOME"), m_copy.file(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_copy.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_copy.file(QStringLiteral("config-dirs")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_copy.file(QStringLiteral("data-dirs")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        m_bus = std::make_unique<SessionBus>(env, m_copy.file(QStringLiteral("bus.log")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    }
    ~ProgramWorld() { stopAll(); }
    ProgramWorld(const ProgramWorld&) = delete;
    ProgramWorld& operator=(const ProgramWorld&) = delete;

    bool ok() const { return m_copy.ok() && !m_bus->address().isEmpty(); }
    AppCopy& copy() { return m_copy; }
    QProcessEnvironment& env() { return m_copy.env(); }

    // The main window's visibility as the user left it.
    void setVisibility(int percent) const
    {
        QFile settings(m_copy.appFile(QStringLiteral("Settings.ini")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write("[" + QByteArray(getpwuid(geteuid())->pw_name) +
                           "]\r\nVisibility=" + QByteArray::number(percent) + "\r\n");
        }
    }

    // Starts a program with its standard error kept for stopAndReadErrors().
    QProcess* start(const ProgramStart& start)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_copy.env());
        process->start(m_copy.appFile(start.program), {start.argument});
        process->waitForStarted(10000);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // Ends the program; what it wrote on standard error.
    static QString stopAndReadErrors(QProcess* process)
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        return QString::fromLocal8Bit(process->readAllStandardError());
    }

    // For a failure's message: whether the program still ran, and what it wrote on standard
    // error. Ends the program.
    static QString endOf(QProcess* process)
    {
        const QString state = process->state() == QProcess::Running
                                  ? QStringLiteral("was running")
                                  : QStringLiteral("had ended (%1)").arg(process->exitCode());
        return state + QStringLiteral(" and said:\n") + stopAndReadErrors(process);
    }

    void stopAll()
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        m_processes.clear();
    }

private:
    AppCopy m_copy;
    std::unique_ptr<SessionBus> m_bus;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace vistrel::test
