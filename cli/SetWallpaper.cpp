// Sets the wallpaper for `vistrel apply` when the main program does not run, with the main
// program's own code: the same desktop backend, the same desktop bitmap and desktop key, the
// choice recorded in the user's settings and added to the history, as an Apply in the window
// records it. Lives in the application folder, so it finds the data folder as every program does.
//
// SetWallpaper FILE [tile|center|stretch|span|auto]   (an empty or missing position keeps the one in force)
// Exits 0 once the desktop shows the picture and it is recorded, 1 otherwise, with the reason on
// standard error.

#include "common/AppFolder.h"
#include "common/SettingsStore.h"
#include "common/WallpaperHistory.h"
#include "main/core/OneShotApply.h"
#include "platform/DataFolder.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>
#include <string>

namespace {

int fail(const QString& message)
{
    std::fputs(("vistrel: " + message.toLocal8Bit() + '\n').constData(), stderr);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace vistrel;
    if (argc < 2 || argc > 3) {
        std::fputs("usage: SetWallpaper FILE [tile|center|stretch|span|auto]\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    const std::string position = argc > 2 ? argv[2] : "";
    QCoreApplication app(argc, argv);

    auto folders = makeSpecialFolders();
    const DataFolder data = locateDataFolder(executableFolder(), *folders);
    if (data.folder.empty()) {
        return fail(data.problem);
    }
    auto settingsMutex = makeFileMutex(appFile(data.folder, appfiles::kSettings));
    SettingsStore settings(data.folder, makeUserAccount()->userName().toStdString(), settingsMutex.get());
    auto keys = makeKeyStore();
    auto desktop = makeDesktopBackend(QProcessEnvironment::systemEnvironment());
    const std::filesystem::path history = historyFile(data.folder);
    auto historyMutex = makeFileMutex(history);
    const OneShotOutcome outcome =
        applyOnce({*keys, *desktop, *folders, settings, history, *historyMutex}, file, position);
    if (!outcome.done) {
        return fail(outcome.message);
    }
    if (!outcome.message.isEmpty()) {
        fail(outcome.message);
    }
    return 0;
}
