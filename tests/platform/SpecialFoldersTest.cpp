/*
 * Checks how the app-data folder is chosen. An absolute XDG_DATA_HOME wins, with any trailing
 * slash trimmed. Otherwise HOME plus /.local/share is used. The result is empty when neither
 * variable gives an absolute path. Folder numbers outside the known set give an empty string.
 */
#include "platform/LinuxSpecialFolders.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vistrel {
namespace {

struct FolderCase
{
    std::optional<QByteArray> dataHome;
    std::optional<QByteArray> home;
    QString expected;
};

TEST(SpecialFoldersTest, appDataFollowsXdgRules)
{
    // The "/" case keeps the root instead of trimming it to nothing. A relative HOME gives an
    // empty result even when XDG_DATA_HOME is empty, because neither variable then gives an
    // absolute path.
    const std::vector<FolderCase> cases = {
        {"/x/data", "/home/u", QStringLiteral("/x/data")},
        {"/x/data/", "/home/u", QStringLiteral("/x/data")},
        {std::nullopt, "/home/u", QStringLiteral("/home/u/.local/share")},
        {"", "/home/u/", QStringLiteral("/home/u/.local/share")},
        {"relative/data", "/home/u", QStringLiteral("/home/u/.local/share")},
        {"/x/ünï côdé", "/home/u", QStringLiteral("/x/ünï côdé")},
        {std::nullopt, std::nullopt, QString()},
        {"", "relative/home", QString()},
        {"/", "/home/u", QStringLiteral("/")},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("(unset)").toStdString() + " " + c.home.value_or("(unset)").toStdString());
        // The trace prints a nullopt value as "(unset)". Each ScopedEnv lasts only for this
        // iteration, so one case's variables cannot reach the next.
        const test::ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        const test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(LinuxSpecialFolders().folder(SpecialFolders::kAppData), c.expected);
    }
}

TEST(SpecialFoldersTest, unknownFolderNumberIsEmpty)
{
    for (const int number : {0, 5, 25, 27, 35, -1}) {
        EXPECT_EQ(LinuxSpecialFolders().folder(number), QString()) << number;
    }
}

} // namespace
} // namespace vistrel
