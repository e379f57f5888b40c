/*
 * Tests the pure rules behind the settings dialog: interval text mapped to a list item, the four
 * stored keys read into starting control states, the controls enabled when either auto check box
 * is clicked, and the key writes planned for OK. Each rule goes from plain values to plain values,
 * so the tests drive them with tables and compare whole structures, including the exact order of
 * the writes.
 */
#include "common/SettingsDialogRules.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;

TEST(SettingsDialogRules, intervalItemIsTheExactTextOfOneToFifteen)
{
    // Only the exact texts 1 to 15 map to items 0 to 14; leading zeros, blanks, decimals and
    // numbers out of range give -1, no item.
    const std::pair<const char*, int> cases[] = {
        {"1", 0},   {"7", 6}, {"15", 14}, {"0", -1},  {"16", -1},
        {"20", -1}, {"", -1}, {"07", -1}, {" 7", -1}, {"7.0", -1},
    };
    for (const auto& [text, item] : cases) {
        EXPECT_EQ(intervalItemOf(text), item) << '"' << text << '"';
    }
}

TEST(SettingsDialogRules, loadReadsEachKeyByItsOwnRule)
{
    struct Case
    {
        const char* autoChange;
        const char* interval;
        const char* useAutoPosition;
        const char* usePosition;
        bool expectAutoChange;
        int expectItem;
        bool expectAutoPosition;
        const char* expectPosition;
    };
    // Interval text with no item, such as 20 or empty, gives -1; a position of Tile, Center or
    // Stretch is kept as written, and any other text, including another letter case such as tile,
    // gives an empty position whatever the auto-position key says.
    const Case cases[] = {
        // the defaults of a missing file
        {"FALSE", "1", "FALSE", "Tile", false, 0, false, "Tile"},
        {"TRUE", "7", "TRUE", "Center", true, 6, true, "Center"},
        {"TRUE", "20", "TRUE", "Stretch", true, -1, true, "Stretch"},
        {"TRUE", "", "TRUE", "Stretch", true, -1, true, "Stretch"},
        // "true" in lower case: automatic change reads it as true, auto positioning only takes "TRUE"
        {"true", "3", "true", "Tile", true, 2, false, "Tile"},
        {"1", "3", "True", "tile", true, 2, false, ""},
        {"0", "3", "TRUE ", "CENTER", false, 2, false, ""},
        {"", "3", "", "Other", false, 2, false, ""},
    };
    for (const Case& c : cases) {
        const SettingsDialogLoad load = settingsDialogLoad(c.autoChange, c.interval, c.useAutoPosition, c.usePosition);
        SCOPED_TRACE(std::string(c.autoChange) + "|" + c.interval + "|" + c.useAutoPosition + "|" + c.usePosition);
        EXPECT_EQ(load.autoChange, c.expectAutoChange);
        EXPECT_EQ(load.intervalItem, c.expectItem);
        EXPECT_EQ(load.autoPosition, c.expectAutoPosition);
        EXPECT_EQ(load.position, c.expectPosition);
    }
}

TEST(SettingsDialogRules, autoChangeClickEnablesOrDisablesTheDependentControls)
{
    const SettingsDialogEnabling all{true, true, true};
    const SettingsDialogEnabling none{false, false, false};
    const SettingsDialogEnabling noPositions{true, true, false};
    struct Case
    {
        SettingsDialogEnabling before;
        CheckState autoChange;
        CheckState autoPosition;
        SettingsDialogEnabling after;
    };
    // A checked auto change enables the first two flags, and the third too when auto positioning
    // is checked; unchecked or indeterminate auto positioning leaves the third as it was. Any auto
    // change state other than Checked clears all three.
    const Case cases[] = {
        {none, CheckState::Checked, CheckState::Checked, all},
        // auto positioning not checked: the options keep whatever state they had
        {none, CheckState::Checked, CheckState::Unchecked, {true, true, false}},
        {all, CheckState::Checked, CheckState::Unchecked, all},
        {noPositions, CheckState::Checked, CheckState::Indeterminate, noPositions},
        {all, CheckState::Unchecked, CheckState::Checked, none},
        {all, CheckState::Indeterminate, CheckState::Checked, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(afterAutoChangeClick(c.before, c.autoChange, c.autoPosition), c.after);
    }
}

// Only the third flag changes here, so it is the one the auto-position box controls.
TEST(SettingsDialogRules, autoPositionClickEnablesOrDisablesTheOptionsOnly)
{
    const SettingsDialogEnabling none{false, false, false};
    // Checked sets only the third flag, Unchecked clears only it, and Indeterminate changes
    // nothing.
    EXPECT_EQ(afterAutoPositionClick(none, CheckState::Checked), (SettingsDialogEnabling{false, false, true}));
    EXPECT_EQ(afterAutoPositionClick({true, true, true}, CheckState::Unchecked),
              (SettingsDialogEnabling{true, true, false}));
    EXPECT_EQ(afterAutoPositionClick({true, false, true}, CheckState::Indeterminate),
              (SettingsDialogEnabling{true, false, true}));
    EXPECT_EQ(afterAutoPositionClick(none, CheckState::Indeterminate), none);
}

TEST(SettingsDialogRules, okWritesInOrderForEachBranch)
{
    struct Case
    {
        const char* name;
        SettingsDialogChoice choice;
        bool ask;
        bool on;
        const char* interval;
        Writes writes;
    };
    // With auto change on, UseAutoPosition comes first, UsePosition follows only when auto
    // positioning is on and a position is chosen, and then come autoChange and ChangeInterval;
    // with auto change off, only those last two are written, even with an empty interval.
    const Case cases[] = {
        {"on, auto positioning with centre",
         {true, "7", true, "Center"},
         false,
         true,
         "7",
         {{"UseAutoPosition", "TRUE"}, {"UsePosition", "Center"}, {"autoChange", "TRUE"}, {"ChangeInterval", "7"}}},
        {"on, auto positioning without an option",
         {true, "15", true, ""},
         false,
         true,
         "15",
         {{"UseAutoPosition", "TRUE"}, {"autoChange", "TRUE"}, {"ChangeInterval", "15"}}},
        {"on, no auto positioning",
         {true, "1", false, "Tile"},
         false,
         true,
         "1",
         {{"UseAutoPosition", "FALSE"}, {"autoChange", "TRUE"}, {"ChangeInterval", "1"}}},
        {"on without an interval asks and writes nothing", {true, "", true, "Tile"}, true, false, "", {}},
        {"off keeps the positioning keys",
         {false, "4", true, "Stretch"},
         false,
         false,
         "",
         {{"autoChange", "FALSE"}, {"ChangeInterval", "4"}}},
        {"off without an interval writes it empty",
         {false, "", false, ""},
         false,
         false,
         "",
         {{"autoChange", "FALSE"}, {"ChangeInterval", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // intervalInForce holds the chosen interval only when auto change ends up on, and is empty
        // otherwise; askForInterval is set only when auto change is on with no interval, and then
        // nothing is written.
        const SettingsOkPlan plan = settingsOkPlan(c.choice);
        EXPECT_EQ(plan.askForInterval, c.ask);
        EXPECT_EQ(plan.autoChangeOn, c.on);
        EXPECT_EQ(plan.intervalInForce, c.interval);
        EXPECT_EQ(plan.writes, c.writes);
    }
}

} // namespace
} // namespace vistrel
