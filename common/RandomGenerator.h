#pragma once

#include <cstdint>
#include <functional>

namespace vistrel {

// A uniform generator of single-precision values in [0, 1) with the three kinds of draw the
// random change relies on: the next value, the last value once more, and the first value of a
// sequence fixed by a negative seed.
class RandomGenerator
{
public:
    using Clock = std::function<std::uint64_t()>;

    // `clock` feeds reseed(); by default the system clock's ticks.
    explicit RandomGenerator(Clock clock = {});

    // Mixes the clock into the state, so two reseeds within one clock tick still differ.
    void reseed();

    // The next value of the sequence.
    float draw();
    // a > 0: the next value; a == 0: the value returned last; a < 0: the first value of the
    // sequence that `a` seeds (one number always gives the same value and the same sequence).
    float draw(double a);

private:
    float next();

    Clock m_clock;
    std::uint32_t m_state;
    float m_last = 0.0f;
};

} // namespace vistrel
