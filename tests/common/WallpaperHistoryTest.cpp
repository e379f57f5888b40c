/*
 * Checks WallpaperHistory, a bounded list of shown wallpapers with a current position, together
 * with its text form and file helpers. Walk cases drive record, stepBack and stepForward, and
 * after every step require serialize then parse to reproduce both entries and position. Other
 * tests cover the empty history, the hundred-entry limit, escaping of arbitrary path bytes,
 * tolerant parsing of damaged text, disk round trips and case-insensitive lookup of the current
 * path.
 */
#include "common/WallpaperHistory.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

// Position defaults to "Stretch", so walk tests need only a path.
ShownWallpaper shown(std::string path, std::string position = "Stretch")
{
    return {std::move(path), std::move(position)};
}

// Path of the entry at the current position; it expects a non-empty history.
std::string pathAt(const WallpaperHistory& history)
{
    return history.entries().at(history.position()).path;
}

// One step of a walk: record a wallpaper ("+name"), go back ("<") or forward (">"); `expected` is
// the wallpaper shown after it, or what a step it refuses leaves.
struct Step
{
    std::string action;
    std::string expected;
};

struct Walk
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Walk& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryWalk : public ::testing::TestWithParam<Walk>
{};

TEST_P(HistoryWalk, showsTheWallpapersInTheOrderTheyWereShown)
{
    WallpaperHistory history;
    for (const Step& step : GetParam().steps) {
        // The first character picks the action; any action that is neither '+' nor "<" counts as a
        // forward step.
        if (step.action[0] == '+') {
            history.record(shown(step.action.substr(1)));
        } else if (step.action == "<") {
            history.stepBack(); // at the oldest it stays
        } else {
            history.stepForward();
        }
        // ASSERT stops the walk at the first wrong step, so later steps are not judged against a
        // state that is already wrong.
        ASSERT_EQ(pathAt(history), step.expected) << "after " << step.action;
        // What survives a save is the same walk.
        const WallpaperHistory reread = WallpaperHistory::parse(history.serialize());
        ASSERT_EQ(reread.entries(), history.entries());
        ASSERT_EQ(reread.position(), history.position());
    }
}

// Recording after stepping back appends at the end and keeps the later entries (a, b, back to a,
// then c gives a, b, c). Recording the current wallpaper again adds nothing. An earlier,
// non-current wallpaper is appended again (a, b, a).
INSTANTIATE_TEST_SUITE_P(
    Walks, HistoryWalk,
    ::testing::Values(Walk{"backAndForth",
                           {{"+a", "a"},
                            {"+b", "b"},
                            {"+c", "c"},
                            {"<", "b"},
                            {"<", "a"},
                            {"<", "a"},
                            {">", "b"},
                            {">", "c"},
                            {">", "c"}}},
                      Walk{"newPictureAfterGoingBackBecomesTheNewest",
                           {{"+a", "a"}, {"+b", "b"}, {"<", "a"}, {"+c", "c"}, {"<", "b"}, {"<", "a"}}},
                      Walk{"sameWallpaperAgainIsOneEntry", {{"+a", "a"}, {"+a", "a"}, {"<", "a"}}},
                      Walk{"aWallpaperShownBeforeIsRecordedAgain",
                           {{"+a", "a"}, {"+b", "b"}, {"+a", "a"}, {"<", "b"}, {"<", "a"}, {"<", "a"}}}));

TEST(WallpaperHistory, emptyHistoryHasNothingToWalkTo)
{
    WallpaperHistory history;
    // With no entries there is nothing before or after, the steps change nothing, and an empty
    // path is not recorded.
    EXPECT_FALSE(history.previous());
    EXPECT_FALSE(history.following());
    history.stepBack();
    history.stepForward();
    EXPECT_TRUE(history.empty());
    history.record(shown(""));
    EXPECT_TRUE(history.empty()) << "a wallpaper without a path is not recorded";
}

TEST(WallpaperHistory, keepsTheNewestHundredAndTheWalksPlace)
{
    WallpaperHistory history;
    // 150 records with a limit of 100 drop the oldest 50, so the front is /p/50 and the position
    // stays on the newest.
    for (int i = 0; i < 150; ++i) {
        history.record(shown("/p/" + std::to_string(i)));
    }
    ASSERT_EQ(history.entries().size(), WallpaperHistory::kLimit);
    EXPECT_EQ(history.entries().front().path, "/p/50");
    EXPECT_EQ(pathAt(history), "/p/149");

    // A file holding more than the limit (written by hand) keeps the newest, and the walk's place.
    std::string text = "Vistrel history 1\nat 140\n";
    for (int i = 0; i < 150; ++i) {
        text += "Tile\t/q/" + std::to_string(i) + "\n";
    }
    // The 50 oldest lines are dropped, and "at 140" still points at /q/140, now index 90, so the
    // position moves with the trim.
    const WallpaperHistory parsed = WallpaperHistory::parse(text);
    ASSERT_EQ(parsed.entries().size(), WallpaperHistory::kLimit);
    EXPECT_EQ(pathAt(parsed), "/q/140");
}

TEST(WallpaperHistory, anyPathSurvivesTheFile)
{
    // These paths hold newline, tab, CR, DEL, percent and non-UTF-8 bytes. The literal "%0A" must
    // come back as written, so the percent sign itself is escaped.
    const std::vector<std::string> paths = {
        "/pics/plain.jpg",
        "/pics/new\nline.png",
        "/pics/tab\there.bmp",
        "/pics/100%.gif",
        "/pics/\xff\xfe latin1 \xe9.jpg",
        "/pics/cr\r.jpg",
        "/pics/%0A.jpg",
        std::string("/pics/del\x7f.jpg"),
    };
    WallpaperHistory history;
    for (const std::string& path : paths) {
        history.record(shown(path, "Center"));
    }
    const std::string text = history.serialize();
    const WallpaperHistory reread = WallpaperHistory::parse(text);
    ASSERT_EQ(reread.entries(), history.entries());
    // One header line, the place, and one line per wallpaper.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(paths.size() + 2));
}

TEST(WallpaperHistory, unreadableTextGivesWhatCanBeRead)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> paths;
        std::size_t position;
    };
    // "notAHistory": without the header nothing is read, even lines that look valid.
    // "badLinesSkipped": a line with no tab, an empty path, a bad escape "%zz" or a decoded NUL is
    // dropped, and "at 1" then indexes the two survivors. A place past the end or not a number
    // falls to the last entry. Trailing CRs are stripped. A truncated escape drops its line.
    const std::vector<Case> cases = {
        {"empty", "", {}, 0},
        {"notAHistory", "[Settings]\nat 3\nTile\t/a\n", {}, 0},
        {"badLinesSkipped",
         "Vistrel history 1\nat 1\nno tab\nTile\t/a\nTile\t\nTile\t/bad%zz\nTile\t/nul%00\nTile\t/b\n",
         {"/a", "/b"},
         1},
        {"placeBeyondTheEnd", "Vistrel history 1\nat 9\nTile\t/a\nTile\t/b\n", {"/a", "/b"}, 1},
        {"placeNotANumber", "Vistrel history 1\nat x1\nTile\t/a\nTile\t/b\n", {"/a", "/b"}, 1},
        {"windowsLineEnds", "Vistrel history 1\r\nat 0\r\nTile\t/a\r\nTile\t/b\r\n", {"/a", "/b"}, 0},
        {"truncatedEscape", "Vistrel history 1\nat 0\nTile\t/a%4\n", {}, 0},
    };
    for (const Case& c : cases) {
        const WallpaperHistory history = WallpaperHistory::parse(c.text);
        std::vector<std::string> paths;
        for (const ShownWallpaper& entry : history.entries()) {
            paths.push_back(entry.path);
        }
        EXPECT_EQ(paths, c.paths) << c.name;
        EXPECT_EQ(history.position(), c.position) << c.name;
    }
}

TEST(WallpaperHistory, fileRoundTripAndMissingFile)
{
    vistrel::testing::TempFolder folder;
    const std::filesystem::path file = historyFile(folder.path());
    // A missing file loads as an empty history.
    EXPECT_TRUE(loadHistory(file).empty()) << "no file yet";

    WallpaperHistory history;
    history.record(shown("/a.jpg", "Tile"));
    history.record(shown("/b.jpg", "Center"));
    history.stepBack();
    // saveHistory returns an empty string on success and a message on failure. The step back makes
    // /a.jpg current, and that position must survive the disk.
    ASSERT_EQ(saveHistory(file, history), "");
    const WallpaperHistory loaded = loadHistory(file);
    EXPECT_EQ(loaded.entries(), history.entries());
    EXPECT_EQ(pathAt(loaded), "/a.jpg");

    // A folder in the file's place reads as no history, and a save says why it failed.
    std::filesystem::remove(file);
    // A folder at the file's path makes loading give nothing and saving report an error.
    std::filesystem::create_directory(file);
    EXPECT_TRUE(loadHistory(file).empty());
    EXPECT_NE(saveHistory(file, history), "");
}

} // namespace

// A damaged or hand-made line far longer than any wallpaper's costs only itself.
TEST(WallpaperHistory, aHugeLineCostsOnlyItself)
{
    vistrel::testing::TempFolder folder;
    const std::filesystem::path file = historyFile(folder.path());
    // A line of 10 MiB (10u << 20) is dropped on its own. The line of 60 KiB is kept, and its path
    // is 60*1024+1 bytes with the leading slash.
    const std::string huge = "Tile\t/" + std::string(10u << 20, 'x') + "\n";
    const std::string near = "Tile\t/" + std::string(60u << 10, 'y') + "\n";
    // In "before the place" the huge line sits between the header and the "at" line, yet the place
    // is still read as 1.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"between wallpapers", "Vistrel history 1\nat 1\nTile\t/a\n" + huge + "Center\t/b\n"},
        {"last, without a line end",
         "Vistrel history 1\nat 1\nTile\t/a\nCenter\t/b\n" + huge.substr(0, huge.size() - 1)},
        {"before the place", "Vistrel history 1\n" + huge + "at 1\nTile\t/a\nCenter\t/b\n"},
    };
    for (const auto& [what, text] : cases) {
        vistrel::testing::writeBytes(file, text);
        const WallpaperHistory loaded = loadHistory(file);
        EXPECT_EQ(loaded.entries(), (std::vector<ShownWallpaper>{shown("/a", "Tile"), shown("/b", "Center")})) << what;
        EXPECT_EQ(loaded.position(), 1u) << what;
    }
    // A long path of the kind a file system allows is kept.
    vistrel::testing::writeBytes(file, "Vistrel history 1\nat 0\n" + near);
    ASSERT_EQ(loadHistory(file).entries().size(), 1u);
    EXPECT_EQ(loadHistory(file).entries()[0].path.size(), (60u << 10) + 1);
}

TEST(WallpaperHistory, currentPathOfKeyGivesThePathsOwnCaseOnlyForTheWallpaperShownNow)
{
    WallpaperHistory history;
    // The key matches the current entry's path in any letter case and gives back the stored
    // spelling. An empty history, an empty key or a non-current entry gives "". Stepping back
    // makes /P/A.png current.
    EXPECT_EQ(currentPathOfKey(history, "/p/a.png"), "");
    history.record(shown("/P/A.png"));
    history.record(shown("/P/B.png"));
    EXPECT_EQ(currentPathOfKey(history, "/p/b.png"), "/P/B.png");
    EXPECT_EQ(currentPathOfKey(history, "/p/a.png"), "") << "a wallpaper shown before is not the current one";
    EXPECT_EQ(currentPathOfKey(history, ""), "");
    history.stepBack();
    EXPECT_EQ(currentPathOfKey(history, "/p/a.png"), "/P/A.png");
}
