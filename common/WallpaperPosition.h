#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// The position names the window offers, as stored in the settings.
namespace positions {
inline constexpr std::string_view kCenter = "Center";
inline constexpr std::string_view kTile = "Tile";
inline constexpr std::string_view kStretch = "Stretch";
// One picture laid across all monitors by their places and sizes; offered with several monitors.
inline constexpr std::string_view kSpan = "Span";
} // namespace positions

// The position list's text for a position as other programs name it ("tile", "center",
// "stretch", "span"); nothing for any other name.
std::optional<std::string_view> positionNamed(std::string_view name);
// The name other programs know a position list's text by: its lower case.
std::string positionName(std::string_view position);
// The stored `wPosition` when it is exactly one of the position names, else empty: the window then
// chooses no position, and nothing else takes the text for one (it may be any bytes).
std::string storedPosition(std::string_view stored);

// The desktop key's two values that describe a position.
struct DesktopStyleValues
{
    std::string tileWallpaper;
    std::string wallpaperStyle;
    bool operator==(const DesktopStyleValues&) const = default;
};

// The values written for a position text; nothing for any text that is not exactly one of the
// position names, so the registry keeps what it held. Span is the desktop's style "22".
std::optional<DesktopStyleValues> desktopStyleValues(std::string_view position);

// How a desktop shows the bitmap.
enum class WallpaperPlacement
{
    Tile,
    Center,
    Stretch,
    // Scaled, its shape kept, to cover the rectangle around all monitors, each showing its part.
    Span
};

// The placement the desktop takes from its two values: tiling wins, then style "2" stretches and
// "22" spans, anything else (missing values included) centres, as the desktop itself reads them.
WallpaperPlacement placementFromStyleValues(std::string_view tileWallpaper, std::string_view wallpaperStyle);

// A length in pixels at 96 dots per inch as hundredths of a millimetre.
std::int64_t himetricFromPixels(std::int64_t pixels);

// Chooses the position from the picture's shape: a picture within 1700 HIMETRIC of the 4:3
// shape is stretched, any other gets `fallback`.
std::string automaticPosition(std::int64_t widthHimetric, std::int64_t heightHimetric, std::string_view fallback);

} // namespace vistrel
