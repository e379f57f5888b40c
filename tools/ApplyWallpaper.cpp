// Applies one picture as the desktop wallpaper through the main program's own code, for timing
// and for process tests: apply_wallpaper <picture> [Center|Tile|Stretch]
// The settings go to $VISTREL_APPLY_SETTINGS (a folder), the bitmap below $XDG_DATA_HOME, the
// desktop key below $XDG_CONFIG_HOME; the desktop is the session's (DISPLAY for the root window).
// Exits 0 when the desktop took the picture and it was recorded; otherwise 1, with the reason on
// standard error, and nothing recorded that the desktop does not show.

#include "common/SettingsStore.h"
#include "common/TextCase.h"
#include "main/core/WallpaperApplier.h"
#include "platform/LinuxPlatform.h"
#include "platform/Prompter.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: apply_wallpaper <picture> [Center|Tile|Stretch]\n", stderr);
        return 2;
    }
    // The picture's path as bytes, as the library would hold it: a name need not be UTF-8.
    std::error_code error;
    const std::filesystem::path picture = std::filesystem::absolute(argv[1], error);
    const QString position = arguments.size() > 2 ? arguments[2] : QStringLiteral("Stretch");

    const QString settingsFolder = qEnvironmentVariable("VISTREL_APPLY_SETTINGS", QDir::tempPath());
    vistrel::SettingsStore settings(settingsFolder.toStdString(), "apply_wallpaper");
    auto keys = vistrel::makeKeyStore();
    auto desktop = vistrel::makeDesktopBackend(QProcessEnvironment::systemEnvironment());
    auto prompter = vistrel::makePrompter(QStringLiteral("apply_wallpaper"));
    auto folders = vistrel::makeSpecialFolders();
    vistrel::WallpaperApplier applier(*keys, *desktop, settings, *prompter, *folders);
    const vistrel::WallpaperApplier::Entry entry{vistrel::lowerCaseKey(picture.string()), picture};
    // Nothing is recorded unless the desktop shows the picture.
    const auto outcome = applier.run(applier.request(entry, position, false));
    if (outcome.status == vistrel::WallpaperApplier::Status::Unreadable) {
        const std::string line = "apply_wallpaper: " + picture.string() + " could not be read as a picture\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    if (!outcome.applied) {
        const std::string line = "apply_wallpaper: " + outcome.failure.toStdString() + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    if (const vistrel::WriteResult recorded = applier.record(outcome); !recorded) {
        std::fputs(("apply_wallpaper: the wallpaper is shown but not recorded: " + recorded.error + "\n").c_str(),
                   stderr);
        return 1;
    }
    return 0;
}
