#pragma once

#include "RandomGenerator.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrel {

enum class ChangeOrder
{
    Ordered,
    Random,
    Unset
};

// The minute counting and the choice of the next entry of the automatic change. The session feeds
// it one tick a minute and carries out the change it asks for; the current index (1-based, 0 for
// none) is the session's, shared with applying a wallpaper.
class AutoChange
{
public:
    static constexpr int kMaxMinuteCount = 32767;

    explicit AutoChange(RandomGenerator& generator) : m_generator(generator) {}

    // One tick. Returns nothing while no change is due; otherwise the 1-based entry to select,
    // or 0 to keep the selection (neither order set). `currentIndex` moves to the chosen entry.
    std::optional<int> tick(int entryCount, int& currentIndex, std::string_view interval, ChangeOrder order);

    // Called once the change has been carried out: the next interval starts.
    void finishChange() { m_minuteCount = 0; }

    int minuteCount() const { return m_minuteCount; }
    std::int32_t lastRandomPick() const { return m_lastRandomPick; }

    // A random entry from 1 to entryCount; every entry can be chosen, and the draw always ends.
    int randomPick(int entryCount);

    // `wanted` random entries from 1 to entryCount, all different while the list has enough; past
    // that every entry is used before any comes again.
    std::vector<int> randomPicks(int entryCount, int wanted);

private:
    RandomGenerator& m_generator;
    int m_minuteCount = 0;
    std::int32_t m_lastRandomPick = 0;
};

// The interval in minutes, or nothing when the text is not a number (then every tick changes).
std::optional<double> parseInterval(std::string_view text);

} // namespace vistrel
