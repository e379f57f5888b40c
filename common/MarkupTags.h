#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small reader of HTML tags, after the HTML tokenizer: it hands out start and end tags with
// their attributes and passes over text, comments, doctypes and processing instructions. It
// builds no tree and knows no element; nothing in the text can make it fail.
namespace vistrel::markup {

// The blanks of HTML: space, tab, line feed, form feed and carriage return.
bool isHtmlSpace(char c);
bool isAsciiDigit(char c);
char toLowerAscii(char c);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string_view trimHtmlSpace(std::string_view text);

// Decodes the character references that can matter in an attribute value (numeric ones and
// `&quot;`, `&amp;`, `&lt;`, `&gt;`, `&apos;`, `&nbsp;`, the legacy ones also without `;`); any
// other `&` stays as written, as a browser leaves an unknown reference.
std::string decodeAttributeValue(std::string_view raw);

using Attributes = std::vector<std::pair<std::string, std::string>>;

// A start or end tag: its name and its attributes' names in lower case, values decoded, the first
// of two attributes of the same name kept.
struct Tag
{
    bool isEnd = false;
    std::string name;
    Attributes attributes;
};

// The value of the attribute `name` (lower case), or null when the tag has none.
const std::string* attribute(const Attributes& attributes, std::string_view name);

// Reads tags out of a page the way the HTML tokenizer does, skipping text, comments and, when
// asked, the content of elements whose text is never markup.
class TagReader
{
public:
    explicit TagReader(std::string_view html) : m_html(html) {}

    // The next tag, or nothing at the end of the page. A tag cut off by the end is dropped.
    std::optional<Tag> next();

    // After the start tag of an element whose content is text, moves past its end tag.
    void skipTextContent(std::string_view name);

    void stop() { m_pos = m_html.size(); }

private:
    char peek() const { return m_pos < m_html.size() ? m_html[m_pos] : '\0'; }
    bool atEnd() const { return m_pos >= m_html.size(); }
    void skipPast(std::string_view marker);
    void skipSpaces();
    std::optional<Tag> readTag(bool isEnd);

    std::string_view m_html;
    std::size_t m_pos = 0;
};

} // namespace vistrel::markup
