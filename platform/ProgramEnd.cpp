#include "ProgramEnd.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vistrel {

namespace {

struct Watch
{
    std::uint64_t id = 0;
    std::function<void()> giveWay;
};

bool g_announced = false;
std::uint64_t g_lastId = 0;
// The waits open now, innermost last.
std::vector<Watch> g_watches;

} // namespace

void announceProgramEnd()
{
    if (g_announced) {
        return;
    }
    g_announced = true;
    // Innermost first. A wait that gives way may end others: each is looked up afresh, and one
    // gone meanwhile is passed over.
    std::vector<std::uint64_t> open;
    for (const Watch& watch : g_watches) {
        open.push_back(watch.id);
    }
    for (auto id = open.rbegin(); id != open.rend(); ++id) {
        const auto found =
            std::find_if(g_watches.begin(), g_watches.end(), [&](const Watch& watch) { return watch.id == *id; });
        if (found != g_watches.end() && found->giveWay) {
            const std::function<void()> giveWay = std::exchange(found->giveWay, nullptr);
            giveWay();
        }
    }
}

bool programEndAnnounced()
{
    return g_announced;
}

ProgramEndWatch::ProgramEndWatch(std::function<void()> giveWay) : m_id(++g_lastId)
{
    g_watches.push_back({m_id, std::move(giveWay)});
}

ProgramEndWatch::~ProgramEndWatch()
{
    std::erase_if(g_watches, [this](const Watch& watch) { return watch.id == m_id; });
}

} // namespace vistrel
