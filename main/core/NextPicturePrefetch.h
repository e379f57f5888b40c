#pragma once

#include "WallpaperApplier.h"

#include <QString>

#include <memory>
#include <optional>

namespace vistrel {

class BackgroundTask;

// Gets the picture that is likely to be applied next ready while the program is idle: the desktop
// it would show is drawn on a thread of low priority and kept by the desktop's backend, so that
// applying it then skips the decoding (WallpaperApplier::prepare). One picture at a time; a wish
// made while one is being prepared follows it, and only the latest wish counts.
class NextPicturePrefetch
{
public:
    explicit NextPicturePrefetch(WallpaperApplier& applier);
    // Waits for the picture being prepared (a decode: no tool to wait for).
    ~NextPicturePrefetch();
    NextPicturePrefetch(const NextPicturePrefetch&) = delete;
    NextPicturePrefetch& operator=(const NextPicturePrefetch&) = delete;

    // Prepares `entry` for an apply in `position` (a text of the position list).
    void prepare(const WallpaperApplier::Entry& entry, const QString& position);
    // Whether a picture is being prepared or waits to be.
    bool busy() const;
    // How many preparations kept a desktop so far.
    int preparedCount() const { return m_prepared; }

private:
    struct Wish
    {
        WallpaperApplier::Entry entry;
        QString position;
    };
    void startWish();

    WallpaperApplier& m_applier;
    std::unique_ptr<BackgroundTask> m_task;
    std::optional<Wish> m_wish;
    int m_prepared = 0;
};

} // namespace vistrel
