#pragma once

#include "common/WallpaperPosition.h"
#include "main/settings/General.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <filesystem>
#include <string>

class QWidget;

namespace vistrel {

// The box's text for a picture refused only because it has more pixels than the programs read.
QString pictureTooLargeText(const QString& key, QSize size);

class DesktopBackend;
class KeyStore;
class Prompter;
class SettingsStore;
class SpecialFolders;

// Makes one library entry the desktop wallpaper: loads the picture from the entry's stored path,
// writes it as the desktop bitmap, chooses the position, writes the desktop key's two values,
// hands the bitmap to the desktop and records the choice in the settings. The window keeps only
// the wiring: which entry is selected, the position list, the preview.
class WallpaperApplier
{
public:
    struct Entry
    {
        std::string key; // the list key: the full path in lower case
        // The path as the library stores it, used to read the file: bytes, which need not be UTF-8.
        std::filesystem::path storedPath;
    };
    struct Outcome
    {
        bool applied = false;
        QString position;        // the position in force afterwards, to show in the position list
        bool desktopSet = false; // whether the desktop took the picture (the reason is on standard error)
    };

    WallpaperApplier(KeyStore& keys, DesktopBackend& desktop, SettingsStore& settings, Prompter& prompter,
                     SpecialFolders& folders, QWidget* owner = nullptr);

    // `position` is the text of the position list; `minimized` whether the window is minimized,
    // when the position may be chosen from the picture's shape. A picture that cannot be loaded
    // is reported to the user, and nothing changes.
    Outcome apply(const Entry& entry, const QString& position, bool minimized);

    // The path of a shell special folder, or empty text when it cannot be found.
    QString getSpecialFolder(int folder) const;
    // The desktop bitmap below the application-data folder.
    QString desktopBitmapPath() const;

    // In a session that forgets the wallpaper when it ends, puts the desktop bitmap back in the
    // position the desktop key holds. False when there was nothing to do or it failed.
    bool restoreDesktop();

private:
    WallpaperPlacement desktopPlacement() const;

    KeyStore& m_keys;
    DesktopBackend& m_desktop;
    SettingsStore& m_settings;
    Prompter& m_prompter;
    SpecialFolders& m_folders;
    QWidget* m_owner;
    General m_general;
};

} // namespace vistrel
