/*
 * Table tests for the rules that turn stored setting text into values. They cover plain decimal
 * numbers, text read as a boolean, a visibility percentage limited to its resting range, a
 * percentage turned into an alpha value, and the change interval in force. Each rule is a free
 * function taking the stored text, and each row pairs an input with the exact result expected.
 */
#include "common/SettingValues.h"

#include <gtest/gtest.h>

#include <utility>

#include <optional>
#include <string>

namespace vistrel {
namespace {

struct NumberCase
{
    std::string text;
    // Empty when the text must be refused.
    std::optional<double> expected;
};

// The stored text names the case in test lists.
void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.text);
}

class SettingAsNumber : public ::testing::TestWithParam<NumberCase>
{};

TEST_P(SettingAsNumber, readsOnlyPlainDecimalNumbers)
{
    EXPECT_EQ(settingAsNumber(GetParam().text), GetParam().expected);
}

// Surrounding blanks, a sign, a leading point and an exponent are accepted; empty text, trailing
// junk, inf, nan, a bare sign, the overflowing 1e999 and quoted text are refused.
INSTANTIATE_TEST_SUITE_P(Cases, SettingAsNumber,
                         ::testing::Values(NumberCase{"75", 75.0}, NumberCase{" 50.5 ", 50.5}, NumberCase{"-5", -5.0},
                                           NumberCase{"+7", 7.0}, NumberCase{".5", 0.5}, NumberCase{"1e2", 100.0},
                                           NumberCase{"", std::nullopt}, NumberCase{"abc", std::nullopt},
                                           NumberCase{"12abc", std::nullopt}, NumberCase{"inf", std::nullopt},
                                           NumberCase{"nan", std::nullopt}, NumberCase{"-", std::nullopt},
                                           NumberCase{"1e999", std::nullopt}, NumberCase{"\"50\"", std::nullopt}));

struct BooleanCase
{
    std::string text;
    bool expected;
};

// The stored text names the case in test lists.
void PrintTo(const BooleanCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.text);
}

class SettingAsBoolean : public ::testing::TestWithParam<BooleanCase>
{};

TEST_P(SettingAsBoolean, followsTheTextToBooleanRule)
{
    EXPECT_EQ(settingAsBoolean(GetParam().text), GetParam().expected) << GetParam().text;
}

// Any letter case of true and false is recognised; as these rows show, other text counts as true
// only when it reads as a nonzero number, so -1 and 0.5 are true while yes, TRUEISH and empty text
// are false.
INSTANTIATE_TEST_SUITE_P(Cases, SettingAsBoolean,
                         ::testing::Values(BooleanCase{"TRUE", true}, BooleanCase{"true", true},
                                           BooleanCase{"True", true}, BooleanCase{"FALSE", false},
                                           BooleanCase{"false", false}, BooleanCase{"1", true}, BooleanCase{"-1", true},
                                           BooleanCase{"0.5", true}, BooleanCase{"0", false}, BooleanCase{"", false},
                                           BooleanCase{"yes", false}, BooleanCase{"TRUEISH", false}));

struct VisibilityCase
{
    // The text as found in the file; text below is the value expected after limiting.
    std::string stored;
    std::string text;
};

// The stored text names the case in test lists.
void PrintTo(const VisibilityCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.stored);
}

class LimitedVisibility : public ::testing::TestWithParam<VisibilityCase>
{};

TEST_P(LimitedVisibility, keepsTheRestingRange)
{
    EXPECT_EQ(limitedVisibility(GetParam().stored), GetParam().text) << GetParam().stored;
}

INSTANTIATE_TEST_SUITE_P(Cases, LimitedVisibility,
                         ::testing::Values(VisibilityCase{"120", "100"}, VisibilityCase{"10", "29"},
                                           VisibilityCase{"50", "50"}, VisibilityCase{"29", "29"},
                                           VisibilityCase{"100", "100"}, VisibilityCase{"28.9", "29"},
                                           VisibilityCase{"50.5", "50.5"}, VisibilityCase{"100.5", "100"},
                                           VisibilityCase{"-5", "29"}, VisibilityCase{"abc", "75"},
                                           VisibilityCase{"", "75"}));

struct AlphaCase
{
    std::string percentage;
    std::optional<int> alpha;
};

// The stored text names the case in test lists.
void PrintTo(const AlphaCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.percentage);
}

class VisibilityAlpha : public ::testing::TestWithParam<AlphaCase>
{};

TEST_P(VisibilityAlpha, roundsDown)
{
    EXPECT_EQ(visibilityAlpha(GetParam().percentage), GetParam().alpha) << GetParam().percentage;
}

// The alpha is percentage times 255 / 100, rounded down: 75 gives 191.25, so 191, and 50.5 gives
// 128.775, so 128; anything outside 0..100, or not a number, gives no alpha.
INSTANTIATE_TEST_SUITE_P(Cases, VisibilityAlpha,
                         ::testing::Values(AlphaCase{"100", 255}, AlphaCase{"75", 191}, AlphaCase{"50", 127},
                                           AlphaCase{"29", 73}, AlphaCase{"0", 0}, AlphaCase{"50.5", 128},
                                           AlphaCase{"abc", std::nullopt}, AlphaCase{"101", std::nullopt},
                                           AlphaCase{"-1", std::nullopt}));

// One of the settings dialog's intervals, whatever the file holds.
TEST(IntervalInForce, isOneOfTheDialogsIntervals)
{
    // Blank, zero, negative, non-numeric and infinite text falls to 1, and anything above 15, 1e9
    // included, falls to 15; fractions round to the nearest whole, so 7.4 gives 7, 7.6 gives 8 and
    // 0.2 gives 0, which is then raised to 1.
    const std::pair<const char*, const char*> cases[] = {
        {"", "1"},    {"1", "1"},   {"7", "7"},   {"15", "15"},    {" 7 ", "7"}, {"0", "1"},
        {"-3", "1"},  {"16", "15"}, {"90", "15"}, {"1e9", "15"},   {"7.4", "7"}, {"7.6", "8"},
        {"abc", "1"}, {"inf", "1"}, {"0.2", "1"}, {"-1e300", "1"},
    };
    for (const auto& [stored, expected] : cases) {
        // The quotes around the input make leading and trailing blanks visible in a failure.
        EXPECT_EQ(intervalInForce(stored), expected) << '"' << stored << '"';
    }
}

} // namespace
} // namespace vistrel
