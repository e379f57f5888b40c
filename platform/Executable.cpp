/*
 * Finds the running program through the /proc/self/exe link.
 */
#include "Executable.h"

#include <QFile>

#include <system_error>

namespace vistrel {

std::filesystem::path executablePath()
{
    // The error is not reported; on failure the path, folder and name are all empty.
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path executableFolder()
{
    return executablePath().parent_path();
}

QString executableName()
{
    return QFile::decodeName(executablePath().filename().c_str());
}

} // namespace vistrel
