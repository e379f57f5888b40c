/*
 * Checks wallpaper file-name matching and getWallpaperList's folder walk on real temporary trees.
 * ScanTest makes a fresh folder per test and builds files, folders and symlinks inside it. scan
 * turns each callback call into one group of root-relative paths, so tests see which pictures were
 * found and how they were grouped and ordered. The cases cover breadth-first order, link cycles,
 * links leaving the tree, odd name bytes, and folders that vanish or cannot be listed during the
 * walk.
 */
#include "common/WallpaperScan.h"
#include "tests/fakes/EffectiveUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

using namespace vistrel;
namespace fs = std::filesystem;

namespace {

struct NameCase
{
    const char* name;
    bool picture;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(c.name));
}

class PictureNameTest : public ::testing::TestWithParam<NameCase>
{};

// From the table: the endings jpg, gif, bmp, png, webp, heic, heif, avif and jxl pass in any case,
// even as a whole name like ".jpg". jpeg, tiff-like endings and near misses fail, as does any text
// after the ending.
TEST_P(PictureNameTest, takesTheKnownEndingsInAnyCase)
{
    EXPECT_EQ(isWallpaperFileName(GetParam().name), GetParam().picture) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PictureNameTest,
    ::testing::Values(NameCase{"a.JPG", true}, NameCase{"b.gif", true}, NameCase{"x.Bmp", true}, NameCase{".jpg", true},
                      NameCase{"c.jpeg", false}, NameCase{"d.txt", false}, NameCase{"jpg", false}, NameCase{"", false},
                      NameCase{"a.jpg ", false}, NameCase{"a.jpg.txt", false}, NameCase{"a_jpg", false},
                      NameCase{"p.png", true}, NameCase{"P.PNG", true}, NameCase{"w.webp", true},
                      NameCase{"W.WebP", true}, NameCase{".webp", true}, NameCase{"webp", false},
                      NameCase{"a.ebp", false}, NameCase{"a.webp.png.txt", false}, NameCase{"a.pngx", false},
                      NameCase{"a.wepb", false}, NameCase{"h.heic", true}, NameCase{"H.HEIC", true},
                      NameCase{"h.HeIf", true}, NameCase{"a.avif", true}, NameCase{"A.AVIF", true},
                      NameCase{"j.jxl", true}, NameCase{"J.JXL", true}, NameCase{"a.heics", false},
                      NameCase{"a.hei", false}, NameCase{"a.avi", false}, NameCase{"a.jxl.txt", false}));

// A folder tree below a fresh temporary folder, removed at the end of the test.
class ScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in the buffer itself, so pattern then names the created
        // folder. The ASSERT ends the test if creation fails.
        std::string pattern = (fs::temp_directory_path() / "vistrel-scan-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives "locked" its permissions back first so remove_all can empty it. The error_code
        // overloads keep TearDown from throwing when either path is missing.
        fs::permissions(m_root / "locked", fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }

    void file(const std::string& relative)
    {
        // Makes the parent folders first, then writes one byte.
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative) << "x";
    }
    void folder(const std::string& relative) { fs::create_directories(m_root / relative); }

    // Every folder's pictures, paths relative to the root, one inner vector per folder reported.
    std::vector<std::vector<std::string>> scan(const fs::path& start, const FolderPictures& also = {})
    {
        std::vector<std::vector<std::string>> folders;
        const std::string prefix = m_root.string() + "/";
        // Each callback call becomes one group, empty ones too, so an empty folder shows as {}.
        // Each entry's path must end with its name and start with the root plus "/", which rules
        // out a doubled separator. `also` runs after recording, so a test can change the tree
        // mid-scan.
        getWallpaperList(start, [&](std::vector<LibraryEntry>& pictures) {
            std::vector<std::string> paths;
            for (const LibraryEntry& entry : pictures) {
                EXPECT_EQ(entry.path.substr(entry.path.size() - entry.name.size()), entry.name);
                EXPECT_EQ(entry.path.rfind(prefix, 0), 0U) << entry.path;
                paths.push_back(entry.path.substr(prefix.size()));
            }
            folders.push_back(paths);
            if (also) {
                also(pictures);
            }
        });
        return folders;
    }
    static std::vector<std::string> flat(const std::vector<std::vector<std::string>>& folders)
    {
        std::vector<std::string> all;
        for (const auto& f : folders) {
            all.insert(all.end(), f.begin(), f.end());
        }
        return all;
    }

    fs::path m_root;
};

using Folders = std::vector<std::vector<std::string>>;

TEST_F(ScanTest, takesPicturesBreadthFirstFolderByFolder)
{
    for (const char* f : {"a.JPG", "b.gif", "c.jpeg", "d.txt", "one/e.bmp", "one/deeper/f.jpg", "two/g.jpg",
                          "two/h.png", "two/j.tiff", "two/k.WEBP", "one/deeper/deepest/i.gif"}) {
        file(f);
    }
    folder("three");

    // root, then one, three (empty) and two, then one/deeper, then one/deeper/deepest
    const Folders expected = {
        {"a.JPG", "b.gif"},          {"one/e.bmp"}, {}, {"two/g.jpg", "two/h.png", "two/k.WEBP"}, {"one/deeper/f.jpg"},
        {"one/deeper/deepest/i.gif"}};
    EXPECT_EQ(scan(m_root), expected);
}

TEST_F(ScanTest, acceptsTheFolderWithATrailingSlash)
{
    file("sub/a.jpg");
    // The trailing slash must not show up as "//" in the paths, or the stripped path would start
    // with "/".
    EXPECT_EQ(flat(scan(m_root.string() + "/")), std::vector<std::string>{"sub/a.jpg"});
}

TEST_F(ScanTest, reportsNothingForAMissingFolderAFileOrAnEmptyPath)
{
    file("a.jpg");
    // In none of these cases is the callback called at all.
    EXPECT_TRUE(scan(m_root / "missing").empty());
    EXPECT_TRUE(scan(m_root / "a.jpg").empty());
    EXPECT_TRUE(scan(fs::path()).empty());
}

TEST_F(ScanTest, endsOnLinkCyclesAndEntersNoFolderTwice)
{
    file("a.jpg");
    file("sub/b.jpg");
    file("sub/inner/c.jpg");
    // "alias" sorts before "sub", so inner is first reached and reported as alias/c.jpg, and its
    // real path is not entered again. "up" and "itself" lead only to folders already entered, so
    // each picture appears once.
    fs::create_directory_symlink(m_root, m_root / "sub/inner/up");        // back to the start
    fs::create_directory_symlink(m_root / "sub", m_root / "sub/itself");  // to its own folder
    fs::create_directory_symlink(m_root / "sub/inner", m_root / "alias"); // reached before the real one

    EXPECT_EQ(flat(scan(m_root)), (std::vector<std::string>{"a.jpg", "alias/c.jpg", "sub/b.jpg"}));
}

TEST_F(ScanTest, followsALinkToAFolderOutsideTheTree)
{
    file("elsewhere/x.gif");
    file("start/a.jpg");
    fs::create_directory_symlink(m_root / "elsewhere", m_root / "start/link");
    // A link to a folder outside the start is followed, and its pictures are reported under the
    // link's path.
    EXPECT_EQ(flat(scan(m_root / "start")), (std::vector<std::string>{"start/a.jpg", "start/link/x.gif"}));
}

TEST_F(ScanTest, takesLinkedPicturesButNotBrokenLinksOrFoldersNamedLikePictures)
{
    file("real.jpg");
    fs::create_symlink(m_root / "real.jpg", m_root / "linked.jpg");
    fs::create_symlink(m_root / "nowhere.jpg", m_root / "broken.jpg");
    folder("folder.gif");
    // A link to a picture counts, while a broken link and a folder with a picture ending do not.
    EXPECT_EQ(flat(scan(m_root)), (std::vector<std::string>{"linked.jpg", "real.jpg"}));
}

TEST_F(ScanTest, keepsUnusualNameBytesUnchanged)
{
    const std::vector<std::string> names = {"#%.gif", "a b.jpg", "n\nl.jpg", "q\"'.bmp", "\xff\xfe.jpg"};
    for (const std::string& name : names) {
        file("odd dir #%/" + name);
    }
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        expected.push_back("odd dir #%/" + name);
    }
    // Names with blanks, '#', '%', a newline, quotes and non-UTF-8 bytes come back byte for byte,
    // in byte order.
    EXPECT_EQ(flat(scan(m_root)), expected);
}

TEST_F(ScanTest, goesOnWhenAQueuedFolderVanishes)
{
    file("a.jpg");
    file("gone/b.jpg");
    file("kept/c.jpg");
    bool removed = false;
    // At the root's callback "gone" is already queued, so removing it yields an empty group and
    // the walk goes on to "kept". The flag makes the removal happen only once.
    const Folders folders = scan(m_root, [&](std::vector<LibraryEntry>&) {
        if (!removed) {
            removed = fs::remove_all(m_root / "gone") > 0;
        }
    });
    EXPECT_TRUE(removed);
    EXPECT_EQ(folders, (Folders{{"a.jpg"}, {}, {"kept/c.jpg"}}));
}

TEST_F(ScanTest, goesOnPastAFolderThatCannotBeListed)
{
    file("a.jpg");
    file("locked/b.jpg");
    file("open/c.jpg");
    // The root is opened to others so that the switched user can enter it, and "locked" gets no
    // permissions at all.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(m_root / "locked", fs::perms::none);

    Folders folders;
    {
        // The user switch is held only for this block, and the locked folder is reported as an
        // empty group.
        test::EffectiveUser nobody(test::kNobody);
        if (!nobody.permissionsApply()) {
            GTEST_SKIP() << "running as root without the right to switch user; root lists any folder";
        }
        folders = scan(m_root);
    }
    EXPECT_EQ(folders, (Folders{{"a.jpg"}, {}, {"open/c.jpg"}}));
}

} // namespace
