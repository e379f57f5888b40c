#include "LinuxPlatform.h"

#include "DesktopUrlOpener.h"
#include "FolderFileMutex.h"
#include "LinuxInstanceLock.h"
#include "LinuxProcessLauncher.h"
#include "LinuxSpecialFolders.h"
#include "LinuxUserAccount.h"
#include "common/Product.h"

#include <QFile>
#include <QGuiApplication>

namespace vistrel {

std::unique_ptr<InstanceLock> makeInstanceLock()
{
    return std::make_unique<LinuxInstanceLock>(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")), QStringLiteral("/tmp"),
                                               QStringLiteral("/run/user"));
}

std::unique_ptr<ProcessLauncher> makeProcessLauncher()
{
    return std::make_unique<LinuxProcessLauncher>();
}

std::unique_ptr<UserAccount> makeUserAccount()
{
    return std::make_unique<LinuxUserAccount>();
}

std::unique_ptr<SpecialFolders> makeSpecialFolders()
{
    return std::make_unique<LinuxSpecialFolders>();
}

std::unique_ptr<UrlOpener> makeUrlOpener()
{
    return std::make_unique<DesktopUrlOpener>();
}

void identifyAsInstalledApplication()
{
    QGuiApplication::setDesktopFileName(QString::fromUtf8(product::kAppId.data(), qsizetype(product::kAppId.size())));
}

std::unique_ptr<FileMutex> makeFileMutex(const std::filesystem::path& file)
{
    return std::make_unique<FolderFileMutex>(file);
}

} // namespace vistrel
