/*
 * Tests building the command that starts the application at logon, and recognising that command
 * when it is read back. startAtLogonCommand puts the launcher path, the folder followed by
 * /Help/Warning, in double quotes and appends /m outside them. namesThisApplication accepts a
 * command only in exactly that form for the given folder, with a comparison passed in to decide
 * whether two differently spelled paths name the same file.
 */
#include "common/StartAtLogon.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vistrel {
namespace {

TEST(StartAtLogon, commandQuotesTheLauncherAndNotTheSwitch)
{
    // The folder text goes in as it is, with embedded quotes, blanks, percent and dollar signs
    // unescaped.
    EXPECT_EQ(startAtLogonCommand("/opt/vistrel"), "\"/opt/vistrel/Help/Warning\" /m");
    EXPECT_EQ(startAtLogonCommand("/home/a b/\"q\" 100%$x"), "\"/home/a b/\"q\" 100%$x/Help/Warning\" /m");
}

TEST(StartAtLogon, onlyThisFoldersLauncherWithTheSwitchCounts)
{
    // A comparison that never matches, so only the exact spelling of the path counts.
    const auto neverSame = [](const std::string&, const std::string&) { return false; };
    struct Case
    {
        const char* runValue;
        bool expected;
    };
    // Anything but the exact quoted path followed by one blank and /m is refused: another letter
    // case in the path or the switch, another switch, an extra argument, two blanks, no switch, no
    // quotes or another folder.
    const Case cases[] = {
        {"\"/opt/vistrel/Help/Warning\" /m", true},
        // another letter case names another file on a case-sensitive file system
        {"\"/OPT/VISTREL/HELP/WARNING\" /M", false},
        {"\"/opt/Vistrel/Help/Warning\" /m", false},
        {"\"/opt/vistrel/Help/Warning\" /M", false},
        {"\"/opt/vistrel/Help/Warning\" /x", false},
        {"\"/opt/vistrel/Help/Warning\" /m /x", false},
        {"\"/opt/vistrel/Help/Warning\"  /m", false},
        {"\"/opt/vistrel/Help/Warning\"", false},
        {"/opt/vistrel/Help/Warning /m", false},
        {"\"/other/Help/Warning\" /m", false},
        {"Error", false},
        {"", false},
        {"\" /m", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesThisApplication(c.runValue, "/opt/vistrel", neverSame), c.expected) << c.runValue;
    }
}

TEST(StartAtLogon, folderWithQuotesAndBlanksIsRecognised)
{
    // The folder itself holds a quote and the text /m, so recognition cannot stop at the first
    // quote or the first switch it meets.
    const std::string folder = "/home/a b/\"q\" /m 100%$x";
    EXPECT_TRUE(namesThisApplication(startAtLogonCommand(folder), folder, {}));
    // A shorter folder that is a prefix of the real one is not enough.
    EXPECT_FALSE(namesThisApplication(startAtLogonCommand(folder), "/home/a b/\"q\"", {}));
}

TEST(StartAtLogon, anotherSpellingOfTheSameLauncherCounts)
{
    // Builds a real launcher file and a directory link to its folder, so two spellings name one
    // file.
    testing::TempFolder temp;
    std::filesystem::create_directories(temp / "app/Help");
    std::ofstream(temp / "app/Help/Warning") << "x";
    std::filesystem::create_directory_symlink(temp / "app", temp / "link");
    const std::string app = (temp / "app").string();
    const std::string link = (temp / "link").string();
    // sameExistingFile sees through the link in either direction.
    EXPECT_TRUE(namesThisApplication(startAtLogonCommand(link), app, sameExistingFile));
    EXPECT_TRUE(namesThisApplication(startAtLogonCommand(app), link, sameExistingFile));
    // A folder of another letter case is another folder here; it holds no launcher.
    std::string upper = app;
    // Replaces the final folder name app with APP.
    upper.replace(upper.size() - 3, 3, "APP");
    EXPECT_FALSE(namesThisApplication(startAtLogonCommand(upper), app, sameExistingFile));
    // A path that does not exist does not match even itself, so sameExistingFile needs the file to
    // exist.
    EXPECT_FALSE(sameExistingFile((temp / "app/Help/missing").string(), (temp / "app/Help/missing").string()));
}

} // namespace
} // namespace vistrel
