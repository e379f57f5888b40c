#include "AutoChange.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vistrel {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::optional<double> parseInterval(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> AutoChange::tick(int entryCount, int& currentIndex, std::string_view interval, ChangeOrder order)
{
    if (entryCount <= 0) {
        return std::nullopt;
    }
    if (currentIndex >= entryCount) {
        currentIndex = 0;
    }
    if (m_minuteCount < kMaxMinuteCount) {
        ++m_minuteCount;
    }

    // A count at or past the interval counts as reached, so lowering the interval below the
    // minutes already counted never stops the change.
    const std::optional<double> minutes = parseInterval(interval);
    if (minutes && m_minuteCount < *minutes) {
        return std::nullopt;
    }

    switch (order) {
    case ChangeOrder::Random:
        currentIndex = randomPick(entryCount);
        return currentIndex;
    case ChangeOrder::Ordered:
        currentIndex = (currentIndex < 0 ? 0 : currentIndex) + 1;
        return currentIndex;
    case ChangeOrder::Unset:
        break;
    }
    return 0;
}

int AutoChange::randomPick(int entryCount)
{
    if (entryCount <= 1) {
        return 1;
    }
    const double n = entryCount;
    m_generator.reseed();
    const double u1 = m_generator.draw(1);
    const double t = std::floor(u1 * (n - 1) + 1);
    const double u2 = m_generator.draw(t);
    const double u3 = m_generator.draw(u2 * (n - 1));
    const double u4 = m_generator.draw(m_lastRandomPick);
    const double u5 = m_generator.draw();
    // u5 * n less a value in [0, 2) alone would never reach the last entry and would favour the
    // first ones. Taken round the list (modulo n) it is uniform over all of them and always lies
    // within 1..n, so no pick is ever rejected and the draw ends at once.
    const double wrapped = std::fmod(std::floor(u5 * n - (u3 + u4)) + n, n);
    m_lastRandomPick = static_cast<int>(wrapped) + 1;
    return m_lastRandomPick;
}

std::vector<int> AutoChange::randomPicks(int entryCount, int wanted)
{
    std::vector<int> picks;
    if (entryCount < 1 || wanted < 1) {
        return picks;
    }
    picks.reserve(static_cast<std::size_t>(wanted));
    // Drawn without putting back: the n-th of the entries not drawn yet in this round, found by
    // stepping over the drawn ones in their order (a round holds at most `wanted` entries).
    std::vector<int> drawn;
    for (int i = 0; i < wanted; ++i) {
        if (static_cast<int>(drawn.size()) == entryCount) {
            drawn.clear();
        }
        int entry = randomPick(entryCount - static_cast<int>(drawn.size()));
        for (const int taken : drawn) {
            if (taken <= entry) {
                ++entry;
            }
        }
        drawn.insert(std::upper_bound(drawn.begin(), drawn.end(), entry), entry);
        picks.push_back(entry);
    }
    return picks;
}

} // namespace vistrel
