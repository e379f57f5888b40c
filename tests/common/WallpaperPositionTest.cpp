/*
 * Checks how the position names map to the desktop's two style values in both directions. It also
 * checks a pixel-to-himetric conversion and the automatic choice between stretching and a fallback
 * by aspect ratio. Names match exactly and by case; any other text gives no values or an empty
 * stored position.
 */
#include "common/WallpaperPosition.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace vistrel;

namespace {

// Tile sets the first value to "1". The other three names set it to "0" and differ in the second
// value: 2 Stretch, 0 Center, 22 Span.
TEST(WallpaperPosition, writesBothValuesOnlyForTheExactNames)
{
    struct Case
    {
        const char* position;
        std::optional<DesktopStyleValues> values;
    };
    const Case cases[] = {
        {"Stretch", DesktopStyleValues{"0", "2"}},
        {"Tile", DesktopStyleValues{"1", "0"}},
        {"Center", DesktopStyleValues{"0", "0"}},
        {"Span", DesktopStyleValues{"0", "22"}},
        {"stretch", std::nullopt},
        {"span", std::nullopt},
        {"Centre", std::nullopt},
        {"", std::nullopt},
        {"Tile ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopStyleValues(c.position), c.values) << c.position;
    }
}

// A stored position is one of the names or none: bytes that are no name (not even text) never pass
// on as one.
TEST(WallpaperPosition, aStoredPositionIsOneOfTheNamesOrNone)
{
    // std::string("Tile\0", 5) carries five bytes, so it is rejected only when the whole length is
    // compared.
    const std::pair<std::string, std::string> cases[] = {
        {"Center", "Center"}, {"Tile", "Tile"},     {"Stretch", "Stretch"},
        {"Span", "Span"},     {"stretch", ""},      {"", ""},
        {"Tile ", ""},        {"\xff\xfeTile", ""}, {std::string("Tile\0", 5), ""},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_EQ(storedPosition(stored), expected) << stored;
    }
}

TEST(WallpaperPosition, desktopReadsPlacementFromItsTwoValues)
{
    // A first value of "1" means Tile whatever the second is. Otherwise 2 gives Stretch, 22 gives
    // Span, and anything else, even empty text, gives Center.
    EXPECT_EQ(placementFromStyleValues("1", "0"), WallpaperPlacement::Tile);
    EXPECT_EQ(placementFromStyleValues("1", "2"), WallpaperPlacement::Tile);
    EXPECT_EQ(placementFromStyleValues("0", "2"), WallpaperPlacement::Stretch);
    EXPECT_EQ(placementFromStyleValues("0", "0"), WallpaperPlacement::Center);
    EXPECT_EQ(placementFromStyleValues("0", "22"), WallpaperPlacement::Span);
    EXPECT_EQ(placementFromStyleValues("1", "22"), WallpaperPlacement::Tile);
    EXPECT_EQ(placementFromStyleValues("", ""), WallpaperPlacement::Center);
}

TEST(WallpaperPosition, himetricRoundsToTheNearestHundredthOfAMillimetre)
{
    // pixels * 2540 / 96 (hundredths of a millimetre per inch over 96 pixels per inch), rounded to
    // nearest with halves up: 800 gives 21166.67, so 21167; 12 gives 317.5, so 318.
    EXPECT_EQ(himetricFromPixels(0), 0);
    EXPECT_EQ(himetricFromPixels(96), 2540);
    EXPECT_EQ(himetricFromPixels(800), 21167); // 21166.67
    EXPECT_EQ(himetricFromPixels(600), 15875);
    EXPECT_EQ(himetricFromPixels(12), 318); // exactly 317.5
    EXPECT_EQ(himetricFromPixels(1), 26);   // 26.46
}

TEST(WallpaperPosition, automaticPositionStretchesPicturesNearFourByThree)
{
    struct Case
    {
        int widthPixels;
        int heightPixels;
        const char* fallback;
        const char* expected;
    };
    const Case cases[] = {
        {800, 600, "Center", "Stretch"},
        {800, 800, "Center", "Center"},
        {800, 800, "Tile", "Tile"},
        {2560, 1920, "Tile", "Stretch"},
        {1024, 768, "Tile", "Stretch"},
        {1280, 1024, "Center", "Stretch"}, // 5:4 lies within the tolerance at this size
        {1920, 1080, "Center", "Center"},
        {100, 10, "Tile", "Tile"},
    };
    for (const Case& c : cases) {
        // The target height is W*3/4. Within 1700 himetric of it the picture stretches; otherwise
        // the fallback is used. For 1280x1024, W=33867 gives a target of 25400, and H=27093 is
        // 1693 away, so Stretch. For 1920x1080, H=28575 is far below 38100, so the fallback.
        EXPECT_EQ(automaticPosition(himetricFromPixels(c.widthPixels), himetricFromPixels(c.heightPixels), c.fallback),
                  c.expected)
            << c.widthPixels << "x" << c.heightPixels;
    }
}

TEST(WallpaperPosition, toleranceBoundsAreInclusiveAndTargetRoundsHalfToEven)
{
    // W = 4000: T = 3000.
    EXPECT_EQ(automaticPosition(4000, 4700, "Tile"), "Stretch");
    EXPECT_EQ(automaticPosition(4000, 4701, "Tile"), "Tile");
    EXPECT_EQ(automaticPosition(4000, 1300, "Tile"), "Stretch");
    EXPECT_EQ(automaticPosition(4000, 1299, "Tile"), "Tile");
    // W = 2: 1.5 rounds to 2; W = 6: 4.5 rounds to 4; so H = T + 1700 decides at the edge.
    EXPECT_EQ(automaticPosition(2, 1702, "Tile"), "Stretch");
    EXPECT_EQ(automaticPosition(2, 1703, "Tile"), "Tile");
    EXPECT_EQ(automaticPosition(6, 1704, "Tile"), "Stretch");
    EXPECT_EQ(automaticPosition(6, 1705, "Tile"), "Tile");
}

} // namespace
