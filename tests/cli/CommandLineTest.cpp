/*
 * Checks the command-line tool's parsing, how it reports failed D-Bus calls, and its status
 * output. Table-driven suites feed argument lists to parseCommandLine and compare every field of
 * the resulting Command, or the exact problem text for a refused line. D-Bus error names go
 * through ControlClient::outcomeOfError and exitCodeOf. Status reports are built from a settings
 * folder or from a property map, then rendered by statusJson, statusText and monitorLines and
 * compared with the expected text.
 */
#include "cli/CommandLine.h"
#include "cli/CommandRunner.h"
#include "cli/ControlClient.h"
#include "cli/StatusReport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace vistrel::cli;
using Kind = Command::Kind;

namespace {

// One accepted line and the Command it must give. The fields after kind default to what a command
// without that option holds, so an initialiser lists fields in order only up to the last one its
// case sets; a case that sets monitor must spell out every field before it.
struct GoodLine
{
    const char* name;
    std::vector<std::string> arguments;
    Kind kind;
    std::string file = {};
    // Nothing here means the line gave no --position, so the position already in force stays.
    std::optional<std::string> position = std::nullopt;
    bool notify = false;
    bool on = false;
    std::uint32_t minutes = 0;
    // Nothing when the line gives neither --random nor --in-order; true or false when it gives one
    // of them.
    std::optional<bool> random = std::nullopt;
    bool json = false;
    // Nothing when no --monitor is given; otherwise the text after it as typed, spaces included.
    std::optional<std::string> monitor = std::nullopt;
};

// The case names the test in test lists.
void PrintTo(const GoodLine& c, std::ostream* out)
{
    *out << c.name;
}

class CommandLineAccepted : public ::testing::TestWithParam<GoodLine>
{};

// Each accepted line must give a command whose fields all match the case, not only its kind.
TEST_P(CommandLineAccepted, givesTheCommand)
{
    const GoodLine& line = GetParam();
    const ParsedCommand parsed = parseCommandLine(line.arguments);
    // ASSERT stops the case before the dereference below when no command came, and prints the
    // parser's problem to show why.
    ASSERT_TRUE(parsed.command) << parsed.problem;
    const Command& command = *parsed.command;
    // Every field is compared, so an option that leaks into a field it should not set fails the
    // case too.
    EXPECT_EQ(command.kind, line.kind);
    EXPECT_EQ(command.file, line.file);
    EXPECT_EQ(command.position, line.position);
    EXPECT_EQ(command.notify, line.notify);
    EXPECT_EQ(command.on, line.on);
    EXPECT_EQ(command.minutes, line.minutes);
    EXPECT_EQ(command.random, line.random);
    EXPECT_EQ(command.json, line.json);
    EXPECT_EQ(command.monitor, line.monitor);
}

// The cases cover each command word, both spellings of an option (value after it, or after =),
// options before and after operands, and -- ending options so the next word is an operand even if
// it looks like one. They also cover a lone - as a file name, and 4294967295, the largest
// std::uint32_t, as the interval for --every.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineAccepted,
    ::testing::Values(
        GoodLine{"no arguments starts Vistrel", {}, Kind::Start}, GoodLine{"next", {"next"}, Kind::Next},
        GoodLine{"previous", {"previous"}, Kind::Previous}, GoodLine{"show", {"show"}, Kind::Show},
        GoodLine{"hide", {"hide"}, Kind::Hide}, GoodLine{"quit", {"quit"}, Kind::Quit},
        GoodLine{"help", {"--help"}, Kind::Help}, GoodLine{"short help", {"-h"}, Kind::Help},
        GoodLine{"version", {"--version"}, Kind::Version},
        GoodLine{"apply keeps the position in force", {"apply", "a.jpg"}, Kind::Apply, "a.jpg"},
        GoodLine{"apply with a position", {"apply", "a.jpg", "--position", "tile"}, Kind::Apply, "a.jpg", "tile"},
        GoodLine{
            "apply with the option first and =", {"apply", "--position=auto", "a.jpg"}, Kind::Apply, "a.jpg", "auto"},
        GoodLine{"apply notify", {"apply", "a.jpg", "--notify"}, Kind::Apply, "a.jpg", {}, true},
        GoodLine{"apply to a monitor",
                 {"apply", "--monitor=DELL U2720Q", "a.jpg", "--position", "tile"},
                 Kind::Apply,
                 "a.jpg",
                 "tile",
                 false,
                 false,
                 0,
                 std::nullopt,
                 false,
                 "DELL U2720Q"},
        GoodLine{"monitors", {"monitors"}, Kind::Monitors},
        GoodLine{"apply a file named like an option after --", {"apply", "--", "--notify"}, Kind::Apply, "--notify"},
        GoodLine{"apply a file named -", {"apply", "-"}, Kind::Apply, "-"},
        GoodLine{"auto on", {"auto", "on"}, Kind::Auto, {}, {}, false, true},
        GoodLine{"auto off every 5 at random",
                 {"auto", "off", "--every", "5", "--random"},
                 Kind::Auto,
                 {},
                 {},
                 false,
                 false,
                 5,
                 true},
        GoodLine{"auto in order, every largest",
                 {"auto", "--every=4294967295", "on", "--in-order"},
                 Kind::Auto,
                 {},
                 {},
                 false,
                 true,
                 4294967295u,
                 false},
        GoodLine{"status", {"status"}, Kind::Status}, GoodLine{"follow", {"follow", "Photos"}, Kind::Follow, "Photos"},
        GoodLine{"unfollow a folder named like an option", {"unfollow", "--", "-x"}, Kind::Unfollow, "-x"},
        GoodLine{"status json", {"status", "--json"}, Kind::Status, {}, {}, false, false, 0, {}, true}));

// A refused line and the exact problem text it must give. Whole strings are compared, so any
// change to the wording users see fails here.
struct BadLine
{
    const char* name;
    std::vector<std::string> arguments;
    const char* problem;
};

// The case names the test in test lists.
void PrintTo(const BadLine& c, std::ostream* out)
{
    *out << c.name;
}

class CommandLineRefused : public ::testing::TestWithParam<BadLine>
{};

// A refused line gives no command: the command then ends with kUsage and the problem.
TEST_P(CommandLineRefused, saysWhy)
{
    const BadLine& line = GetParam();
    const ParsedCommand parsed = parseCommandLine(line.arguments);
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.problem, line.problem);
}

// Positions are case-sensitive ('Tile' fails, 'tile' passes). Options that need a value fail
// without one, and a flag such as --notify fails when given one. Each command counts its operands,
// an empty file name is not a file, and an option of another command is refused. For --every, 0
// and 4294967296 lie just outside 1 to 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineRefused,
    ::testing::Values(
        BadLine{"unknown command", {"nxet"}, "unknown command 'nxet'"},
        BadLine{"a position in capitals",
                {"apply", "a.jpg", "--position", "Tile"},
                "'Tile' is not a position: use tile, center, stretch, span or auto"},
        BadLine{"position without a value",
                {"apply", "a.jpg", "--position"},
                "--position needs a value: tile, center, stretch, span or auto"},
        BadLine{"apply without a file", {"apply"}, "apply needs a file"},
        BadLine{"apply with two files", {"apply", "a.jpg", "b.jpg"}, "apply takes one file"},
        BadLine{"apply an empty name", {"apply", ""}, "apply needs a file, not an empty name"},
        BadLine{"monitor without a value",
                {"apply", "a.jpg", "--monitor"},
                "--monitor needs a monitor: its connector, its name or its number (see 'vistrel monitors')"},
        BadLine{"monitor of another command", {"next", "--monitor", "2"}, "'next' has no option '--monitor'"},
        BadLine{"monitors with an argument", {"monitors", "DP-1"}, "'monitors' takes no argument 'DP-1'"},
        BadLine{"notify with a value", {"apply", "a.jpg", "--notify=yes"}, "'apply' has no option '--notify=yes'"},
        BadLine{"auto without on or off", {"auto"}, "auto needs 'on' or 'off'"},
        BadLine{"follow without a folder", {"follow"}, "follow needs a folder"},
        BadLine{"unfollow with two folders", {"unfollow", "a", "b"}, "unfollow takes one folder"},
        BadLine{"auto yes", {"auto", "yes"}, "auto needs 'on' or 'off'"},
        BadLine{"every zero", {"auto", "on", "--every", "0"}, "'0' is not a number of minutes from 1 to 4294967295"},
        BadLine{"every beyond 32 bits",
                {"auto", "on", "--every=4294967296"},
                "'4294967296' is not a number of minutes from 1 to 4294967295"},
        BadLine{"every without minutes", {"auto", "on", "--every"}, "--every needs a number of minutes"},
        BadLine{"an option of another command", {"next", "--json"}, "'next' has no option '--json'"},
        BadLine{"an operand where none is taken", {"show", "now"}, "'show' takes no argument 'now'"}));

// A D-Bus error name, the status outcomeOfError must map it to, and the message it must give.
struct BusError
{
    const char* name;
    const char* error;
    ControlClient::Status status;
    const char* message;
};

// The case names the test in test lists.
void PrintTo(const BusError& c, std::ostream* out)
{
    *out << c.name;
}

class CallOutcome : public ::testing::TestWithParam<BusError>
{};

// Each D-Bus error as the command tells it, and the exit code it ends with.
TEST_P(CallOutcome, isToldAndEndsTheCommand)
{
    const BusError& error = GetParam();
    // The second argument stands for the error's own message and the third for the method called.
    // The expected messages show which reaches the user: the interface's own error passes its
    // message through, and UnknownMethod names the method.
    const ControlClient::Outcome outcome = ControlClient::outcomeOfError(
        QString::fromLatin1(error.error), QStringLiteral("the program's own words"), QStringLiteral("Next"));
    EXPECT_EQ(outcome.status, error.status);
    EXPECT_EQ(outcome.message.toStdString(), error.message);
    // Whether the status is NotRunning or Failed, every one of these errors ends the command with
    // kFailed.
    EXPECT_EQ(exitCodeOf(outcome.status), kFailed);
}

// ServiceUnknown and NoServer both count as the program not running. NoReply and UnknownMethod get
// fixed texts, and an error under the program's own interface name keeps its message as given.
INSTANTIATE_TEST_SUITE_P(
    Errors, CallOutcome,
    ::testing::Values(
        BusError{"no program on the bus", "org.freedesktop.DBus.Error.ServiceUnknown",
                 ControlClient::Status::NotRunning, "Vistrel is not running."},
        BusError{"no bus", "org.freedesktop.DBus.Error.NoServer", ControlClient::Status::NotRunning,
                 "Vistrel is not running."},
        BusError{"the interface's own error", "org.example.vistrel1.Error.NotFound", ControlClient::Status::Failed,
                 "the program's own words"},
        BusError{"no answer in time", "org.freedesktop.DBus.Error.NoReply", ControlClient::Status::Failed,
                 "Vistrel did not answer in time."},
        BusError{"an older program", "org.freedesktop.DBus.Error.UnknownMethod", ControlClient::Status::Failed,
                 "The running Vistrel does not know \"Next\": it is an older version. Quit it and start it again."}));

// A completed call ends with kDone, apart from the kFailed of every error above.
TEST(CallOutcome, doneEndsWithZero)
{
    EXPECT_EQ(exitCodeOf(ControlClient::Status::Done), kDone);
}

// Without the running program, `status` reads the user's settings and library as Kelvore would.
TEST(OfflineStatus, readsTheSettingsAsKelvoreDoes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile settings(folder.filePath(QStringLiteral("Settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // Sections are per user: the [tester] section's Tile must not leak into the report for
    // someone. The values are spelled as the settings file holds them: a capitalised position,
    // TRUE, a fractional interval and a visibility beyond 100, with CRLF line ends.
    settings.write("[someone]\r\nwPosition=Center\r\nautoChange=TRUE\r\nChangeInterval=2.6\r\n"
                   "Sequence=Random\r\nVisibility=250\r\n[tester]\r\nwPosition=Tile\r\n");
    settings.close();

    // No library is written into the folder, so the library count below must be 0.
    const StatusReport status = statusFromDataFolder(QFile::encodeName(folder.path()).toStdString(), "someone");
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.position.toStdString(), "center");
    EXPECT_TRUE(status.autoChange);
    // An interval of 2.6 minutes is reported as 3.
    EXPECT_EQ(status.interval, 3u);
    EXPECT_TRUE(status.random);
    // A stored visibility of 250 is reported as 100.
    EXPECT_EQ(status.visibility, 100u);
    EXPECT_EQ(status.libraryCount, 0u);

    // A user with no section gets the defaults: stretch, no automatic change, 1 minute, in order
    // and a visibility of 75.
    const StatusReport nothing = statusFromDataFolder(QFile::encodeName(folder.path()).toStdString(), "nobody");
    EXPECT_EQ(nothing.position.toStdString(), "stretch");
    EXPECT_FALSE(nothing.autoChange);
    EXPECT_EQ(nothing.interval, 1u);
    EXPECT_FALSE(nothing.random);
    EXPECT_EQ(nothing.visibility, 75u);
}

// The window's visibility as a running Vistrel tells it, by the property's name or, from a Vistrel
// of before that name, by its older one; `status --json` gives it under both names.
TEST(RunningStatus, tellsTheVisibilityByEitherName)
{
    struct Case
    {
        const char* what;
        QVariantMap properties;
        uint visibility;
    };
    // An absent property gives 0. Where both names are present they hold the same value, so these
    // cases do not settle which name wins when they differ.
    const Case cases[] = {
        {"both names", {{QStringLiteral("Visibility"), 40u}, {QStringLiteral("Opacity"), 40u}}, 40},
        {"the older name only", {{QStringLiteral("Opacity"), 55u}}, 55},
        {"neither", {}, 0},
    };
    for (const Case& c : cases) {
        const StatusReport status = statusFromProperties(c.properties);
        EXPECT_EQ(status.visibility, c.visibility) << c.what;
        // The JSON carries the value under both visibility and opacity, whichever name it arrived
        // under.
        const QJsonObject json = QJsonDocument::fromJson(statusJson(status)).object();
        EXPECT_EQ(json.value(QStringLiteral("visibility")).toInt(), int(c.visibility)) << c.what;
        EXPECT_EQ(json.value(QStringLiteral("opacity")).toInt(), int(c.visibility)) << c.what;
        // The plain status text shows the value as a percentage.
        EXPECT_TRUE(statusText(status).contains(QStringLiteral("Visibility: %1%").arg(c.visibility))) << c.what;
    }
}

// The monitors as a running Vistrel tells them: in `status --json`, in the status's lines where
// there are several, and as `vistrel monitors` lists them.
TEST(RunningStatus, tellsTheMonitorsAndThePictureEachShows)
{
    // Each monitor arrives as a property map. The right-hand one has an empty identity and a
    // picture path holding a byte that is not UTF-8, and it shows a picture of its own.
    const QVariantMap left{{QStringLiteral("number"), 1u},
                           {QStringLiteral("connector"), QStringLiteral("DP-1")},
                           {QStringLiteral("identity"), QStringLiteral("DELL U2720Q 7XK1")},
                           {QStringLiteral("x"), 0},
                           {QStringLiteral("y"), 0},
                           {QStringLiteral("width"), 2560},
                           {QStringLiteral("height"), 1440},
                           {QStringLiteral("picture"), QByteArray("/p/all.jpg")},
                           {QStringLiteral("position"), QStringLiteral("tile")},
                           {QStringLiteral("own"), false}};
    const QVariantMap right{{QStringLiteral("number"), 2u},
                            {QStringLiteral("connector"), QStringLiteral("HDMI-1")},
                            {QStringLiteral("identity"), QString()},
                            {QStringLiteral("x"), 2560},
                            {QStringLiteral("y"), 0},
                            {QStringLiteral("width"), 1920},
                            {QStringLiteral("height"), 1080},
                            {QStringLiteral("picture"), QByteArray("/p/Odd \xff.jpg")},
                            {QStringLiteral("position"), QStringLiteral("stretch")},
                            {QStringLiteral("own"), true}};
    // The monitors come as a list of maps under the single Monitors property, in the order they
    // are numbered.
    const StatusReport status =
        statusFromProperties({{QStringLiteral("Monitors"), QVariant::fromValue(QList<QVariantMap>{left, right})}});
    ASSERT_EQ(status.monitors.size(), 2);

    const QJsonArray json =
        QJsonDocument::fromJson(statusJson(status)).object().value(QStringLiteral("monitors")).toArray();
    ASSERT_EQ(json.size(), 2);
    const QJsonObject second = json.at(1).toObject();
    EXPECT_EQ(second.value(QStringLiteral("number")).toInt(), 2);
    EXPECT_EQ(second.value(QStringLiteral("connector")).toString(), QStringLiteral("HDMI-1"));
    EXPECT_EQ(second.value(QStringLiteral("x")).toInt(), 2560);
    EXPECT_EQ(second.value(QStringLiteral("height")).toInt(), 1080);
    // JSON text must be valid Unicode, so the byte that is not UTF-8 comes out as U+FFFD. The text
    // outputs below decode the same path with QFile::decodeName instead.
    EXPECT_EQ(second.value(QStringLiteral("picture")).toString(), QStringLiteral("/p/Odd \uFFFD.jpg"));
    EXPECT_TRUE(second.value(QStringLiteral("own")).toBool());
    EXPECT_EQ(json.at(0).toObject().value(QStringLiteral("identity")).toString(), QStringLiteral("DELL U2720Q 7XK1"));

    // One tab-separated line per monitor: number, connector, identity (or - when empty), geometry
    // as WxH+X+Y, all or own, position, then picture. For the first monitor that is 2560x1440+0+0.
    EXPECT_EQ(monitorLines(status), QStringLiteral("1\tDP-1\tDELL U2720Q 7XK1\t2560x1440+0+0\tall\ttile\t/p/all.jpg\n"
                                                   "2\tHDMI-1\t-\t1920x1080+2560+0\town\tstretch\t") +
                                        QFile::decodeName("/p/Odd \xff.jpg") + QStringLiteral("\n"));
    // In the status text each monitor gets an indented line: number, connector, size and picture,
    // then in brackets its position and, where it shows its own picture, "its own".
    EXPECT_TRUE(statusText(status).contains(QStringLiteral("  2: HDMI-1 1920x1080: ") +
                                            QFile::decodeName("/p/Odd \xff.jpg") +
                                            QStringLiteral(" (stretch, its own)\n")))
        << statusText(status).toStdString();
    // One monitor is no news: the status says nothing of it.
    EXPECT_FALSE(
        statusText(statusFromProperties({{QStringLiteral("Monitors"), QVariant::fromValue(QList<QVariantMap>{left})}}))
            .contains(QStringLiteral("Monitors")));
}

} // namespace
