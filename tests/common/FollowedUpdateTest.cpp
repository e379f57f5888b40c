/*
 * Checks how the picture library catches up with followed folders. planFollowedUpdate compares the
 * library with each FollowedScan and with reported moves, and records the renamed, removed and
 * added entries in a FollowedUpdate. applyFollowedUpdate then turns that plan into the new list.
 * The table cases run the plan on a plain vector and on LibraryRows and expect the same result
 * from both. Two further cases check the rename details and a real folder tree with symbolic
 * links, scanned with scanFollowedFolder and scanFollowedPlace.
 */
#include "common/FollowedUpdate.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

LibraryEntry picture(const std::string& path)
{
    // The name is the text after the last '/', so "/p/sub/c.gif" gives "c.gif". Without a slash,
    // npos + 1 wraps to 0 and the whole path is used.
    return LibraryEntry{path.substr(path.rfind('/') + 1), path};
}

std::vector<LibraryEntry> pictures(const std::vector<std::string>& paths)
{
    std::vector<LibraryEntry> result;
    for (const std::string& path : paths) {
        result.push_back(picture(path));
    }
    return result;
}

FollowedScan scanned(const std::string& folder, const std::vector<std::string>& paths)
{
    // A scan that found its folder, with the pictures it listed in scan order.
    return FollowedScan{folder, true, pictures(paths)};
}

FollowedScan missing(const std::string& folder)
{
    // A scan of a folder that was not there; its pictures are left alone.
    return FollowedScan{folder, false, {}};
}

struct UpdateCase
{
    const char* name;
    std::vector<LibraryEntry> library;
    std::vector<FollowedScan> scans;
    std::vector<ReportedMove> moves;
    std::vector<LibraryEntry> expected;
};

void PrintTo(const UpdateCase& c, std::ostream* out)
{
    *out << c.name;
}

class FollowedUpdateTest : public ::testing::TestWithParam<UpdateCase>
{};

TEST_P(FollowedUpdateTest, bringsTheListUpToDate)
{
    const UpdateCase& c = GetParam();
    const FollowedUpdate update = planFollowedUpdate(c.library, c.scans, c.moves);
    EXPECT_EQ(applyFollowedUpdate(c.library, update), c.expected);
    // The plan must be empty exactly when applying it would change nothing.
    EXPECT_EQ(update.empty(), c.library == c.expected);

    // The rows of the library manager and the main list plan the same.
    LibraryRows rows;
    for (const LibraryEntry& entry : c.library) {
        // Every entry of a case must be accepted by LibraryRows before the two plans can be
        // compared.
        ASSERT_TRUE(rows.add(entry));
    }
    EXPECT_EQ(applyFollowedUpdate(c.library, planFollowedUpdate(rows, c.scans, c.moves)), c.expected);
}

// Keys ignore letter case, and "/p" is no parent of "/p2". A missing followed folder keeps its
// pictures, even one inside a scanned folder. A picture reached through two scanned folders is
// added once. Moves keep the entry's place, carry a whole subtree but not the sibling /p/older,
// and follow chains to their end. A picture moved out of every folder leaves, and one renamed onto
// a listed picture does not duplicate it. A rename to other case takes the new spelling, and a
// file that reappears under an old name is added again.
const UpdateCase kCases[] = {
    {"newPicturesAreAppendedInScanOrder",
     pictures({"/other/x.jpg", "/p/a.jpg"}),
     {scanned("/p", {"/p/a.jpg", "/p/b.png", "/p/sub/c.gif"})},
     {},
     pictures({"/other/x.jpg", "/p/a.jpg", "/p/b.png", "/p/sub/c.gif"})},
    {"deletedPicturesLeaveAndOthersKeepTheirOrder",
     pictures({"/p/a.jpg", "/x/keep.jpg", "/p/sub/b.jpg", "/p/c.jpg"}),
     {scanned("/p", {"/p/c.jpg", "/p/a.jpg"})},
     {},
     pictures({"/p/a.jpg", "/x/keep.jpg", "/p/c.jpg"})},
    {"upToDateListChangesNothing",
     pictures({"/p/a.jpg", "/p/b.jpg"}),
     {scanned("/p", {"/p/b.jpg", "/p/a.jpg"})},
     {},
     pictures({"/p/a.jpg", "/p/b.jpg"})},
    {"keysIgnoreLetterCase", pictures({"/p/A.JPG"}), {scanned("/p", {"/p/a.jpg"})}, {}, pictures({"/p/A.JPG"})},
    {"folderNamePrefixIsNoParent",
     pictures({"/p2/a.jpg", "/p/a.jpg"}),
     {scanned("/p", {})},
     {},
     pictures({"/p2/a.jpg"})},
    {"missingFolderKeepsItsPictures",
     pictures({"/media/usb/a.jpg", "/p/gone.jpg"}),
     {missing("/media/usb"), scanned("/p", {})},
     {},
     pictures({"/media/usb/a.jpg"})},
    {"missingFollowedMountInsideScannedFolderKeepsItsPictures",
     pictures({"/p/usb/a.jpg", "/p/b.jpg"}),
     {scanned("/p", {"/p/b.jpg"}), missing("/p/usb")},
     {},
     pictures({"/p/usb/a.jpg", "/p/b.jpg"})},
    {"overlappingFoldersAddOnce",
     pictures({}),
     {scanned("/p", {"/p/a.jpg", "/p/sub/b.jpg"}), scanned("/p/sub", {"/p/sub/b.jpg"}),
      scanned("/q", {"/q/link/A.jpg", "/q/a.jpg"})},
     {},
     pictures({"/p/a.jpg", "/p/sub/b.jpg", "/q/link/A.jpg", "/q/a.jpg"})},
    {"renamedPictureStaysInItsPlace",
     pictures({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}),
     {scanned("/p", {"/p/a.jpg", "/p/c.jpg", "/p/renamed.jpg"})},
     {{"/p/b.jpg", "/p/renamed.jpg"}},
     pictures({"/p/a.jpg", "/p/renamed.jpg", "/p/c.jpg"})},
    {"movedFolderMovesEveryPictureBelowIt",
     pictures({"/p/old/a.jpg", "/p/old/deep/b.jpg", "/p/older/c.jpg"}),
     {scanned("/p", {"/p/new/a.jpg", "/p/new/deep/b.jpg", "/p/older/c.jpg"})},
     {{"/p/old", "/p/new"}},
     pictures({"/p/new/a.jpg", "/p/new/deep/b.jpg", "/p/older/c.jpg"})},
    {"chainedMovesEndWhereTheLastOneLeft",
     pictures({"/p/a.jpg"}),
     {scanned("/p", {"/p/c.jpg"})},
     {{"/p/a.jpg", "/p/b.jpg"}, {"/p/b.jpg", "/p/c.jpg"}},
     pictures({"/p/c.jpg"})},
    {"movesBackAndForthEnd",
     pictures({"/p/a.jpg", "/p/gone.jpg"}),
     {scanned("/p", {"/p/a.jpg"})},
     {{"/p/a.jpg", "/p/b.jpg"}, {"/p/b.jpg", "/p/a.jpg"}},
     pictures({"/p/a.jpg"})},
    {"pictureMovedOutOfEveryFolderLeaves",
     pictures({"/p/a.jpg", "/p/b.jpg"}),
     {scanned("/p", {"/p/b.jpg"})},
     {{"/p/a.jpg", "/elsewhere/a.jpg"}},
     pictures({"/p/b.jpg"})},
    {"renameOntoListedPictureIsNoDuplicate",
     pictures({"/p/a.jpg", "/p/b.jpg"}),
     {scanned("/p", {"/p/b.jpg"})},
     {{"/p/a.jpg", "/p/b.jpg"}},
     pictures({"/p/b.jpg"})},
    {"renamedToOtherCaseKeepsTheEntryUnderItsNewSpelling",
     pictures({"/p/a.jpg"}),
     {scanned("/p", {"/p/Sea.JPG"})},
     {{"/p/a.jpg", "/p/Sea.JPG"}},
     pictures({"/p/Sea.JPG"})},
    {"pictureReplacedUnderItsOldNameAfterMoveIsAddedAgain",
     pictures({"/p/a.jpg"}),
     {scanned("/p", {"/p/a.jpg", "/p/b.jpg"})},
     {{"/p/a.jpg", "/p/b.jpg"}},
     pictures({"/p/a.jpg", "/p/b.jpg"})},
    {"rootFolderHoldsEverything",
     pictures({"/a.jpg", "/x/b.jpg"}),
     {scanned("/", {"/x/b.jpg"})},
     {},
     pictures({"/x/b.jpg"})},
    {"bytesThatAreNoUtf8AreKeptAsTheyAre",
     pictures({"/p/\xff.jpg"}),
     {scanned("/p", {"/p/\xff.jpg", "/p/\xfe.jpg"})},
     {},
     pictures({"/p/\xff.jpg", "/p/\xfe.jpg"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, FollowedUpdateTest, ::testing::ValuesIn(kCases));

TEST(FollowedUpdate, renameKeepsIndexAndNameOfTheUsersOwn)
{
    const std::vector<LibraryEntry> library{{"Holiday", "/p/a.jpg"}, picture("/p/b.jpg")};
    // The first entry has a user-chosen name, and the second has the file name picture() gives it.
    const FollowedUpdate update = planFollowedUpdate(library, {scanned("/p", {"/p/x.jpg", "/p/y.jpg"})},
                                                     {{"/p/a.jpg", "/p/x.jpg"}, {"/p/b.jpg", "/p/y.jpg"}});
    ASSERT_EQ(update.renamed.size(), 2u);
    EXPECT_EQ(update.renamed[0].index, 0u);
    // The user's own name "Holiday" survives the rename, while the derived name follows the new
    // file, giving "y.jpg".
    EXPECT_EQ(update.renamed[0].entry, (LibraryEntry{"Holiday", "/p/x.jpg"}));
    EXPECT_EQ(update.renamed[1].index, 1u);
    EXPECT_EQ(update.renamed[1].entry, picture("/p/y.jpg"));
    EXPECT_TRUE(update.removed.empty());
    EXPECT_TRUE(update.added.empty());
}

// The scan and the plan together on a real tree: a link loop and a second link to one folder
// give no double entries, and a folder that went away keeps its pictures.
TEST(FollowedUpdate, realTreeWithLinksGivesEachPictureOnce)
{
    namespace fs = std::filesystem;
    const vistrel::testing::TempFolder temp;
    const fs::path root = temp / "Pictures";
    fs::create_directories(root / "sub");
    fs::create_directories(temp / "elsewhere");
    std::ofstream(root / "a.jpg") << "x";
    std::ofstream(root / "sub" / "b.png") << "x";
    std::ofstream(temp / "elsewhere" / "c.gif") << "x";
    // sub/loop points back at the root, and two links reach the same elsewhere folder. The scan
    // must neither loop forever nor list c.gif twice.
    fs::create_directory_symlink(root, root / "sub" / "loop");
    fs::create_directory_symlink(temp / "elsewhere", root / "link");
    fs::create_directory_symlink(temp / "elsewhere", root / "sub" / "again");

    const FollowedScan scan = scanFollowedFolder(root.string());
    EXPECT_TRUE(scan.present);
    const std::vector<LibraryEntry> listed =
        applyFollowedUpdate({}, planFollowedUpdate(std::vector<LibraryEntry>{}, {scan}));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].path, (root / "a.jpg").string());
    // c.gif is listed once, under the root/link path, and not also under sub/again.
    EXPECT_EQ(listed[1].path, (root / "link" / "c.gif").string());
    EXPECT_EQ(listed[2].path, (root / "sub" / "b.png").string());

    // A subfolder that went away is looked at from its parent: its pictures leave.
    fs::remove_all(root / "sub");
    // A vanished subfolder is looked at from the followed folder that holds it, so the scan is of
    // the root and is present.
    const FollowedScan parent = scanFollowedPlace((root / "sub").string(), {root.string()});
    EXPECT_EQ(parent.folder, root.string());
    EXPECT_TRUE(parent.present);
    const std::vector<LibraryEntry> left = applyFollowedUpdate(listed, planFollowedUpdate(listed, {parent}));
    ASSERT_EQ(left.size(), 2u);
    // b.png has left, and c.gif moves up to index 1.
    EXPECT_EQ(left[1].path, (root / "link" / "c.gif").string());

    fs::remove_all(root);
    const FollowedScan gone = scanFollowedPlace((root / "sub").string(), {root.string()});
    EXPECT_FALSE(gone.present);
    // With the whole root gone, the scan is not present and the plan changes nothing.
    EXPECT_TRUE(planFollowedUpdate(listed, {gone}).empty());
}

} // namespace
