#pragma once

#include "common/FileReader.h"
#include "common/WallpaperPosition.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>

namespace vistrel {

// The desktop drawn ahead of time from the picture that is likely to be applied next, so that
// applying it shows the desktop without decoding the picture again. Holds one desktop at most;
// whatever it holds is let go as soon as any picture is applied. Safe to use from several threads.
class PreparedDesktop
{
public:
    // What a kept desktop was drawn from: the picture file as it was (its stamp), the screen and
    // the placement. A desktop is only used for the same of all of them.
    struct Source
    {
        std::filesystem::path picture;
        FileStamp stamp;
        QSize desktopSize;
        QList<QRect> monitors;
        WallpaperPlacement placement = WallpaperPlacement::Stretch;
        friend bool operator==(const Source&, const Source&) = default;
    };

    // Keeps `desktop`, in place of whatever was kept.
    void keep(const Source& source, QImage desktop);
    // The desktop kept for `source`, if any; whatever was kept is let go either way (a picture is
    // being applied: the next one is another).
    std::optional<QImage> take(const Source& source);
    // Lets go of what is kept.
    void clear();
    // The bytes of the pixels kept (0 when nothing is).
    std::size_t keptBytes() const;

private:
    mutable std::mutex m_guard;
    std::optional<Source> m_source;
    QImage m_desktop;
};

} // namespace vistrel
