/*
 * Checks three pieces of the automatic change: RandomGenerator draws floats in [0, 1),
 * parseInterval turns interval text into minutes, and AutoChange counts minutes and picks the next
 * entry. Each generator is given an injected clock, so reseeding is repeatable inside one run. The
 * fixture's AutoChange borrows the fixture's generator and is driven one tick per minute by
 * changesOver. After each tick that reports a change, the fixture calls finishChange, then reads
 * minuteCount, the index that tick writes back through its reference argument, and the random
 * picks.
 */
#include "common/AutoChange.h"
#include "common/RandomGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

// Each call of the returned clock gives one more than the last (1, 2, 3, …), so two reseeds never
// see the same time.
RandomGenerator::Clock countingClock()
{
    // The counter lives inside the mutable lambda, so each clock made here counts from zero on its
    // own.
    return [tick = std::uint64_t{0}]() mutable { return ++tick; };
}

// draw() gives the next value, draw(0) repeats the last one, and a positive argument moves on to a
// new value.
TEST(RandomGenerator, drawsTheThreeWays)
{
    RandomGenerator generator(countingClock());
    const float first = generator.draw();
    EXPECT_EQ(generator.draw(0), first) << "0 repeats the last value";
    const float second = generator.draw(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(generator.draw(0), second);

    // A negative argument acts as a fixed seed: drawing with -7.5 again gives the same value, and
    // the plain draws after it repeat, while another seed such as -3 differs.
    const float seeded = generator.draw(-7.5);
    const float seededNext = generator.draw();
    generator.draw();
    EXPECT_EQ(generator.draw(-7.5), seeded) << "a negative seed always gives the same value";
    EXPECT_EQ(generator.draw(), seededNext) << "and restarts the same sequence";
    EXPECT_NE(generator.draw(-3), seeded);
}

TEST(RandomGenerator, staysWithinZeroToOneAndReseedsFromTheClock)
{
    RandomGenerator a(countingClock());
    // This clock always returns 42, so the later reseeds differ even though the time they read
    // does not.
    RandomGenerator b([] { return std::uint64_t{42}; });
    for (int i = 0; i < 10000; ++i) {
        const float v = a.draw();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
    // Two reseeds within one clock tick still start different sequences.
    b.reseed();
    const float afterFirst = b.draw();
    b.reseed();
    EXPECT_NE(b.draw(), afterFirst);
}

TEST(ParseInterval, readsNumbersAndRefusesTheRest)
{
    EXPECT_EQ(parseInterval("5"), 5.0);
    EXPECT_EQ(parseInterval(" 15 "), 15.0);
    EXPECT_EQ(parseInterval("1.5"), 1.5);
    EXPECT_EQ(parseInterval("abc"), std::nullopt);
    EXPECT_EQ(parseInterval(""), std::nullopt);
    EXPECT_EQ(parseInterval("5x"), std::nullopt);
}

class AutoChangeTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so m_generator must stay above m_change, which is
    // constructed from it.
    RandomGenerator m_generator{countingClock()};
    AutoChange m_change{m_generator};
    int m_currentIndex = 0;

    // The ticks (1-based) at which a change was due over `ticks` ticks.
    std::vector<int> changesOver(int ticks, int entries, const std::string& interval, ChangeOrder order)
    {
        std::vector<int> at;
        for (int i = 1; i <= ticks; ++i) {
            // tick writes the new selection into m_currentIndex, and finishChange must follow each
            // reported change before the next tick.
            if (m_change.tick(entries, m_currentIndex, interval, order)) {
                at.push_back(i);
                m_change.finishChange();
            }
        }
        return at;
    }
};

TEST_F(AutoChangeTest, emptyListNeitherCountsNorChanges)
{
    // With zero entries no change is reported and no minutes are counted.
    EXPECT_EQ(changesOver(5, 0, "1", ChangeOrder::Ordered), std::vector<int>{});
    EXPECT_EQ(m_change.minuteCount(), 0);
}

TEST_F(AutoChangeTest, changesEveryIntervalOfTicks)
{
    // With interval "5", the count starts again after each change, giving changes at ticks 5, 10
    // and 15.
    EXPECT_EQ(changesOver(15, 3, "5", ChangeOrder::Ordered), (std::vector<int>{5, 10, 15}));
}

TEST_F(AutoChangeTest, keepsTheMinutesCountedWhileSwitchedOff)
{
    EXPECT_EQ(changesOver(3, 3, "5", ChangeOrder::Ordered), std::vector<int>{});
    // The timer is off for a while: no ticks arrive, the count stays.
    EXPECT_EQ(m_change.minuteCount(), 3);
    // Three minutes were kept, so the second tick of this run is the fifth minute and the change
    // is due.
    EXPECT_EQ(changesOver(2, 3, "5", ChangeOrder::Ordered), std::vector<int>{2});
}

TEST_F(AutoChangeTest, intervalThatIsNoNumberChangesEveryMinute)
{
    EXPECT_EQ(changesOver(3, 3, "often", ChangeOrder::Ordered), (std::vector<int>{1, 2, 3}));
}

TEST_F(AutoChangeTest, loweringTheIntervalBelowTheCountChangesAtTheNextTick)
{
    // After 7 minutes at interval 10 nothing is due, and cutting the interval to 5 makes the count
    // of 8 due at the very next tick.
    EXPECT_EQ(changesOver(7, 3, "10", ChangeOrder::Ordered), std::vector<int>{});
    EXPECT_EQ(changesOver(1, 3, "5", ChangeOrder::Ordered), std::vector<int>{1});
}

TEST_F(AutoChangeTest, minuteCountStopsAt32767)
{
    // 40000 ticks at an interval that is never reached would overflow a 16-bit count, so the count
    // stops at kMaxMinuteCount.
    changesOver(40000, 2, "100000", ChangeOrder::Ordered);
    EXPECT_EQ(m_change.minuteCount(), AutoChange::kMaxMinuteCount);
}

TEST_F(AutoChangeTest, orderedWalksTheListAndWrapsToTheFirst)
{
    struct Case
    {
        int entries;
        int currentBefore;
        int expected;
    };
    // Indexes are 1-based: 0 → 1, 2 → 3, 5 of 5 wraps to 1, 7 with only 3 entries falls back to 1,
    // and a single entry stays at 1.
    for (const Case c : {Case{5, 0, 1}, Case{5, 2, 3}, Case{5, 5, 1}, Case{3, 7, 1}, Case{1, 1, 1}}) {
        m_currentIndex = c.currentBefore;
        const std::optional<int> next = m_change.tick(c.entries, m_currentIndex, "1", ChangeOrder::Ordered);
        m_change.finishChange();
        EXPECT_EQ(next, c.expected) << c.entries << " entries, current " << c.currentBefore;
        EXPECT_EQ(m_currentIndex, c.expected);
    }
}

TEST_F(AutoChangeTest, neitherOrderKeepsTheSelection)
{
    m_currentIndex = 2;
    // ChangeOrder::Unset still reports a change, but with 0, and leaves the current index as it
    // was.
    EXPECT_EQ(m_change.tick(4, m_currentIndex, "1", ChangeOrder::Unset), 0);
    EXPECT_EQ(m_currentIndex, 2);
}

TEST_F(AutoChangeTest, randomOrderSetsTheCurrentIndexToThePick)
{
    m_currentIndex = 1;
    const std::optional<int> next = m_change.tick(4, m_currentIndex, "1", ChangeOrder::Random);
    ASSERT_TRUE(next);
    EXPECT_EQ(m_currentIndex, *next);
    EXPECT_EQ(m_change.lastRandomPick(), *next);
}

TEST_F(AutoChangeTest, randomPickReachesEveryEntryEvenly)
{
    for (const int entries : {1, 2, 3, 50}) {
        const int draws = entries * 2000;
        // One slot more than entries, so the 1-based picks index the counts directly.
        std::vector<int> counts(static_cast<std::size_t>(entries) + 1, 0);
        for (int i = 0; i < draws; ++i) {
            const int pick = m_change.randomPick(entries);
            ASSERT_GE(pick, 1);
            ASSERT_LE(pick, entries);
            ++counts[static_cast<std::size_t>(pick)];
        }
        // 2,000 expected per entry: a fair draw stays well within a quarter of that.
        for (int e = 1; e <= entries; ++e) {
            EXPECT_GT(counts[static_cast<std::size_t>(e)], 1500) << "entry " << e << " of " << entries;
            EXPECT_LT(counts[static_cast<std::size_t>(e)], 2500) << "entry " << e << " of " << entries;
        }
    }
}

// Picks for several monitors at once: different entries while the list has enough, every entry
// used before one comes again, and every entry reached over many draws.
TEST_F(AutoChangeTest, randomPicksDifferWhileTheListHasEnough)
{
    struct Case
    {
        int entries;
        int wanted;
    };
    for (const Case c : {Case{4, 3}, Case{3, 3}, Case{2, 5}, Case{1, 3}, Case{50, 4}}) {
        std::vector<int> reached(static_cast<std::size_t>(c.entries) + 1, 0);
        for (int draw = 0; draw < 500; ++draw) {
            const std::vector<int> picks = m_change.randomPicks(c.entries, c.wanted);
            ASSERT_EQ(picks.size(), static_cast<std::size_t>(c.wanted));
            // The picks are cut into rounds of `entries`; for 2 entries and 5 wanted, that gives
            // {0,1}, {2,3} and {4}. Sorting each round lets adjacent_find spot a repeated entry
            // within it.
            for (std::size_t round = 0; round < picks.size(); round += static_cast<std::size_t>(c.entries)) {
                const auto end = std::min(picks.size(), round + static_cast<std::size_t>(c.entries));
                std::vector<int> inRound(picks.begin() + static_cast<std::ptrdiff_t>(round),
                                         picks.begin() + static_cast<std::ptrdiff_t>(end));
                std::sort(inRound.begin(), inRound.end());
                EXPECT_EQ(std::adjacent_find(inRound.begin(), inRound.end()), inRound.end())
                    << c.entries << " entries, " << c.wanted << " wanted, draw " << draw;
            }
            for (const int pick : picks) {
                ASSERT_GE(pick, 1);
                ASSERT_LE(pick, c.entries);
                ++reached[static_cast<std::size_t>(pick)];
            }
        }
        for (int e = 1; e <= c.entries; ++e) {
            EXPECT_GT(reached[static_cast<std::size_t>(e)], 0) << "entry " << e << " of " << c.entries;
        }
    }
    // Zero entries give no picks at all, whatever number is wanted.
    EXPECT_TRUE(m_change.randomPicks(0, 3).empty());
}

} // namespace
