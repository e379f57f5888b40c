/*
 * Tests the reader of preview pages. parsePreviewPage turns HTML text into a PreviewDocument
 * holding a background colour, a background picture and blocks of images, pageImages lists those
 * images in page order, and layoutPreview places them from each picture's natural size. The pages
 * that buildPreviewPage writes for centre, tile and stretch are read first. Hand-written markup
 * then checks case, character references, comments, scripts, broken tags, sizes and zoom as
 * browsers treat them. A random run and an oversized page check that the reader stays within
 * kPreviewImageLimit.
 */
#include "common/PreviewMarkup.h"
#include "common/PreviewLayout.h"
#include "common/PreviewPage.h"

#include <gtest/gtest.h>

#include <random>

using namespace vistrel;

namespace {

// The colour that the built pages write into the body's STYLE as #3A6EA5.
constexpr std::uint32_t kDesktopBlue = 0x3A6EA5;

TEST(PreviewMarkup, readsTheStretchPage)
{
    // The stretch page has one plain block holding one image. Its 263 by 197 size comes from the
    // attributes, and the zoom keeps its default of 1.
    const PreviewDocument page = parsePreviewPage(buildPreviewPage("/p/a.jpg", previewposition::kStretch));
    EXPECT_EQ(page.backgroundColor, kDesktopBlue);
    EXPECT_EQ(page.backgroundSource, "");
    ASSERT_EQ(page.blocks.size(), 1u);
    EXPECT_FALSE(page.blocks[0].isTable);
    ASSERT_EQ(page.blocks[0].images.size(), 1u);
    const PreviewImage& image = page.blocks[0].images[0];
    EXPECT_EQ(image.source, "/p/a.jpg");
    EXPECT_EQ(image.width, 263.0);
    EXPECT_EQ(image.height, 197.0);
    EXPECT_EQ(image.zoom, 1.0);
}

// The tile page's body has a second STYLE attribute: as in browsers, the first one counts, so the
// picture is tiled at its own size, and the background attribute that follows a quote directly
// is still read.
TEST(PreviewMarkup, readsTheTilePageWithTheFirstStyleOnly)
{
    // The tile page has no IMG tag, so the picture is only the body background and no block is
    // made.
    const PreviewDocument page = parsePreviewPage(buildPreviewPage("/p/a.jpg", previewposition::kTile));
    EXPECT_EQ(page.backgroundColor, kDesktopBlue);
    EXPECT_EQ(page.backgroundSource, "/p/a.jpg");
    EXPECT_TRUE(page.blocks.empty());
}

TEST(PreviewMarkup, readsTheCentrePage)
{
    // The centre page has one table block of 263 by 197. Its image has no width attribute, so its
    // size comes from the picture and its "zoom:33%".
    const PreviewDocument page = parsePreviewPage(buildPreviewPage("/p/a.jpg", previewposition::kCenter));
    EXPECT_EQ(page.backgroundColor, kDesktopBlue);
    ASSERT_EQ(page.blocks.size(), 1u);
    const PreviewBlock& table = page.blocks[0];
    EXPECT_TRUE(table.isTable);
    EXPECT_EQ(table.width, 263.0);
    EXPECT_EQ(table.height, 197.0);
    EXPECT_EQ(table.horizontal, CellAlign::Center);
    EXPECT_EQ(table.vertical, CellAlign::Center); // "center" is no valign keyword: the row's middle stays
    ASSERT_EQ(table.images.size(), 1u);
    EXPECT_EQ(table.images[0].source, "/p/a.jpg");
    EXPECT_FALSE(table.images[0].width.has_value());
    // EXPECT_DOUBLE_EQ allows the rounding from turning a percentage into a fraction.
    EXPECT_DOUBLE_EQ(table.images[0].zoom, 0.33);
}

// The quote comes back from its entity; the rest is the reference as the page encodes it for a URL.
TEST(PreviewMarkup, givesBackTheQuotedReferenceAsWritten)
{
    const std::string path = "/p/say \"cheese\" <&> #1 100%.jpg";
    // The reference keeps '"', '<', '>' and blanks, while '&' becomes %26, '#' becomes %23 and '%'
    // becomes %25.
    const std::string reference = "/p/say \"cheese\" <%26> %231 100%25.jpg";
    for (int position : {previewposition::kCenter, previewposition::kStretch}) {
        const PreviewDocument page = parsePreviewPage(buildPreviewPage(path, position));
        const auto images = pageImages(page);
        ASSERT_EQ(images.size(), 1u) << position;
        EXPECT_EQ(images[0]->source, reference) << position;
    }
    // The tile page carries the same reference as the body background instead of an image.
    EXPECT_EQ(parsePreviewPage(buildPreviewPage(path, previewposition::kTile)).backgroundSource, reference);
}

TEST(PreviewMarkup, emptyPageDrawsNothing)
{
    // Empty input gives no colour at all, not black, along with no background and no blocks.
    const PreviewDocument page = parsePreviewPage("");
    EXPECT_FALSE(page.backgroundColor.has_value());
    EXPECT_TRUE(page.backgroundSource.empty());
    EXPECT_TRUE(page.blocks.empty());
}

struct MarkupCase
{
    // color is nullopt where no colour is set, an empty background means none, and sources lists
    // the image sources in page order.
    const char* what;
    const char* html;
    std::optional<std::uint32_t> color;
    const char* background;
    std::vector<std::string> sources;
};

void PrintTo(const MarkupCase& c, std::ostream* out)
{
    *out << c.what;
}

class MarkupCaseTest : public ::testing::TestWithParam<MarkupCase>
{};

TEST_P(MarkupCaseTest, readsWhatBrowsersRead)
{
    const MarkupCase& c = GetParam();
    const PreviewDocument page = parsePreviewPage(c.html);
    EXPECT_EQ(page.backgroundColor, c.color) << c.what;
    EXPECT_EQ(page.backgroundSource, c.background) << c.what;
    std::vector<std::string> sources;
    for (const PreviewImage* image : pageImages(page)) {
        sources.push_back(image->source);
    }
    EXPECT_EQ(sources, c.sources) << c.what;
}

// Traces: "#fff" widens to 0xFFFFFF and "#123" to 0x112233, and the later of two declarations
// wins. A second body tag only fills in what the first lacked, so a.jpg stays the background and
// the colour comes from the second tag. &amp;, &#x41;, &#66;, &lt without a semicolon and &quot;
// decode, while &foo; and "&ampx" stay literal. A five-digit colour is dropped. An image inside a
// table but outside any cell is listed before the cell's image.
INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupCaseTest,
    ::testing::Values(
        MarkupCase{"upper-case names", "<BODY STYLE='BACKGROUND-COLOR: #fff'><IMG SRC=a.jpg>", 0xFFFFFF, "", {"a.jpg"}},
        MarkupCase{"short colour, later declaration wins",
                   "<body style=\"background-color:#000; background-color:#123\">",
                   0x112233,
                   "",
                   {}},
        MarkupCase{"bgcolor when the style gives none", "<body bgcolor=\"#00ff00\">", 0x00FF00, "", {}},
        MarkupCase{
            "style beats bgcolor", "<body bgcolor=\"#00ff00\" style=\"background-color:#0000ff\">", 0x0000FF, "", {}},
        MarkupCase{"a second body tag only adds",
                   "<body background=a.jpg><body background=b.jpg style=\"background-color:#010203\">",
                   0x010203,
                   "a.jpg",
                   {}},
        MarkupCase{"image before the body tag",
                   "<img src=a.jpg><body style=\"background-color:#010203\">",
                   0x010203,
                   "",
                   {"a.jpg"}},
        MarkupCase{"character references",
                   "<img src=\"a&amp;b&#x41;&#66;&lt&quot;.jpg\">",
                   std::nullopt,
                   "",
                   {"a&bAB<\".jpg"}},
        MarkupCase{
            "unknown reference stays", "<img src=\"a&foo;&ampx=1.jpg\">", std::nullopt, "", {"a&foo;&ampx=1.jpg"}},
        MarkupCase{"comments and script are not markup",
                   "<!-- <img src=x.jpg> --><script>var s='<img src=y.jpg>';</script><img src=a.jpg>",
                   std::nullopt,
                   "",
                   {"a.jpg"}},
        MarkupCase{"unknown tags and attributes ignored",
                   "<blink foo=bar><img src=a.jpg data-x=\"<img>\"></blink>",
                   std::nullopt,
                   "",
                   {"a.jpg"}},
        MarkupCase{
            "tag cut off by the end of the page", "<img src=a.jpg><img src=\"b.jpg", std::nullopt, "", {"a.jpg"}},
        MarkupCase{"bad colour ignored", "<body style=\"background-color:#12345\">", std::nullopt, "", {}},
        MarkupCase{"image outside any cell stands before the table",
                   "<table><img src=a.jpg><tr><td><img src=b.jpg></td></tr></table>",
                   std::nullopt,
                   "",
                   {"a.jpg", "b.jpg"}}));

// Cases: " 20px" reads as 20 despite the blank and the unit, while a percentage width or a
// non-number gives no size. "250% !important" gives 2.5. Negative, zero and overflowing zooms fall
// back to 1, and of two STYLE attributes only the first counts.
TEST(PreviewMarkup, readsAnImagesSizeAndZoom)
{
    struct Case
    {
        const char* html;
        std::optional<double> width;
        std::optional<double> height;
        double zoom;
    };
    const Case cases[] = {
        {"<img width=10 height=\" 20px\">", 10.0, 20.0, 1.0},
        {"<img width=50% height=abc>", std::nullopt, std::nullopt, 1.0},
        {"<img style=\"zoom:0.5\">", std::nullopt, std::nullopt, 0.5},
        {"<img style=\"zoom: 250% !important\">", std::nullopt, std::nullopt, 2.5},
        {"<img style=\"zoom:-1\">", std::nullopt, std::nullopt, 1.0},
        {"<img style=\"zoom:0\">", std::nullopt, std::nullopt, 1.0},
        {"<img style=\"zoom:1e999\">", std::nullopt, std::nullopt, 1.0},
        {"<img style=\"zoom:33%\" style=\"zoom:200%\">", std::nullopt, std::nullopt, 0.33},
    };
    for (const Case& c : cases) {
        const PreviewDocument page = parsePreviewPage(c.html);
        const auto images = pageImages(page);
        ASSERT_EQ(images.size(), 1u) << c.html;
        EXPECT_EQ(images[0]->width, c.width) << c.html;
        EXPECT_EQ(images[0]->height, c.height) << c.html;
        EXPECT_DOUBLE_EQ(images[0]->zoom, c.zoom) << c.html;
    }
}

TEST(PreviewMarkup, survivesGarbageAndHugePages)
{
    // A fixed seed makes every run see the same pages.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string alphabet = "<>=\"'&#;/! -abimgsrctdbody";
    for (int round = 0; round < 200; ++round) {
        // Each page is a random multiple of 16 bytes long, up to 255 times 16 and possibly empty.
        std::string page(static_cast<std::size_t>(byte(random)) * 16, '\0');
        for (char& c : page) {
            const int pick = byte(random);
            // Picks below 128 take from the markup alphabet, so tags, quotes and references turn
            // up often. The rest become high bytes from 128 to 255.
            c = pick < 128 ? alphabet[static_cast<std::size_t>(pick) % alphabet.size()] : static_cast<char>(pick);
        }
        const PreviewDocument document = parsePreviewPage(page);
        // Only checks that parsing returns and keeps to the image limit, whatever the page holds.
        EXPECT_LE(pageImages(document).size(), kPreviewImageLimit);
    }
    std::string huge;
    // The page is four times the read limit and made of tables, cells and images that are never
    // closed.
    while (huge.size() < 4 * kPreviewPageReadLimit) {
        huge += "<table><tr><td><img src=a.jpg width=1>";
    }
    const PreviewDocument document = parsePreviewPage(huge);
    // Exactly kPreviewImageLimit images come back, so the surplus is dropped and not kept.
    EXPECT_EQ(pageImages(document).size(), kPreviewImageLimit);
}

struct LayoutCase
{
    const char* what;
    std::string html;
    // natural holds one size per image in page order, with nullopt for a picture that could not be
    // decoded. Each expected entry is index, left, top, right, bottom.
    std::vector<std::optional<PictureSize>> natural;
    std::vector<PlacedImage> expected;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.what;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase>
{};

TEST_P(LayoutTest, placesImagesAsABrowserDoes)
{
    const LayoutCase& c = GetParam();
    const auto placed = layoutPreview(parsePreviewPage(c.html), c.natural);
    ASSERT_EQ(placed.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].index, c.expected[i].index) << c.what;
        EXPECT_EQ(placed[i].left, c.expected[i].left) << c.what << " image " << i;
        EXPECT_EQ(placed[i].top, c.expected[i].top) << c.what << " image " << i;
        EXPECT_EQ(placed[i].right, c.expected[i].right) << c.what << " image " << i;
        EXPECT_EQ(placed[i].bottom, c.expected[i].bottom) << c.what << " image " << i;
    }
}

// Positions of the centred picture were measured in Chromium's screenshots of the same pages.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutTest,
    ::testing::Values(
        LayoutCase{"stretch", buildPreviewPage("a.jpg", 2), {PictureSize{800, 600}}, {{0, 0, 0, 263, 197}}},
        LayoutCase{"centre, small picture: 21.12 by 15.84 in the middle",
                   buildPreviewPage("a.jpg", 0),
                   {PictureSize{64, 48}},
                   {{0, 121, 91, 142, 106}}},
        LayoutCase{"centre, picture larger than the box widens the table",
                   buildPreviewPage("a.jpg", 0),
                   {PictureSize{4000, 3000}},
                   {{0, 0, 0, 1320, 990}}},
        LayoutCase{
            "centre, undecodable picture", buildPreviewPage("a.jpg", 0), {std::nullopt}, {{0, 132, 99, 132, 99}}},
        LayoutCase{"one given side keeps the proportions",
                   "<img src=a width=100><img src=b height=30>",
                   {PictureSize{200, 100}, PictureSize{20, 10}},
                   {{0, 0, 0, 100, 50}, {1, 100, 20, 160, 50}}},
        LayoutCase{"zoom scales the given size too",
                   "<img src=a width=100 height=50 style=\"zoom:50%\">",
                   {PictureSize{7, 7}},
                   {{0, 0, 0, 50, 25}}},
        LayoutCase{"blocks stack",
                   "<img src=a><br><table height=20><tr><td valign=bottom align=right><img src=b></table><img src=c>",
                   {PictureSize{10, 10}, PictureSize{5, 5}, PictureSize{3, 3}},
                   {{0, 0, 0, 10, 10}, {1, 0, 25, 5, 30}, {2, 0, 30, 3, 33}}}));

} // namespace
