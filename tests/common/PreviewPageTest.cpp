/*
 * Tests the writing of preview pages. buildPreviewPage turns a picture path and a position index
 * into the exact HTML that the page helpers spell out, encoding the path so that a browser reading
 * the page finds the same file again, and writePreviewPage puts that text on disk. The reference
 * tests feed each built page through parsePreviewPage and resolvePictureReference to check the
 * round trip for every byte value. The file tests use a fresh folder per test and check that a
 * failed write leaves what was there before.
 */
#include "common/PreviewPage.h"
#include "common/FileReader.h"
#include "common/PictureReference.h"
#include "common/PreviewLayout.h"
#include "common/PreviewMarkup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

using namespace vistrel;

namespace {

struct PageCase
{
    const char* what;
    std::string reference;
    int position;
    std::string expected;
};

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.what;
}

class PreviewPageTest : public ::testing::TestWithParam<PageCase>
{};

TEST_P(PreviewPageTest, writesThePageByteForByte)
{
    const PageCase& c = GetParam();
    EXPECT_EQ(buildPreviewPage(c.reference, c.position), c.expected) << c.what;
}

// The body tag shared by the centre and stretch pages. The tile page writes its own, with a
// background attribute and a second STYLE.
const std::string kBody = "<body scroll=no leftmargin=\"0\" topmargin=\"0\" marginwidth=\"0\" marginheight=\"0\" "
                          "STYLE=\"background-color:#3A6EA5\">";

std::string centerPage(const std::string& ref)
{
    return "<html>\r\n" + kBody +
           "\r\n<table width=\"263\" height=\"197\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">\r\n"
           "<tr>\r\n"
           "<td width=\"100%\" height=\"100%\" valign=\"center\" halign=\"center\" align=\"center\">\r\n"
           "<img src=\"" +
           ref +
           "\" STYLE=\"zoom:33%\">\r\n"
           "</td>\r\n"
           "</tr>\r\n"
           "</table>\r\n"
           "</body>\r\n"
           "</html>";
}

std::string tilePage(const std::string& ref)
{
    // No blank stands between the first STYLE's closing quote and background, and the reader tests
    // rely on that exact form.
    return "<html>\r\n"
           "<body scroll=no leftmargin=\"0\" topmargin=\"0\" marginwidth=\"0\" marginheight=\"0\" "
           "STYLE=\"background-color:#3A6EA5\"background=\"" +
           ref +
           "\" STYLE=\"zoom:33%\">\r\n"
           "</body>\r\n"
           "</html>";
}

std::string stretchPage(const std::string& ref)
{
    // The stretch page gives height before width, both fixed at the preview size.
    return "<html>\r\n" + kBody + "\r\n<img src=\"" + ref +
           "\" height=\"197\" width=\"263\">\r\n"
           "</body>\r\n"
           "</html>";
}

const std::string kPicture = "/home/ann/Pictures/Lake.jpg";
// Blanks inside, markup characters and the other ASCII punctuation stand as they are; what an
// attribute or a URL would read differently is percent-encoded, the quote is an entity.
const std::string kOddPath = "/home/ann/a <b> & c #1 100%/Überfahrt 湖.jpg";
// Only '&', '#', '%' and the non-ASCII bytes change: '&' becomes %26, '#' becomes %23 and '%'
// becomes %25, Ü becomes its UTF-8 bytes %C3%9C and 湖 becomes %E6%B9%96.
const std::string kOddRef = "/home/ann/a <b> %26 c %231 100%25/%C3%9Cberfahrt %E6%B9%96.jpg";
const std::string kQuotedPath = "/tmp/say \"cheese\".jpg";
// A double quote becomes the &quot; entity rather than a percent escape.
const std::string kQuotedRef = "/tmp/say &quot;cheese&quot;.jpg";

// Positions 0, 1 and 2 are centre, tile and stretch, and 3 is drawn as stretch. -1 and 4 give an
// empty page. An empty reference still produces the page, with an empty source. A "&quot;" already
// in the path has its '&' encoded, so it stays literal text.
INSTANTIATE_TEST_SUITE_P(Pages, PreviewPageTest,
                         ::testing::Values(PageCase{"centre", kPicture, 0, centerPage(kPicture)},
                                           PageCase{"tile", kPicture, 1, tilePage(kPicture)},
                                           PageCase{"stretch", kPicture, 2, stretchPage(kPicture)},
                                           PageCase{"no position selected", kPicture, -1, ""},
                                           PageCase{"span, shown stretched", kPicture, 3, stretchPage(kPicture)},
                                           PageCase{"index past the list", kPicture, 4, ""},
                                           PageCase{"no entry selected, centre", "", 0, centerPage("")},
                                           PageCase{"no entry selected, tile", "", 1, tilePage("")},
                                           PageCase{"no entry selected, stretch", "", 2, stretchPage("")},
                                           PageCase{"odd characters, centre", kOddPath, 0, centerPage(kOddRef)},
                                           PageCase{"odd characters, tile", kOddPath, 1, tilePage(kOddRef)},
                                           PageCase{"odd characters, stretch", kOddPath, 2, stretchPage(kOddRef)},
                                           PageCase{"quotes, centre", kQuotedPath, 0, centerPage(kQuotedRef)},
                                           PageCase{"quotes, tile", kQuotedPath, 1, tilePage(kQuotedRef)},
                                           PageCase{"quotes, stretch", kQuotedPath, 2, stretchPage(kQuotedRef)},
                                           PageCase{"an entity already in the path is no entity", "/a&quot;b", 2,
                                                    stretchPage("/a%26quot;b")}));

struct ReferenceCase
{
    const char* what;
    std::string path;
    std::string reference; // as the page writes it
};

// Names that a browser would read as another file, or as none, were they written as they are.
const ReferenceCase kHostileNames[] = {
    {"an escape", "/p/%41.jpg", "/p/%2541.jpg"},
    {"a fragment", "/p/#1.jpg", "/p/%231.jpg"},
    {"a query", "/p/what?.jpg", "/p/what%3F.jpg"},
    {"a backslash", "/p/a\\b.jpg", "/p/a%5Cb.jpg"},
    {"a tab", "/p/a\tb.jpg", "/p/a%09b.jpg"},
    {"a line break", "/p/a\nb\r.jpg", "/p/a%0Ab%0D.jpg"},
    {"other control characters", std::string("/p/\x01\x1F\x7F\0.jpg", 11), "/p/%01%1F%7F%00.jpg"},
    {"an entity", "/p/a&amp;b.jpg", "/p/a%26amp;b.jpg"},
    {"a quote", "/p/\"q\".jpg", "/p/&quot;q&quot;.jpg"},
    {"a Latin-1 byte", "/p/caf\xE9.jpg", "/p/caf%E9.jpg"},
    {"UTF-8", "/p/naïve.jpg", "/p/na%C3%AFve.jpg"},
    {"blanks at the end", "/p/x.jpg  ", "/p/x.jpg%20%20"},
    {"blanks inside stay", "/p/my picture.jpg", "/p/my picture.jpg"},
};

TEST(PreviewPageReference, hostileNamesAreEncoded)
{
    for (const ReferenceCase& c : kHostileNames) {
        EXPECT_EQ(buildPreviewPage(c.path, previewposition::kStretch), stretchPage(c.reference)) << c.what;
    }
}

// What the preview view reads back from each page, as a browser would: the attribute decoded,
// then the reference resolved against the page's location, is the stored path again, byte for
// byte, for every byte a path can hold.
TEST(PreviewPageReference, everyPageResolvesToTheStoredPath)
{
    // The folder of the page file only matters for relative references, and every path here is
    // absolute.
    const std::filesystem::path pageFile = "/app/Preview.html";
    std::vector<std::string> paths;
    for (const ReferenceCase& c : kHostileNames) {
        // Paths with a NUL byte are left out, because no file path can hold one and the resolver
        // refuses %00.
        if (c.path.find('\0') == std::string::npos) {
            paths.push_back(c.path);
        }
    }
    std::string everyByte = "/p/";
    // Bytes 1 to 255 except '/' form a single file name, so every byte value is encoded and
    // decoded once.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '/') {
            everyByte += static_cast<char>(byte);
        }
    }
    paths.push_back(everyByte);
    // A blank right after a slash must survive the trimming of blanks that the resolver does at
    // the ends of a reference.
    paths.push_back("/p/ lead.jpg");

    for (const std::string& path : paths) {
        for (int position : {previewposition::kCenter, previewposition::kTile, previewposition::kStretch}) {
            const PreviewDocument document = parsePreviewPage(buildPreviewPage(path, position));
            const std::string& source =
                position == previewposition::kTile ? document.backgroundSource : pageImages(document).at(0)->source;
            EXPECT_EQ(resolvePictureReference(pageFile, source), std::filesystem::path(path)) << path;
        }
    }
}

} // namespace

namespace {

class PreviewPageFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random seed and the test name give each test its own folder, and remove_all clears
        // anything left from an earlier run.
        m_folder = std::filesystem::temp_directory_path() /
                   ("vistrel-preview-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_page = m_folder / "Preview.html";
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Owner permissions come back first because some tests make the folder read-only, which
        // would block removing it. The error_code overloads keep cleanup from throwing.
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }

    // "<missing>" tells a page that could not be read apart from one that is empty.
    std::string read() const { return readWholeFile(m_page).value_or("<missing>"); }

    std::filesystem::path m_folder;
    std::filesystem::path m_page;
};

TEST_F(PreviewPageFile, writesAndReplacesThePage)
{
    EXPECT_TRUE(writePreviewPage(m_page, "first"));
    EXPECT_EQ(read(), "first");
    // Writing empty content replaces the page too, and does not leave the old text.
    EXPECT_TRUE(writePreviewPage(m_page, ""));
    EXPECT_EQ(read(), "");
    EXPECT_TRUE(writePreviewPage(m_page, "second"));
    EXPECT_EQ(read(), "second");
}

TEST_F(PreviewPageFile, keepsAReadOnlyPage)
{
    ASSERT_TRUE(writePreviewPage(m_page, "old"));
    std::filesystem::permissions(m_page, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_FALSE(writePreviewPage(m_page, "new"));
    EXPECT_EQ(read(), "old");
    // After the refused write the folder still holds only the page, so no temporary file is left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(PreviewPageFile, failsWithoutHarmWhereNoPageCanBeWritten)
{
    // A folder in the page's place, and a page path below a file, cannot take a page.
    std::filesystem::create_directory(m_page);
    EXPECT_FALSE(writePreviewPage(m_page, "new"));
    // The failed write must leave the folder standing in the page's place.
    EXPECT_TRUE(std::filesystem::is_directory(m_page));
    ASSERT_TRUE(writePreviewPage(m_folder / "plain", "file"));
    EXPECT_FALSE(writePreviewPage(m_folder / "plain" / "Preview.html", "new"));
    // The write below a plain file leaves that file's content as it was.
    EXPECT_EQ(readWholeFile(m_folder / "plain"), "file");
}

TEST_F(PreviewPageFile, keepsTheOldPageInAFolderThatCannotBeWritten)
{
    ASSERT_TRUE(writePreviewPage(m_page, "old"));
    // Read and execute only, so no new file can be created in the folder.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (writePreviewPage(m_page, "new")) {
        // Some users, such as root, are not stopped by permission bits, so a successful write
        // skips the test rather than failing it.
        GTEST_SKIP() << "permission bits do not stop this user";
    }
    EXPECT_EQ(read(), "old");
}

} // namespace
