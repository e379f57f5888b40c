// Sets the wallpaper for `vistrel apply` when the main program does not run, with the main
// program's own code: the same desktop backend, the same desktop bitmap and desktop key, the
// choice recorded in the user's settings and added to the history, as an Apply in the window
// records it. Lives in the application folder, so it finds the data folder as every program does.
//
// SetWallpaper FILE [tile|center|stretch|auto]   (an empty or missing position keeps the one in force)
// Exits 0 once the desktop shows the picture and it is recorded, 1 otherwise, with the reason on
// standard error.

#include "common/AppFolder.h"
#include "common/SettingsStore.h"
#include "common/TextCase.h"
#include "common/WallpaperHistory.h"
#include "common/WallpaperPosition.h"
#include "main/ControlAdaptor.h"
#include "main/WallpaperApplier.h"
#include "platform/DataFolder.h"
#include "platform/Executable.h"
#include "platform/LinuxPlatform.h"
#include "platform/Prompter.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

int fail(const QString& message)
{
    std::fputs(("vistrel: " + message.toLocal8Bit() + '\n').constData(), stderr);
    return 1;
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace vistrel;
    if (argc < 2 || argc > 3) {
        std::fputs("usage: SetWallpaper FILE [tile|center|stretch|auto]\n", stderr);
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

    WallpaperApplier::Request request{{lowerCaseKey(file), std::filesystem::path(file)}, {}, false, {}};
    if (position.empty() || position == "auto") {
        request.position = position.empty() ? QString::fromStdString(settings.readSetting("wPosition", "Stretch"))
                                            : QStringLiteral("auto");
        request.autoPosition = position == "auto";
        request.fallbackPosition = settings.readSetting("UsePosition", positions::kTile);
    } else if (position == "tile" || position == "center" || position == "stretch") {
        request.position = fromView(position == "tile"     ? positions::kTile
                                    : position == "center" ? positions::kCenter
                                                           : positions::kStretch);
    } else {
        return fail(controlError(ControlResult::BadPosition, QString::fromStdString(position)).message);
    }

    // The same refusals as the running program's: nothing that is not a picture file is opened.
    const QString shown = QFile::decodeName(file.c_str());
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) {
        return fail(controlError(ControlResult::NotFound, shown).message);
    }
    if (!std::filesystem::is_regular_file(status)) {
        return fail(controlError(ControlResult::NotAPicture, shown).message);
    }

    auto keys = makeKeyStore();
    auto desktop = makeDesktopBackend(QProcessEnvironment::systemEnvironment());
    auto prompter = makePrompter(QStringLiteral("vistrel"));
    WallpaperApplier applier(*keys, *desktop, settings, *prompter, *folders);
    const WallpaperApplier::Outcome outcome = applier.run(request);
    if (outcome.status == WallpaperApplier::Status::Unreadable) {
        return fail(outcome.tooLarge ? pictureTooLargeReason(shown, *outcome.tooLarge)
                                     : controlError(ControlResult::NotAPicture, shown).message);
    }
    if (!outcome.applied) {
        return fail(WallpaperApplier::failureText(outcome));
    }
    // A settings line cannot hold a name with a line break: as in the running program, such a
    // wallpaper is shown and kept in the history only.
    if (outcome.key.find_first_of("\r\n") != std::string::npos) {
        std::fputs("vistrel: the settings cannot hold a file name with a line break; the wallpaper is kept in the "
                   "history only\n",
                   stderr);
    } else if (const WriteResult recorded = applier.record(outcome); !recorded) {
        return fail(QStringLiteral("The wallpaper is shown, but it could not be recorded in the settings: %1")
                        .arg(QString::fromStdString(recorded.error)));
    }

    // The history, read and written under the lock its folder's other writers take.
    const std::filesystem::path historyPath = historyFile(data.folder);
    auto historyMutex = makeFileMutex(historyPath);
    std::lock_guard lock(*historyMutex);
    WallpaperHistory history = loadHistory(historyPath);
    history.record({file, outcome.position.toStdString()});
    if (const std::string failure = saveHistory(historyPath, history); !failure.empty()) {
        return fail(QStringLiteral("The wallpaper is shown, but it could not be added to the history: %1")
                        .arg(QString::fromStdString(failure)));
    }
    return 0;
}
