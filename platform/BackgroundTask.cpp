/*
 * Runs one Work on a std::thread and brings its Then back to this object's thread through a queued
 * deliver(). m_busy stays set from start() until the Then has run or been dropped, so start()
 * refuses meanwhile. m_then passes between the threads under m_resultGuard. Whichever of
 * deliver(), finish() or abandon() takes it first wins, and a later queued deliver() finds it
 * empty.
 */
#include "BackgroundTask.h"

#include "platform/desktop/ExternalCommand.h"

#include <QMetaObject>

namespace vistrel {

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask()
{
    callOff();
    abandon();
}

bool BackgroundTask::start(Work work, std::chrono::milliseconds deadline)
{
    if (m_busy) {
        return false;
    }
    join();
    m_busy = true;
    m_cancelled = false;
    const auto until = std::chrono::steady_clock::now() + deadline;
    m_thread = std::thread([this, work = std::move(work), until] {
        Then then;
        {
            const CommandCancellation cancellation(m_cancelled, until);
            then = work();
        }
        {
            const std::lock_guard<std::mutex> guard(m_resultGuard);
            // A null Then becomes an empty function. Otherwise deliver() would return early and
            // m_busy would stay set for good.
            m_then = then ? std::move(then) : Then([] {});
        }
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    });
    return true;
}

void BackgroundTask::join()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void BackgroundTask::deliver()
{
    Then then;
    {
        const std::lock_guard<std::mutex> guard(m_resultGuard);
        then = std::move(m_then);
        m_then = nullptr;
    }
    // Already run by finish(), or dropped by abandon().
    if (!then) {
        return;
    }
    join();
    m_busy = false;
    // m_busy is cleared before the Then runs, so the Then may start the next task.
    then();
}

void BackgroundTask::finish()
{
    join();
    deliver();
}

void BackgroundTask::abandon()
{
    join();
    const std::lock_guard<std::mutex> guard(m_resultGuard);
    m_then = nullptr;
    m_busy = false;
}

} // namespace vistrel
