#include "ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vistrel {

namespace {

// The niceness of background work: the scheduler then gives it about a tenth of the time of a
// thread at the default niceness that wants the same processor.
constexpr int kBackgroundNiceness = 10;

} // namespace

void lowerCurrentThreadPriority()
{
    // On Linux the niceness belongs to each thread, named by its thread id. A failure leaves the
    // thread as it was, which is only slower for the others.
    static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNiceness));
}

} // namespace vistrel
