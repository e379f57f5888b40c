/*
 * Converts a position between its settings text, the lower-case name other programs use and the
 * desktop key's two style values, and picks a position from a picture's shape in HIMETRIC.
 * desktopStyleValues writes values that placementFromStyleValues reads back as the same placement.
 */
#include "WallpaperPosition.h"

namespace vistrel {

std::optional<std::string_view> positionNamed(std::string_view name)
{
    // Each position's lower-cased text is compared with `name` as given, so only lower-case names
    // match: "tile" gives Tile, but "Tile" gives nothing.
    for (const std::string_view position :
         {positions::kTile, positions::kCenter, positions::kStretch, positions::kSpan}) {
        if (positionName(position) == name) {
            return position;
        }
    }
    return std::nullopt;
}

std::string positionName(std::string_view position)
{
    std::string name(position);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

std::string storedPosition(std::string_view stored)
{
    for (const std::string_view name : {positions::kCenter, positions::kTile, positions::kStretch, positions::kSpan}) {
        if (stored == name) {
            return std::string(name);
        }
    }
    return {};
}

std::optional<DesktopStyleValues> desktopStyleValues(std::string_view position)
{
    if (position == positions::kStretch) {
        return DesktopStyleValues{"0", "2"};
    }
    if (position == positions::kTile) {
        return DesktopStyleValues{"1", "0"};
    }
    if (position == positions::kCenter) {
        return DesktopStyleValues{"0", "0"};
    }
    if (position == positions::kSpan) {
        return DesktopStyleValues{"0", "22"};
    }
    return std::nullopt;
}

WallpaperPlacement placementFromStyleValues(std::string_view tileWallpaper, std::string_view wallpaperStyle)
{
    // Tiling is tested first, so "1" together with style "2" still tiles.
    if (tileWallpaper == "1") {
        return WallpaperPlacement::Tile;
    }
    if (wallpaperStyle == "2") {
        return WallpaperPlacement::Stretch;
    }
    if (wallpaperStyle == "22") {
        return WallpaperPlacement::Span;
    }
    return WallpaperPlacement::Center;
}

namespace {

// Rounds numerator / denominator (denominator > 0) to the nearest integer, a half away from zero.
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t half = denominator / 2;
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

// W * 3 / 4 rounded to the nearest integer, a half to the even neighbour.
std::int64_t fourThirdsHeight(std::int64_t width)
{
    const std::int64_t product = width * 3;
    std::int64_t quotient = product / 4;
    std::int64_t remainder = product % 4;
    // C++ division truncates toward zero, so moving the remainder into 0..3 makes the quotient the
    // floor and negative widths round like positive ones.
    if (remainder < 0) {
        remainder += 4;
        quotient -= 1;
    }
    // Width 10 gives 30 / 4 = 7, remainder 2, and 7 is odd, so the result is 8. Width 6 gives 18 /
    // 4 = 4, remainder 2, and stays 4.
    if (remainder > 2 || (remainder == 2 && quotient % 2 != 0)) {
        quotient += 1;
    }
    return quotient;
}

constexpr std::int64_t kShapeTolerance = 1700;

} // namespace

std::int64_t himetricFromPixels(std::int64_t pixels)
{
    // An inch is 2540 HIMETRIC or 96 pixels: 96 pixels give 2540, and 1 pixel gives (2540 + 48) /
    // 96 = 26.
    return roundedQuotient(pixels * 2540, 96);
}

std::string automaticPosition(std::int64_t widthHimetric, std::int64_t heightHimetric, std::string_view fallback)
{
    const std::int64_t target = fourThirdsHeight(widthHimetric);
    // A 960-pixel width is 25400 and targets 19050, so heights from 17350 to 20750 stretch; a
    // 540-pixel height (14288) gets the fallback.
    if (heightHimetric - kShapeTolerance <= target && target <= heightHimetric + kShapeTolerance) {
        return std::string(positions::kStretch);
    }
    return std::string(fallback);
}

} // namespace vistrel
