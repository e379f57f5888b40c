/*
 * Checks the visibility slider's arithmetic on one fixed track, in twips. It covers the knob's
 * place after a drag, the percentage and tooltip read from that place, and, from the stored text,
 * the alpha, the snapped knob place and the value a release writes back.
 */
#include "common/VisibilityKnob.h"
#include "common/SettingValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vistrel {
namespace {

// The main window's slider: track at 3600 twips, 1140 wide, knob 240 wide.
constexpr KnobTrack kTrack{3600, 1140, 240};
// Track's left edge, repeated so that expected places read as L plus an offset.
constexpr int L = 3600;

TEST(VisibilityKnob, travelsExactlyOneHundredPercent)
{
    // The knob's travel is 1000 twips, so each percent is 10 twips.
    EXPECT_EQ(knobRightLimit(kTrack), L + 1000);
}

struct DragCase
{
    const char* name;
    int knobLeft;
    int mouseX;
    int dragStartX;
    int expectedLeft;
    int expectedPercent;
};

void PrintTo(const DragCase& c, std::ostream* out)
{
    *out << c.name;
}

class KnobDrag : public ::testing::TestWithParam<DragCase>
{};

TEST_P(KnobDrag, followsTheMouseWithinTheTrack)
{
    const DragCase& c = GetParam();
    // The knob moves by mouseX - dragStartX and is clamped to [L, L+1000]. For example, L+750
    // moved by 135-120=15 gives L+765, which reads as 76% because 76.5 rounds down.
    const int left = draggedKnobLeft(kTrack, c.knobLeft, c.mouseX, c.dragStartX);
    EXPECT_EQ(left, c.expectedLeft);
    EXPECT_EQ(knobPercent(kTrack, left), c.expectedPercent);
}

// "oneTwipShortOfAPercent": 19 twips still reads as 1%. "farBeyondAnInt": mouseX - dragStartX does
// not fit in an int, yet the knob must land on the right limit.
INSTANTIATE_TEST_SUITE_P(Cases, KnobDrag,
                         ::testing::Values(DragCase{"still", L + 750, 120, 120, L + 750, 75},
                                           DragCase{"rightByFifteen", L + 750, 135, 120, L + 765, 76},
                                           DragCase{"leftPastTheTrack", L + 100, -5000, 120, L, 0},
                                           DragCase{"rightPastTheTrack", L + 900, 9000, 0, L + 1000, 100},
                                           DragCase{"oneTwipShortOfAPercent", L, 19, 0, L + 19, 1},
                                           DragCase{"farBeyondAnInt", L, 2147483647, -2147483647 - 1, L + 1000, 100}));

TEST(VisibilityKnob, tooltipNamesThePercentage)
{
    EXPECT_EQ(knobTooltip(75), "Visibility 75%");
    EXPECT_EQ(knobTooltip(0), "Visibility 0%");
    // knobPercent does not clamp. One twip left of L gives -1, so it rounds down rather than
    // toward zero.
    EXPECT_EQ(knobPercent(kTrack, L - 1), -1);
}

// An empty optional means no alpha, no knob move, or a value that a release leaves unchanged.
struct ValueCase
{
    const char* name;
    std::string text;
    std::optional<int> alpha;
    std::optional<int> knobLeft;
    std::optional<std::string> released;
};

void PrintTo(const ValueCase& c, std::ostream* out)
{
    *out << c.name;
}

class KnobValue : public ::testing::TestWithParam<ValueCase>
{};

// The change rule's alpha and knob place, and what a release makes of the value.
TEST_P(KnobValue, givesAlphaKnobAndReleasedValue)
{
    const ValueCase& c = GetParam();
    // Alpha is value*255/100 rounded down (75 gives 191.25, so 191; 29 gives 73.95, so 73), and it
    // is empty outside 0..100.
    EXPECT_EQ(visibilityAlpha(c.text), c.alpha);
    EXPECT_EQ(snappedKnobLeft(kTrack, c.text), c.knobLeft);
    EXPECT_EQ(releasedVisibility(c.text), c.released);
}

// The knob snaps down to a whole percent (28.9 gives L+280) and clamps to the track. Non-numbers
// give no place. On release, anything below 29 or unreadable becomes "29", and anything above 100
// becomes "100".
INSTANTIATE_TEST_SUITE_P(
    Cases, KnobValue,
    ::testing::Values(ValueCase{"fullyLeft", "0", 0, L, "29"}, ValueCase{"restMinimum", "29", 73, L + 290, {}},
                      ValueCase{"justBelowRest", "28.9", 73, L + 280, "29"}, ValueCase{"half", "50", 127, L + 500, {}},
                      ValueCase{"fraction", "50.5", 128, L + 500, {}}, ValueCase{"default", "75", 191, L + 750, {}},
                      ValueCase{"fullyRight", "100", 255, L + 1000, {}},
                      ValueCase{"justAbove", "100.5", {}, L + 1000, "100"}, ValueCase{"negative", "-3", {}, L, "29"},
                      ValueCase{"huge", "1e9", {}, L + 1000, "100"}, ValueCase{"notANumber", "abc", {}, {}, "29"},
                      ValueCase{"empty", "", {}, {}, "29"}));

} // namespace
} // namespace vistrel
