#include "ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vistrel {

namespace {

// Background work runs this much nicer than the rest of the program: the scheduler then gives it
// about a tenth of the time of a thread of the program that wants the same processor.
constexpr int kBackgroundNiceness = 10;
constexpr int kNicest = 19;

} // namespace

void lowerCurrentThreadPriority()
{
    // On Linux the niceness belongs to each thread, named by its thread id. It is raised from
    // where the program runs, never set below it, so a program started nicer stays nicer. A
    // failure leaves the thread as it was, which is only slower for the others.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) {
        return;
    }
    static_cast<void>(::setpriority(PRIO_PROCESS, thread, std::min(current + kBackgroundNiceness, kNicest)));
}

} // namespace vistrel
