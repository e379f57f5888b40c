#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

int nicenessOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

} // namespace

// Only the calling thread gives way, by ten steps of niceness from where it was (at most the
// nicest there is); the thread that started it keeps its own.
TEST(ThreadPriority, lowersOnlyTheCallingThread)
{
    const int before = nicenessOfThisThread();
    int inside = 0;
    int insideBefore = 0;
    std::thread worker([&] {
        insideBefore = nicenessOfThisThread();
        vistrel::lowerCurrentThreadPriority();
        inside = nicenessOfThisThread();
    });
    worker.join();
    EXPECT_EQ(inside, std::min(insideBefore + 10, 19));
    EXPECT_EQ(nicenessOfThisThread(), before);
}
