#include "common/PreviewPage.h"

#include <gtest/gtest.h>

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
