/*
 * Checks warningPlan against a table of argument strings. Each case states whether a window shows,
 * whether it closes by itself, which main-program token is started and which site is opened, and
 * the parameterized test compares all four fields. A second test checks the shape of the
 * disclaimer text.
 */
#include "common/WarningPlan.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vistrel;

namespace {

struct PlanCase
{
    const char* argumentText;
    bool showWindow;
    bool closesByItself;
    const char* mainProgramToken; // nullptr: nothing is started
    const char* site;             // nullptr: nothing is opened
};

// Makes gtest name each failing case by its quoted argument text rather than by raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out)
{
    *out << '"' << c.argumentText << '"';
}

class WarningPlanTest : public ::testing::TestWithParam<PlanCase>
{};

TEST_P(WarningPlanTest, followsTheArgumentExactly)
{
    const PlanCase& c = GetParam();
    const WarningPlan plan = warningPlan(c.argumentText);
    EXPECT_EQ(plan.showWindow, c.showWindow);
    EXPECT_EQ(plan.closesByItself, c.closesByItself);
    EXPECT_EQ(plan.mainProgramToken,
              c.mainProgramToken ? std::optional<std::string>(c.mainProgramToken) : std::nullopt);
    EXPECT_EQ(plan.siteAddress, c.site ? std::optional<std::string>(c.site) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WarningPlanTest,
    ::testing::Values(PlanCase{"-w", true, true, "~~..::zorp::..~~", nullptr},
                      PlanCase{"/m", false, false, "/~~..::zorp::..~~min", nullptr},
                      PlanCase{"-W", true, false, nullptr, nullptr}, PlanCase{"/M", true, false, nullptr, nullptr},
                      PlanCase{"-w ", true, false, nullptr, nullptr}, PlanCase{"/m x", true, false, nullptr, nullptr},
                      PlanCase{"", true, false, nullptr, nullptr},
                      PlanCase{"~~..::zorp::..~~`", true, false, nullptr, nullptr},
                      PlanCase{"/s:www.example.org", true, false, nullptr, "http://www.example.org"},
                      PlanCase{"/s:file:///etc/passwd", true, false, nullptr, nullptr},
                      PlanCase{"/S:www.example.org", true, false, nullptr, nullptr}));

TEST(WarningPlan, disclaimerIsFiveLinesJoinedByCrLf)
{
    std::string_view text = kDisclaimerText;
    int lines = 1;
    // Each CRLF adds one line, so five lines means exactly four separators. Searching from at + 2
    // skips the pair just found.
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 5);
    EXPECT_TRUE(text.starts_with("..::Warning::..\r\n"));
}

} // namespace
