/*
 * Checks the ordered step lists that tray hiding produces. minimizedSteps takes the stored
 * show-info text and three flags and returns a sequence of ResizeStep values; each case compares
 * the whole sequence, so order counts as well as membership. shownSteps and bottomRightCorner are
 * checked against fixed values.
 */
#include "common/TrayHiding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

using S = ResizeStep;

// One scenario: the stored show-info text, three flags, and the exact step list expected back.
struct HidingCase
{
    const char* name;
    std::string showInfo;
    bool trayNotice;
    bool balloons;
    bool trayHost;
    std::vector<ResizeStep> steps;
};

void PrintTo(const HidingCase& c, std::ostream* out)
{
    *out << c.name;
}

class MinimizedBranch : public ::testing::TestWithParam<HidingCase>
{};

TEST_P(MinimizedBranch, runsItsStepsInOrder)
{
    const HidingCase& c = GetParam();
    // The four values are brace-passed in the order showInfo, trayNotice, balloons, trayHost.
    EXPECT_EQ(minimizedSteps({c.showInfo, c.trayNotice, c.balloons, c.trayHost}), c.steps);
}

// Prefix when a tray host exists: Hide comes first, then the close, picture and preview steps.
// Without a tray host, kMinimizeInTaskList drops Hide.
const std::vector<ResizeStep> kHide{S::Hide, S::AllowClose, S::EmptyPicture, S::BlankPreview};
const std::vector<ResizeStep> kMinimizeInTaskList{S::AllowClose, S::EmptyPicture, S::BlankPreview};

// Takes the left list by value, so the shared prefixes stay untouched and each case builds its own
// list; kHide + {SetTrayNotice} has five steps.
std::vector<ResizeStep> operator+(std::vector<ResizeStep> a, const std::vector<ResizeStep>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// From the expected lists: exactly "NO" suppresses the balloon and both writes, a false trayNotice
// leaves only SetTrayNotice, and missing balloons drops only ShowBalloon.
INSTANTIATE_TEST_SUITE_P(
    Cases, MinimizedBranch,
    ::testing::Values(HidingCase{"firstHiding", "", true, true, true,
                                 kHide + std::vector{S::ShowBalloon, S::WriteShowInfo, S::SetTrayNotice}},
                      HidingCase{"noticeAlreadyShown", "NO", true, true, true, kHide},
                      // Only the exact text counts as shown.
                      HidingCase{"otherCaseIsNotShown", "no", true, true, true,
                                 kHide + std::vector{S::ShowBalloon, S::WriteShowInfo, S::SetTrayNotice}},
                      // The hiding of a minimized start shows nothing but makes the next hiding show it.
                      HidingCase{"minimizedStart", "", false, true, true, kHide + std::vector{S::SetTrayNotice}},
                      HidingCase{"noBalloons", "", true, false, true,
                                 kHide + std::vector{S::WriteShowInfo, S::SetTrayNotice}},
                      HidingCase{"noTrayHost", "", true, true, false,
                                 kMinimizeInTaskList + std::vector{S::WriteShowInfo, S::SetTrayNotice}},
                      HidingCase{"noTrayHostShown", "NO", true, true, false, kMinimizeInTaskList}));

TEST(ShownBranch, placesTheWindowThenRebuildsThePreview)
{
    EXPECT_EQ(shownSteps(), (std::vector{S::MoveToCorner, S::SaveState, S::ForbidClose, S::RunListClick}));
}

TEST(BottomRightCorner, putsTheFrameInTheAreasCorner)
{
    // The area is left, top, width, height: 1024-500=524 and 768-400=368; on the second screen
    // 1024+1280-500=1804 and 30+994-400=624. For the small area both differences are negative and
    // clamp to 0.
    EXPECT_EQ(bottomRightCorner({0, 0, 1024, 768}, 500, 400), (ScreenPoint{524, 368}));
    // A second screen to the right, with a panel at its top.
    EXPECT_EQ(bottomRightCorner({1024, 30, 1280, 994}, 500, 400), (ScreenPoint{1804, 624}));
    // Larger than the area: the top-left corner stays on it.
    EXPECT_EQ(bottomRightCorner({0, 0, 320, 240}, 500, 400), (ScreenPoint{0, 0}));
}

} // namespace
} // namespace vistrel
