#include "RandomGenerator.h"

#include <bit>
#include <chrono>

namespace vistrel {

namespace {

constexpr std::uint32_t kStateMask = 0xFFFFFF; // a 24-bit state, one value per float mantissa step
constexpr std::uint32_t kInitialState = 0x50000;

std::uint64_t systemTicks()
{
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// SplitMix64's finaliser: spreads every bit of the input over the result.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

} // namespace

RandomGenerator::RandomGenerator(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(systemTicks)), m_state(kInitialState)
{}

void RandomGenerator::reseed()
{
    m_state = static_cast<std::uint32_t>(mix(m_clock() ^ (std::uint64_t{m_state} << 32))) & kStateMask;
}

float RandomGenerator::next()
{
    // A full-period linear congruential step modulo 2^24 (c odd, a - 1 divisible by 4).
    m_state = (m_state * 1140671485u + 12820163u) & kStateMask;
    m_last = static_cast<float>(m_state) / static_cast<float>(kStateMask + 1);
    return m_last;
}

float RandomGenerator::draw()
{
    return next();
}

float RandomGenerator::draw(double a)
{
    if (a > 0) {
        return next();
    }
    if (a == 0) {
        return m_last;
    }
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(a));
    m_state = static_cast<std::uint32_t>(mix(bits)) & kStateMask;
    return next();
}

} // namespace vistrel
