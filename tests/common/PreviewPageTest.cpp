#include "common/PreviewPage.h"
#include "common/AtomicFile.h"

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
    return "<html>\r\n" + kBody + "\r\n<img src=\"" + ref +
           "\" height=\"197\" width=\"263\">\r\n"
           "</body>\r\n"
           "</html>";
}

const std::string kPicture = "/home/ann/Pictures/Lake.jpg";
// Characters with a meaning in HTML or URLs, blanks and letters outside ASCII all stand as they
// are; only the quote, which would end the attribute, is written as an entity.
const std::string kOddPath = "/home/ann/a <b> & c #1 100%/Überfahrt 湖.jpg";
const std::string kQuotedPath = "/tmp/say \"cheese\".jpg";
const std::string kQuotedRef = "/tmp/say &quot;cheese&quot;.jpg";

INSTANTIATE_TEST_SUITE_P(Pages, PreviewPageTest,
                         ::testing::Values(PageCase{"centre", kPicture, 0, centerPage(kPicture)},
                                           PageCase{"tile", kPicture, 1, tilePage(kPicture)},
                                           PageCase{"stretch", kPicture, 2, stretchPage(kPicture)},
                                           PageCase{"no position selected", kPicture, -1, ""},
                                           PageCase{"index past the list", kPicture, 3, ""},
                                           PageCase{"no entry selected, centre", "", 0, centerPage("")},
                                           PageCase{"no entry selected, tile", "", 1, tilePage("")},
                                           PageCase{"no entry selected, stretch", "", 2, stretchPage("")},
                                           PageCase{"odd characters, centre", kOddPath, 0, centerPage(kOddPath)},
                                           PageCase{"odd characters, tile", kOddPath, 1, tilePage(kOddPath)},
                                           PageCase{"odd characters, stretch", kOddPath, 2, stretchPage(kOddPath)},
                                           PageCase{"quotes, centre", kQuotedPath, 0, centerPage(kQuotedRef)},
                                           PageCase{"quotes, tile", kQuotedPath, 1, tilePage(kQuotedRef)},
                                           PageCase{"quotes, stretch", kQuotedPath, 2, stretchPage(kQuotedRef)},
                                           PageCase{"an entity already in the path stays as written", "/a&quot;b", 2,
                                                    stretchPage("/a&quot;b")}));

} // namespace

namespace {

class PreviewPageFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("vistrel-preview-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        page = folder / "Preview.html";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder, ignored);
    }

    std::string read() const { return readWholeFile(page).value_or("<missing>"); }

    std::filesystem::path folder;
    std::filesystem::path page;
};

TEST_F(PreviewPageFile, writesAndReplacesThePage)
{
    EXPECT_TRUE(writePreviewPage(page, "first"));
    EXPECT_EQ(read(), "first");
    EXPECT_TRUE(writePreviewPage(page, ""));
    EXPECT_EQ(read(), "");
    EXPECT_TRUE(writePreviewPage(page, "second"));
    EXPECT_EQ(read(), "second");
}

TEST_F(PreviewPageFile, keepsAReadOnlyPage)
{
    ASSERT_TRUE(writePreviewPage(page, "old"));
    std::filesystem::permissions(page, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_FALSE(writePreviewPage(page, "new"));
    EXPECT_EQ(read(), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(PreviewPageFile, failsWithoutHarmWhereNoPageCanBeWritten)
{
    // A folder in the page's place, and a page path below a file, cannot take a page.
    std::filesystem::create_directory(page);
    EXPECT_FALSE(writePreviewPage(page, "new"));
    EXPECT_TRUE(std::filesystem::is_directory(page));
    ASSERT_TRUE(writePreviewPage(folder / "plain", "file"));
    EXPECT_FALSE(writePreviewPage(folder / "plain" / "Preview.html", "new"));
    EXPECT_EQ(readWholeFile(folder / "plain"), "file");
}

TEST_F(PreviewPageFile, keepsTheOldPageInAFolderThatCannotBeWritten)
{
    ASSERT_TRUE(writePreviewPage(page, "old"));
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (writePreviewPage(page, "new")) {
        GTEST_SKIP() << "permission bits do not stop this user";
    }
    EXPECT_EQ(read(), "old");
}

} // namespace
