#pragma once

#include <QString>

#include <filesystem>
#include <string>

namespace vistrel {

class DesktopBackend;
class FileMutex;
class KeyStore;
class SettingsStore;
class SpecialFolders;

// One apply without the running program, for `vistrel apply` when Kelvore does not run (the
// SetWallpaper helper) and for the developers' apply_wallpaper: the same refusals, desktop,
// desktop bitmap and desktop key as the core's apply, and the choice recorded in the settings and
// the history as the core records it.
struct OneShotApply
{
    KeyStore& keys;
    DesktopBackend& desktop;
    SpecialFolders& folders;
    SettingsStore& settings;
    // The history file, and the lock its other writers take.
    std::filesystem::path historyFile;
    FileMutex& historyMutex;
};

struct OneShotOutcome
{
    bool done = false;
    QString message; // why not, in words for the user; or a warning for a wallpaper that is shown
};

// Applies the picture at `file` (bytes) in `position`: "tile", "center", "stretch", "auto" (from
// the picture's shape, else UsePosition), or empty for the position in force. Done once the
// desktop shows the picture and it is recorded.
OneShotOutcome applyOnce(const OneShotApply& with, const std::string& file, const std::string& position);

} // namespace vistrel
