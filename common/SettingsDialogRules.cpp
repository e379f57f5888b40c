/*
 * Maps the stored texts to the dialog's opening state, each check-box click to which controls take
 * input, and the controls at "OK" to a plan of setting writes. Every function takes its inputs by
 * value and changes nothing else.
 */
#include "SettingsDialogRules.h"

#include "SettingValues.h"

namespace vistrel {

int intervalItemOf(std::string_view text)
{
    for (int item = 0; item < kIntervalItems; ++item) {
        // Only the exact texts "1" to "15" match, so "7" is item 6.
        if (text == std::to_string(item + 1)) {
            return item;
        }
    }
    return -1;
}

SettingsDialogLoad settingsDialogLoad(std::string_view autoChange, std::string_view changeInterval,
                                      std::string_view useAutoPosition, std::string_view usePosition)
{
    SettingsDialogLoad load;
    load.autoChange = settingAsBoolean(autoChange);
    load.intervalItem = intervalItemOf(changeInterval);
    // Unlike autoChange, only the exact "TRUE" checks this box; "true" or "1" leave it unchecked.
    load.autoPosition = useAutoPosition == "TRUE";
    // Position texts must match exactly; any other leaves every option unset.
    if (usePosition == "Center" || usePosition == "Tile" || usePosition == "Stretch") {
        load.position = std::string(usePosition);
    }
    return load;
}

SettingsDialogEnabling afterAutoChangeClick(SettingsDialogEnabling current, CheckState autoChange,
                                            CheckState autoPosition)
{
    if (autoChange == CheckState::Checked) {
        current.interval = true;
        current.autoPosition = true;
        if (autoPosition == CheckState::Checked) {
            current.positions = true;
        }
        return current;
    }
    // Unchecked and the indeterminate state alike: a click rule sees anything but "checked" as not checked.
    return {false, false, false};
}

SettingsDialogEnabling afterAutoPositionClick(SettingsDialogEnabling current, CheckState autoPosition)
{
    if (autoPosition == CheckState::Checked) {
        current.positions = true;
    } else if (autoPosition == CheckState::Unchecked) {
        current.positions = false;
    }
    return current;
}

SettingsOkPlan settingsOkPlan(const SettingsDialogChoice& choice)
{
    SettingsOkPlan plan;
    // Off still writes the selected interval text, even an empty one, and leaves both position
    // keys as stored.
    if (!choice.autoChange) {
        plan.autoChangeOn = false;
        plan.writes = {{std::string(settingkeys::kAutoChange.key), "FALSE"},
                       {std::string(settingkeys::kChangeInterval.key), choice.intervalText}};
        return plan;
    }
    // On with no interval: the plan writes nothing and leaves autoChangeOn false.
    if (choice.intervalText.empty()) {
        plan.askForInterval = true;
        return plan;
    }
    plan.autoChangeOn = true;
    plan.intervalInForce = choice.intervalText;
    if (choice.autoPosition) {
        plan.writes.emplace_back(settingkeys::kUseAutoPosition.key, "TRUE");
        // With no option set, UsePosition keeps its stored value.
        if (!choice.position.empty()) {
            plan.writes.emplace_back(settingkeys::kUsePosition.key, choice.position);
        }
    } else {
        plan.writes.emplace_back(settingkeys::kUseAutoPosition.key, "FALSE");
    }
    plan.writes.emplace_back(settingkeys::kAutoChange.key, "TRUE");
    plan.writes.emplace_back(settingkeys::kChangeInterval.key, choice.intervalText);
    return plan;
}

} // namespace vistrel
