/*
 * Lets a test change the environment for a while. ScopedEnv records whether a variable was set and
 * its old value, and its destructor restores exactly that, unsetting one that was absent.
 * pointUserFoldersAt moves HOME and the XDG user folders under one folder.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

namespace vistrel::test {

// Sets (or with nothing, unsets) an environment variable and puts the old value back when it ends.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value) : m_name(name)
    {
        // Checked apart from the value, so a variable set to an empty string is put back as set,
        // not removed.
        if (qEnvironmentVariableIsSet(name)) {
            m_old = qgetenv(name);
        }
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (m_old) {
            qputenv(m_name, *m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

inline void pointUserFoldersAt(const QString& home)
{
    for (const char* folder : {"runtime", "data", "config", "cache"}) {
        QDir(home).mkpath(QString::fromLatin1(folder));
    }
    // Owner-only, 0700, as the XDG base directory rules demand of the runtime folder.
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
}

} // namespace vistrel::test
