/*
 * Copies the built application folder into a fresh temporary folder and starts its programs there,
 * with an environment that points every per-user path inside that folder. The constructor makes
 * the copy and builds the environment once; tests may change env() before calling start. start
 * owns each QProcess it makes and returns a pointer that lives as long as the copy does. prompts,
 * settingsHold and appFile read what those programs leave in the same folder. stopAll, also run by
 * the destructor, kills whatever still runs before the folder is deleted.
 */
#pragma once

// A temporary copy of the built application folder, and the environment that the programs
// started from it see: their own lock folder, configuration and data folders, and their boxes
// written to the unattended prompt log.

#include "common/LibraryFile.h"
#include "tests/support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace vistrel::test {

class AppCopy
{
public:
    // ok() is false when either the copy or the run folder failed; the environment is set up
    // either way.
    AppCopy()
    {
        m_ok = copyFolder(QStringLiteral(VISTREL_APP_DIR), app()) && QDir().mkpath(runtime());
        // The run folder gets owner-only permissions, as XDG runtime directories require.
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("VISTREL_PROMPT_LOG"), file(QStringLiteral("prompts.log")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), file(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), file(QStringLiteral("data")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removed so that the programs see no value for it from the test's own environment.
        m_env.remove(QStringLiteral("VISTREL_PROMPT_ANSWERS"));
    }
    // The destructor body runs before the members are destroyed, so the processes are killed
    // before m_root removes the folder they run from.
    ~AppCopy() { stopAll(); }
    AppCopy(const AppCopy&) = delete;
    AppCopy& operator=(const AppCopy&) = delete;

    void stopAll()
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    bool ok() const { return m_ok; }
    QString app() const { return m_root.filePath(QStringLiteral("app")); }
    QString runtime() const { return m_root.filePath(QStringLiteral("run")); }
    QString file(const QString& name) const { return m_root.filePath(name); }
    QString appFile(const QString& name) const { return app() + QLatin1Char('/') + name; }
    QProcessEnvironment& env() { return m_env; }

    QStringList prompts() const
    {
        QFile log(file(QStringLiteral("prompts.log")));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        // Gives one entry per nonempty line; a log that is absent or empty gives an empty list.
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool settingsHold(const QString& text) const
    {
        QFile settings(appFile(QStringLiteral("Settings.ini")));
        return settings.open(QIODevice::ReadOnly) && QString::fromUtf8(settings.readAll()).contains(text);
    }

    // A library of `entries` pictures named p1.jpg ... (the files themselves need not exist).
    void writeLibrary(int entries) const
    {
        std::vector<LibraryEntry> list;
        // With 2 entries this writes ("p1.jpg", "/pics/p1.jpg") and ("p2.jpg", "/pics/p2.jpg"); 0
        // entries writes an empty list.
        for (int i = 1; i <= entries; ++i) {
            list.push_back({std::string("p").append(std::to_string(i)).append(".jpg"),
                            std::string("/pics/p").append(std::to_string(i)).append(".jpg")});
        }
        writeLibraryFile(appFile(QStringLiteral("Library.ostr")).toStdString(), list);
    }

    // Starts a program of the copy ("Kelvore", "Ostrand", "Help/Warning" ...).
    QProcess* start(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(appFile(program), arguments);
        // The start is waited for up to five seconds, but the result is not checked; callers see
        // it in the returned process's state.
        process->waitForStarted(5000);
        // Kept in m_processes so that the returned pointer stays valid and stopAll can reach the
        // process.
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

private:
    static bool copyFolder(const QString& from, const QString& to)
    {
        if (!QDir().mkpath(to)) {
            return false;
        }
        QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
            // Stops at the first folder or file that cannot be made, leaving a partial copy and a
            // false result.
            if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(source, target)) {
                return false;
            }
        }
        return true;
    }

    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    bool m_ok = false;
};

} // namespace vistrel::test
