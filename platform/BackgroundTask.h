#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace vistrel {

// Runs one piece of work at a time on a thread of its own, so that what waits for another program,
// a lock or the disk never holds the window up. The work returns what is to happen with its result
// on the window's thread (the thread of this object), where it then runs from the event loop.
// The work runs under a CommandCancellation: the desktop tools it starts are killed once it is
// called off or its deadline has passed. A task that is destroyed calls its work off and waits
// for it; what it would have done afterwards is dropped.
class BackgroundTask : public QObject
{
public:
    using Then = std::function<void()>;
    using Work = std::function<Then()>;

    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // False, and nothing started, while the previous work is still at work or its result is on the
    // way.
    bool start(Work work, std::chrono::milliseconds deadline);
    bool busy() const { return m_busy; }
    // Asks the work at hand to stop: the tool it waits for is killed and no further one is started.
    void callOff() { m_cancelled = true; }
    // Waits for the work at hand and runs what it returned, here and now.
    void finish();
    // Waits for the work at hand and drops what it returned.
    void abandon();

private:
    void join();
    void deliver();

    std::thread m_thread;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_resultGuard;
    Then m_then;
    bool m_busy = false;
};

} // namespace vistrel
