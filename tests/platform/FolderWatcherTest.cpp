/*
 * Tests FolderWatcher against real files and folders under a temporary folder, checking what its
 * changed, fellBack and watching signals report. Each test builds a tree, hands its root to
 * setFolders, then changes the disk and waits for the reports that follow. Recorder collects
 * reports and hands them out in arrival order, so each step reads only what came after the step
 * before. Watch counts and isWatched show which folders the watcher has a watch on, and which it
 * covers only by rescans.
 */
#include "platform/FolderWatcher.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace vistrel;
namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the byte is written and the file
// closed before touch returns.
void touch(const fs::path& file)
{
    std::ofstream(file) << "x";
}

// Records what a watcher reports.
class Recorder
{
public:
    // Both connections capture this, so reports and fallBacks grow each time the watcher emits.
    explicit Recorder(FolderWatcher& watcher)
    {
        QObject::connect(&watcher, &FolderWatcher::changed, [this](const FolderChanges& c) { reports.push_back(c); });
        QObject::connect(
            &watcher, &FolderWatcher::fellBack,
            [this](const std::string& folder, FolderWatcher::FallBack why) { fallBacks.emplace_back(folder, why); });
    }

    // Waits for the next report that names `folder`, and returns it; all earlier reports are dropped.
    std::optional<FolderChanges> next(const std::string& folder, int ms = 10000)
    {
        std::optional<FolderChanges> found;
        test::waitUntil(
            [&] {
                // Reports are taken from the front in arrival order. Any that do not name the
                // folder are thrown away, so a timed-out wait leaves reports empty and returns
                // nullopt.
                while (!reports.empty()) {
                    FolderChanges first = std::move(reports.front());
                    reports.erase(reports.begin());
                    if (std::find(first.folders.begin(), first.folders.end(), folder) != first.folders.end()) {
                        found = std::move(first);
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    // Reports not yet taken by next. A test may clear it to forget what came before a step.
    std::vector<FolderChanges> reports;
    // next never takes from this, so fall backs add up over the whole test.
    std::vector<std::pair<std::string, FolderWatcher::FallBack>> fallBacks;
};

// Compares as strings, so the paths must be spelled as the watcher spells them, built from m_root
// the same way.
bool hasMove(const FolderChanges& changes, const fs::path& from, const fs::path& to)
{
    return std::any_of(changes.moves.begin(), changes.moves.end(),
                       [&](const ReportedMove& m) { return m.from == from.string() && m.to == to.string(); });
}

class FolderWatcherTest : public ::testing::Test
{
protected:
    vistrel::testing::TempFolder m_temp;
    // Only a path: the fixture does not create it, and each test makes the tree it needs.
    std::string m_root = (m_temp / "Pictures").string();
};

TEST_F(FolderWatcherTest, reportsPicturesAddedDeletedRenamedAndMoved)
{
    fs::create_directories(fs::path(m_root) / "old");
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.usable());
    Recorder recorder(watcher);
    // isWatched is checked right after this call, so the watch must be in place when setFolders
    // returns.
    watcher.setFolders({m_root});
    EXPECT_TRUE(watcher.isWatched(m_root));

    touch(fs::path(m_root) / "a.jpg");
    // This report is taken here so that the next wait reads the rename's report.
    ASSERT_TRUE(recorder.next(m_root));

    fs::rename(fs::path(m_root) / "a.jpg", fs::path(m_root) / "b.jpg");
    auto renamed = recorder.next(m_root);
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(hasMove(*renamed, fs::path(m_root) / "a.jpg", fs::path(m_root) / "b.jpg"));

    fs::remove(fs::path(m_root) / "b.jpg");
    ASSERT_TRUE(recorder.next(m_root));

    // A new folder is watched as it appears, and one moved is watched under its new name.
    fs::create_directory(fs::path(m_root) / "new");
    // Making the folder is reported too, and is taken here so that inNew is the picture's report.
    ASSERT_TRUE(recorder.next(m_root));
    touch(fs::path(m_root) / "new" / "c.jpg");
    auto inNew = recorder.next(m_root);
    ASSERT_TRUE(inNew);
    // Only the folder where the picture came is to be scanned again.
    EXPECT_EQ(inNew->places, std::vector<std::string>{(fs::path(m_root) / "new").string()});
    fs::rename(fs::path(m_root) / "new", fs::path(m_root) / "old" / "moved");
    auto moved = recorder.next(m_root);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(hasMove(*moved, fs::path(m_root) / "new", fs::path(m_root) / "old" / "moved"));
    fs::rename(fs::path(m_root) / "old" / "moved" / "c.jpg", fs::path(m_root) / "old" / "moved" / "d.jpg");
    auto inMoved = recorder.next(m_root);
    ASSERT_TRUE(inMoved);
    EXPECT_TRUE(
        hasMove(*inMoved, fs::path(m_root) / "old" / "moved" / "c.jpg", fs::path(m_root) / "old" / "moved" / "d.jpg"));

    // Moved out of the tree: the folder and its watches go.
    const std::size_t watchesBefore = watcher.watchCount();
    // Before this, the watches cover Pictures, old and old/moved. moved has no subfolder, so one
    // watch goes.
    fs::rename(fs::path(m_root) / "old" / "moved", m_temp / "outside");
    ASSERT_TRUE(recorder.next(m_root));
    EXPECT_EQ(watcher.watchCount(), watchesBefore - 1);
    // e.jpg lies outside the tree and causes no report naming the root, so the next one is
    // f.jpg's, with only the root in it.
    touch(m_temp / "outside" / "e.jpg");
    touch(fs::path(m_root) / "f.jpg");
    auto last = recorder.next(m_root);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->folders, std::vector<std::string>{m_root});
    EXPECT_EQ(last->places, std::vector<std::string>{m_root});
}

TEST_F(FolderWatcherTest, burstOfAThousandFilesIsOneReport)
{
    const std::string marker = (m_temp / "Marker").string();
    fs::create_directories(m_root);
    fs::create_directories(marker);
    // The longest wait of a burst is raised so a loaded machine that writes slowly still sees one burst.
    FolderWatcher::Options options;
    // longest caps how long one burst may be held; quiet is the pause that ends it.
    options.longest = std::chrono::seconds(20);
    options.quiet = std::chrono::milliseconds(500);
    FolderWatcher watcher(options);
    std::vector<FolderChanges> reports;
    QObject::connect(&watcher, &FolderWatcher::changed, [&](const FolderChanges& c) { reports.push_back(c); });
    // Marker is followed too, so a report naming it can show that the burst is over.
    watcher.setFolders({m_root, marker});
    for (int i = 0; i < 1000; ++i) {
        touch(fs::path(m_root) / ("p" + std::to_string(i) + ".jpg"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !reports.empty(); }));
    // The events come in order: once a later change elsewhere is reported, every report of the
    // burst has been made.
    touch(fs::path(marker) / "later.jpg");
    ASSERT_TRUE(test::waitUntil([&] {
        return std::any_of(reports.begin(), reports.end(), [&](const FolderChanges& c) {
            return std::find(c.folders.begin(), c.folders.end(), marker) != c.folders.end();
        });
    }));
    // Of everything recorded, exactly one report may name the root.
    const auto burstReports = std::count_if(reports.begin(), reports.end(), [&](const FolderChanges& c) {
        return std::find(c.folders.begin(), c.folders.end(), m_root) != c.folders.end();
    });
    EXPECT_EQ(burstReports, 1);
}

TEST_F(FolderWatcherTest, watchLimitFallsBackToRescansSaidOnce)
{
    for (const char* sub : {"a/b/c", "d/e", "f"}) {
        fs::create_directories(fs::path(m_root) / sub);
    }
    FolderWatcher::Options options;
    // The tree holds seven folders (Pictures, a, a/b, a/b/c, d, d/e, f), more than three watches
    // can cover, so the root is not fully watched.
    options.watchLimit = 3;
    options.rescanEvery = std::chrono::milliseconds(200);
    FolderWatcher watcher(options);
    Recorder recorder(watcher);
    watcher.setFolders({m_root});
    EXPECT_FALSE(watcher.isWatched(m_root));
    EXPECT_LE(watcher.watchCount(), 3u);

    // A picture in a folder without a watch is still found by the rescan.
    touch(fs::path(m_root) / "a" / "b" / "c" / "deep.jpg");
    // Two reports naming the root must come while rescans run every 200 ms. Across them, the fall
    // back is said only once.
    ASSERT_TRUE(recorder.next(m_root));
    ASSERT_TRUE(recorder.next(m_root));
    ASSERT_EQ(recorder.fallBacks.size(), 1u);
    EXPECT_EQ(recorder.fallBacks[0].first, m_root);
    EXPECT_EQ(recorder.fallBacks[0].second, FolderWatcher::FallBack::WatchLimit);
}

TEST_F(FolderWatcherTest, followedFolderRemovedAndRestoredIsPickedUpAgain)
{
    // The root lies two levels below media, so removing media takes the root's parent away as
    // well.
    const fs::path drive = m_temp / "media" / "usb";
    const std::string root = (drive / "Pictures").string();
    fs::create_directories(root);
    FolderWatcher watcher;
    Recorder recorder(watcher);
    watcher.setFolders({root});

    fs::remove_all(m_temp / "media");
    ASSERT_TRUE(recorder.next(root));
    EXPECT_FALSE(watcher.isWatched(root));
    // The root is still followed though it has no watch.
    EXPECT_EQ(watcher.folders(), std::vector<std::string>{root});

    fs::create_directories(root);
    touch(fs::path(root) / "back.jpg");
    ASSERT_TRUE(recorder.next(root));
    // The watch returns some time after the report, so this is polled.
    ASSERT_TRUE(test::waitUntil([&] { return watcher.isWatched(root); }));
    // Leftover reports are dropped so that the next wait reads the report for after.jpg.
    recorder.reports.clear();
    touch(fs::path(root) / "after.jpg");
    ASSERT_TRUE(recorder.next(root));

    // Removed and made again before the watcher looks: the new folder is watched all the same.
    fs::remove_all(root);
    // Made again at once, before the watcher has looked at the removal.
    fs::create_directories(root);
    ASSERT_TRUE(recorder.next(root));
    recorder.reports.clear();
    touch(fs::path(root) / "again.jpg");
    ASSERT_TRUE(recorder.next(root));
}

TEST_F(FolderWatcherTest, linksAreFollowedAndLoopsWatchedOnce)
{
    fs::create_directories(fs::path(m_root) / "sub");
    fs::create_directories(m_temp / "elsewhere");
    // loop leads back to the root, and link and again both lead to elsewhere: each folder is
    // reached more than once.
    fs::create_directory_symlink(m_root, fs::path(m_root) / "sub" / "loop");
    fs::create_directory_symlink(m_temp / "elsewhere", fs::path(m_root) / "link");
    fs::create_directory_symlink(m_temp / "elsewhere", fs::path(m_root) / "sub" / "again");
    FolderWatcher watcher;
    Recorder recorder(watcher);
    watcher.setFolders({m_root});
    EXPECT_TRUE(watcher.isWatched(m_root));
    // One watch per real folder, however many links reach it.
    EXPECT_EQ(watcher.watchCount(), 3u); // Pictures, sub, elsewhere

    touch(m_temp / "elsewhere" / "linked.jpg");
    // A change in the linked folder is reported under the followed root.
    ASSERT_TRUE(recorder.next(m_root));
}

// The walk that watches a newly followed tree lists its pictures as Add Dir does, so that the
// caller need not walk it again; folders followed already are not listed again, and past the
// watch limit the listing is whole all the same.
TEST_F(FolderWatcherTest, listsTheFoldersItStartsToWatchAsAddDirDoes)
{
    fs::create_directories(fs::path(m_root) / "b" / "deep");
    fs::create_directories(fs::path(m_root) / "a");
    fs::create_directory_symlink(m_root, fs::path(m_root) / "b" / "loop");
    // Four pictures, with mixed-case extensions; notes.txt is not listed.
    for (const char* name : {"z.jpg", "a/One.PNG", "b/two.gif", "b/deep/three.webp", "b/deep/notes.txt"}) {
        touch(fs::path(m_root) / name);
    }
    const std::string other = (m_temp / "Other").string();
    fs::create_directories(other);
    touch(fs::path(other) / "four.bmp");

    // Keeps the listing order, so the comparisons check order as well as content.
    const auto paths = [](const FollowedScan& scan) {
        std::vector<std::string> listed;
        for (const LibraryEntry& entry : scan.pictures) {
            listed.push_back(entry.path);
        }
        return listed;
    };
    // With limit 0 the root ends up watched, and with 1 it does not, as the isWatched checks below
    // show. The listing must match scanFollowedFolder either way.
    for (const std::size_t limit : {std::size_t(0), std::size_t(1)}) {
        FolderWatcher::Options options;
        options.watchLimit = limit;
        FolderWatcher watcher(options);
        std::vector<std::vector<FollowedScan>> told;
        // told is checked right after setFolders, so watching is emitted before that call returns.
        QObject::connect(&watcher, &FolderWatcher::watching,
                         [&told](const WatchedScans& scanned) { told.push_back(*scanned.scans); });
        watcher.setFolders({m_root});
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(told[0].size(), 1u);
        const FollowedScan expected = scanFollowedFolder(m_root);
        EXPECT_EQ(told[0][0].folder, m_root);
        EXPECT_TRUE(told[0][0].present);
        EXPECT_EQ(paths(told[0][0]), paths(expected)) << "watch limit " << limit;
        EXPECT_EQ(paths(expected).size(), 4u);
        EXPECT_EQ(watcher.isWatched(m_root), limit == 0);

        // The root is followed already, so only Other is scanned and told.
        watcher.setFolders({m_root, other});
        ASSERT_EQ(told.size(), 2u);
        ASSERT_EQ(told[1].size(), 1u) << "watch limit " << limit;
        EXPECT_EQ(paths(told[1][0]), std::vector<std::string>{other + "/four.bmp"});
        EXPECT_EQ(watcher.isWatched(other), limit == 0);
    }
}

TEST_F(FolderWatcherTest, foldersNoLongerFollowedLoseTheirWatches)
{
    const std::string other = (m_temp / "Other").string();
    fs::create_directories(fs::path(m_root) / "sub");
    fs::create_directories(other);
    FolderWatcher watcher;
    Recorder recorder(watcher);
    watcher.setFolders({m_root, other});
    // Pictures, sub and Other.
    EXPECT_EQ(watcher.watchCount(), 3u);
    watcher.setFolders({other});
    EXPECT_EQ(watcher.watchCount(), 1u);
    // The root has lost its watch, so the report for b.jpg names only Other.
    touch(fs::path(m_root) / "a.jpg");
    touch(fs::path(other) / "b.jpg");
    auto changes = recorder.next(other);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->folders, std::vector<std::string>{other});
}

TEST_F(FolderWatcherTest, lostEventsRescanEveryTreeSaidOnce)
{
    fs::create_directories(m_root);
    FolderWatcher watcher;
    Recorder recorder(watcher);
    watcher.setFolders({m_root});
    // More events than the kernel queues, made while the watcher does not read: the queue overflows.
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    if (!(limitFile >> limit) || limit > 100000) {
        GTEST_SKIP() << "the kernel's event queue holds " << limit << " events";
    }
    // Each pass makes at least two events, one for creating the file and one for deleting it. So
    // limit / 2 + 10 passes queue more than limit events.
    for (long i = 0; i <= limit / 2 + 10; ++i) {
        const fs::path file = fs::path(m_root) / ("f" + std::to_string(i));
        touch(file);
        fs::remove(file);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.fallBacks.empty(); }));
    // The first fall back must be the overflow, named for the root.
    EXPECT_EQ(recorder.fallBacks.front(), std::make_pair(m_root, FolderWatcher::FallBack::QueueOverflow));
    auto changes = recorder.next(m_root);
    ASSERT_TRUE(changes);
    // After an overflow the whole root is scanned again, and it stays watched.
    EXPECT_EQ(changes->places, std::vector<std::string>{m_root});
    EXPECT_TRUE(watcher.isWatched(m_root));
}

} // namespace
