#pragma once

#include "platform/desktop/DesktopBackend.h"

#include <QString>

#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vistrel::test {

// Records every wallpaper it is asked to set; `fails` makes it refuse, `keeps` says whether the
// session keeps the wallpaper by itself, `draws` whether it draws the desktop from the picture,
// `shownOn` the screen it says it shows the wallpaper on (none known by default).
class FakeDesktopBackend : public DesktopBackend
{
public:
    struct Call
    {
        QString bitmapPath;
        QSize pictureSize; // of the pixels handed over, empty when none were
        WallpaperPlacement placement;
        std::filesystem::path picturePath; // set when the desktop was drawn straight from the picture file
    };

    std::vector<Call> calls;
    bool fails = false;
    bool keeps = true;
    bool draws = false;
    std::optional<DesktopScreen> shownOn;

    QString name() const override { return QStringLiteral("fake"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override
    {
        calls.push_back({bitmapPath, picture.size(), placement, {}});
        if (fails) {
            failure = QStringLiteral("refused by the test");
        }
        return !fails;
    }
    bool drawsDesktop() const override { return draws; }
    bool setWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement,
                          QString& failure) override
    {
        calls.push_back({QString(), QSize(), placement, picturePath});
        if (fails) {
            failure = QStringLiteral("refused by the test");
        }
        return !fails;
    }
    bool keepsWallpaper() const override { return keeps; }
    std::optional<DesktopScreen> screen() const override { return shownOn; }
    // Records the pictures drawn ahead of time (on a thread of their own), kept when it draws.
    bool prepareWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement) override
    {
        const std::lock_guard lock(m_preparedGuard.mutex);
        m_prepared.emplace_back(picturePath, placement);
        return draws;
    }
    std::vector<std::pair<std::filesystem::path, WallpaperPlacement>> prepared() const
    {
        const std::lock_guard lock(m_preparedGuard.mutex);
        return m_prepared;
    }

private:
    // A fake that is copied or assigned gets a lock of its own.
    struct Guard
    {
        std::mutex mutex;
        Guard() = default;
        Guard(const Guard&) {}
        Guard& operator=(const Guard&) { return *this; }
    };
    mutable Guard m_preparedGuard;
    std::vector<std::pair<std::filesystem::path, WallpaperPlacement>> m_prepared;
};

} // namespace vistrel::test
