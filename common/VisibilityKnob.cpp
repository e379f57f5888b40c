#include "VisibilityKnob.h"

#include "SettingValues.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

int knobRightLimit(const KnobTrack& track)
{
    return track.left + track.width - track.knobWidth + 100;
}

int draggedKnobLeft(const KnobTrack& track, int knobLeft, int mouseX, int dragStartX)
{
    const long long wanted = static_cast<long long>(knobLeft) + mouseX - dragStartX;
    return static_cast<int>(std::clamp<long long>(wanted, track.left, std::max(track.left, knobRightLimit(track))));
}

int knobPercent(const KnobTrack& track, int knobLeft)
{
    const int offset = knobLeft - track.left;
    // Rounded down also left of the track, where integer division would round towards zero.
    return offset >= 0 ? offset / kKnobTwipsPerPercent : -((-offset + kKnobTwipsPerPercent - 1) / kKnobTwipsPerPercent);
}

std::string knobTooltip(int percent)
{
    return "Visibility " + std::to_string(percent) + "%";
}

std::optional<int> snappedKnobLeft(const KnobTrack& track, std::string_view percentage)
{
    const auto value = settingAsNumber(percentage);
    if (!value) {
        return std::nullopt;
    }
    // A value far outside 0-100 would put the knob off its track, or past what an int holds.
    const double whole = std::clamp(std::floor(*value), -1.0, 1000.0);
    const int left = track.left + kKnobTwipsPerPercent * static_cast<int>(whole);
    return std::clamp(left, track.left, std::max(track.left, knobRightLimit(track)));
}

std::optional<std::string> releasedVisibility(std::string_view percentage)
{
    const auto value = settingAsNumber(percentage);
    if (!value || *value < 29) {
        return "29";
    }
    if (*value > 100) {
        return "100";
    }
    return std::nullopt;
}

} // namespace vistrel
