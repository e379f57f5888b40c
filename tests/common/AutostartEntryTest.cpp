/*
 * Checks how a program's command line becomes an autostart desktop entry and is read back.
 * splitCommandLine turns the command line into arguments, execValueFromArguments and
 * argumentsFromExecValue convert between arguments and the quoted, escaped Exec value, and
 * autostartEntryText writes the whole entry. enabledExecValue gives the Exec of an entry that is
 * neither hidden nor switched off. commandFromExecArguments removes the env wrapper the writer
 * adds, and joinCommandLine rebuilds the text. The round-trip case chains all of these and expects
 * the original command line back.
 */
#include "common/AutostartEntry.h"

#include <gtest/gtest.h>

using namespace vistrel;

namespace {

using Arguments = std::vector<std::string>;

TEST(AutostartEntry, commandLineSplitsTheQuotedProgramAndItsArguments)
{
    struct Case
    {
        const char* commandLine;
        Arguments arguments;
    };
    // A quoted program may hold spaces and inner quotes, later words split on spaces unless
    // quoted, an unclosed quote takes the rest, and empty text gives no arguments.
    const Case cases[] = {
        {"\"/opt/vistrel/Help/Warning\" /m", {"/opt/vistrel/Help/Warning", "/m"}},
        {"\"/home/a b/Help/Warning\" /m", {"/home/a b/Help/Warning", "/m"}},
        {"\"/home/say \"hi\"/Help/Warning\" /m", {"/home/say \"hi\"/Help/Warning", "/m"}},
        {"/usr/bin/prog -x \"two words\"", {"/usr/bin/prog", "-x", "two words"}},
        {"  \"/p\"  ", {"/p"}},
        {"\"/unclosed", {"/unclosed"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitCommandLine(c.commandLine), c.arguments) << c.commandLine;
    }
}

TEST(AutostartEntry, quotedProgramEndsWhereAnExistingProgramDoes)
{
    // Without a check, the program ends at the first quote that is followed by a space, giving
    // /srv/"q.
    const std::string commandLine = "\"/srv/\"q\" 1/Warning\" /m";
    EXPECT_EQ(splitCommandLine(commandLine).front(), "/srv/\"q");
    const auto exists = [](const std::string& program) { return program == "/srv/\"q\" 1/Warning"; };
    // When the predicate accepts the longer path that ends at the later quote, that path becomes
    // the program, and when nothing exists the first reading stays.
    EXPECT_EQ(splitCommandLine(commandLine, exists), (Arguments{"/srv/\"q\" 1/Warning", "/m"}));
    const auto nothingExists = [](const std::string&) { return false; };
    EXPECT_EQ(splitCommandLine(commandLine, nothingExists).front(), "/srv/\"q");
}

TEST(AutostartEntry, execValueFollowsTheDesktopEntryQuotingRules)
{
    struct Case
    {
        Arguments arguments;
        const char* exec; // as written in the file
    };
    // A space, '#', a leading space or an empty argument makes the value quoted, and '%' is
    // doubled. Inside quotes, '"', '`', '$' and '\' each get a backslash, and the file's string
    // escaping then doubles every backslash once more. Non-ASCII letters stay bare.
    const Case cases[] = {
        {{"/opt/vistrel/Help/Warning", "/m"}, "/opt/vistrel/Help/Warning /m"},
        {{"/home/a b/Warning", "/m"}, "\"/home/a b/Warning\" /m"},
        {{"/x/100%/Warning"}, "/x/100%%/Warning"},
        {{"/x/it's \"q\"/W"}, "\"/x/it's \\\\\"q\\\\\"/W\""},
        {{"/x/$HOME`/back\\slash"}, "\"/x/\\\\$HOME\\\\`/back\\\\\\\\slash\""},
        {{"/x/#hash/W", ""}, "\"/x/#hash/W\" \"\""},
        {{" lead"}, "\" lead\""},
        {{"/x/Répertoire/W"}, "/x/Répertoire/W"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(execValueFromArguments(c.arguments), c.exec);
        // Each case must convert both ways, so writing and reading keep each other's rules.
        EXPECT_EQ(argumentsFromExecValue(c.exec), c.arguments) << c.exec;
    }
}

TEST(AutostartEntry, readsHandWrittenExecLines)
{
    // The field code %U is dropped, %% reads as %, and \s is a space that is skipped before the
    // program. An unclosed quote, text straight after a closing quote, and empty text give
    // nullopt.
    EXPECT_EQ(argumentsFromExecValue("prog %U --flag"), (Arguments{"prog", "--flag"}));
    EXPECT_EQ(argumentsFromExecValue("prog 50%%"), (Arguments{"prog", "50%"}));
    EXPECT_EQ(argumentsFromExecValue("\\sprog"), (Arguments{"prog"}));
    EXPECT_EQ(argumentsFromExecValue("\"unclosed"), std::nullopt);
    EXPECT_EQ(argumentsFromExecValue("\"a\"b"), std::nullopt);
    EXPECT_EQ(argumentsFromExecValue(""), std::nullopt);
}

TEST(AutostartEntry, commandLineSurvivesTheEntryUnchanged)
{
    const char* const commandLines[] = {
        "\"/opt/vistrel/Help/Warning\" /m",
        "\"/home/a b/Help/Warning\" /m",
        "\"/home/say \"hi\"/Help/Warning\" /m",
        "\"/srv/100% sure/#1/Help/Warning\" /m",
        "\"/home/zoë/Bilder/Ünïcode/Help/Warning\" /m",
        "\"/x/back\\slash/$dollar/`tick`/Help/Warning\" /m",
    };
    for (const char* commandLine : commandLines) {
        // The entry is written from the split arguments, and its Exec is read back, unquoted,
        // stripped of any env wrapper and joined again.
        const std::string entry = autostartEntryText("Kelvore", splitCommandLine(commandLine));
        const auto exec = enabledExecValue(entry);
        ASSERT_TRUE(exec) << entry;
        const auto arguments = argumentsFromExecValue(*exec);
        ASSERT_TRUE(arguments) << *exec;
        EXPECT_EQ(joinCommandLine(commandFromExecArguments(*arguments)), commandLine);
    }
}

TEST(AutostartEntry, programWithPercentStartsThroughEnv)
{
    struct Case
    {
        Arguments arguments;
        const char* exec;
    };
    // A '%' in the program path puts /usr/bin/env in front, while a '%' only in an argument does
    // not.
    const Case cases[] = {
        {{"/x/100% sure/Warning", "/m"}, "/usr/bin/env \"/x/100%% sure/Warning\" /m"},
        {{"/x/100%/Warning"}, "/usr/bin/env /x/100%%/Warning"},
        // env would read a path with "=" as a variable to set
        {{"/x/a=b%/Warning"}, "/x/a=b%%/Warning"},
        {{"/x/plain/Warning", "50%"}, "/x/plain/Warning 50%%"},
    };
    for (const Case& c : cases) {
        const auto exec = enabledExecValue(autostartEntryText("Kelvore", c.arguments));
        ASSERT_TRUE(exec);
        EXPECT_EQ(*exec, c.exec);
        // Reading back removes the env that was added, giving the original arguments again.
        EXPECT_EQ(commandFromExecArguments(*argumentsFromExecValue(*exec)), c.arguments) << c.exec;
    }
    // An entry written by hand that runs env for another program keeps it.
    EXPECT_EQ(commandFromExecArguments({"/usr/bin/env", "FOO=1", "prog"}),
              (Arguments{"/usr/bin/env", "FOO=1", "prog"}));
    EXPECT_EQ(commandFromExecArguments({"/usr/bin/env", "prog"}), (Arguments{"/usr/bin/env", "prog"}));
}

TEST(AutostartEntry, hiddenOrSwitchedOffEntriesHaveNoCommand)
{
    struct Case
    {
        const char* text;
        std::optional<std::string> exec;
    };
    // CRLF line ends are read, Hidden=true or X-GNOME-Autostart-enabled=false give nullopt, and so
    // does an entry with no Exec. Only keys inside [Desktop Entry] count, so Hidden=true in a
    // later group leaves "a".
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=prog /m\n", "prog /m"},
        {"[Desktop Entry]\r\nExec=prog /m\r\n", "prog /m"},
        {"[Desktop Entry]\nExec=prog\nHidden=true\n", std::nullopt},
        {"[Desktop Entry]\nHidden=false\nExec=prog\n", "prog"},
        {"[Desktop Entry]\nExec=prog\nX-GNOME-Autostart-enabled=false\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\n", std::nullopt},
        {"[Other Group]\nExec=prog\n", std::nullopt},
        {"[Desktop Entry]\nExec=a\n[Desktop Action x]\nExec=b\nHidden=true\n", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enabledExecValue(c.text), c.exec) << c.text;
    }
}

// A desktop entry must be UTF-8: a command that is not, or that names a program by a name whose
// bytes were lost in decoding (U+FFFD), is refused rather than written.
TEST(AutostartEntry, writesOnlyCommandsADesktopAccepts)
{
    // Only the path holding U+FFFD under /opt exists, so the two U+FFFD cases differ only in
    // whether their program is found.
    const auto exists = [](const std::string& program) { return program == "/opt/\xEF\xBF\xBD/Help/Warning"; };
    struct Case
    {
        Arguments arguments;
        bool writable;
    };
    const Case cases[] = {
        {{"/opt/vistrel/Help/Warning", "/m"}, true},
        {{"/home/zo\xC3\xAB/Help/Warning", "/m"}, true},
        {{"/home/caf\xE9/Help/Warning", "/m"}, false},         // a Latin-1 byte
        {{"/opt/vistrel/Help/Warning", "/m\xFF"}, false},      // in an argument
        {{"/home/\xC0\xAF/Help/Warning", "/m"}, false},        // an over-long form
        {{"/home/\xED\xA0\x80/Help/Warning", "/m"}, false},    // a surrogate
        {{"/home/caf\xEF\xBF\xBD/Help/Warning", "/m"}, false}, // a name that lost its bytes
        {{"/opt/\xEF\xBF\xBD/Help/Warning", "/m"}, true},      // a real name holding U+FFFD
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canWriteAutostartEntry(c.arguments, exists), c.writable)
            << (c.arguments.empty() ? std::string("(none)") : c.arguments.front());
    }
}

} // namespace
