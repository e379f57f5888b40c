#pragma once

#include <QRect>

#include <algorithm>

namespace vistrel {

// The window's places are given in twips: 15 to a pixel at 96 dpi (Qt scales for high-dpi screens).
constexpr int twipsToPixels(int twips)
{
    return static_cast<int>((twips + 7) / 15);
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    // A rule 10 twips high is still one pixel.
    return QRect(twipsToPixels(left), twipsToPixels(top), std::max(1, twipsToPixels(width)),
                 std::max(1, twipsToPixels(height)));
}

// The left edge of the transparency slider's track `lblVS`.
inline constexpr int kTwipsVS_TrackLeft = 3600;

} // namespace vistrel
