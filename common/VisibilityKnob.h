#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// The visibility slider's geometry in twips, on the window: the track's left and width, and the
// knob's width. The knob moves 10 twips per percent from the track's left edge.
struct KnobTrack
{
    int left = 0;
    int width = 0;
    int knobWidth = 0;
};

inline constexpr int kKnobTwipsPerPercent = 10;

// The rightmost place of the knob: the track's right end less the knob, plus 100 twips, so that
// the knob of the main window travels exactly 1000 twips (0 to 100 %).
int knobRightLimit(const KnobTrack& track);

// Where a drag puts the knob: its left moved by the mouse's way inside it since the button went
// down, kept between the track's left and the right limit.
int draggedKnobLeft(const KnobTrack& track, int knobLeft, int mouseX, int dragStartX);

// The percentage a knob place stands for: whole tens of twips from the track's left, rounded down.
int knobPercent(const KnobTrack& track, int knobLeft);

// The knob's tooltip for a percentage: "Visibility 75%".
std::string knobTooltip(int percent);

// Where the change rule puts the knob for a percentage: 10 twips per whole percent (rounded down)
// from the track's left, kept on the track. Nothing when the text is no number.
std::optional<int> snappedKnobLeft(const KnobTrack& track, std::string_view percentage);

// The text that releasing the knob puts in force: "29" below 29 (text that is no number counts as
// below), "100" above 100, nothing when the value stays as it is.
std::optional<std::string> releasedVisibility(std::string_view percentage);

} // namespace vistrel
