#pragma once

#include <cstdint>
#include <functional>

namespace vistrel {

// Whether this program has been told to end: the session is ending (a log-out), or a termination
// signal came. From then on nothing that waits for a person or for another program may hold the
// end up: a box that is open closes as if it had been dismissed, a box asked for later answers at
// once without being shown, and a wait for a companion program stops waiting. A session manager
// that gets no answer would otherwise wait, and a box answered long after would let the program
// go on as if nothing had happened.
void announceProgramEnd();
bool programEndAnnounced();

// While one of these lives, `giveWay` is called once if the program's end is announced: a box or
// a wait registers itself for as long as it runs. Everything runs on the thread of the windows.
class ProgramEndWatch
{
public:
    explicit ProgramEndWatch(std::function<void()> giveWay);
    ~ProgramEndWatch();
    ProgramEndWatch(const ProgramEndWatch&) = delete;
    ProgramEndWatch& operator=(const ProgramEndWatch&) = delete;

private:
    std::uint64_t m_id = 0;
};

} // namespace vistrel
