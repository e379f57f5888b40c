#include "WallpaperApplier.h"

#include "WallpaperRecord.h"
#include "common/AppFolder.h"
#include "common/SettingsStore.h"
#include "common/WallpaperPosition.h"
#include "platform/PictureFile.h"
#include "platform/PictureReader.h"
#include "platform/SpecialFolders.h"
#include "platform/StringConversion.h"
#include "platform/ThreadPriority.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/desktop/DesktopPicture.h"
#include "platform/registry/KeyStore.h"

#include "platform/desktop/ExternalCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <future>

namespace vistrel {

namespace {

const QString kDesktopSubKey = QStringLiteral("Control Panel\\desktop");

} // namespace

namespace {

QString pictureSizeText(QSize size)
{
    const auto megapixels = [](qint64 pixels) { return QString::number((pixels + 500000) / 1000000); };
    return QStringLiteral("It has %1 x %2 pixels (%3 megapixels); pictures of up to %4 megapixels can be used.")
        .arg(size.width())
        .arg(size.height())
        .arg(megapixels(qint64(size.width()) * size.height()), megapixels(PictureReader::kMaxPixels));
}

} // namespace

QString pictureTooLargeText(const QString& key, QSize size)
{
    return QStringLiteral("The picture is too large: \r\n") + key + QStringLiteral("\r\n") + pictureSizeText(size) +
           QStringLiteral("\r\nClick on Ok to continue.");
}

QString pictureTooLargeReason(const QString& picture, QSize size)
{
    return QStringLiteral("The picture \"%1\" is too large. ").arg(picture) + pictureSizeText(size);
}

WallpaperApplier::WallpaperApplier(KeyStore& keys, DesktopBackend& desktop, SettingsStore& settings,
                                   SpecialFolders& folders)
    : m_keys(keys), m_desktop(desktop), m_settings(settings), m_folders(folders)
{}

QString WallpaperApplier::getSpecialFolder(int folder) const
{
    return m_folders.folder(folder);
}

QString WallpaperApplier::desktopBitmapPath() const
{
    // Without an application-data folder the bitmap goes to the root, as the folder's absence
    // leaves nothing better to join it to.
    return getSpecialFolder(SpecialFolders::kAppData) + QLatin1Char('/') + fromStd(appfiles::kDesktopBitmap);
}

WallpaperPlacement WallpaperApplier::desktopPlacement() const
{
    const auto value = [&](const char* name) {
        return m_keys.readValue(RootKey::CurrentUser, kDesktopSubKey, QLatin1String(name)).value_or(QString());
    };
    return placementFromStyleValues(value("TileWallpaper").toStdString(), value("WallpaperStyle").toStdString());
}

WallpaperApplier::Request WallpaperApplier::request(const Entry& entry, const QString& position, bool minimized) const
{
    Request request{entry, position, false, {}};
    if (minimized && m_settings.readSetting(settingkeys::kUseAutoPosition) == "TRUE") {
        request.autoPosition = true;
        request.fallbackPosition = m_settings.readSetting(settingkeys::kUsePosition);
    }
    return request;
}

QString WallpaperApplier::bitmapFailure(const QString& bitmap, QSize pictureSize) const
{
    const QFileInfo file(bitmap);
    const QString folder = file.absolutePath();
    QString reason;
    if (!QFileInfo(folder).isDir()) {
        reason = QStringLiteral("the folder %1 could not be made").arg(folder);
    } else if (!QFileInfo(folder).isWritable()) {
        reason = QString::fromLocal8Bit(std::strerror(EACCES));
    } else {
        // A bitmap takes three bytes a pixel; the free space is read after the failed write.
        const qint64 needed = qint64(pictureSize.width()) * pictureSize.height() * 3 + 54;
        const QStorageInfo disk(folder);
        reason = disk.isValid() && disk.bytesAvailable() < needed ? QString::fromLocal8Bit(std::strerror(ENOSPC))
                                                                  : QStringLiteral("the file could not be written");
    }
    return QStringLiteral("The desktop bitmap %1 could not be written: %2.")
        .arg(QDir::toNativeSeparators(bitmap), reason);
}

WallpaperApplier::Outcome WallpaperApplier::run(const Request& request)
{
    Outcome outcome;
    outcome.key = request.entry.key;
    outcome.picture = QFile::decodeName(request.entry.storedPath.c_str());
    const QString bitmap = desktopBitmapPath();
    QDir().mkpath(QFileInfo(bitmap).absolutePath());
    const std::filesystem::path source = request.entry.storedPath;
    const auto pictureSize = PictureFile::probe(source);
    if (!pictureSize) {
        outcome.status = Status::Unreadable;
        outcome.tooLarge = PictureFile::tooLarge(source);
        return outcome;
    }

    QString chosen = request.position;
    if (request.autoPosition) {
        chosen = QString::fromStdString(automaticPosition(himetricFromPixels(pictureSize->width()),
                                                          himetricFromPixels(pictureSize->height()),
                                                          request.fallbackPosition));
    }
    outcome.position = chosen;
    const auto values = desktopStyleValues(chosen.toStdString());
    // Any other text leaves the desktop key, and so the placement, as it is.
    const WallpaperPlacement placement =
        values ? placementFromStyleValues(values->tileWallpaper, values->wallpaperStyle) : desktopPlacement();

    // The bitmap holds what the screen can show of the picture in its place: stretched, the
    // picture at the size of the largest monitor (never larger than it is); centred, the part the
    // monitors show; tiled, one tile, cut to the desktop when it is larger. A desktop shows that
    // bitmap in that place as it would the whole picture, and a picture of any size costs no more
    // than the screen. Where the screen is not known the bitmap holds the whole picture.
    QRect bitmapRegion;
    QSize bitmapSize;
    if (const auto screen = m_desktop.screen(); screen && !screen->size.isEmpty()) {
        const ShownPart shown = shownPart(*pictureSize, screen->size, screen->monitors, placement);
        const QSize size = placement == WallpaperPlacement::Stretch ? shown.atLeast : shown.region.size();
        if (!shown.region.isEmpty() && !size.isEmpty()) {
            bitmapRegion = shown.region;
            bitmapSize = size;
        }
    }

    // The picture is read twice at once: for the desktop bitmap on a second thread, and here only
    // as much as the screen shows, so that a desktop the program draws itself shows the wallpaper
    // without waiting for the bitmap. The bitmap is the longer of the two and starts first; a
    // file that is no picture writes none. Where both want the same processor, the wallpaper that
    // the user waits for goes first.
    auto saving = std::async(std::launch::async, [source, bitmap, bitmapRegion, bitmapSize] {
        lowerCurrentThreadPriority();
        return PictureFile::saveFileAsBitmap(source, bitmap, bitmapRegion, bitmapSize);
    });

    QString failure;
    const bool drawn = m_desktop.drawsDesktop() && !CommandCancellation::raised() &&
                       setDesktopWallpaperFrom(m_desktop, source, placement, &failure);
    const PictureFile::BitmapCopy saved = saving.get();
    if (saved != PictureFile::BitmapCopy::Written) {
        // Cut short or corrupt beyond what the screen showed, or a bitmap the disk would not take:
        // a desktop the program drew gets the previous wallpaper back, which the next start would
        // show anyway; one it did not draw was never handed the new one.
        if (drawn) {
            restoreDesktop();
        }
        if (saved == PictureFile::BitmapCopy::Unreadable) {
            outcome.status = Status::Unreadable;
            outcome.tooLarge = PictureFile::tooLarge(source);
        } else {
            outcome.status = Status::NotSet;
            outcome.failure = bitmapFailure(bitmap, bitmapSize.isValid() ? bitmapSize : *pictureSize);
        }
        return outcome;
    }
    if (CommandCancellation::calledOff()) {
        if (drawn) {
            restoreDesktop();
        }
        outcome.status = Status::CalledOff;
        return outcome;
    }
    if (!drawn && !setDesktopWallpaper(m_desktop, bitmap, QImage(), placement, &failure)) {
        outcome.status = CommandCancellation::calledOff() ? Status::CalledOff : Status::NotSet;
        outcome.failure = failure.isEmpty() ? QStringLiteral("The desktop did not take the picture.")
                                            : QStringLiteral("The desktop did not take the picture: %1.").arg(failure);
        return outcome;
    }

    // The desktop shows the picture: now the desktop key may say so.
    if (values) {
        const bool written = m_keys.writeValue(RootKey::CurrentUser, kDesktopSubKey, QStringLiteral("TileWallpaper"),
                                               QString::fromStdString(values->tileWallpaper)) &&
                             m_keys.writeValue(RootKey::CurrentUser, kDesktopSubKey, QStringLiteral("WallpaperStyle"),
                                               QString::fromStdString(values->wallpaperStyle));
        if (!written) {
            outcome.failure = QStringLiteral("The position could not be stored in the desktop key.");
        }
    }
    outcome.status = Status::Applied;
    outcome.applied = true;
    return outcome;
}

WriteResult WallpaperApplier::record(const Outcome& outcome)
{
    if (!outcome.applied) {
        return {};
    }
    WriteResult result;
    for (const auto& [key, value] : shownWallpaperSettings(outcome.key, outcome.position)) {
        if (result = m_settings.writeSetting(key, value); !result) {
            break;
        }
    }
    return result;
}

QString WallpaperApplier::failureText(const Outcome& outcome)
{
    switch (outcome.status) {
    case Status::Unreadable:
        // A picture that is only too large is not called a file of the wrong format.
        if (outcome.tooLarge) {
            return pictureTooLargeText(QString::fromStdString(outcome.key), *outcome.tooLarge);
        }
        return QStringLiteral("There was as error accessing: \r\n") + QString::fromStdString(outcome.key) +
               QStringLiteral("\r\nCheck if the above file exists and is of the correct format.\r\n"
                              "Click on Ok to continue.");
    case Status::NotSet:
        return QStringLiteral("The wallpaper could not be set:\r\n") + outcome.picture + QStringLiteral("\r\n\r\n") +
               outcome.failure + QStringLiteral("\r\n\r\nThe previous wallpaper stays.");
    case Status::Applied:
        if (outcome.failure.isEmpty()) {
            return {};
        }
        return QStringLiteral("The wallpaper is shown, but it could not be recorded:\r\n") + outcome.failure;
    case Status::CalledOff:
        break;
    }
    return {};
}

WallpaperApplier::Outcome WallpaperApplier::apply(const Entry& entry, const QString& position, bool minimized)
{
    Outcome outcome = run(request(entry, position, minimized));
    if (outcome.applied) {
        if (const WriteResult recorded = record(outcome); !recorded) {
            outcome.failure = outcome.failure.isEmpty()
                                  ? QString::fromStdString(recorded.error)
                                  : outcome.failure + QStringLiteral("\r\n") + QString::fromStdString(recorded.error);
        }
    }
    return outcome;
}

bool WallpaperApplier::prepare(const Entry& entry, const QString& position)
{
    // Only a position that names its placement: any other text takes the desktop key's, which
    // the apply reads when it runs.
    const auto values = desktopStyleValues(position.toStdString());
    if (!values || !m_desktop.drawsDesktop()) {
        return false;
    }
    return m_desktop.prepareWallpaperFrom(entry.storedPath,
                                          placementFromStyleValues(values->tileWallpaper, values->wallpaperStyle));
}

bool WallpaperApplier::restoreDesktop()
{
    if (m_desktop.keepsWallpaper()) {
        return false;
    }
    const QString bitmap = desktopBitmapPath();
    if (!QFileInfo(bitmap).isFile()) {
        return false;
    }
    return setDesktopWallpaper(m_desktop, bitmap, QImage(), desktopPlacement());
}

} // namespace vistrel
