/*
 * Tests the per-monitor picture choices: stored entries, each an identity, a connector, a picture
 * path and a position, are matched to the monitors now connected, edited by assigning and
 * removing, and written to and read from a user's section of the settings store. The matching
 * cases go through picturesForMonitors with "all" and "Tile" as the fallback picture and position,
 * so a monitor with no own entry must come back with exactly those. The storage tests use a
 * SettingsStore in a TempFolder and check escaping, keys left over from a larger map, refusal of
 * an oversized value and damaged sections.
 */
#include "common/MonitorPictures.h"
#include "common/SettingsStore.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vistrel {
namespace {

using vistrel::testing::TempFolder;

// Binary mode keeps CRLF line endings as they are, so two reads of the file can be compared byte
// for byte.
std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fields are identity, connector, picture, position. The nameless entry can only be found by its
// connector, and the two twins share one identity and differ only in connector.
const MonitorPicture kDellOnDp1{"DELL U2720Q 7XK1", "DP-1", "/p/dell.jpg", "Stretch"};
const MonitorPicture kNamelessDp2{"", "DP-2", "/p/dp2.jpg", "Center"};
const MonitorPicture kTwinOnDp1{"LEN T24", "DP-1", "/p/twin1.jpg", "Tile"};
const MonitorPicture kTwinOnDp2{"LEN T24", "DP-2", "/p/twin2.jpg", "Center"};

// expectedPictures runs parallel to connected, one picture per connected monitor, in the same
// order.
struct MatchCase
{
    std::string name;
    std::vector<MonitorPicture> stored;
    std::vector<ConnectedMonitor> connected;
    std::vector<std::string> expectedPictures; // "all" for the "All monitors" picture
};

// Lets gtest show the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class MonitorMatching : public ::testing::TestWithParam<MatchCase>
{};

TEST_P(MonitorMatching, givesEachMonitorItsOwnPictureElseTheAllMonitorsOne)
{
    const MatchCase& c = GetParam();
    // "all" and "Tile" are the fallbacks, so own must be false exactly where "all" is expected,
    // and such a choice must carry "Tile" as its position.
    const auto choices = picturesForMonitors(MonitorPictureMap(c.stored), c.connected, "all", "Tile");
    ASSERT_EQ(choices.size(), c.connected.size());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        EXPECT_EQ(choices[i].picture, c.expectedPictures[i]) << "monitor " << c.connected[i].connector;
        EXPECT_EQ(choices[i].own, c.expectedPictures[i] != "all");
        if (!choices[i].own) {
            EXPECT_EQ(choices[i].position, "Tile");
        }
    }
}

// Traces: with the named entry stored on DP-1, a nameless monitor on DP-1 gets "all" while the
// named one on HDMI-2 gets its picture by identity. Three twins on DP-1, DP-2 and DP-3 each take
// the entry of their own connector, whatever the stored order, and the third gets "all" because
// both entries are taken. A lone twin on HDMI-1 matches neither connector and takes the first
// stored entry, twin2.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorMatching,
    ::testing::Values(
        MatchCase{"noEntriesIsTodaysSinglePicture", {}, {{"DELL U2720Q 7XK1", "DP-1"}, {"", "HDMI-1"}}, {"all", "all"}},
        MatchCase{"identityFollowsTheMonitorToAnotherConnector",
                  {kDellOnDp1},
                  {{"", "DP-1"}, {"DELL U2720Q 7XK1", "HDMI-2"}},
                  {"all", "/p/dell.jpg"}},
        MatchCase{"namelessMonitorIsKnownByItsConnector", {kNamelessDp2}, {{"", "DP-2"}}, {"/p/dp2.jpg"}},
        MatchCase{"namelessMonitorDoesNotTakeTheEntryOfANamedOne", {kDellOnDp1}, {{"", "DP-1"}}, {"all"}},
        MatchCase{"namedMonitorDoesNotTakeTheEntryOfANamelessOne", {kNamelessDp2}, {{"ACME X 1", "DP-2"}}, {"all"}},
        MatchCase{"unknownIdentityGetsTheAllMonitorsPicture", {kDellOnDp1}, {{"DELL U2720Q 9ZZZ", "DP-1"}}, {"all"}},
        MatchCase{"twinsWithOneIdentityAreToldApartByConnector",
                  {kTwinOnDp2, kTwinOnDp1},
                  {{"LEN T24", "DP-1"}, {"LEN T24", "DP-2"}, {"LEN T24", "DP-3"}},
                  {"/p/twin1.jpg", "/p/twin2.jpg", "all"}},
        MatchCase{"aLoneTwinPrefersTheEntryOfItsConnector",
                  {kTwinOnDp1, kTwinOnDp2},
                  {{"LEN T24", "DP-2"}},
                  {"/p/twin2.jpg"}},
        MatchCase{"aLoneTwinOnANewConnectorTakesTheFirstEntry",
                  {kTwinOnDp2, kTwinOnDp1},
                  {{"LEN T24", "HDMI-1"}},
                  {"/p/twin2.jpg"}}));

// Assigning to the named monitor, now on HDMI-1, rewrites its entry in the same slot with the new
// connector. The nameless DP-2 entry stays although DP-2 is not connected, and the new nameless
// eDP-1 is appended at the end.
TEST(MonitorPictureMap, assigningChangesOnlyThatMonitorsEntryAndKeepsDisconnectedOnes)
{
    MonitorPictureMap map({kDellOnDp1, kNamelessDp2});
    const std::vector<ConnectedMonitor> docked = {{"DELL U2720Q 7XK1", "HDMI-1"}, {"", "eDP-1"}};

    map.assign(docked[0], docked, "/p/new.jpg", "Center");
    map.assign(docked[1], docked, "/p/laptop.jpg", "Tile");

    EXPECT_EQ(map.entries(), (std::vector<MonitorPicture>{{"DELL U2720Q 7XK1", "HDMI-1", "/p/new.jpg", "Center"},
                                                          kNamelessDp2,
                                                          {"", "eDP-1", "/p/laptop.jpg", "Tile"}}));
}

TEST(MonitorPictureMap, removingReturnsTheMonitorToTheAllMonitorsPicture)
{
    MonitorPictureMap map({kDellOnDp1, kNamelessDp2});
    const std::vector<ConnectedMonitor> connected = {{"DELL U2720Q 7XK1", "DP-1"}, {"", "DP-3"}};

    // The nameless monitor on DP-3 has no entry, because the stored nameless entry is on DP-2, so
    // remove reports false and changes nothing.
    EXPECT_FALSE(map.remove(connected[1], connected));
    EXPECT_TRUE(map.remove(connected[0], connected));
    EXPECT_EQ(map.entries(), std::vector<MonitorPicture>{kNamelessDp2});
    // After removal the monitor falls back to the "all" picture and the position passed here, with
    // own false.
    EXPECT_EQ(picturesForMonitors(map, connected, "all", "Center")[0], (MonitorChoice{"all", "Center", false}));
}

TEST(MonitorValueEscaping, keepsEveryByteAndEscapesWhatTheFileWouldChange)
{
    // Every byte value from 1 to 255, leaving out zero.
    const std::string everyByte = [] {
        std::string bytes;
        for (int b = 1; b < 256; ++b) {
            bytes += char(b);
        }
        return bytes;
    }();
    const std::string escaped = escapeMonitorValue(everyByte);
    // The explicit length 6 keeps all six characters: CR, LF, space, tab and both quotes must not
    // appear in the escaped value.
    EXPECT_EQ(escaped.find_first_of(std::string("\r\n \t\"'", 6)), std::string::npos);
    EXPECT_EQ(unescapeMonitorValue(escaped), everyByte);
    // Space becomes %20, '%' becomes %25 and '"' becomes %22, while '/' and the letters stay as
    // they are.
    EXPECT_EQ(escapeMonitorValue(" /a b/100%\"x\".jpg"), "%20/a%20b/100%25%22x%22.jpg");
    // An edited file may hold a '%' that escapes nothing.
    EXPECT_EQ(unescapeMonitorValue("50%_off%4"), "50%_off%4");
}

TEST(MonitorPicturesInSettings, oldSettingsReadAsAllMonitors)
{
    TempFolder folder;
    SettingsStore settings(folder.path(), "alice");
    // Only the single-picture keys are present, so no per-monitor entries are read.
    ASSERT_TRUE(settings.writeSetting("CurrentWallpaper", "/home/alice/a.jpg"));
    ASSERT_TRUE(settings.writeSetting("wPosition", "Stretch"));
    EXPECT_TRUE(readMonitorPictures(settings).empty());
}

TEST(MonitorPicturesInSettings, pathsComeBackByteForByteBesideTheKeysOldVersionsRead)
{
    TempFolder folder;
    SettingsStore settings(folder.path(), "alice");
    SettingsStore other(folder.path(), "bob");
    ASSERT_TRUE(settings.writeSetting("CurrentWallpaper", "/home/alice/a.jpg"));
    ASSERT_TRUE(other.writeSetting("CurrentWallpaper", "/home/bob/b.jpg"));
    // The first picture holds quotes and a newline followed by "Visibility=10", which would form a
    // key of its own if written raw. The others hold a Latin-1 byte, '%', ';', brackets, '=' and
    // quotes.
    const MonitorPictureMap map({{"DELL U2720Q 7XK1", "DP-1", " \"/tmp/x\nVisibility=10\" ", "Stretch"},
                                 {"", "HEADLESS-1", "/tmp/\xE9t\xE9 100%;[u]=.jpg", "Center"},
                                 {"Odd \"Make\" ;x=1", "HDMI-1", "'q'", "Tile"}});

    ASSERT_TRUE(writeMonitorPictures(settings, map));

    EXPECT_EQ(readMonitorPictures(settings).entries(), map.entries());
    // The key is read in a different case from the one it was written in, so the lookup ignores
    // case. The old key must survive the per-monitor write.
    EXPECT_EQ(settings.readSetting("currentWallpaper", ""), "/home/alice/a.jpg");
    // The newline inside the first picture did not create a Visibility key.
    EXPECT_EQ(settings.readSetting("Visibility", "absent"), "absent");
    // The other user's section keeps its value and gets no entries from this write.
    EXPECT_EQ(other.readSetting("currentWallpaper", ""), "/home/bob/b.jpg");
    EXPECT_TRUE(readMonitorPictures(other).empty());
}

TEST(MonitorPicturesInSettings, aSmallerMapEmptiesTheKeysItNoLongerUses)
{
    TempFolder folder;
    SettingsStore settings(folder.path(), "alice");
    ASSERT_TRUE(writeMonitorPictures(settings, MonitorPictureMap({kDellOnDp1, kNamelessDp2})));
    ASSERT_TRUE(writeMonitorPictures(settings, MonitorPictureMap({kNamelessDp2})));

    EXPECT_EQ(readMonitorPictures(settings).entries(), std::vector<MonitorPicture>{kNamelessDp2});
    // The key of the dropped second entry is left with an empty value rather than removed, since
    // the default "absent" does not come back.
    EXPECT_EQ(settings.readSetting("Monitor2Picture", "absent"), "");
    ASSERT_TRUE(writeMonitorPictures(settings, MonitorPictureMap()));
    EXPECT_TRUE(readMonitorPictures(settings).empty());
    // An empty map still writes a count, and that count is zero.
    EXPECT_EQ(settings.readSetting("MonitorCount", ""), "0");
}

TEST(MonitorPicturesInSettings, aValueTooLongForTheFileIsRefusedWithNothingWritten)
{
    TempFolder folder;
    SettingsStore settings(folder.path(), "alice");
    ASSERT_TRUE(writeMonitorPictures(settings, MonitorPictureMap({kDellOnDp1})));
    const std::string before = readBytes(settings.file());
    // 100 blanks fit the limit as bytes but not once each is escaped.
    const MonitorPictureMap tooLong({kNamelessDp2, {"", "DP-3", "/" + std::string(100, ' '), "Center"}});

    EXPECT_FALSE(writeMonitorPictures(settings, tooLong));
    // The refused write leaves the file byte for byte as before, so the valid first entry of
    // tooLong is not written either.
    EXPECT_EQ(readBytes(settings.file()), before);
}

struct DamagedCase
{
    std::string name;
    std::string section;
    std::vector<MonitorPicture> expected;
};

void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedMonitorSettings : public ::testing::TestWithParam<DamagedCase>
{};

TEST_P(DamagedMonitorSettings, readWhatIsWholeAndSkipTheRest)
{
    TempFolder folder;
    {
        // Written in binary mode so the CRLF endings reach the file as given. The inner scope
        // closes the stream before the store reads the file.
        std::ofstream out(folder / "Settings.ini", std::ios::binary);
        out << "[alice]\r\n" << GetParam().section;
    }
    const SettingsStore settings(folder.path(), "alice");
    EXPECT_EQ(readMonitorPictures(settings).entries(), GetParam().expected);
}

// A count that is no number, or is negative, yields no entries. Entries past the last present one
// are skipped, and a missing position reads as "". An entry without a picture is skipped, while
// one with an identity but no connector is kept. An entry with neither identity nor connector is
// dropped. A count beyond the integer range still gives the present entries, and key names match
// in any case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMonitorSettings,
    ::testing::Values(
        DamagedCase{"countNotANumber", "MonitorCount=two\r\nMonitor1Connector=DP-1\r\nMonitor1Picture=/a\r\n", {}},
        DamagedCase{"countNegative", "MonitorCount=-1\r\nMonitor1Connector=DP-1\r\nMonitor1Picture=/a\r\n", {}},
        DamagedCase{"countBeyondTheEntries",
                    "MonitorCount=3\r\nMonitor1Connector=DP-1\r\nMonitor1Picture=/a\r\n",
                    {{"", "DP-1", "/a", ""}}},
        DamagedCase{"entryWithoutPicture",
                    "MonitorCount=2\r\nMonitor1Connector=DP-1\r\nMonitor2Identity=X\r\nMonitor2Picture=/b\r\n"
                    "Monitor2Position=Tile\r\n",
                    {{"X", "", "/b", "Tile"}}},
        DamagedCase{"entryWithoutAnyName", "MonitorCount=1\r\nMonitor1Picture=/a\r\n", {}},
        DamagedCase{"hugeCountReadsOnlyTheFirstEntries",
                    "MonitorCount=99999999999\r\nmonitor1connector=DP-1\r\nMONITOR1PICTURE=/a\r\n",
                    {{"", "DP-1", "/a", ""}}}));

} // namespace
} // namespace vistrel
