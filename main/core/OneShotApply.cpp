/*
 * Applies one picture outside the running program in a fixed order: it resolves the position,
 * refuses anything that is not a picture file, puts it on the desktop, writes the choice to the
 * settings, and then adds it to the history under the history lock. Each refusal before the apply
 * returns before the desktop is touched. A failure after the apply says that the wallpaper is
 * already shown.
 */
#include "OneShotApply.h"

#include "ActionResult.h"
#include "PictureFileCheck.h"
#include "WallpaperApplier.h"
#include "WallpaperRecord.h"
#include "common/SettingsStore.h"
#include "common/TextCase.h"
#include "common/WallpaperHistory.h"
#include "common/WallpaperPosition.h"
#include "platform/StringConversion.h"

#include <QFile>

#include <mutex>
#include <optional>

namespace vistrel {

namespace {

OneShotOutcome failed(QString message)
{
    return {false, std::move(message)};
}

} // namespace

OneShotOutcome applyOnce(const OneShotApply& with, const std::string& file, const std::string& position)
{
    // The request's key is the lower-case key of the file name, and the path is kept as given.
    WallpaperApplier::Request request{{lowerCaseKey(file), std::filesystem::path(file)}, {}, false, {}, {}, {}};
    // An empty position takes the stored Position setting with autoPosition off, while "auto"
    // sends "auto" with autoPosition on. Both carry the UsePosition setting as the fallback.
    if (position.empty() || position == "auto") {
        request.position =
            position.empty() ? fromStd(with.settings.readSetting(settingkeys::kPosition)) : QStringLiteral("auto");
        request.autoPosition = position == "auto";
        request.fallbackPosition = with.settings.readSetting(settingkeys::kUsePosition);
    } else if (const std::optional<std::string_view> named = positionNamed(position)) {
        request.position = fromStd(*named);
    } else {
        return failed(resultText(ActionResult::BadPosition, QString::fromStdString(position)));
    }

    // The same refusals as the running program's: nothing that is not a picture file is opened.
    const QString shown = QFile::decodeName(file.c_str());
    if (const ActionResult checked = checkPictureFile(file); checked != ActionResult::Done) {
        return failed(resultText(checked, shown));
    }

    WallpaperApplier applier(with.keys, with.desktop, with.settings, with.folders);
    const WallpaperApplier::Outcome outcome = applier.run(request);
    // A picture that cannot be decoded is reported with its size limit when it was too large, and
    // as not a picture otherwise.
    if (outcome.status == WallpaperApplier::Status::Unreadable) {
        return failed(outcome.tooLarge ? pictureTooLargeReason(shown, *outcome.tooLarge)
                                       : resultText(ActionResult::NotAPicture, shown));
    }
    if (!outcome.applied) {
        return failed(WallpaperApplier::failureText(outcome));
    }
    OneShotOutcome done{true, {}};
    // A settings line cannot hold a name with a line break: as in the running program, such a
    // wallpaper is shown and kept in the history only.
    if (outcome.key.find_first_of("\r\n") != std::string::npos) {
        done.message = QStringLiteral("the settings cannot hold a file name with a line break; the wallpaper is kept "
                                      "in the history only");
    } else if (const WriteResult recorded = applier.record(outcome); !recorded) {
        return failed(QStringLiteral("The wallpaper is shown, but it could not be recorded in the settings: %1")
                          .arg(QString::fromStdString(recorded.error)));
    }

    // The history, read and written under the lock its folder's other writers take.
    std::lock_guard lock(with.historyMutex);
    WallpaperHistory history = loadHistory(with.historyFile);
    // The position recorded is the one the applier settled on, so "auto" is stored as the position
    // it resolved to.
    addToHistory(history, {file, outcome.position.toStdString()}, std::nullopt);
    if (const std::string failure = saveHistory(with.historyFile, history); !failure.empty()) {
        return failed(QStringLiteral("The wallpaper is shown, but it could not be added to the history: %1")
                          .arg(QString::fromStdString(failure)));
    }
    return done;
}

} // namespace vistrel
