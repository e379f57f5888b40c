// Where a window's frame goes in the screen's free area: centred, moved the least that brings it
// in, and with its top-left corner (the title bar) inside where it is larger than the area.
#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace vistrel;

namespace {

// A free area below a 30 pixel panel on a 1280 by 800 screen.
const QRect kArea(0, 30, 1280, 770);

struct Kept
{
    const char* name;
    QRect frame;
    QRect expected;
};

void PrintTo(const Kept& kept, std::ostream* out)
{
    *out << kept.name;
}

class KeptFrame : public ::testing::TestWithParam<Kept>
{};

TEST_P(KeptFrame, movesTheLeastThatBringsItIn)
{
    EXPECT_EQ(keptOuterFrame(kArea, GetParam().frame), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, KeptFrame,
                         ::testing::Values(Kept{"inside", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
                                           Kept{"pastTheRight", QRect(1000, 100, 400, 300), QRect(880, 100, 400, 300)},
                                           Kept{"pastTheBottom", QRect(100, 600, 400, 300), QRect(100, 500, 400, 300)},
                                           Kept{"underThePanel", QRect(100, 0, 400, 300), QRect(100, 30, 400, 300)},
                                           Kept{"leftOfTheScreen", QRect(-50, 100, 400, 300), QRect(0, 100, 400, 300)},
                                           Kept{"largerThanTheArea", QRect(-100, -60, 1400, 960),
                                                QRect(0, 30, 1400, 960)}));

TEST(PlacedFrame, isCentredInTheFreeAreaAndKeepsItsTitleBarInside)
{
    EXPECT_EQ(placedOuterFrame(kArea, QSize(400, 300)), QRect(440, 265, 400, 300));
    // The read-me at twice the scale, once larger than a 1280 by 800 screen: its top stays inside.
    EXPECT_EQ(placedOuterFrame(kArea, QSize(1240, 960)).topLeft(), QPoint(20, 30));
}

} // namespace
