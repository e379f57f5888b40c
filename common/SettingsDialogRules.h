#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel {

// The decisions of the settings dialog, without its controls.

enum class CheckState
{
    Unchecked,
    Checked,
    Indeterminate
};

// `cboInterval` holds "1" to "15"; item k - 1 is the interval of k minutes.
inline constexpr int kIntervalItems = 15;
// The item whose text equals `text`, or -1 when none does ("20", "", " 7", "07").
int intervalItemOf(std::string_view text);

// What the dialog shows when it opens, from the stored texts of its four keys.
struct SettingsDialogLoad
{
    bool autoChange = false;   // chkAtChng: true in any letter case, or a non-zero number
    int intervalItem = -1;     // the selected item of cboInterval, -1 for none
    bool autoPosition = false; // chkAutoPos: only the exact text "TRUE"
    std::string position;      // the option to set: "Center", "Tile", "Stretch", or empty for none
};
SettingsDialogLoad settingsDialogLoad(std::string_view autoChange, std::string_view changeInterval,
                                      std::string_view useAutoPosition, std::string_view usePosition);

// Which of the dependent controls take input.
struct SettingsDialogEnabling
{
    bool interval = true;     // cboInterval
    bool autoPosition = true; // chkAutoPos
    bool positions = true;    // optCenter, optTile, optStretch
    bool operator==(const SettingsDialogEnabling&) const = default;
};
// After chkAtChng changed: checked enables the list and chkAutoPos, and the options too when
// chkAutoPos is checked (otherwise they keep their state); unchecked disables all of them.
SettingsDialogEnabling afterAutoChangeClick(SettingsDialogEnabling current, CheckState autoChange,
                                            CheckState autoPosition);
// After chkAutoPos changed: checked enables the options, unchecked disables them, indeterminate
// leaves them.
SettingsDialogEnabling afterAutoPositionClick(SettingsDialogEnabling current, CheckState autoPosition);

// What the controls hold when "OK" is pressed.
struct SettingsDialogChoice
{
    bool autoChange = false;
    std::string intervalText; // the selected item's text, empty when none is selected
    bool autoPosition = false;
    std::string position; // the first set option of Center, Tile, Stretch; empty when none
};

// What "OK" does, in order: the change timer is stopped first in every case; then either the
// interval is asked for (and nothing else happens), or the automatic change is switched and the
// keys are written in the order given.
struct SettingsOkPlan
{
    bool askForInterval = false;
    bool autoChangeOn = false;
    std::string intervalInForce; // the main window's interval, empty when it stays as it is
    std::vector<std::pair<std::string, std::string>> writes;
};
SettingsOkPlan settingsOkPlan(const SettingsDialogChoice& choice);

} // namespace vistrel
