#include "Executable.h"

#include <QFileInfo>

namespace vistrel {

QString executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString executableFolder()
{
    return QFileInfo(executablePath()).absolutePath();
}

QString executableName()
{
    return QFileInfo(executablePath()).fileName();
}

} // namespace vistrel
