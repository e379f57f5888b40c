#pragma once

#include "InstanceLock.h"
#include "ProcessLauncher.h"
#include "SpecialFolders.h"
#include "UrlOpener.h"
#include "UserAccount.h"
#include "common/IniFile.h"

#include <filesystem>
#include <memory>

namespace vistrel {

// The Linux implementations of the platform interfaces, made in one place at start-up.
// The lock lives in $XDG_RUNTIME_DIR, or in a private folder under /tmp (see LinuxInstanceLock).
std::unique_ptr<InstanceLock> makeInstanceLock();
std::unique_ptr<ProcessLauncher> makeProcessLauncher();
std::unique_ptr<UserAccount> makeUserAccount();
std::unique_ptr<SpecialFolders> makeSpecialFolders();
std::unique_ptr<UrlOpener> makeUrlOpener();
// Names the running program's windows to the session as the installed application's, so that a
// task list shows them with the menu entry's name and icon: the desktop file's id as the Wayland
// app id and as the X11 window class, and the application's icon on every window.
void identifyAsInstalledApplication();
// Serialises read-modify-write cycles of `file` (Settings.ini) across processes.
std::unique_ptr<FileMutex> makeFileMutex(const std::filesystem::path& file);

} // namespace vistrel
