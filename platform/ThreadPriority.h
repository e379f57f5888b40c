#pragma once

namespace vistrel {

// Lets the calling thread give way to the program's other threads, and to other programs, when
// the processors are all busy: for work that nobody waits on as it happens.
void lowerCurrentThreadPriority();

} // namespace vistrel
