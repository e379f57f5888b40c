/*
 * Resolves the per-user application data folder from the environment, following the XDG base
 * directory rules.
 */
#include "LinuxSpecialFolders.h"

#include <QDir>
#include <QFile>

namespace vistrel {

namespace {

QString absoluteFromEnvironment(const char* name)
{
    const QString value = QFile::decodeName(qgetenv(name));
    // An unset or relative value gives an empty string. cleanPath turns "/home/a//data/" into
    // "/home/a/data".
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
}

} // namespace

QString LinuxSpecialFolders::folder(int number) const
{
    // kAppData is the only folder known here; every other number gives an empty string.
    if (number != kAppData) {
        return {};
    }
    const QString dataHome = absoluteFromEnvironment("XDG_DATA_HOME");
    if (!dataHome.isEmpty()) {
        return dataHome;
    }
    const QString home = absoluteFromEnvironment("HOME");
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

} // namespace vistrel
