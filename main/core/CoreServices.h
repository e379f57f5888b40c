#pragma once

#include "common/IniFile.h"
#include "platform/SessionMonitors.h"
#include "platform/SpecialFolders.h"
#include "platform/UserAccount.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace vistrel {

// What the core (WallpaperCore) takes from its surroundings, made once by main() (or by a
// test, with fakes).
struct CoreServices
{
    // The folder of Settings.ini, Library.ostr and the history (see locateDataFolder), as the file
    // system's bytes.
    std::filesystem::path dataFolder;
    // The folder of the running executable (the programs the start at log-on runs), as the file
    // system's bytes.
    std::filesystem::path appFolder;

    std::unique_ptr<UserAccount> userAccount;
    std::unique_ptr<SpecialFolders> specialFolders;
    // The per-user key store (the desktop key, the start-at-log-on key) and the session's desktop.
    std::unique_ptr<KeyStore> keyStore;
    std::unique_ptr<DesktopBackend> desktopBackend;
    // Serialises writes of Settings.ini with other processes; may be empty (writes stay atomic).
    std::unique_ptr<FileMutex> settingsMutex;
    // Whether the library manager is open now (changes of the followed folders then wait for its
    // Update); may be empty (never open).
    std::function<bool()> libraryManagerOpen;
    // The monitors of the session; may be empty (no monitor is known: all show one picture).
    std::unique_ptr<SessionMonitors> sessionMonitors;
};

} // namespace vistrel
