/*
 * Checks the command-line token predicates, argument joining and app-folder helpers with fixed
 * input/output pairs. In the token table each row gives one text and the answer expected from each
 * of four predicates, so every row states both what the text matches and what it must not match.
 */
#include "common/Tokens.h"
#include "common/AppFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace vistrel;

namespace {

// One row of the token table: the text, then the expected result of each predicate in the order
// the test checks them.
struct TokenCase
{
    const char* text;
    bool mainStart;
    bool minimized;
    bool libraryManager;
    bool readme;
};

// Prints only the text, so a failing parameterised case is named by its input and not by the
// struct's raw bytes.
void PrintTo(const TokenCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(c.text));
}

class TokenTest : public ::testing::TestWithParam<TokenCase>
{};

// All four predicates run on every row, so a row with a single true field also requires the other
// three to reject that text.
TEST_P(TokenTest, matchesOnlyTheExactToken)
{
    const TokenCase& c = GetParam();
    EXPECT_EQ(isMainStartToken(c.text), c.mainStart) << c.text;
    EXPECT_EQ(isMinimizedStart(c.text), c.minimized) << c.text;
    EXPECT_EQ(hasLibraryManagerToken(c.text), c.libraryManager) << c.text;
    EXPECT_EQ(isReadmeToken(c.text), c.readme) << c.text;
}

// The rows vary a token by a leading slash, a trailing blank, letter case, a suffix and the empty
// string. The expected values show that a case change or a trailing blank rejects the text. The
// library-manager token still matches with "@12345" after it. The minimized start needs the slash
// form with a lowercase "min" suffix.
INSTANTIATE_TEST_SUITE_P(Tokens, TokenTest,
                         ::testing::Values(TokenCase{"~~..::zorp::..~~", true, false, false, false},
                                           TokenCase{"/~~..::zorp::..~~", true, false, false, false},
                                           TokenCase{"/~~..::zorp::..~~min", true, true, false, false},
                                           TokenCase{"/~~..::zorp::..~~MIN", false, false, false, false},
                                           TokenCase{"~~..::zorp::..~~ ", false, false, false, false},
                                           TokenCase{"~~..::ZORP::..~~", false, false, false, false},
                                           TokenCase{"", false, false, false, false},
                                           TokenCase{"..::oqkr::..SfcipwBelpEjxm", false, false, true, false},
                                           TokenCase{"..::oqkr::..SfcipwBelpEjxm@12345", false, false, true, false},
                                           TokenCase{"..::oqkr::..sfcipwbelpejxm", false, false, false, false},
                                           TokenCase{"..::oqkr::..Sfcipw", false, false, false, false},
                                           TokenCase{"~~..::oqed::..~~Jorts", false, false, false, true},
                                           TokenCase{"~~..::oqed::..~~jorts", false, false, false, false},
                                           TokenCase{"~~..::oqed::..~~Jorts x", false, false, false, false}));

// argumentText skips argv[0] and joins the rest with one blank each, keeping "two words" as one
// piece; with only the program name it gives an empty string.
TEST(ArgumentText, joinsArgumentsWithSingleBlanks)
{
    const std::array<const char*, 4> argv{"prog", "/s:", "two words", "x"};
    EXPECT_EQ(argumentText(4, argv.data()), "/s: two words x");
    EXPECT_EQ(argumentText(1, argv.data()), "");
}

// A last component "Help", with or without a final slash, is stripped once; any other last folder
// comes back unchanged; appFile joins a relative name onto the folder.
TEST(AppFolder, companionsFindTheApplicationFolderAboveHelp)
{
    EXPECT_EQ(appFolderFromHelpFolder("/opt/app/Help"), std::filesystem::path("/opt/app"));
    EXPECT_EQ(appFolderFromHelpFolder("/opt/app/Help/"), std::filesystem::path("/opt/app"));
    EXPECT_EQ(appFolderFromHelpFolder("/opt/app/other"), std::filesystem::path("/opt/app/other"));
    EXPECT_EQ(appFile("/opt/app", "Help/Warning"), std::filesystem::path("/opt/app/Help/Warning"));
}

} // namespace
