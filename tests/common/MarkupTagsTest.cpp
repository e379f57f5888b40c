/*
 * Tests TagReader, which walks an HTML page and hands out its start and end tags one at a time,
 * with lower-cased names and decoded attribute values. The attribute lookup and the character
 * reference decoder are tested here as well. The table cases print every tag of a page through
 * tagsOf and compare the text. The single tests call next and skipTextContent by hand, because
 * skipping an element's text has to come right after its start tag is read.
 */
#include "common/MarkupTags.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace vistrel::markup;

namespace {

// Every tag the reader hands out, one per line: "name a=1 b=2" or "/name".
std::string tagsOf(std::string_view html)
{
    TagReader reader(html);
    std::string out;
    // next gives an empty result at the end of the page, which ends the loop; an empty page gives
    // "".
    while (const auto tag = reader.next()) {
        // End tags get a leading slash, and the attributes are listed in the order the reader
        // keeps them, which the cases expect to be page order.
        out += tag->isEnd ? "/" + tag->name : tag->name;
        for (const auto& [name, value] : tag->attributes) {
            out += " " + name + "=" + value;
        }
        out += "\n";
    }
    return out;
}

struct TagCase
{
    const char* what;
    std::string_view html;
    std::string_view tags;
};

// Googletest calls this to name a failing case, so the short description is printed instead of the
// HTML.
void PrintTo(const TagCase& c, std::ostream* out)
{
    *out << c.what;
}

class Tags : public ::testing::TestWithParam<TagCase>
{};

TEST_P(Tags, readsAsTheTokenizerDoes)
{
    EXPECT_EQ(tagsOf(GetParam().html), GetParam().tags) << GetParam().html;
}

// Each case's text must match tagsOf exactly, with one newline per tag. For example,
// "<p></P></><b>" gives "p\n/p\nb\n" because the end tag's name is lowered and the empty end tag
// yields no tag.
INSTANTIATE_TEST_SUITE_P(
    Reader, Tags,
    ::testing::Values(
        TagCase{"names and attributes in lower case", "<IMG SRC=a Width=3>", "img src=a width=3\n"},
        TagCase{"an attribute right after a quote still counts", "<img src=\"a\"width=3>", "img src=a width=3\n"},
        TagCase{"the first of two equal attributes wins", "<body style=x STYLE=y>", "body style=x\n"},
        TagCase{"single quotes, spaces around the equals sign", "<td align = 'left' valign= top>",
                "td align=left valign=top\n"},
        TagCase{"an unquoted value runs to the blank or the end of the tag", "<a href=x/y.jpg?a=1>",
                "a href=x/y.jpg?a=1\n"},
        TagCase{"an attribute without a value", "<input checked disabled=>", "input checked= disabled=\n"},
        TagCase{"a self-closing tag", "<br/><br />", "br\nbr\n"},
        TagCase{"end tags; an empty end tag is nothing", "<p></P></><b>", "p\n/p\nb\n"},
        TagCase{"text is passed over, and a < before a blank is text", "a < b <i>x</i> 3<4", "i\n/i\n"},
        TagCase{"comments, also the short ones, hide their tags", "<!-- <img src=x> --><!--><!---><p>", "p\n"},
        TagCase{"a comment that never ends hides the rest", "<p><!-- <img src=x>", "p\n"},
        TagCase{"doctypes and processing instructions are passed over", "<!DOCTYPE html><?xml x?><html>", "html\n"},
        TagCase{"a tag cut off by the end of the page is dropped", "<p><img src=\"a", "p\n"},
        TagCase{"a tag cut off after its name is dropped", "<p><img", "p\n"},
        TagCase{"references in values are decoded", "<img src=\"a&amp;b&#47;c\">", "img src=a&b/c\n"},
        TagCase{"nothing at all", "", ""}));

TEST(TagReader, skipsTheTextOfAnElementToItsOwnEndTag)
{
    // "</scriptx>" does not close the element, since its name runs on. "</SCRIPT >" does close it,
    // in spite of its case and the blank. The quoted "<img src=q>" is never returned.
    TagReader reader("<script>if (a<b) x = '<img src=q>'; </scriptx> </SCRIPT ><p>");
    auto tag = reader.next();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, "script");
    // Called after the start tag has been read; the matching end tag itself is still returned by
    // the next call.
    reader.skipTextContent("script");
    tag = reader.next();
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->isEnd);
    EXPECT_EQ(tag->name, "script");
    tag = reader.next();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, "p");
    EXPECT_FALSE(reader.next());
}

TEST(TagReader, textWithoutItsEndTagRunsToTheEndOfThePage)
{
    TagReader reader("<title><img src=x>");
    ASSERT_TRUE(reader.next());
    // With no "</title>" the skip takes the rest of the page, so the img tag is never seen.
    reader.skipTextContent("title");
    EXPECT_FALSE(reader.next());
}

TEST(TagReader, attributeFindsTheValueByLowerCaseName)
{
    TagReader reader("<img SRC=a alt=''>");
    const auto tag = reader.next();
    ASSERT_TRUE(tag);
    ASSERT_TRUE(attribute(tag->attributes, "src"));
    EXPECT_EQ(*attribute(tag->attributes, "src"), "a");
    ASSERT_TRUE(attribute(tag->attributes, "alt"));
    // An empty value gives a pointer to an empty string, which tells an empty attribute apart from
    // a missing one, where the lookup gives null.
    EXPECT_EQ(*attribute(tag->attributes, "alt"), "");
    // The lookup does not fold case; it finds "src" only because the reader lowered the name.
    EXPECT_EQ(attribute(tag->attributes, "SRC"), nullptr);
    EXPECT_EQ(attribute(tag->attributes, "width"), nullptr);
}

struct ReferenceCase
{
    std::string_view raw;
    std::string_view decoded;
};

void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << c.raw;
}

class References : public ::testing::TestWithParam<ReferenceCase>
{};

TEST_P(References, decodeAsBrowsersDo)
{
    EXPECT_EQ(decodeAttributeValue(GetParam().raw), GetParam().decoded);
}

// "&#x20AC;" comes out as three UTF-8 bytes and "&#x1F600;" as four, so decoded numbers are
// written as UTF-8. "a&ampb" stays as written because a letter follows the name, while "&amp &lt"
// decodes because a blank and the end follow.
INSTANTIATE_TEST_SUITE_P(
    Values, References,
    ::testing::Values(ReferenceCase{"plain", "plain"}, ReferenceCase{"&quot;&amp;&lt;&gt;&apos;", "\"&<>'"},
                      // The legacy names also without ';', unless a letter, digit or '=' follows.
                      ReferenceCase{"&amp &lt", "& <"}, ReferenceCase{"a&ampb", "a&ampb"},
                      ReferenceCase{"?x=1&amp=2", "?x=1&amp=2"}, ReferenceCase{"&apos", "&apos"},
                      ReferenceCase{"&nbsp;", "\xC2\xA0"},
                      // Numbers, decimal and hexadecimal, with or without ';'.
                      ReferenceCase{"&#65;&#x42;&#X43&#68", "ABCD"}, ReferenceCase{"&#x20AC;", "\xE2\x82\xAC"},
                      ReferenceCase{"&#x1F600;", "\xF0\x9F\x98\x80"},
                      // What no character can be becomes U+FFFD; a number never overflows.
                      ReferenceCase{"&#0;", "\xEF\xBF\xBD"}, ReferenceCase{"&#xD800;", "\xEF\xBF\xBD"},
                      ReferenceCase{"&#99999999999999999999;", "\xEF\xBF\xBD"},
                      // Whatever is not a reference stays as written.
                      ReferenceCase{"&", "&"}, ReferenceCase{"&#;", "&#;"}, ReferenceCase{"&#x;", "&#x;"},
                      ReferenceCase{"&unknown;", "&unknown;"}, ReferenceCase{"a & b", "a & b"}));

} // namespace
