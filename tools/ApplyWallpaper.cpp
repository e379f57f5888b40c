// Applies one picture as the desktop wallpaper through the one-shot apply of Kelvore's core (the
// code of `vistrel apply` without the running program), for timing and for process tests:
// apply_wallpaper <picture> [Center|Tile|Stretch]
// The settings and the history go to $VISTREL_APPLY_SETTINGS (a folder), the bitmap below
// $XDG_DATA_HOME, the desktop key below $XDG_CONFIG_HOME; the desktop is the session's (DISPLAY
// for the root window). Exits 0 when the desktop took the picture and it was recorded; otherwise
// 1, with the reason on standard error, and nothing recorded that the desktop does not show.

#include "common/SettingsStore.h"
#include "common/WallpaperHistory.h"
#include "common/WallpaperPosition.h"
#include "main/core/OneShotApply.h"
#include "platform/LinuxPlatform.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    using namespace vistrel;
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: apply_wallpaper <picture> [Center|Tile|Stretch]\n", stderr);
        return 2;
    }
    // The picture's path as bytes, as the library would hold it: a name need not be UTF-8.
    std::error_code error;
    const std::filesystem::path picture = std::filesystem::absolute(argv[1], error);
    const std::string position = positionName(arguments.size() > 2 ? argv[2] : positions::kStretch);

    const std::filesystem::path folder =
        QFile::encodeName(qEnvironmentVariable("VISTREL_APPLY_SETTINGS", QDir::tempPath())).toStdString();
    SettingsStore settings(folder, "apply_wallpaper");
    auto keys = makeKeyStore();
    auto desktop = makeDesktopBackend(QProcessEnvironment::systemEnvironment());
    auto folders = makeSpecialFolders();
    const std::filesystem::path history = historyFile(folder);
    auto historyMutex = makeFileMutex(history);
    const OneShotOutcome outcome =
        applyOnce({*keys, *desktop, *folders, settings, history, *historyMutex}, picture.native(), position);
    if (!outcome.message.isEmpty()) {
        std::fputs(("apply_wallpaper: " + outcome.message.toLocal8Bit() + '\n').constData(), stderr);
    }
    return outcome.done ? 0 : 1;
}
