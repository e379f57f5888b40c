#pragma once

#include "SettingKeys.h"

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// How the main window reads the values of its settings file.

// A setting read as a number: optional blanks around, an optional sign, digits with an optional
// fraction and exponent. Anything else (empty text, words, "inf") is no number.
std::optional<double> settingAsNumber(std::string_view text);

// Text to Boolean as the settings were always converted: "True" and "False" in any letter case,
// or a number, where 0 is false and any other number true. Text that is neither reads as false.
bool settingAsBoolean(std::string_view text);

// The stored `Visibility` limited to the range kept at rest: above 100 gives "100", below 29 gives
// "29", a number in between stays as stored, and a value that is no number gives the default.
inline constexpr std::string_view kDefaultVisibility = settingkeys::kVisibility.defaultValue;
std::string limitedVisibility(std::string_view stored);

// The window's opacity 0-255 for a visibility percentage: floor(value * 255 / 100). Nothing when the
// text is no number or the result is outside 0-255, so the opacity in force stays as it was.
std::optional<int> visibilityAlpha(std::string_view percentage);

// The change interval in force, one of the settings dialog's "1" to "15": the stored
// `ChangeInterval` rounded to whole minutes and held within them, and "1" when none is stored or
// the text is no number (a change every minute, as such a text always gave). A hand-edited "0" or
// "90" would otherwise say one thing on the bus and do another on the timer.
std::string intervalInForce(std::string_view stored);

// The whole minutes of an interval as other programs are told them: rounded, and 0 when the text
// is no number, not above 0, or more than 32 bits hold.
unsigned intervalMinutes(std::string_view interval);

} // namespace vistrel
