/*
 * Creates the Linux implementations behind the platform interfaces and registers the running
 * program's windows with the desktop session. Each make function returns a new object owned by the
 * caller. identifyAsInstalledApplication() needs a QGuiApplication to exist already.
 */
#include "LinuxPlatform.h"

#include "ApplicationIcon.h"
#include "DesktopUrlOpener.h"
#include "FolderFileMutex.h"
#include "LinuxInstanceLock.h"
#include "LinuxProcessLauncher.h"
#include "LinuxSpecialFolders.h"
#include "LinuxUserAccount.h"
#include "X11WindowClass.h"
#include "common/Product.h"
#include "platform/StringConversion.h"

#include <QFile>
#include <QGuiApplication>

namespace vistrel {

std::unique_ptr<InstanceLock> makeInstanceLock()
{
    return std::make_unique<LinuxInstanceLock>(LockFolderPlaces::ofThisProcess());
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
    // The same id names the app on Wayland and, turned into UTF-8, as the X11 window class.
    const QString appId = fromStd(product::kAppId);
    // The Wayland app id of every window.
    QGuiApplication::setDesktopFileName(appId);
    // Every window's icon, the message boxes' too.
    QGuiApplication::setWindowIcon(applicationIcon());
    // The X11 window class only exists under the xcb platform, so other platforms skip the filter.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The filter is parented to the application object, which owns and deletes it.
        qGuiApp->installEventFilter(new X11WindowClass(appId.toUtf8(), qGuiApp));
    }
}

std::unique_ptr<FileMutex> makeFileMutex(const std::filesystem::path& file)
{
    return std::make_unique<FolderFileMutex>(file);
}

} // namespace vistrel
