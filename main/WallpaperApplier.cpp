#include "WallpaperApplier.h"

#include "common/AppFolder.h"
#include "common/Product.h"
#include "common/SettingsStore.h"
#include "common/WallpaperPosition.h"
#include "platform/PictureFile.h"
#include "platform/PictureReader.h"
#include "platform/Prompter.h"
#include "platform/SpecialFolders.h"
#include "platform/ThreadPriority.h"
#include "platform/desktop/DesktopBackend.h"
#include "platform/registry/KeyStore.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <future>

namespace vistrel {

namespace {

const QString kDesktopKeyPath = QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\desktop");
const QString kDesktopSubKey = QStringLiteral("Control Panel\\desktop");

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString pictureTooLargeText(const QString& key, QSize size)
{
    const auto megapixels = [](qint64 pixels) { return QString::number((pixels + 500000) / 1000000); };
    return QStringLiteral("The picture is too large: \r\n") + key +
           QStringLiteral("\r\nIt has %1 x %2 pixels (%3 megapixels); pictures of up to %4 megapixels can be used.\r\n"
                          "Click on Ok to continue.")
               .arg(size.width())
               .arg(size.height())
               .arg(megapixels(qint64(size.width()) * size.height()), megapixels(PictureReader::kMaxPixels));
}

WallpaperApplier::WallpaperApplier(KeyStore& keys, DesktopBackend& desktop, SettingsStore& settings, Prompter& prompter,
                                   SpecialFolders& folders, QWidget* owner)
    : m_keys(keys), m_desktop(desktop), m_settings(settings), m_prompter(prompter), m_folders(folders), m_owner(owner),
      m_general(keys, prompter, owner)
{}

QString WallpaperApplier::getSpecialFolder(int folder) const
{
    return m_folders.folder(folder);
}

QString WallpaperApplier::desktopBitmapPath() const
{
    // Without an application-data folder the bitmap goes to the root, as the folder's absence
    // leaves nothing better to join it to.
    return getSpecialFolder(SpecialFolders::kAppData) + QLatin1Char('/') + fromView(appfiles::kDesktopBitmap);
}

WallpaperPlacement WallpaperApplier::desktopPlacement() const
{
    const auto value = [&](const char* name) {
        return m_keys.readValue(RootKey::CurrentUser, kDesktopSubKey, QLatin1String(name)).value_or(QString());
    };
    return placementFromStyleValues(value("TileWallpaper").toStdString(), value("WallpaperStyle").toStdString());
}

WallpaperApplier::Outcome WallpaperApplier::apply(const Entry& entry, const QString& position, bool minimized)
{
    const auto reportUnreadable = [&] {
        // A picture that is only too large is not called a file of the wrong format.
        const auto tooLarge = PictureFile::tooLarge(entry.storedPath);
        const QString text =
            tooLarge ? pictureTooLargeText(QString::fromStdString(entry.key), *tooLarge)
                     : QStringLiteral("There was as error accessing: \r\n") + QString::fromStdString(entry.key) +
                           QStringLiteral("\r\nCheck if the above file exists and is of the correct format.\r\n"
                                          "Click on Ok to continue.");
        m_prompter.message(m_owner, fromView(product::kTitle), text, Prompter::Icon::Exclamation,
                           Prompter::Buttons::Ok);
        return Outcome{};
    };
    const QString bitmap = desktopBitmapPath();
    QDir().mkpath(QFileInfo(bitmap).absolutePath());
    // The picture is read twice at once: in full on a second thread for the desktop bitmap, and
    // here only as much as the screen shows, so that a desktop the program draws itself shows the
    // wallpaper without waiting for the bitmap. The bitmap is the longer of the two and starts
    // first; a file that is no picture writes none. Where both want the same processor, the
    // wallpaper that the user waits for goes first.
    const std::filesystem::path source = entry.storedPath;
    auto saving = std::async(std::launch::async, [source, bitmap] {
        lowerCurrentThreadPriority();
        return PictureFile::saveFileAsBitmap(source, bitmap);
    });

    const auto pictureSize = PictureFile::probe(entry.storedPath);
    if (!pictureSize)
        return reportUnreadable();

    QString chosen = position;
    if (minimized && m_settings.readSetting("UseAutoPosition", "FALSE") == "TRUE") {
        const std::string fallback = m_settings.readSetting("UsePosition", positions::kTile);
        chosen = QString::fromStdString(automaticPosition(himetricFromPixels(pictureSize->width()),
                                                          himetricFromPixels(pictureSize->height()), fallback));
    }
    const auto values = desktopStyleValues(chosen.toStdString());
    // Any other text leaves the desktop key, and so the placement, as it is.
    const WallpaperPlacement placement =
        values ? placementFromStyleValues(values->tileWallpaper, values->wallpaperStyle) : desktopPlacement();

    const bool shown = m_desktop.drawsDesktop() && setDesktopWallpaperFrom(m_desktop, entry.storedPath, placement);
    const PictureFile::BitmapCopy saved = saving.get();
    if (saved == PictureFile::BitmapCopy::Unreadable) {
        // Cut short or corrupt beyond what the screen showed: the previous wallpaper goes back.
        if (shown)
            restoreDesktop();
        return reportUnreadable();
    }

    if (values) {
        m_general.WriteRegValue(kDesktopKeyPath, QStringLiteral("TileWallpaper"),
                                QString::fromStdString(values->tileWallpaper));
        m_general.WriteRegValue(kDesktopKeyPath, QStringLiteral("WallpaperStyle"),
                                QString::fromStdString(values->wallpaperStyle));
    }

    bool desktopSet = shown;
    if (saved == PictureFile::BitmapCopy::Written) {
        if (!shown)
            desktopSet = setDesktopWallpaper(m_desktop, bitmap, QImage(), placement);
    } else {
        // Handing the desktop a bitmap that was not written would show the previous one while the
        // settings claim the new: such a desktop is left as it is. One the program drew shows the
        // picture until the session ends.
        const QString line =
            shown ? QStringLiteral("Vistrel: the desktop bitmap %1 could not be written; the wallpaper is shown "
                                   "until the session ends\n")
                  : QStringLiteral("Vistrel: the desktop bitmap %1 could not be written; the desktop is left as it "
                                   "was\n");
        std::fputs(line.arg(bitmap).toLocal8Bit().constData(), stderr);
    }

    m_settings.writeSetting("CurrentWallpaper", entry.key);
    m_settings.writeSetting("wPosition", chosen.toStdString());
    return {true, chosen, desktopSet};
}

bool WallpaperApplier::restoreDesktop()
{
    if (m_desktop.keepsWallpaper())
        return false;
    const QString bitmap = desktopBitmapPath();
    if (!QFileInfo(bitmap).isFile())
        return false;
    return setDesktopWallpaper(m_desktop, bitmap, QImage(), desktopPlacement());
}

} // namespace vistrel
