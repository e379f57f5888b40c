#include "common/PictureReference.h"

#include <gtest/gtest.h>

using namespace vistrel;

namespace {

struct ReferenceCase
{
    const char* reference;
    const char* file; // nullptr: names no local file
};

void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(c.reference));
}

class PictureReferenceTest : public ::testing::TestWithParam<ReferenceCase>
{};

// The page lives in a folder whose own name holds characters that a URL reads specially; they
// must not be decoded as if the reference had written them.
const std::filesystem::path kPage = "/opt/my app %41#?/Preview.html";

TEST_P(PictureReferenceTest, resolvesAsABrowserDoes)
{
    const ReferenceCase& c = GetParam();
    const auto resolved = resolvePictureReference(kPage, c.reference);
    if (c.file == nullptr) {
        EXPECT_FALSE(resolved.has_value()) << c.reference << " gave " << resolved.value_or("").string();
    } else {
        ASSERT_TRUE(resolved.has_value()) << c.reference;
        EXPECT_EQ(resolved->string(), c.file) << c.reference;
    }
}

// Chromium was run on the rules behind these rows (fragments, queries, escapes, backslashes, dot
// segments, file: and //localhost forms, an escaped slash) with a page file in a folder.
INSTANTIATE_TEST_SUITE_P(
    References, PictureReferenceTest,
    ::testing::Values(
        ReferenceCase{"/home/ann/Lake.jpg", "/home/ann/Lake.jpg"},
        ReferenceCase{"Lake.jpg", "/opt/my app %41#?/Lake.jpg"},
        ReferenceCase{"sub/../Lake.jpg", "/opt/my app %41#?/Lake.jpg"},
        ReferenceCase{"sub/%2E%2e/Lake.jpg", "/opt/my app %41#?/Lake.jpg"},
        ReferenceCase{"/../../etc/x.jpg", "/etc/x.jpg"}, ReferenceCase{"/a b/c d.jpg", "/a b/c d.jpg"},
        ReferenceCase{"  /a/b.jpg \t", "/a/b.jpg"}, ReferenceCase{"/a/b\n.jpg", "/a/b.jpg"},
        ReferenceCase{"/a/<b> & \"c\".jpg", "/a/<b> & \"c\".jpg"},
        ReferenceCase{"/home/ann/Überfahrt 湖.jpg", "/home/ann/Überfahrt 湖.jpg"},
        ReferenceCase{"/pics/#1.jpg", "/pics/"}, ReferenceCase{"/pics/a.jpg#frag", "/pics/a.jpg"},
        ReferenceCase{"/pics/what?.jpg", "/pics/what"}, ReferenceCase{"/pics/%23%3F.jpg", "/pics/#?.jpg"},
        ReferenceCase{"/pics/x%41.jpg", "/pics/xA.jpg"}, ReferenceCase{"/pics/100%.jpg", "/pics/100%.jpg"},
        ReferenceCase{"/pics/%zz%4.jpg", "/pics/%zz%4.jpg"}, ReferenceCase{"/pics/%C3%9C.jpg", "/pics/Ü.jpg"},
        ReferenceCase{"/pics\\sub\\a.jpg", "/pics/sub/a.jpg"}, ReferenceCase{"/pics//a.jpg", "/pics/a.jpg"},
        ReferenceCase{"file:///pics/a.jpg", "/pics/a.jpg"}, ReferenceCase{"FILE://localhost/pics/a.jpg", "/pics/a.jpg"},
        ReferenceCase{"#top", "/opt/my app %41#?/Preview.html"}, ReferenceCase{"/pics/a%2Fb.jpg", nullptr},
        ReferenceCase{"/pics/a%00.jpg", nullptr}, ReferenceCase{"file://server/pics/a.jpg", nullptr},
        ReferenceCase{"//server/pics/a.jpg", nullptr}, ReferenceCase{"http://example.com/a.jpg", nullptr},
        ReferenceCase{"javascript:alert(1)", nullptr}, ReferenceCase{"data:image/png;base64,AAAA", nullptr},
        ReferenceCase{"c:/pics/a.jpg", nullptr}, ReferenceCase{"", nullptr}, ReferenceCase{" \t ", nullptr}));

} // namespace
