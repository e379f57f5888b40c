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

#include <QCryptographicHash>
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

// What of a picture the bitmap holds for a screen of `screenSize` (see run()); nothing to cut
// when the bitmap holds all of it.
struct BitmapCut
{
    QRect region;
    QSize size;
};

BitmapCut bitmapCut(QSize pictureSize, QSize screenSize, const QList<QRect>& monitors, WallpaperPlacement placement)
{
    if (screenSize.isEmpty()) {
        return {};
    }
    const ShownPart shown = shownPart(pictureSize, screenSize, monitors, placement);
    const bool scaled = placement == WallpaperPlacement::Stretch || placement == WallpaperPlacement::Span;
    const QSize size = scaled ? shown.atLeast : shown.region.size();
    if (shown.region.isEmpty() || size.isEmpty()) {
        return {};
    }
    return {shown.region, size};
}

// The placement a monitor of its own shows its picture in: any text but the position names centres.
WallpaperPlacement monitorPlacement(const QString& position)
{
    const auto values = desktopStyleValues(position.toStdString());
    return values ? placementFromStyleValues(values->tileWallpaper, values->wallpaperStyle)
                  : WallpaperPlacement::Center;
}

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
    Request request{entry, position, false, {}, {}, {}};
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

QString WallpaperApplier::monitorBitmapPath(const QString& name) const
{
    // The stable name may hold any character; its digest makes a file name of it.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QFileInfo desktop(desktopBitmapPath());
    return desktop.absolutePath() + QStringLiteral("/Kvdesk-") + QString::fromLatin1(digest).toUpper() +
           QStringLiteral(".BMP");
}

PictureFile::BitmapCopy WallpaperApplier::writeMonitorBitmap(const OwnMonitor& monitor, QSize pictureSize) const
{
    const QString path = monitorBitmapPath(monitor.name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const BitmapCut cut = bitmapCut(pictureSize, monitor.pixelSize, {}, monitorPlacement(monitor.position));
    return PictureFile::saveFileAsBitmap(monitor.picture, path, cut.region, cut.size);
}

bool WallpaperApplier::setMonitors(const std::vector<OwnMonitor>& own, Outcome& outcome, const QImage& pixels) const
{
    const QString bitmap = desktopBitmapPath();
    // Monitors without a picture of their own show the desktop bitmap; where no wallpaper was ever
    // applied, that is the plain desktop colour.
    if (!QFileInfo(bitmap).isFile()) {
        QImage plain(1, 1, QImage::Format_RGB32);
        plain.fill(kDesktopColour);
        QDir().mkpath(QFileInfo(bitmap).absolutePath());
        if (!PictureFile::saveAsBitmap(plain, bitmap)) {
            outcome.failure = bitmapFailure(bitmap, plain.size());
            return false;
        }
    }
    QList<MonitorWallpaper> layers;
    for (const OwnMonitor& monitor : own) {
        layers.append(
            {monitor.connector, monitorBitmapPath(monitor.name), monitorPlacement(monitor.position), monitor.geometry});
    }
    if (!layers.isEmpty()) {
        layers.last().pixels = pixels;
    }
    QString failure;
    if (!setDesktopMonitorWallpapers(m_desktop, bitmap, desktopPlacement(), layers, outcome.missing, &failure)) {
        outcome.failure = failure.isEmpty() ? QStringLiteral("The desktop did not take the picture.")
                                            : QStringLiteral("The desktop did not take the picture: %1.").arg(failure);
        return false;
    }
    return true;
}

WallpaperApplier::Outcome WallpaperApplier::runOnMonitor(const Request& request)
{
    Outcome outcome;
    outcome.key = request.entry.key;
    outcome.picture = QFile::decodeName(request.entry.storedPath.c_str());
    const auto pictureSize = PictureFile::probe(request.entry.storedPath);
    if (!pictureSize) {
        outcome.status = Status::Unreadable;
        outcome.tooLarge = PictureFile::tooLarge(request.entry.storedPath);
        return outcome;
    }
    OwnMonitor target = *request.monitor;
    target.picture = request.entry.storedPath;
    target.position = request.position;
    if (request.autoPosition) {
        target.position = QString::fromStdString(automaticPosition(himetricFromPixels(pictureSize->width()),
                                                                   himetricFromPixels(pictureSize->height()),
                                                                   request.fallbackPosition));
    }
    outcome.position = target.position;

    // As for all monitors: the monitor's bitmap is written on a second thread while, for a desktop
    // the program draws, only what the monitor shows is read here and drawn at once.
    auto saving = std::async(std::launch::async, [this, target, pictureSize = *pictureSize] {
        lowerCurrentThreadPriority();
        return writeMonitorBitmap(target, pictureSize);
    });
    std::vector<OwnMonitor> own = request.otherMonitors;
    // The other monitors that change with this one get their bitmaps first; one whose picture
    // cannot be read keeps what it showed.
    for (const OwnMonitor& more : request.moreMonitors) {
        const auto moreSize = PictureFile::probe(more.picture);
        if (moreSize && writeMonitorBitmap(more, *moreSize) == PictureFile::BitmapCopy::Written) {
            own.push_back(more);
        } else {
            outcome.unread << more.connector;
        }
    }
    own.push_back(target);
    bool drawn = false;
    if (m_desktop.drawsDesktop() && !CommandCancellation::raised()) {
        const ShownPart shown = shownPart(*pictureSize, target.pixelSize, {}, monitorPlacement(target.position));
        const std::optional<QImage> part = PictureFile::loadPart(request.entry.storedPath, shown.region, shown.atLeast);
        Outcome drawing;
        drawn = part && setMonitors(own, drawing, *part);
        outcome.missing = drawing.missing;
    }
    const PictureFile::BitmapCopy saved = saving.get();
    if (saved != PictureFile::BitmapCopy::Written || CommandCancellation::calledOff()) {
        // The desktop drawn with the new picture goes back to what it showed before.
        if (drawn) {
            std::vector<OwnMonitor> before = request.otherMonitors;
            if (request.monitorBefore) {
                before.push_back(*request.monitorBefore);
            }
            Outcome restored;
            setMonitors(before, restored);
        }
        if (saved == PictureFile::BitmapCopy::Unreadable) {
            outcome.status = Status::Unreadable;
            outcome.tooLarge = PictureFile::tooLarge(request.entry.storedPath);
        } else if (saved == PictureFile::BitmapCopy::NotWritten) {
            outcome.status = Status::NotSet;
            outcome.failure = bitmapFailure(monitorBitmapPath(target.name), target.pixelSize);
        } else {
            outcome.status = Status::CalledOff;
        }
        return outcome;
    }
    if (!drawn && !setMonitors(own, outcome)) {
        outcome.status = CommandCancellation::calledOff() ? Status::CalledOff : Status::NotSet;
        return outcome;
    }
    outcome.status = Status::Applied;
    outcome.applied = true;
    return outcome;
}

WallpaperApplier::Outcome WallpaperApplier::showOnMonitors(const std::vector<OwnMonitor>& own)
{
    Outcome outcome;
    std::vector<OwnMonitor> shown;
    QStringList unreadable;
    for (const OwnMonitor& monitor : own) {
        // A bitmap made for this monitor's size stays; one of another size, or none, is written.
        // A picture gone since leaves the monitor its bitmap, or else the picture of all monitors.
        const QString bitmap = monitorBitmapPath(monitor.name);
        const auto pictureSize = PictureFile::probe(monitor.picture);
        const auto bitmapSize = PictureFile::probe(QFile::encodeName(bitmap).toStdString());
        if (pictureSize) {
            const BitmapCut cut = bitmapCut(*pictureSize, monitor.pixelSize, {}, monitorPlacement(monitor.position));
            const QSize wanted = cut.size.isValid() ? cut.size : *pictureSize;
            if (bitmapSize != wanted && writeMonitorBitmap(monitor, *pictureSize) != PictureFile::BitmapCopy::Written &&
                !bitmapSize) {
                unreadable << QFile::decodeName(monitor.picture.c_str());
                continue;
            }
        } else if (!bitmapSize) {
            unreadable << QFile::decodeName(monitor.picture.c_str());
            continue;
        }
        if (CommandCancellation::calledOff()) {
            outcome.status = Status::CalledOff;
            return outcome;
        }
        shown.push_back(monitor);
    }
    if (!setMonitors(shown, outcome)) {
        outcome.status = CommandCancellation::calledOff() ? Status::CalledOff : Status::NotSet;
        return outcome;
    }
    if (!unreadable.isEmpty()) {
        outcome.failure =
            QStringLiteral("These pictures could not be read, and their monitors show the picture of all monitors: %1")
                .arg(unreadable.join(QStringLiteral(", ")));
    }
    outcome.status = Status::Applied;
    outcome.applied = true;
    return outcome;
}

WallpaperApplier::Outcome WallpaperApplier::run(const Request& request)
{
    if (request.monitor) {
        return runOnMonitor(request);
    }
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
    BitmapCut cut;
    if (const auto screen = m_desktop.screen()) {
        cut = bitmapCut(*pictureSize, screen->size, screen->monitors, placement);
    }
    const QRect bitmapRegion = cut.region;
    const QSize bitmapSize = cut.size;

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

bool WallpaperApplier::restoreDesktop(const std::vector<OwnMonitor>& own)
{
    if (m_desktop.keepsWallpaper()) {
        return false;
    }
    if (!own.empty()) {
        return showOnMonitors(own).applied;
    }
    const QString bitmap = desktopBitmapPath();
    if (!QFileInfo(bitmap).isFile()) {
        return false;
    }
    return setDesktopWallpaper(m_desktop, bitmap, QImage(), desktopPlacement());
}

} // namespace vistrel
