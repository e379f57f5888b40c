#pragma once

#include <QRect>

#include <algorithm>
#include <cmath>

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

// The places in twips were measured for an 8 point dialog font (on a desktop whose text is 9 points).
inline constexpr double kDesignFontPoints = 8.0;

// Twips laid out at a scale: the whole layout grows with the user's text, so the captions keep the
// room they were given instead of being cut. At scale 1 it is the plain conversion above.
class TwipLayout
{
public:
    constexpr TwipLayout() = default;
    explicit constexpr TwipLayout(double scale) : m_scale(scale > 0 ? scale : 1.0) {}

    constexpr double scale() const { return m_scale; }
    int pixels(int twips) const { return static_cast<int>(std::floor((twips * m_scale + 7) / 15)); }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(pixels(left), pixels(top), std::max(1, pixels(width)), std::max(1, pixels(height)));
    }
    // A distance in pixels as twips of the design.
    int twipsOf(double pixels) const { return static_cast<int>(std::lround(pixels * 15 / m_scale)); }
    // The dialog font's size at this scale.
    constexpr double fontPoints() const { return kDesignFontPoints * m_scale; }

private:
    double m_scale = 1.0;
};

// The main window's client area.
inline constexpr int kTwipsClientWidth = 7425;
inline constexpr int kTwipsClientHeight = 5130;

// The row of the monitor's choice, shown with several monitors: its top, and its height, by which
// everything below it moves down.
inline constexpr int kTwipsMonitorRowTop = 4440;
inline constexpr int kTwipsMonitorRow = 420;

// The left edge of the visibility slider's track `lblVS`.
inline constexpr int kTwipsVsTrackLeft = 3600;

} // namespace vistrel
