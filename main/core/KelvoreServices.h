#pragma once

#include "common/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/MimeHandlers.h"
#include "platform/ProcessLauncher.h"
#include "platform/Prompter.h"
#include "platform/SpecialFolders.h"
#include "platform/TrayIcon.h"
#include "platform/UrlOpener.h"
#include "platform/UserAccount.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QString>

#include <filesystem>
#include <memory>

namespace vistrel {

// Everything the main program takes from its surroundings, made once by main() (or by a test,
// with fakes) and handed to the session (WallpaperSession) and the window.
struct KelvoreServices
{
    // The folder of the running executable, and the folder of Settings.ini, Library.ostr and
    // Preview.html (see locateDataFolder), as the file system's bytes.
    std::filesystem::path appFolder;
    std::filesystem::path dataFolder;
    QString argumentText; // argv[1..] joined by blanks, taken before Qt saw the command line
    // The application's help-file setting: the help file's path, or "NotInstalled".
    QString helpFile;

    std::unique_ptr<Prompter> prompter;
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<ProcessLauncher> processLauncher;
    std::unique_ptr<UserAccount> userAccount;
    std::unique_ptr<SpecialFolders> specialFolders;
    std::unique_ptr<UrlOpener> urlOpener;
    // Whether the desktop has a viewer for the help file's kind.
    std::unique_ptr<MimeHandlers> mimeHandlers;
    // The per-user key store (the desktop key, the start-at-log-on key) and the session's desktop.
    std::unique_ptr<KeyStore> keyStore;
    std::unique_ptr<DesktopBackend> desktopBackend;
    // Serialises writes of Settings.ini with other processes; may be empty (writes stay atomic).
    std::unique_ptr<FileMutex> settingsMutex;
    // The session's notification area; may be empty (no tray at all).
    std::unique_ptr<TrayIcon> trayIcon;
};

} // namespace vistrel
