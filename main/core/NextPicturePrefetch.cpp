#include "NextPicturePrefetch.h"

#include "platform/BackgroundTask.h"
#include "platform/ThreadPriority.h"

#include <chrono>
#include <utility>

namespace vistrel {

namespace {

// A decode has no tool to stop; the deadline only bounds the task's own bookkeeping.
constexpr std::chrono::seconds kPrepareDeadline{60};

} // namespace

NextPicturePrefetch::NextPicturePrefetch(WallpaperApplier& applier)
    : m_applier(applier), m_task(std::make_unique<BackgroundTask>())
{}

NextPicturePrefetch::~NextPicturePrefetch() = default;

void NextPicturePrefetch::prepare(const WallpaperApplier::Entry& entry, const QString& position)
{
    m_wish = Wish{entry, position};
    if (!m_task->busy()) {
        startWish();
    }
}

bool NextPicturePrefetch::busy() const
{
    return m_task->busy() || m_wish.has_value();
}

void NextPicturePrefetch::startWish()
{
    if (!m_wish) {
        return;
    }
    const Wish wish = *std::exchange(m_wish, std::nullopt);
    WallpaperApplier* applier = &m_applier;
    m_task->start(
        [this, applier, wish]() -> BackgroundTask::Then {
            // Nobody waits for it: the apply, the window and other programs go first.
            lowerCurrentThreadPriority();
            const bool kept = applier->prepare(wish.entry, wish.position);
            return [this, kept] {
                if (kept) {
                    ++m_prepared;
                }
                startWish();
            };
        },
        kPrepareDeadline);
}

} // namespace vistrel
